// The local TOP20 ranking.
#include "game/ranking.h"

namespace {
ranking_row g_work[kRankingRows], g_saved[kRankingRows];
uint8_t g_fallback[4 + kRankingRows * kRankingRowSize];
}  // namespace

void ranking_fill_fallback() {}
void ranking_load_saved() {}
void ranking_load() {}
const ranking_row *ranking_commit() { return g_saved; }
void ranking_save() {}
const ranking_row *ranking_saved_table() { return g_saved; }
const ranking_row *ranking_work_table() { return g_work; }
const uint8_t *ranking_fallback_section() { return g_fallback; }
const char *ranking_place_suffix(int) { return "TH"; }
void ranking_entry_start() {}
int ranking_entry_screen() { return 1; }
int ranking_entry_active() { return 0; }
void ranking_attract_init() {}
int ranking_attract_page() { return 1; }
void profile_screen_init() {}
int profile_screen() { return 1; }

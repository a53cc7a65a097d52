// Stage order (the stage table work fills it): no entries yet.
#include "stage/stage_table.h"

int32_t stage_order_light_mode(int32_t) { return 0; }

namespace {
const stage_def k_stages[stage_count] = {
    {"STAGE01", "S13", "D13B_enemy", "S13A_enemy"},      {"STAGE02", "S2", "D02B_enemy", "S2A_enemy"},
    {"STAGE03", "S3", "D03B_enemy", "S3_enemy"},         {"STAGE04", "S4", "D04B_enemy", "S4A_enemy"},
    {"STAGE05", "S5", "D05B_enemy", "S5A_enemy"},        {"STAGE06", "S6", "D06B_enemy", "S6A_enemy"},
    {"STAGE07", "S7", "D07B_enemy", "S7A_enemy"},        {"STAGE08", "S8", "D08B_enemy", "S8A_enemy"},
    {"STAGE09", "S9", "D09B_enemy", "S9A_enemy"},        {"STAGE10", "S10", "D10B_enemy", "S10A_enemy"},
    {"STAGE11", "S11", "D11B_enemy", "S3_enemy"},        {"STAGE12", "S12", "D12B_enemy", "S3_enemy"},
    {"STAGE13", "S13", "D13B_enemy", "S13A_enemy"},      {"STAGE14", "S14", "D14B_enemy", "S14A_enemy"},
    {"STAGE15", "S15", "D15B_enemy", "S15A_enemy"},      {"STAGE01_DEMO", "S1", "D91B_enemy", "S1A_enemy"},
    {"STAGE08_DEMO", "S8", "D92B_enemy", "S8A_enemy"},   {"STAGE03_DEMO", "S3", "D93B_enemy", "S3_enemy"},
    {"STAGE04_DEMO", "S4", "D94B_enemy", "S4C_enemy"},   {"STAGE99", "S0", "D03O_enemy", "S99_enemy"},
};
}  // namespace

const stage_def *stage_get_record(int stage) { return &k_stages[stage >= 0 && stage < stage_count ? stage : 0]; }

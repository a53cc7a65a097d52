// The local TOP20 ranking: its three tables, the entry after a game (name entry, insertion, save,
// display) and the attract page.
#include "game/ranking.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/log.h"
#include "core/settings.h"
#include "game/hud.h"
#include "game/namein.h"
#include "game/namein_local.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "gfx/display.h"

namespace {
// Keeps the local ranking in three places: the rows being edited and drawn, an in-memory saved
// copy, and the stored bytes in the settings block or the fallback. ranking_load brings the stored
// rows up to the working table, and ranking_save takes them back down. After a game,
// ranking_entry_start decides whether the team score ranks; ranking_entry_screen then runs once a
// frame through name entry, insertion, saving and display. The attract page reloads the rows and
// draws the same table without bars.
ranking_row g_work[kRankingRows], g_saved[kRankingRows];
constexpr int kSectionSize = 4 + kRankingRows * kRankingRowSize;
// Laid out like the settings section, with 4 bytes before the rows, so the same fetch and store
// calls serve both.
uint8_t g_fallback[kSectionSize];

struct ranking_screen_state {
  uint8_t step, active, cover_alpha, text_alpha;
  uint32_t team_score, screen_frames, show_count;
};
ranking_screen_state g_screen;

struct attract_page_state {
  uint32_t page_frames;
  uint8_t page_phase, page_alpha;
};
attract_page_state g_page;

constexpr uint8_t kTeamKana[5] = {16, 80, 32, 255, 255};  // "チーム" after a Japanese team name

// The section whose rows are exchanged: the settings block's while RECORD SAVING is on, else the
// fallback.
uint8_t *section_rows() {
  settings_block *b = cfg_get_block();
  // Asked again at each load and save, so a changed setting takes effect at the next one.
  return cfg_get_u32(b, kCfgRankingValid) == 1 ? b->bytes + kCfgRankingRows : g_fallback + 4;
}

// The reserved field of the target is left alone, and the mark of a new row is not carried over.
void copy_kept_fields(ranking_row &to, const ranking_row &from) {
  std::memcpy(to.name, from.name, 5);
  to.factory = from.factory;
  to.score = from.score;
  to.new_mark = 0;
}

// A row's name is shown only when each code before its first 255 is a character of the grid in
// force; any other row shows the default name.
bool name_fits(const ranking_row &r, bool japanese) {
  const int limit = japanese ? kNameinKanaCodes : kNameinLatinCodes;
  for (uint8_t c : r.name) {
    // A 255 in first place also fits, which gives an empty name and not the default one.
    if (c == 255) return true;
    if (c >= limit) return false;
  }
  return true;
}

void backnet(int alpha) {
  for (int x : {160, 480, 800, 1120})
    namein_io().model("GCMN", "ZL_BACKNET", x, 240, 0, with_alpha(kWhite, alpha), 1, 1, 1, 0, 6);
}

// The table: title, then per row the place, the name with its suffix, the score and (on the
// entry screen) the bar. colour_of(i, row) gives each row's RGB.
template <typename Colour>
void draw_table(int alpha, bool bars, Colour colour_of) {
  const namein_links &io = namein_io();
  const bool ja = hud_lang_is_japanese() != 0;
  io.text(7, 0x60002u, with_alpha(0x8080FFu, alpha), 640, 30, 1, 1, "TOP20 RANKING");
  for (int i = 0; i < kRankingRows; ++i) {
    const ranking_row &r = g_work[i];
    // Ten rows to a column: row 13 goes to the right one, at y = 80 + 36 * 3 = 188.
    const int x0 = i < 10 ? 126 : 766, y = 80 + 36 * (i % 10);
    const uint32_t c = with_alpha(colour_of(i, r), alpha);
    char text[48];
    std::snprintf(text, sizeof text, "%2d%s", i + 1, ranking_place_suffix(i));
    io.text(3, 0x40002u, c, x0 - 96, y, 1, 1, text);
    uint8_t name[5];
    if (name_fits(r, ja)) {
      std::memcpy(name, r.name, 5);
      bool ended = false;  // codes after the first 255 are not part of the name
      for (uint8_t &k : name) {
        ended = ended || k == 255;
        if (ended) k = 255;
      }
    } else {
      namein_default_name(name);
    }
    // Limited to half of the 48 bytes, so that the team suffix still has room behind the name.
    const int n = namein_name_text(name, ja, text, 24);
    if (ja) namein_name_text(kTeamKana, true, text + n, static_cast<int>(sizeof text) - n);
    else std::snprintf(text + n, sizeof text - static_cast<size_t>(n), " TEAM");
    io.text(4, ja ? 0x40006u : 0x40000u, c, x0, y, 1, 1, text);
    std::snprintf(text, sizeof text, "%8u", r.score);  // unsigned, as the rows are compared
    io.text(4, 0x40002u, c, x0 + 242, y, 1, 1, text);
    if (bars)
      io.model("SELECTS", "ZL_NMWHBAR", x0 + 194, y, 0, with_alpha(r.new_mark == 1 ? kRed : kBlack, alpha), 2.5f, 0.7f,
               1.0f, 0, 6);
  }
}
}  // namespace

// The buffer starts as zeros, so this must run before rows are first loaded from it.
void ranking_fill_fallback() {
  for (int i = 0; i < kRankingRows; ++i) ranking_row_store(ranking_default_row(i), g_fallback + 4 + kRankingRowSize * i);
}

void ranking_load_saved() {
  const uint8_t *rows = section_rows();
  for (int i = 0; i < kRankingRows; ++i) g_saved[i] = ranking_row_fetch(rows + kRankingRowSize * i);
}

void ranking_load() {
  ranking_load_saved();
  for (int i = 0; i < kRankingRows; ++i) {
    copy_kept_fields(g_work[i], g_saved[i]);
    g_saved[i].new_mark = 0;
  }
}

const ranking_row *ranking_commit() {
  for (int i = 0; i < kRankingRows; ++i) copy_kept_fields(g_saved[i], g_work[i]);
  return g_saved;
}

// The commit comes first because the bytes are written from g_saved. The marks in g_work survive,
// which the entry screen needs to show the new row.
void ranking_save() {
  ranking_commit();
  uint8_t *rows = section_rows();
  for (int i = 0; i < kRankingRows; ++i) ranking_row_store(g_saved[i], rows + kRankingRowSize * i);
  cfg_save();
}

const ranking_row *ranking_saved_table() { return g_saved; }
const ranking_row *ranking_work_table() { return g_work; }
const uint8_t *ranking_fallback_section() { return g_fallback; }

// No exception for 21 or higher is needed, as the table ends at 20.
const char *ranking_place_suffix(int i) {
  switch (i) {
    case 0: return "ST";
    case 1: return "ND";
    case 2: return "RD";
    default: return "TH";
  }
}

void ranking_entry_start() {
  g_screen = ranking_screen_state{};
  g_screen.cover_alpha = 250;
  g_screen.team_score = stats_sum_total_score();
  ranking_load();
  // A score equal to the 20th place still ranks. When it does not, active stays 0 and
  // ranking_entry_screen returns 1 at once.
  const bool ranks = g_work[kRankingRows - 1].score <= g_screen.team_score;
  sys_log("ranking: frame %d: team score %u %s\n", gfx_get_frame_count(), g_screen.team_score,
          ranks ? "ranks in" : "does not rank in");
  if (!ranks) return;
  g_screen.active = 1;
  namein_io().request_pack("SELECTS");
  ranking_namein_init();
}

int ranking_entry_active() { return g_screen.active; }

namespace {
// The new row replaces the 20th; each row then takes the lowest-placed higher score below it.
void insert_new_row() {
  ranking_row &last = g_work[kRankingRows - 1];
  last.new_mark = 1;
  last.factory = 0;
  last.score = g_screen.team_score;
  ranking_namein_copy_name(&last);
  // Relies on the other 19 rows being in descending order. With 50, 40, 30 and a new 45 at the
  // end, 45 changes places with 40, then 40 with 30, giving 50, 45, 40, 30. The test is strict, so
  // a new score stays below an equal older one.
  for (int i = 0; i < kRankingRows; ++i) {
    const uint32_t s = g_work[i].score;
    int j = -1;
    for (int k = kRankingRows - 1; k > i; --k)
      if (g_work[k].score > s) {
        j = k;
        break;
      }
    if (j < 0) continue;
    ranking_row a = g_work[i], b = g_work[j];
    // The reserved value belongs to the place and not to the player, so it is put back after the
    // exchange.
    const uint8_t keep_i = a.reserved, keep_j = b.reserved;
    g_work[i] = b;
    g_work[i].reserved = keep_i;
    g_work[j] = a;
    g_work[j].reserved = keep_j;
  }
}
}  // namespace

int ranking_entry_screen() {
  ranking_screen_state &c = g_screen;
  if (!c.active) return 1;
  const namein_links &io = namein_io();
  if (c.step < 4) {
    // The net brightens as the cover clears. The cover starts at 250 and does not rise above it,
    // so the difference cannot go negative.
    backnet(250 - c.cover_alpha);
    if (c.cover_alpha != 0) io.fill(0, 0, 1280, 480, with_alpha(kBlack, c.cover_alpha), 1, 6);
  }
  switch (c.step) {
    case 0:
      if (!io.pack_loaded()) break;
      c.step = 1;
      [[fallthrough]];
    case 1:
      if (c.cover_alpha > 0) c.cover_alpha = static_cast<uint8_t>(c.cover_alpha > 50 ? c.cover_alpha - 50 : 0);
      if (!ranking_namein_frame()) break;
      // The row must be in the working table before the save, which writes the whole table.
      insert_new_row();
      ranking_save();
      for (int i = 0; i < kRankingRows; ++i)
        if (g_work[i].new_mark)
          sys_log("ranking: frame %d: place %d, name %d %d %d %d %d\n", gfx_get_frame_count(), i + 1, g_work[i].name[0],
                  g_work[i].name[1], g_work[i].name[2], g_work[i].name[3], g_work[i].name[4]);
      c.step = 2;
      [[fallthrough]];
    case 2: {
      if (c.text_alpha < 250) c.text_alpha = static_cast<uint8_t>(c.text_alpha + 25);
      // Bit 2 of the frame count changes every four frames, so the new row flashes between yellow
      // and white.
      const bool flash = (c.screen_frames & 4) != 0;
      draw_table(c.text_alpha, true,
                 [flash](int, const ranking_row &r) { return r.new_mark == 1 && flash ? kYellow : kWhite; });
      // Without a press the table stays for 302 frames, as the count is tested before it is
      // raised.
      if (c.show_count++ > 300 || player_any_join_pressed()) c.step = 3;
      break;
    }
    case 3:
      if (c.cover_alpha >= 250) c.step = 4;
      else c.cover_alpha = static_cast<uint8_t>(c.cover_alpha + 25 > 255 ? 255 : c.cover_alpha + 25);
      break;
    default:
      return 1;
  }
  ++c.screen_frames;
  return 0;
}

// The reload clears a mark left by the last entry and picks up the section now in force.
void ranking_attract_init() {
  g_page = attract_page_state{};
  ranking_load();
  namein_io().se(278);
}

int ranking_attract_page() {
  attract_page_state &c = g_page;
  const namein_links &io = namein_io();
  if (c.page_frames == 60) io.bgm(6, 0, 0, 0);
  switch (c.page_phase) {
    case 0:
      if (c.page_alpha >= 250) c.page_phase = 1;
      else c.page_alpha = static_cast<uint8_t>(c.page_alpha + 25);
      break;
    case 1:
      // The count includes the fade-in, so the page starts to leave at frame 241 however long that
      // took.
      if (c.page_frames > 240) {
        io.bgm(-2, 0, 0, 1);
        c.page_phase = 2;
      }
      break;
    default:
      // The page ends one call after the opacity reaches 0, so the last faint frame is still
      // drawn.
      if (c.page_alpha == 0) return 1;
      c.page_alpha = static_cast<uint8_t>(c.page_alpha > 25 ? c.page_alpha - 25 : 0);
      break;
  }
  if (c.page_alpha != 0) {
    backnet(c.page_alpha);
    const uint32_t frames = c.page_frames;
    draw_table(c.page_alpha, false, [frames](int i, const ranking_row &) {
      if (i > 2) return kWhite;
      // The sine plus 2 lies between 1 and 3, so blue swings from 64 to 192 and starts at 128. Red
      // and green stay full, which makes the first three places pulse between a stronger and a
      // paler yellow.
      const int blue = static_cast<int>((std::sin(0.3 * static_cast<double>(frames)) + 2.0) * 64.0);
      return 0xFFFF00u | static_cast<uint32_t>(blue > 255 ? 255 : blue);
    });
  }
  ++c.page_frames;
  return 0;
}

// The stage table, the stage orders and their rules.
#include "stage/stage_table.h"

#include "core/log.h"
#include "core/settings.h"
#include "game/game_flow.h"
#include "game/play_links.h"
#include "game/stage_links.h"
#include "gfx/text.h"
#include "io/input.h"
#include "stage/prop.h"

namespace {
// Holds the fixed stage rows and decides which stages a game plays and when the harder ones open.
// stage_order_select reads the event option and points g_order at the default list or at a
// one-stage list; the stage_order functions then look positions up in that list until the next
// selection. The marks are a second table, looked up by the current stage id instead of by
// position, so they do not depend on the order in force. The emergency rules combine the current
// stage with the players, their cards and earlier failures.
#define DEMO(d) "D" d "B_enemy.enm", "D" d "B_path.pat", "D" d "B_enemy"
// The play path files drop the "_enemy" of the enemy-set name.
#define PLAYP(e, p) e ".enm", e, p
// The row index is the stage id, and for the first fifteen rows it is one less than the number in
// the name: id 2 is STAGE03. The macros fill three fields each by joining literals, so DEMO("02")
// gives D02B_enemy.enm, D02B_path.pat and D02B_enemy. The play fields have the type pack before
// the path, the demo fields after it.
const stage_def k_stages[stage_count] = {
    {"STAGE01", "SOMALIA 1", "S13", &prop_cell_empty, DEMO("13"), PLAYP("S13A_enemy", "S13A_path.pat"), 1050, 5400, 30, 5000, 1000},
    {"STAGE02", "FACTRY 1", "S2", &prop_cell_s2, DEMO("02"), PLAYP("S2A_enemy", "S2A_path.pat"), 2700, 9000, 30, 5000, 1000},
    {"STAGE03", "BASE CAMP", "S3", &prop_cell_s3, DEMO("03"), PLAYP("S3_enemy", "S3_path.pat"), 600, 6300, 30, 5000, 1000},
    {"STAGE04", "SNOW VILLAGE 2", "S4", &prop_cell_s4, DEMO("04"), PLAYP("S4A_enemy", "S4A_path.pat"), 1800, 9000, 30, 5000, 1000},
    {"STAGE05", "SNOW VILLAGE 1", "S5", &prop_cell_empty, DEMO("05"), PLAYP("S5A_enemy", "S5A_path.pat"), 3600, 9900, 30, 3000, 1000},
    {"STAGE06", "BRIDGE", "S6", &prop_cell_s6, DEMO("06"), PLAYP("S6A_enemy", "S6A_path.pat"), 900, 2700, 30, 5000, 1000},
    {"STAGE07", "DESERT", "S7", &prop_cell_empty, DEMO("07"), PLAYP("S7A_enemy", "S7A_path.pat"), 3600, 9900, 30, 5000, 1000},
    {"STAGE08", "BASE", "S8", &prop_cell_s8, DEMO("08"), PLAYP("S8A_enemy", "S8A_path.pat"), 9000, 18000, 30, 5000, 1000},
    {"STAGE09", "FACTORY3", "S9", &prop_cell_empty, DEMO("09"), PLAYP("S9A_enemy", "S9A_path.pat"), 2700, 3600, 30, 5000, 1000},
    {"STAGE10", "MOUNTAIN", "S10", &prop_cell_empty, DEMO("10"), PLAYP("S10A_enemy", "S10A_path.pat"), 5400, 18000, 30, 5000, 1000},
    {"STAGE11", "???", "S11", &prop_cell_empty, DEMO("11"), PLAYP("S3_enemy", "S3_path.pat"), 3600, 5400, 30, 5000, 1000},
    {"STAGE12", "???", "S12", &prop_cell_empty, DEMO("12"), PLAYP("S3_enemy", "S3_path.pat"), 3600, 5400, 30, 5000, 1000},
    {"STAGE13", "SOMALIA 1", "S13", &prop_cell_empty, DEMO("13"), PLAYP("S13A_enemy", "S13A_path.pat"), 3000, 7200, 30, 5000, 1000},
    {"STAGE14", "FACTRY 2", "S14", &prop_cell_empty, DEMO("14"), PLAYP("S14A_enemy", "S14A_path.pat"), 3000, 9000, 30, 5000, 1000},
    {"STAGE15", "SOMALIA 2", "S15", &prop_cell_s15, DEMO("15"), PLAYP("S15A_enemy", "S15A_path.pat"), 2700, 7200, 30, 5000, 1000},
    {"STAGE01_DEMO", "S01_DEMO", "S1", &prop_cell_s1, DEMO("91"), PLAYP("S1A_enemy", "S1A_path.pat"), 3600, 5400, 0, 5000, 1000},
    {"STAGE08_DEMO", "S08_DEMO", "S8", &prop_cell_s8, DEMO("92"), PLAYP("S8A_enemy", "S8A_path.pat"), 3600, 5400, 0, 5000, 1000},
    {"STAGE03_DEMO", "S03_DEMO", "S3", &prop_cell_s3, DEMO("93"), PLAYP("S3_enemy", "S3_path.pat"), 3600, 5400, 0, 5000, 1000},
    {"STAGE04_DEMO", "S04_DEMO", "S4", &prop_cell_s4, DEMO("94"), PLAYP("S4C_enemy", "S4C_path.pat"), 3600, 5400, 0, 5000, 1000},
    {"STAGE99", "SAMPLE", "S0", &prop_cell_empty, "D03O_enemy.enm", "D03O_path.pat", "D03O_enemy", PLAYP("S99_enemy", "S99_path.pat"), 3600, 5400, 0, 5000, 1000},
};
#undef DEMO
#undef PLAYP

// Stage 255 stops the count in stage_order_select, so every list needs this entry last.
constexpr stage_order_entry kEnd = {255, 0, 0, 0, 0};
// The initial value of g_order_count must match the twelve entries here, because the order can be
// read before a selection is made.
constexpr stage_order_entry k_default_order[] = {
    {2, 0, 0, 0, 1},   {1, 0, 0, 0, 7},  {8, 0, 0, 2, 18}, {13, 0, 1, 0, 13}, {12, 0, 0, 0, 9},
    {3, 0, 0, 1, 14},  {9, 0, 0, 0, 20}, {6, 0, 0, 1, 11}, {14, 0, 0, 0, 9},  {5, 0, 0, 2, 18},
    {4, 0, 0, 0, 10},  {7, 0, 0, 0, 21}, kEnd};
// Names and event lists share one index, so both tables have to be kept in the same order.
const char *const k_event_names[stage_event_count] = {
    "TRAINING (ZUDOV)",     "FACTORY (DOZORO)",           "NIGHT (ZIZEDIZI)",   "TOWN1 (ZIVIVI)",
    "MOUNTAIN (POO)",       "TOWN2 (ZIZEDIZI)",           "SNOW VILLAGE1 (ZIRIDA)", "MILITARY BASE (ZUDOV)",
    "SNOW VILLAGE2 (EMERGENCY)", "DESERT (EMERGENCY)",    "MISSILE (EMERGENCY)", "BRIDGE (EMERGENCY)"};

struct event_list {
  stage_order_entry e[2];
};
// Copies the stage's entry out of the default order, so an event keeps the music, light and
// emergency values set there. make_event(13) gives {13, 0, 1, 0, 13} and the end entry; a stage
// missing from the default order would give an empty list.
constexpr event_list make_event(uint8_t stage) {
  for (const stage_order_entry &d : k_default_order)
    if (d.stage == stage) return {{d, kEnd}};
  return {{kEnd, kEnd}};
}
constexpr event_list k_events[stage_event_count] = {
    make_event(2), make_event(1), make_event(13), make_event(12), make_event(9), make_event(14),
    make_event(4), make_event(7), make_event(3),  make_event(6),  make_event(8), make_event(5)};
static_assert(k_events[9].e[0].stage == 6 && k_events[9].e[0].emergency == 1);

// Marks by stage id: 3 and 6 emergency, 5 and 8 special emergency, 13 night tint.
constexpr stage_order_entry mark(uint8_t s) {
  return {s, 0, static_cast<int8_t>(s == 13), static_cast<int8_t>(s == 3 || s == 6 ? 1 : s == 5 || s == 8 ? 2 : 0), 0};
}
constexpr stage_order_entry k_marks[stage_count] = {
    mark(0),  mark(1),  mark(2),  mark(3),  mark(4),  mark(5),  mark(6),  mark(7),  mark(8),  mark(9),
    mark(10), mark(11), mark(12), mark(13), mark(14), mark(15), mark(16), mark(17), mark(18), mark(19)};

const stage_order_entry *g_order = k_default_order;
int8_t g_order_count = 12;
int g_pick = 0;
int g_bad_event_logged = -1;

// Gives 0 for OFF, also when the options are missing or the value is above 12. A bad value is
// logged once and again only when a different bad value follows, as callers may ask often.
int event_option() {
  const uint8_t *o = cfg_get_game_options();
  const int v = o ? o[5] : 0;
  if (v > stage_event_count) {
    if (g_bad_event_logged != v) sys_log("STAGE: EVENT MODE %d is not a list; the default order is played\n", v);
    g_bad_event_logged = v;
    return 0;
  }
  return v;
}

// Null outside the current order; each accessor turns that into its own default.
const stage_order_entry *entry(int pos) {
  return pos >= 0 && pos < g_order_count ? &g_order[pos] : nullptr;
}
// An id outside the table takes the marks of stage 0, which are all zero.
const stage_order_entry &current_mark() {
  const int s = game_get_stage_id();
  return k_marks[s >= 0 && s < stage_count ? s : 0];
}
}  // namespace

// Never gives null, so callers can use the row without a check.
const stage_def *stage_get_record(int stage) { return &k_stages[stage >= 0 && stage < stage_count ? stage : 0]; }
int stage_get_count(int *out) {
  if (out) *out = stage_count;
  return stage_count;
}
const char *stage_get_id_name(int stage) { return stage_get_record(stage)->id_text; }

int stage_debug_select() {
  text_print_at(0, text_align_hcentre, 0xFFFFFFFF, 320, 240, "STAGE SELECT");
  text_print_at(0, text_align_hcentre, 0xFFFFFFFF, 960, 240, "STAGE SELECT");
  const char *id = k_stages[g_pick].id_text;
  text_print_at(0, text_align_hcentre, 0xFF00FF00, 320, 260, "%s", id);
  text_print_at(0, text_align_hcentre, 0xFF00FF00, 960, 260, "%s", id);
  // The names above were drawn with the old pick, so a press shows one frame later while the
  // return value is already new. Going past either end lands on the row at the other end.
  g_pick += input_switch_pressed(3) + input_switch_pressed(0) - input_switch_pressed(1) - input_switch_pressed(2);
  if (g_pick < 0) g_pick = stage_count - 1;
  if (g_pick >= stage_count) g_pick = 0;
  return g_pick;
}

int stage_event_mode_on() { return event_option() != 0; }
int stage_event_index() { return event_option() - 1; }
const char *stage_event_name(int value) {
  return value >= 1 && value <= stage_event_count ? k_event_names[value - 1] : "";
}

// The option is read here and kept as a list, so changing it later leaves the running order alone,
// while stage_event_mode_on follows the option at once. Option value 3 takes k_events[2], the list
// of stage 13 with a count of 1.
void stage_order_select() {
  const int v = event_option();
  g_order = v ? k_events[v - 1].e : k_default_order;
  int n = 0;
  while (g_order[n].stage != 255) ++n;
  g_order_count = static_cast<int8_t>(n);
}
int stage_order_count() { return g_order_count; }
int stage_order_stage(int pos) {
  const stage_order_entry *e = entry(pos);
  return e ? e->stage : -1;
}
int32_t stage_order_bgm(int pos) {
  const stage_order_entry *e = entry(pos);
  return e ? e->bgm : 0;
}
int32_t stage_order_emergency(int pos) {
  const stage_order_entry *e = entry(pos);
  return e ? e->emergency : 0;
}
int32_t stage_order_light_mode(int32_t pos) {
  const stage_order_entry *e = entry(pos);
  return e ? e->light_mode : 0;
}

int stage_emergency_flag() { return current_mark().emergency; }
int stage_light_mode() { return current_mark().light_mode; }

// A stage without a case of its own is open. In cases 5 and 6 the card rules replace the plain
// rules of a region without cards instead of adding to them.
int stage_emergency_allowed() {
  const int two_players = player_count_playing() >= 2;
  const int none_failed = !game_any_stage_failed(game_get_route_pos());
  switch (game_get_stage_id()) {
  case 3:
    return none_failed;
  case 5:
    if (cardsess_region_has_cards()) {
      // With cards, stage 5 needs two players and one of them holding medal 28; the others need
      // not have it.
      if (!two_players) return 0;
      for (int p = 0; p < 4; ++p)
        if (player_is_playing(p) && card_player_has_medal(p, 28)) return 1;
      return 0;
    }
    return two_players;
  case 6:
    if (cardsess_region_has_cards()) {
      // With cards, one playing player below rank 8 closes stage 6. Neither the number of players
      // nor earlier failures count here, unlike in the rule below for regions without cards.
      for (int p = 0; p < 4; ++p)
        if (player_is_playing(p) && card_player_rank(p) < 8) return 0;
      return 1;
    }
    return two_players && none_failed;
  case 8:
    return two_players;
  default:
    return 1;
  }
}

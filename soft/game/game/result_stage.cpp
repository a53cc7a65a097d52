// The stage result: the stage end, the result screen with its mission banner, the players' panels
// (counts, time bonus, the leader's treatment, item and medal lists, the new rank) and the
// marching result soldiers.
#include "core/settings.h"
#include "core/sound.h"
#include "enemy/enemy.h"
#include "game/cardnet.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/hud_links.h"
#include "game/hud_local.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "game/results.h"
#include "game/screens.h"
#include "game/soldier.h"
#include "game/weapon.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/motion.h"
#include "gfx/obj_draw.h"
#include "gfx/object.h"
#include "gfx/post.h"
#include "gfx/prim2d.h"
#include "gfx/render_state.h"
#include "gfx/text.h"
#include "stage/actor.h"
#include "stage/stage_table.h"

#include <algorithm>
#include <cstdio>

using namespace hud;

void hud_slot_frame(int i, int in_stage);  // hud.cpp

namespace {
struct banner {
  const char *name;
  uint32_t colour;
  int type, frame;
};

struct panel {
  int active, frame, step, blink;
  int combo, crit;
  float accuracy;
  int digits[8], shown_digits[8], place;
  int score, bonus_left, time_left;
  int old_rank, state_at_end;
  int counts_alpha, items_alpha, medals_alpha;
  float insignia_pop, row_pop[4];
  int done, treated;
};

struct soldier {
  model_object *model;
  display_object *object;
  int frame, stage;
};

struct stage_result {
  int frame, step, step_frame;
  banner ban;
  int cleared, leader, players;
  int32_t clock, time_left, time_shown;
  int bg_alpha, overlay, writes_done;
  int lost_life_sounds;
} g_res;

panel g_panel[kPlayers];
soldier g_soldier[kPlayers];

uint8_t option(int byte) { return cfg_get_game_options()[byte]; }
int event_mode() { return stage_event_mode_on(); }
int emergency2() { return stage_emergency_flag() == 2; }
int pressed(int i) {
  const player_slot *s = player_get_slot(i);
  return s && (s->start_pressed || s->trigger_pressed);
}
int any_playing_pressed() {
  for (int i = 0; i < kPlayers; ++i)
    if (player_is_playing(i) && (player_get_slot(i)->start_pressed || player_get_slot(i)->option_pressed)) return 1;
  return 0;
}
void print_clock(int x, int y, uint32_t c, int32_t t) {
  text_print_at(2, text_align_vcentre, c, x, y, "%02d'%02d\"%03d ", t / 1800, t / 30 % 60, t % 30 * 1000 / 30);
}

// ---- result soldiers -------------------------------------------------------------------------
constexpr float kOneScreen[2][3] = {{-1.0f, -0.8f, -4.0f}, {1.0f, -0.8f, -4.0f}};
constexpr float kTwoScreens[4][3] = {{-2.0f, -0.92f, -30.0f}, {-0.7f, -0.92f, -30.0f}, {0.7f, -0.92f, -30.0f}, {2.0f, -0.92f, -30.0f}};

void soldier_draw(display_object *d) {
  const int i = d->type;
  if (i < 0 || i >= kPlayers || !g_soldier[i].model) return;
  const int st = player_get_slot(i)->state;
  if (st == kSlotIdle || st == kSlotLeaving) return;
  obj_draw(g_soldier[i].model);
}

void soldiers_create() {
  const int two = hud_two_screens();
  const int n = two ? 4 : 2;
  for (int i = 0; i < n; ++i) {
    soldier &s = g_soldier[i];
    s = soldier{};
    const player_slot *slot = player_get_slot(i);
    s.model = obj_create_by_type("PLAYER01");
    if (!s.model) continue;
    const float *p = two ? kTwoScreens[i] : kOneScreen[i];
    obj_set_pos_rot(s.model, p[0], p[1], p[2], 0, 3.14159265f, 0);
    const int mask = slot->weapons[22].collected && !slot->option_held;
    obj_set_variation(s.model, mask ? 4 : i);
    if (slot->weapons[23].collected && !slot->option_held) obj_set_joint_model(s.model, "N_larm", mdl_find_model("GUNS", "ZL_MINIMASTER01"));
    motion_set_loop(s.model, motion_play(s.model, "march"), 1);
    s.object = dlist_create_object(nullptr, nullptr, soldier_draw);
    if (s.object) {
      s.object->type = i;
      s.object->bias = 1000.0f;
      s.object->position = vec3{p[0], p[1], p[2]};
    }
  }
}

void soldiers_frame() {
  for (int i = 0; i < kPlayers; ++i) {
    soldier &s = g_soldier[i];
    if (!s.model) continue;
    ++s.frame;
    if (s.frame == 30) {
      motion_play(s.model, "march_stop");
      if (!g_res.cleared) motion_play(s.model, rnd_below(2) ? "Demo_pose_b" : "Demo_pose_a");
      else if (i != g_res.leader) motion_play(s.model, "Demo_turn_r_salute");
    }
    if (g_res.cleared && i != g_res.leader && s.frame == 62) motion_play(s.model, "Demo_walk_salute");
  }
}

void soldiers_free() {
  for (soldier &s : g_soldier) {
    if (s.object) dlist_free_object(s.object);
    if (s.model) obj_delete(s.model);
    s = soldier{};
  }
}

// ---- the player's result panel ---------------------------------------------------------------
constexpr int kItemOrder[24] = {0, 6, 9, 17, 20, 21, 2, 11, 7, 3, 5, 13, 18, 12, 10, 4, 15, 8, 1, 16, 14, 22, 19, 23};

void item_list(int i, int alpha) {
  if (alpha <= 0) return;
  const int lx = lane_x(i);
  const player_slot *s = player_get_slot(i);
  const card_progress *cp = cardprog_get(i);
  const uint32_t white = with_alpha(0xffffff, alpha);
  text_print_at(2, 0x60000, white, lx + 160, 100, "ITEM LIST");
  char star[20];
  for (int k = 0; k < 5; ++k) {
    std::snprintf(star, sizeof star, "ZL_ITEMSTAR%02d", k + 1);
    draw("GCMN", star, static_cast<float>(lx + 64 + 48 * k), 124, white);
  }
  static const char *const kSpecial[4] = {"ZL_LIFE01", "ZL_REPAIR01", "ZL_MASK01", "ZL_DAKKO01"};
  for (int k = 0; k < 24; ++k) {
    const int rec = kItemOrder[k];
    const float x = static_cast<float>(lx + 80 + 80 * (k % 3)), y = static_cast<float>(150 + 24 * (k / 3));
    const int collected = s->weapons[rec].collected;
    if (!collected) {
      prim2d_fill_rect(x - 36, y - 10, x + 36, y + 10, with_alpha(0x808080, alpha), 0, 0, 0, 6);
      continue;
    }
    if (rec < 20) draw("GCMN", weapon_icon(rec), x, y, with_alpha(0xffffff, s->weapons[rec].owned ? alpha : alpha / 2));
    else draw("GCMN", kSpecial[rec - 20], x, y, white, 0.58f);
    if (k > 0 && cp && !cp->weapons[rec] && (g_panel[i].blink / 4) % 2 == 0)
      text_print_at(1, 0x60000, with_alpha((g_panel[i].blink / 8) % 2 ? 0xff0000 : 0xffff00, alpha), static_cast<int>(x) + 20,
                    static_cast<int>(y) - 8, "NEW!");
  }
}

void medal_list(int i, int alpha) {
  if (alpha <= 0) return;
  const int lx = lane_x(i);
  const player_slot *s = player_get_slot(i);
  const card_progress *cp = cardprog_get(i);
  const uint32_t white = with_alpha(0xffffff, alpha);
  const panel &p = g_panel[i];
  text_print_at(2, 0x60000, white, lx + 160, 100, "MEDAL LIST");
  char name[24];
  for (int k = 0; k < 5; ++k) {
    std::snprintf(name, sizeof name, "ZL_KUNTITLE%02d", k + 1);
    draw("GCMN", name, static_cast<float>(lx + 40), static_cast<float>(130 + 28 * k), white);
  }
  for (int m = 0; m < 32; ++m) {
    const int group = m < 8 ? 0 : m < 16 ? 1 : m < 24 ? 2 : m < 28 ? 3 : 4;
    const int n = group < 3 ? m % 8 : group == 3 ? m - 24 : m - 28;
    static const char *const kGroup[5] = {"STAGE", "BOSS", "CRIT", "REAL", "SPEC"};
    if (s->medals[m]) std::snprintf(name, sizeof name, "ZL_KUN%s%02d", kGroup[group], n + 1);
    else if (group == 4) std::snprintf(name, sizeof name, "ZL_KUNSPEC%02d00", n + 1);
    else std::snprintf(name, sizeof name, "ZL_KUN%s00", kGroup[group]);
    const float x = static_cast<float>(lx + 80 + 28 * n), y = static_cast<float>(130 + 28 * group);
    const bool fresh = cp && cp->new_medals[m];
    draw("GCMN", name, x, y, white, fresh ? std::max(1.0f, 3.0f - 0.2f * static_cast<float>(p.frame)) : 1.0f);
    if (fresh && (p.blink / 4) % 2 == 0) text_print_at(1, 0x60000, with_alpha(0xffff00, alpha), static_cast<int>(x), static_cast<int>(y) - 12, "NEW!");
  }
  for (int k = 0; k < 8; ++k) {
    if (!s->service_medals[k]) continue;
    std::snprintf(name, sizeof name, "ZL_KUNLUD%02d", k + 1);
    const bool fresh = cp && cp->new_service_medals[k];
    draw("GCMN", name, static_cast<float>(lx + 80 + 28 * k), 280, white, fresh ? std::max(1.0f, 3.0f - 0.2f * static_cast<float>(p.frame)) : 1.0f);
  }
  player_draw_name(i, 1, 0, white, lx + 60, 316);
  rank_print_name(s->rank, 1, 0, 1, lx + 60, 332, white);
  rank_draw_scaled(s->rank, lx + 270, 320, white, p.insignia_pop);
}

void lives_row(int i) {
  const player_slot *s = player_get_slot(i);
  const int lx = lane_x(i);
  if (event_mode()) {
    draw(common(), "ZL_HEART00", static_cast<float>(lx + 90), 358, 0xffffffffu);
    text_print_at(2, text_align_vcentre, 0xffffffffu, lx + 118, 358, "x");
    text_print_at(2, text_align_vcentre, 0xffffffffu, lx + 138, 362, "INFINITY");
    return;
  }
  if (s->lives > 3) {
    draw(common(), "ZL_HEART00", static_cast<float>(lx + 90), 358, 0xffffffffu);
    text_print_at(2, text_align_vcentre, 0xffffffffu, lx + 118, 358, "x%d", s->lives);
    return;
  }
  for (int k = 0; k < s->lives; ++k) draw(common(), "ZL_HEART00", static_cast<float>(lx + 90 + 40 * k), 358, 0xffffffffu);
}

void counts_page(int i) {
  panel &p = g_panel[i];
  if (p.counts_alpha <= 0) return;
  const int lx = lane_x(i);
  const uint32_t white = with_alpha(0xffffff, p.counts_alpha), red = with_alpha(0xff0000, p.counts_alpha);
  if (p.step >= 1) {
    draw(common(), "ZL_COMBO01", static_cast<float>(lx + 120), 116, white, p.row_pop[0]);
    text_print_at(2, text_align_vcentre | text_align_right, red, lx + 216, 116, "%d", p.combo);
  }
  if (p.step >= 2) {
    if (game_get_stage_id() == 8) {
      draw(common(), "ZL_MISSICON", static_cast<float>(lx + 120), 156, white, p.row_pop[1]);
      text_print_at(2, text_align_vcentre | text_align_right, red, lx + 216, 156, "%u",
                    stats_bank_get(i, kBankStage, kStatCautionBoss));
    } else {
      draw(common(), "ZL_GURETO01", static_cast<float>(lx + 120), 156, white, p.row_pop[1]);
      text_print_at(2, text_align_vcentre | text_align_right, red, lx + 216, 156, "%d", p.crit);
    }
  }
  if (p.step >= 3) {
    draw(common(), "ZL_MEICYU01", static_cast<float>(lx + 120), 196, white, p.row_pop[2]);
    text_print_at(2, text_align_vcentre | text_align_right, red, lx + 216, 196, "%5.1f", static_cast<double>(p.accuracy));
  }
  if (p.step >= 4 && option(4)) {
    int shown = 0;
    for (int k = 7; k >= 0; --k) shown = shown * 10 + p.shown_digits[k];
    text_print_at(2, 0x60000, white, lx + 160, 236, "%08d", shown + p.score);
  }
  for (float &r : p.row_pop) r = r - 0.1f < 1.0f ? 1.0f : r - 0.1f;
}

void next_step(panel &p, int step) {
  p.step = step;
  p.frame = 0;
}

void result_player_panel(int i) {
  panel &p = g_panel[i];
  player_slot *s = player_get_slot(i);
  const int lx = lane_x(i);
  ++p.blink;
  if (p.done) return;
  const int press = pressed(i);
  if (event_mode() && s->start_pressed && p.step < 30) next_step(p, 30);
  switch (p.step) {
    case 0:
      if (p.frame >= 60) next_step(p, 1), p.row_pop[0] = 2.0f;
      break;
    case 1:
    case 2:
    case 3:
      if (p.frame >= 15) {
        next_step(p, p.step + 1);
        if (p.step <= 3) p.row_pop[p.step - 1] = 2.0f;
      }
      break;
    case 4: {
      bool all = !option(4) || press;
      if (!all) {
        while (p.place < 8 && p.shown_digits[p.place] >= p.digits[p.place]) ++p.place;
        if (p.place < 8) ++p.shown_digits[p.place];
        all = p.place >= 8 && p.frame >= 80;
      }
      if (all) {
        for (int k = 0; k < 8; ++k) p.shown_digits[k] = p.digits[k];
        next_step(p, 5);
      }
      break;
    }
    case 5:
      if (!g_res.cleared || event_mode()) {
        next_step(p, 6);
        break;
      }
      if (p.bonus_left > 0 && !(press || p.frame >= 60)) {
        const int d = std::min(10, p.bonus_left);
        p.score += d;
        p.bonus_left -= d;
      } else {
        p.score += p.bonus_left;
        p.bonus_left = 0;
        next_step(p, 6);
      }
      break;
    case 6:
    case 7:
    case 8:
      if (g_res.cleared || emergency2()) {
        if (g_res.players >= 2 && i == g_res.leader) {
          draw("GCMN", "ZL_LEADER00", static_cast<float>(lx + 160), 276, 0xffffffffu);
          draw(common(), "ZL_JRESULTFONT12", static_cast<float>(lx + 160), 300, 0xffffffffu);
          if (p.frame == 5 && !p.treated) {
            p.treated = 1;
            if (!game_run_finished() && !emergency2() && !event_mode() && g_res.ban.type == 0) {
              snd_play_se(644);
              player_add_lives(i, 1);
              snd_play_se(11);
              hud_heart_gain(lx + 90 + 40 * (s->lives > 3 ? 0 : s->lives - 1), 358, s->colour);
            }
            snd_play_se(645);
          }
          if (p.treated) draw(common(), "ZL_TEATE", static_cast<float>(lx + 160), 400, 0xffffffffu,
                              std::max(1.0f, 1.2f - 0.01f * static_cast<float>(p.frame)));
        }
      } else if (!event_mode() && p.frame == 5 && !p.treated) {
        p.treated = 1;
        if (!game_run_finished()) {
          player_lose_lives(i, 1);
          hud::fly_heart_break(static_cast<float>(lx + 90 + 40 * std::clamp<int>(s->lives, 0, 3)), 358);
          if (!g_res.lost_life_sounds) {
            snd_play_se(9);
            snd_play_se(629);
            g_res.lost_life_sounds = 1;
          }
        }
      }
      if (p.frame >= 90) next_step(p, 9);
      break;
    case 9:
      p.counts_alpha = std::max(0, p.counts_alpha - 25);
      p.items_alpha = std::min(250, p.items_alpha + 25);
      if (p.items_alpha >= 250 && p.counts_alpha == 0) next_step(p, 10);
      break;
    case 10:
      if (p.frame >= 90 || press) next_step(p, 11);
      break;
    case 11:
      p.items_alpha = std::max(0, p.items_alpha - 25);
      p.medals_alpha = std::min(250, p.medals_alpha + 25);
      if (p.medals_alpha >= 250) next_step(p, 12);
      break;
    case 12:
      if (p.frame == 30) {
        player_update_rank(i);
        if (s->rank != p.old_rank) {
          p.insignia_pop = 3.5f;
          snd_play_se(11);
        }
      }
      if (p.frame >= 30) next_step(p, 13);
      break;
    case 13:
      if (p.frame >= 150 || press) next_step(p, 14);
      break;
    case 14:
      p.medals_alpha = std::max(0, p.medals_alpha - 25);
      if (p.medals_alpha == 0) {
        cardprog_save(i);
        cardprog_clear_new(i);
        p.done = 1;
      }
      break;
    default:  // 30: fade out, done
      p.counts_alpha = std::max(0, p.counts_alpha - 25);
      p.items_alpha = p.medals_alpha = 0;
      if (p.counts_alpha == 0) p.done = 1;
      break;
  }
  p.insignia_pop = p.insignia_pop - 0.2f < 1.5f ? std::min(p.insignia_pop, 1.5f) : p.insignia_pop - 0.2f;
  counts_page(i);
  item_list(i, p.items_alpha);
  medal_list(i, p.medals_alpha);
  lives_row(i);
  ++p.frame;
}

void result_player_init(int i) {
  panel &p = g_panel[i];
  player_slot *s = player_get_slot(i);
  p = panel{};
  const uint32_t score = stats_bank_get(i, kBankStage, kStatScore);
  uint32_t v = score;
  for (int &d : p.digits) d = static_cast<int>(v % 10), v /= 10;
  p.time_left = game_get_run_state()->time_left;
  p.combo = static_cast<int>(stats_bank_get(i, kBankStage, kStatBestCombo));
  p.crit = static_cast<int>(stats_bank_get(i, kBankStage, kStatCritical));
  const uint32_t shots = stats_bank_get(i, kBankStage, kStatShots);
  p.accuracy = shots ? static_cast<float>(stats_bank_get(i, kBankStage, kStatHits)) * 100.0f / static_cast<float>(shots) : 0.0f;
  p.old_rank = s->rank;
  p.state_at_end = s->state;
  p.active = s->state == kSlotPlaying;
  p.counts_alpha = 250;
  p.insignia_pop = 1.5f;
  for (float &r : p.row_pop) r = 2.0f;
  if (event_mode()) return;
  const run_state *r = game_get_run_state();
  if (r->stage_cleared && p.active) {
    p.bonus_left = r->time_left / 30 * 10;
    stats_add_score(i, p.bonus_left);
  }
  if (p.active) result_award_medals(i);
}

int panels_started_bonus() {
  for (int i = 0; i < kPlayers; ++i)
    if (g_panel[i].active && !g_panel[i].done && g_panel[i].step < 5) return 0;
  return 1;
}
int panels_done() {
  for (int i = 0; i < kPlayers; ++i)
    if (g_panel[i].active && !g_panel[i].done) return 0;
  return 1;
}

void result_scene() {
  const int two = hud_two_screens();
  pose zero{};
  for (int c : {0, 8}) {
    gfx_set_camera_lens(4.0f, two ? (c == 0 ? -1.0f : 1.0f) : 0.0f, camera_id{c});
    gfx_set_camera_pose(&zero, camera_id{c});
  }
  const vec3 dir{1.0f, -0.3f, -1.0f};
  gfx_set_light_direction(0, &dir);
  gfx_set_scene_tint(255, 255, 255, 255);
  post_set_scene_mode(game_get_stage_id(), post_get_scene_mode_flag());
  soldiers_create();
}

void draw_screen() {
  const int x = centre();
  const int a = g_res.bg_alpha;
  for (int k = 0; k < 4; ++k) draw("GCMN", "ZL_BACKNET", static_cast<float>(160 + 320 * k), 240, with_alpha(0xffffff, a), 1.0f, 100);
  draw_xy(common(), "ZL_TOPITA", static_cast<float>(x), 50, 0xffffffffu, 6.0f, 1.3f);
  draw(common(), "ZL_RTIME", static_cast<float>(x - 220), 40, 0xffffffffu);
  print_clock(x - 160, 40, 0xffffffffu, g_res.clock);
  draw(common(), "ZL_TTIME", static_cast<float>(x - 220), 60, 0xffffffffu);
  print_clock(x - 160, 60, 0xffffffffu, game_get_play_frames());
  if (option(4)) {
    draw(common(), "ZL_SOUTOKUTEN", static_cast<float>(x + 100), 40, 0xffffffffu);
    text_print_at(2, text_align_vcentre, 0xffffffffu, x + 160, 40, "%08u", stats_sum_total_score());
  }
  const uint32_t specials = stats_sum_special_kills();
  for (int k = 0; k < 8; ++k)
    draw("GCMN", "ZL_TURBOAFLO", static_cast<float>(x + 100 + 20 * k), 64, static_cast<uint32_t>(k) < specials ? 0xffffffffu : 0x60ffffffu, 0.5f);
  for (int i = 0; i < (hud_two_screens() ? kPlayers : 2); ++i) {
    const player_slot *s = player_get_slot(i);
    if (g_panel[i].active && s->state != kSlotIdle && s->state != kSlotContinue) result_player_panel(i);
    if (s->state == kSlotIdle) draw(common(), "ZL_JREENTRY", static_cast<float>(lane_x(i) + 160), 200, 0xffffffffu);
    result_slot_panel(i);
  }
}

void draw_banner() {
  banner &b = g_res.ban;
  const int f = b.frame;
  if (f < 15) {
    for (int k : {f, f - 2}) {
      if (k < 0) continue;
      const float sc = static_cast<float>(15 - k) * 0.6667f + 1.0f;
      draw(common(), b.name, static_cast<float>(centre()), 240, with_alpha(b.colour, 192), sc, 4);
    }
  } else if (g_res.step == 0) {
    draw(common(), b.name, static_cast<float>(centre()), 240, with_alpha(b.colour, 192), 1.0f, 4);
  }
  if (f == 15) {
    const int stage = game_get_stage_id();
    snd_play_se(g_res.cleared ? (stage == 7 ? 952 : 950) : 951);
    snd_play_se(3);
  }
  ++b.frame;
}
}  // namespace

void result_stage_end() {
  area_status_record();
  for (int i = 0; i < kPlayers; ++i) {
    result_player_init(i);
    player_get_slot(i)->entry_mark = 2;
  }
  run_state *r = game_get_run_state();
  g_res = stage_result{};
  g_res.players = player_count_playing();
  g_res.clock = r->stage_clock;
  g_res.time_left = g_res.time_shown = r->time_left;
  g_res.cleared = r->stage_cleared;
  g_res.leader = player_get_leader();
  snd_play_se(47);
  snd_play_se(283);
  const int stage = game_get_stage_id();
  if (g_res.cleared) {
    if ((stage == 3 && r->target_flag) || (stage == 7 && r->timeout_end)) g_res.ban = banner{"ZL_SHUURYOU", 0xffffff, 3, 0};
    else g_res.ban = banner{"ZL_SAKUSEN", 0xffffff, 0, 0};
  } else if (emergency2()) {
    g_res.ban = banner{"ZL_SHUURYOU", 0x808080, 4, 0};
  } else {
    g_res.ban = banner{"ZL_SAKUSEN2", 0xff0000, 2, 0};
  }
  if (g_res.ban.type == 2) {
    snd_stop_all();
    snd_stop_effects();
  }
  snd_play_bgm_ex(g_res.ban.type == 0 ? 8 : 3, 0, 0);
  result_time_rating();
  actor_freeze();
}

void result_slot_panel(int i) { hud_slot_frame(i, 0); }

int result_stage_screen() {
  stage_result &r = g_res;
  obj_update_all();
  if (r.step >= 1) soldiers_frame();
  if (r.step >= 1 || r.frame >= 48) r.bg_alpha = std::min(250, r.bg_alpha + 25);
  draw_screen();
  if (!r.writes_done) r.writes_done = cardnet_write_userdata() && cardnet_register_stage_target();
  draw_banner();
  hud::fly_frame();
  ++r.frame;
  ++r.step_frame;
  auto next = [&](int s) {
    r.step = s;
    r.step_frame = 0;
  };
  switch (r.step) {
    case 0:
      if (r.frame >= 60) {
        dlist_init();
        obj_pool_reset();
        actor_unfreeze();
        result_scene();
        next(1);
      }
      break;
    case 1:
      if (event_mode()) {
        next(2);
        break;
      }
      if (r.cleared) {
        if (!panels_started_bonus()) break;
        if (r.time_shown > 0 && r.step_frame <= 61 && !any_playing_pressed()) {
          r.time_shown = std::max(0, r.time_shown - 30);
          break;
        }
        r.time_shown = 0;
        if (player_count_continuing() > 0) return 2;
        next(2);
      } else if (!emergency2()) {
        if (player_count_continuing() > 0) return 2;
        if (player_count_active() == 0) return 3;
        if (panels_done()) next(2);
      } else {
        next(2);
      }
      break;
    case 2:
      if (player_count_playing() == 0 || panels_done()) next(event_mode() ? 5 : 3);
      r.overlay = std::min(250, r.overlay + 25);
      break;
    case 3:
      if (r.step_frame >= 91 || any_playing_pressed()) next(4);
      break;
    case 4:
      r.overlay = std::max(0, r.overlay - 25);
      if (r.overlay == 0) next(5);
      break;
    case 5:
      r.overlay = std::min(250, r.overlay + 25);
      prim2d_fill_rect(0, 0, 1280, 480, with_alpha(0, r.overlay), 0, 0, 0, 2);
      if (r.overlay >= 250) next(6);
      break;
    default: {
      const int online = game_get_online_ok();
      for (int i = 0; i < kPlayers; ++i) player_get_slot(i)->entry_mark = online ? 0 : 1;
      if (!r.cleared) player_set_leader(result_choose_leader());
      if (event_mode()) snd_play_bgm_ex(-2, 0, 0);
      gfx_set_clear_color(0xff000000u);
      soldiers_free();
      dlist_init();
      return 1;
    }
  }
  return 0;
}

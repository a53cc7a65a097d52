// The HUD's event panels: the training stage's two lessons, the warning panels that freeze the
// action, the boss-defeated panel, the boss comment, the target and special-kill popups and the
// tank result panels.
#include "core/sound.h"
#include "enemy/enemy.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/hud_links.h"
#include "game/hud_local.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "game/soldier.h"
#include "game/stage_links.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/prim2d.h"
#include "gfx/text.h"
#include "stage/actor.h"
#include "stage/stage_table.h"

#include <cstdio>

using namespace hud;

namespace {
// Runs the HUD's event panels as small state machines in file-level structs. A start routine fills
// a struct and sets its up flag; the matching draw routine, called once per frame through the
// events_ functions at the end, draws the panel, advances its counters and clears the flag when it
// is finished. The tank panels instead live as display-list objects with their own update
// callbacks. Some warnings freeze actors, HUD and camera path, and must reach their unfreezing
// step to release them.
struct lesson {
  int up, frame, anim, done, shown;
};
// The step selects the phase, frame counts from the start, and step_frame restarts with the
// showing phase. The stage id ties the panel to its stage: events_stage_panels() draws it only
// while the two match.
struct warning {
  int up, step, frame, step_frame, alpha, stage;
  char message[24];
  const char *pack;
};
// One per player. With caution set, the panel keeps its flash and sound but draws no picture or
// name bar.
struct defeated {
  int up, frame, flash, deco_alpha, sound_frame, caution;
  float scale;
};
struct comment {
  int up, step, frame, variant, y, alpha, shake_x, shake_y, caption, caption_frames;
  const char *pack, *picture;
};
struct popup {
  int up, frame, alpha, x, y, variant;
};

lesson g_cover, g_reload;
warning g_warn;
defeated g_defeated[kPlayers];
comment g_comment;
popup g_target, g_special;
// The picture the next target popup will take, 0 or 1. The stage reset leaves it alone, so the
// alternation carries on across stages.
int g_target_variant;

struct comment_row {
  const char *pack;
  const char *picture[2];
  int caption;
};
// By stage id; -1: no caption.
constexpr comment_row kComments[15] = {
    {"S1", {"ZF_ZIVIVI1", "ZF_ZIVIVI2"}, 15},   {"S2", {"ZF_BUTCH1", "ZF_BUTCH2"}, 23},
    {"S3", {"ZF_S3TANK2", "ZF_S3TANK2"}, -1},   {"CMN", {"ZL_NOMODEL", "ZL_NOMODEL"}, -1},
    {"S5", {"ZF_COO1", "ZF_COO2"}, 46},         {"CMN", {"ZL_NOMODEL", "ZL_NOMODEL"}, -1},
    {"CMN", {"ZL_NOMODEL", "ZL_NOMODEL"}, -1},  {"S8", {"ZF_TERRYA1", "ZF_TERRYA2"}, 60},
    {"CMN", {"ZL_NOMODEL", "ZL_NOMODEL"}, -1},  {"S10", {"ZF_POW1", "ZF_POW2"}, -1},
    {"CMN", {"ZL_NOMODEL", "ZL_NOMODEL"}, -1},  {"CMN", {"ZL_NOMODEL", "ZL_NOMODEL"}, -1},
    {"S13", {"ZF_ZIVIVI1", "ZF_ZIVIVI2"}, 91},  {"S14", {"ZF_NATCH1", "ZF_NATCH2"}, 98},
    {"S15", {"ZF_NATCH1", "ZF_NATCH2"}, 105},
};

struct warning_row {
  int stage;
  const char *pack, *picture;
  float picture_scale;
  int picture_dx;
  const char *message;  // code 6 form; other languages add "U", code 7 takes "ZL_...K" of "UGCMN"
  int dx_jp, dx_other, dx_k;
};
// The stage column holds zero-based ids, so id 3 goes with pack S4. hud_warn4_start() passes 3 for
// the same reason.
constexpr warning_row kWarnings[5] = {
    {3, "S4", "ZF_ANGRY", 0.8f, -200, "GOSHAKIN", 64, 40, 40},
    {5, "S6", "ZF_OVERENEMY", 1.0f, 0, "OVERRIVER", 0, 0, 0},
    {7, "S8", "ZF_KEIHOUIMG", 1.0f, 0, "KEIHOUSADOU", 0, 160, 0},
    {8, "S9", "ZF_MISSIMG", 1.0f, 0, "MISSTXT", 0, 0, 0},
    {9, "S10", "ZF_TANKIMG", 1.0f, -230, "TANKTXT", 100, 100, 100},
};
// Null for a stage without a row. The draw routines dereference the result unchecked and rely on
// warn_start() having refused such stages; removing a row in use would break them.
const warning_row *warning_of(int stage) {
  for (const warning_row &w : kWarnings)
    if (w.stage == stage) return &w;
  return nullptr;
}

float fc() { return static_cast<float>(centre()); }

// Pair each call with unfreeze_all(), or the actors, the HUD and the camera path stay stopped
// after the panel is gone.
void freeze_all() {
  actor_freeze();
  hud_hide();
  campath_freeze();
}
void unfreeze_all() {
  actor_unfreeze();
  hud_show();
  campath_unfreeze();
}

// ---- lessons --------------------------------------------------------------------------------
void lesson_anim(float x, int &anim) {
  // The counter runs from 0 to 60, so the first two pictures show for 15 frames each and the third
  // for 31.
  const char *frame = anim < 15 ? "ZL_TR01" : anim < 30 ? "ZL_TR02" : "ZL_TR03";
  draw(common(), frame, x, 220, 0xffffffffu);
  if (++anim > 60) anim = 0;
}

void hud_cover_lesson_draw() {
  lesson &l = g_cover;
  // Skipping counts as done, so whoever waits on hud_cover_lesson_done() moves on, but
  // cover_learned stays as it was.
  if (hud_lessons_skipped()) {
    l.up = 0;
    l.done = 1;
    return;
  }
  int marked = 0;
  // Empty slots count as marked, so only the players in the game must point off screen, and all of
  // them on the same frame. The frame test keeps the panel up for at least 31 drawn frames.
  for (int i = 0; i < kPlayers; ++i)
    if (!player_is_playing(i) || player_is_gun_offscreen(i)) ++marked;
  if (marked == kPlayers && l.frame > 30) {
    for (int i = 0; i < kPlayers; ++i) player_get_slot(i)->cover_learned = 1;
    l.up = 0;
    l.done = 1;
    return;
  }
  const int code = hud_get_language();
  draw(common(), "ZL_RBP01", fc(), 220, 0x80ff0000u);
  lesson_anim(fc() + 64, l.anim);
  const float tx = fc() + (hud_lang_is_japanese() ? 64.0f : 56.0f);
  draw(common(), code == 7 ? "ZL_TAMAKITAK" : "ZL_TAMAKITA", tx, 220, 0xffffffffu);
  draw(common(), code == 7 ? "ZL_BOGYOK" : "ZL_BOGYO", tx, 260, 0xffffffffu);
  if (l.frame % 4 == 0) snd_play_se(2);
  ++l.frame;
}

void hud_reload_lesson_draw() {
  lesson &l = g_reload;
  const run_state *r = game_get_run_state();
  // The lesson gives way to the cover lesson, to a marked shot fired while the actors' lesson is
  // still open, and to a stage clock past 1800. It ends here before anything is drawn; its shown
  // flag stays set, so it does not start again in this stage.
  if (g_cover.up || (eshot_marked_shot_fired() && !actor_lesson_done()) || r->stage_clock > 1800 || hud_lessons_skipped()) {
    l.up = 0;
    return;
  }
  if (l.frame == 0) snd_play_se(642);
  int ready = 0;
  for (int i = 0; i < kPlayers; ++i) {
    const player_slot *s = player_get_slot(i);
    // An out-of-range weapon number falls back to weapon 0 so the array is not overrun. An empty
    // slot counts as ready.
    if (!player_is_playing(i) || s->weapons[s->weapon < kPlayerWeapons ? s->weapon : 0].rounds > 0) ++ready;
  }
  // Loaded guns close the panel only after frame 30, so that it can be read; without them it gives
  // up at frame 240.
  if ((ready == kPlayers && l.frame > 30) || l.frame >= 240) {
    l.up = 0;
    return;
  }
  const int code = hud_get_language();
  prim2d_fill_rect(0, 0, 1280, 480, 0x80000000u, 0, 0, 0, 6);
  draw(common(), "ZL_RBP01", fc(), 220, 0xffffffffu);
  lesson_anim(fc() + 24, l.anim);
  draw(common(), code == 7 ? "ZL_TAMAGIK" : "ZL_TAMAGI", fc() + 64, 220, 0xffffffffu);
  draw(common(), code == 7 ? "ZL_RIROK" : "ZL_RIRO", fc() + 64, 260, 0xffffffffu);
  if (l.frame % 4 == 0) snd_play_se(2);
  ++l.frame;
}

// ---- warnings -------------------------------------------------------------------------------
void warning_draw_body(const warning_row &row, int alpha, bool shade) {
  if (shade) prim2d_fill_rect(0, 0, 1280, 480, 0x80000000u, 0, 0, 0, 6);
  draw(common(), "ZL_RBP01", fc(), 220, with_alpha(0xff0000, alpha / 2));
  draw(row.pack, row.picture, fc() + static_cast<float>(row.picture_dx), 220, with_alpha(0xffffff, alpha), row.picture_scale);
  const int code = hud_get_language();
  // The message pictures differ in width by language, so each row carries its own offset from the
  // centre.
  const int dx = code == 6 ? row.dx_jp : code == 7 ? row.dx_k : row.dx_other;
  // Code 7 takes its message from the common pack, whereas the other codes find it in the stage's
  // own pack.
  draw(code == 7 ? "UGCMN" : row.pack, g_warn.message, fc() + static_cast<float>(dx), 300, with_alpha(0xffffff, alpha));
}

void warn_start(int stage) {
  const warning_row *row = warning_of(stage);
  // A stage without a row leaves the current warning untouched.
  if (!row) return;
  g_warn = warning{1, 0, 0, 0, 0, stage, "", row->pack};
  const int code = hud_get_language();
  // For GOSHAKIN the three forms are ZF_GOSHAKIN, ZL_GOSHAKINK and ZF_GOSHAKINU. The longest row,
  // KEIHOUSADOU, gives 15 characters and fits the 24-byte buffer.
  if (code == 6) std::snprintf(g_warn.message, sizeof g_warn.message, "ZF_%s", row->message);
  else if (code == 7) std::snprintf(g_warn.message, sizeof g_warn.message, "ZL_%sK", row->message);
  else std::snprintf(g_warn.message, sizeof g_warn.message, "ZF_%sU", row->message);
}

// Unlike the other warnings, this one has a lead-in and no fade: the caption comes at frame 40,
// the freeze at 70, and the panel from frame 101.
void hud_warn4_draw() {
  warning &w = g_warn;
  const warning_row &row = *warning_of(3);
  if (w.frame == 70) freeze_all();
  switch (w.step) {
    case 0:
      if (w.frame == 40) caption_start(43, 60);
      if (w.frame >= 40) w.step = 1;
      break;
    case 1:
      if (w.frame >= 100) w.step = 2, w.step_frame = 0;
      break;
    case 2:
      if (w.step_frame == 0) snd_play_se(920);
      if (w.step_frame < 8 && w.step_frame % 4 == 0) snd_play_se(2);
      warning_draw_body(row, 250, true);
      ++w.step_frame;
      // A press counts only after frame 130, so a shot fired as the panel appears does not close
      // it. With no press, the panel is last drawn at frame 250 and the next call unfreezes.
      if ((w.frame > 130 && player_any_playing_pressed()) || w.frame >= 250) w.step = 3;
      break;
    default:
      unfreeze_all();
      w.up = 0;
      return;
  }
  ++w.frame;
}

// The panel fades in over 10 frames, holds, then fades out over 10. It is drawn before the alpha
// moves, so the first call draws it fully transparent.
void hud_warn_draw() {
  warning &w = g_warn;
  const warning_row &row = *warning_of(w.stage);
  // Stage 9's warning runs over live action: no shade, no freeze and so no unfreeze.
  const bool freezes = w.stage != 9;
  // Stage 5 freezes at frame 10, the first frame of the hold. The hold lasts over 30 frames, so
  // the freeze comes before the unfreeze for each of these stages.
  const int freeze_frame = w.stage == 5 ? 10 : w.stage == 7 ? 1 : 0;
  if (freezes && w.frame == freeze_frame) freeze_all();
  warning_draw_body(row, w.alpha, freezes);
  switch (w.step) {
    case 0:
      w.alpha += 25;
      if (w.alpha >= 250) w.alpha = 250, w.step = 1, w.step_frame = 0;
      break;
    case 1:
      if (w.step_frame < 8 && w.step_frame % 4 == 0) snd_play_se(13);
      ++w.step_frame;
      // Play resumes as the fade-out begins, not when the panel is gone. Without a press the hold
      // lasts 90 frames.
      if ((w.step_frame > 30 && player_any_playing_pressed()) || w.step_frame >= 90) {
        if (freezes) unfreeze_all();
        w.step = 2;
      }
      break;
    default:
      w.alpha -= 25;
      if (w.alpha <= 0) w.up = 0;
      break;
  }
  ++w.frame;
}

// ---- boss defeated --------------------------------------------------------------------------
void hud_defeated_start(int p) {
  defeated &d = g_defeated[p];
  // The flash starts at alpha 200, the picture at alpha 250 and double size, and the sound is set
  // for frame 30. The emergency branch moves the sound to frame 10 and counts the kill as a
  // caution boss instead of a normal one.
  d = defeated{1, 0, 200, 250, 30, 0, 2.0f};
  if (stage_emergency_flag()) {
    d.caution = 1;
    d.sound_frame = 10;
    stats_count_caution_boss(p);
  } else {
    stats_count_boss(p);
    snd_play_bgm_ex(-7, 0, 0);
  }
}

void hud_defeated_draw(int p) {
  defeated &d = g_defeated[p];
  if (!d.up) return;
  if (d.frame >= 60) {
    d.up = 0;
    return;
  }
  const int lx = lane_x(p);
  // The yellow flash covers only this player's 320 pixel lane and is drawn at 200, 150, 100 and 50
  // before it reaches 0.
  prim2d_fill_rect(static_cast<float>(lx), 0, static_cast<float>(lx + 320), 480, with_alpha(0xffff00, d.flash), 0, 0, 0, 6);
  d.flash = d.flash - 50 < 0 ? 0 : d.flash - 50;
  if (d.frame == d.sound_frame) snd_play_se(game_get_stage_frames() % 2 ? 232 : 231);
  if (!d.caution) {
    // The reset covers every slot, not just the winner's, so a hit still pending on another player
    // is dropped too. A slot may have no hit object.
    if (d.frame == 1)
      for (int i = 0; i < kPlayers; ++i) {
        player_slot *s = player_get_slot(i);
        s->damaged = 0;
        if (s->hit_object) s->hit_object->hit.hit_now = s->hit_object->hit.hit_prev = 0;
        for (uint8_t &h : s->hit_flag_copy) h = 0;
      }
    // From frame 31 the picture grows by 0.1 and loses 25 alpha a frame: by frame 40 it has
    // reached triple size and vanished, while the name bar stays until frame 59.
    if (d.frame > 30) {
      d.scale += 0.1f;
      d.deco_alpha = d.deco_alpha - 25 < 0 ? 0 : d.deco_alpha - 25;
    }
    // The last argument is the depth, 30 in place of the helpers' default of 6.
    draw(common(), game_get_run_state()->bonus_kill ? "ZL_DECOBS02" : "ZL_DECOBS01", static_cast<float>(lx + 160), 190,
         with_alpha(0xffffff, d.deco_alpha), d.scale, 30);
    name_bar(p, 292, "DEFEATED", "uv", d.frame, 250);
  }
  ++d.frame;
}

// ---- boss comment and popups --------------------------------------------------------------
void hud_comment_draw() {
  comment &c = g_comment;
  if (!c.up) return;
  if (c.variant == 1) gfx_request_frame_filter(13, 0);
  switch (c.step) {
    case 0:
      c.y += 120;
      if (c.y >= 240) c.y = 240, c.step = 1, c.frame = 0;
      break;
    case 1:
      c.shake_x = c.frame < 5 ? rnd_pm(10) : 0;
      c.shake_y = c.frame < 5 ? rnd_pm(10) : 0;
      if (++c.frame >= 31) c.step = 2;
      break;
    case 2:
      c.shake_x = c.shake_y = 0;
      c.alpha -= 25;
      if (c.alpha <= 0) c.alpha = 0, c.step = 3;
      break;
    default:
      // hud_show_boss_comment() hid the HUD; only stage id 7 brings it back here, and in other
      // stages this panel leaves it hidden.
      if (game_get_stage_id() == 7) hud_show();
      c.up = 0;
      return;
  }
  draw(c.pack, c.picture, static_cast<float>(640 + c.shake_x), static_cast<float>(c.y + c.shake_y),
       with_alpha(0xffffff, c.alpha));
}

// Restarts the popup even if one is still showing. Without a point it sits at screen position 0,
// 0. The variant is left for the caller to set.
void popup_at(popup &p, const vec3 *point) {
  int x = 0, y = 0;
  if (point) gfx_world_to_screen(0, point, &x, &y);
  p.up = 1;
  p.frame = 0;
  p.alpha = 200;
  p.x = x;
  p.y = y;
}

void hud_target_popup_draw() {
  popup &p = g_target;
  if (!p.up) return;
  const int stage = game_get_stage_id();
  const char *pack = nullptr, *name = nullptr;
  int sound = 0;
  if (stage == 13) pack = "S14", name = p.variant ? "ZF_DNATCH2" : "ZF_DNATCH1", sound = 235;
  else if (stage == 9) pack = "S10", name = p.variant ? "ZF_DPOO2" : "ZF_DPOO1", sound = 238;
  // Stages other than ids 9 and 13 have no target picture, so the popup is dropped without a
  // sound.
  if (!pack) {
    p.up = 0;
    return;
  }
  if (p.frame == 0) snd_play_se(sound);
  const int dx = p.frame < 10 ? rnd_pm(10) : 0, dy = p.frame < 10 ? rnd_pm(10) : 0;
  // Alpha falls from 200 by 25 a frame from frame 10 on, so frame 16 is the last one drawn, at 25.
  if (p.frame >= 10) p.alpha -= 25;
  if (p.alpha <= 0) {
    p.up = 0;
    return;
  }
  draw(pack, name, static_cast<float>(p.x + dx), static_cast<float>(p.y + dy), with_alpha(0xffffff, p.alpha));
  ++p.frame;
}

void hud_special_popup_draw() {
  popup &p = g_special;
  if (!p.up) return;
  const int dx = p.frame < 10 ? rnd_pm(10) : 0, dy = p.frame < 10 ? rnd_pm(10) : 0;
  // The same fade as the target popup, but held until frame 30, which makes frame 36 the last one
  // drawn.
  if (p.frame >= 30) p.alpha -= 25;
  if (p.alpha <= 0) {
    p.up = 0;
    return;
  }
  draw("GCMN", "ZL_TURBOAFLO", static_cast<float>(p.x + dx), static_cast<float>(p.y + dy), with_alpha(0xffffff, p.alpha));
  ++p.frame;
}

// ---- tank result panels ---------------------------------------------------------------------
// The object's type holds index × 2 + result, its frame the panel's frames, its colour the alpha.
constexpr int kTankX[7] = {640, 640, 640, 640, 960, 960, 960};
constexpr int kTankY[7] = {130, 200, 130, 200, 130, 200, 270};

// Type 11 unpacks to index 5 and result 1. Returning 1 ends the panel, 0 keeps it running.
int32_t hud_tank_result_update(display_object *o) {
  const int index = o->type / 2, result = o->type % 2;
  int alpha = static_cast<int>(o->color);
  // Alpha stays at 250 through frame 61 and then drops by 25 a frame; frame 70 draws at 25 and the
  // next update ends the panel.
  if (o->frame > 61) alpha -= 25;
  if (alpha <= 0) return 1;
  o->color = static_cast<uint32_t>(alpha);
  ++o->frame;
  const float x = static_cast<float>(kTankX[index]), y = static_cast<float>(kTankY[index]);
  draw("S10", "ZF_TANKITA", x, y, with_alpha(result ? 0x0040ff : 0xff0000, alpha));
  char name[16];
  std::snprintf(name, sizeof name, "%s%s", result ? "ZF_ITATEX02" : "ZF_ITATEX01", hud_lang_is_japanese() ? "" : "U");
  draw("S10", name, x, y, with_alpha(0xffffff, alpha));
  // Tanks are lettered from the index: 0 is A and 6, the highest that hud_show_tank_result() lets
  // through, is G.
  const char letter[2] = {static_cast<char>('A' + index), 0};
  if (hud_lang_is_japanese()) text_print_at(7, 0x60000, with_alpha(0xffffff, alpha), kTankX[index], kTankY[index] + 2, "  %s", letter);
  else
    text_print_scaled(7, 0x60000, with_alpha(0xffffff, alpha), kTankX[index] - 2, kTankY[index], 0.8f, 0.8f, "%s  ", letter);
  return 0;
}
// The escort panel: the tank text for 150 frames, fading out over the last 10.
int32_t hud_tank_panel_update(display_object *o) {
  if (o->frame >= 150) return 1;
  const int alpha = o->frame < 140 ? 250 : 250 - (o->frame - 140) * 25;
  draw("S10", hud_lang_is_japanese() ? "ZF_TANKTXT" : "ZF_TANKTXTU", 640.0f, 60.0f, with_alpha(0xffffff, alpha));
  ++o->frame;
  return 0;
}
}  // namespace

// ---- start routines -----------------------------------------------------------------------------
void hud_cover_lesson_start() {
  // Only the counters restart; done and shown are carried over, so restarting the panel does not
  // forget a finished lesson.
  g_cover = lesson{1, 0, 0, g_cover.done, g_cover.shown};
  snd_play_se(643);
}
void hud_cover_lesson_stop() { g_cover.up = 0; }
int hud_cover_lesson_done() { return g_cover.done; }
int hud_cover_lesson_up() { return g_cover.up; }
void hud_reload_lesson_start() {
  // The last field, shown, stops events_stage_panels() from starting this lesson again until a
  // reset clears it.
  g_reload = lesson{1, 0, 0, 0, 1};
}
int hud_reload_lesson_up() { return g_reload.up; }

// The lesson machine of the actor framework drives the cover lesson through these.
void hud_lesson_panel_show() { hud_cover_lesson_start(); }
void hud_lesson_panel_hide() { hud_cover_lesson_stop(); }
int hud_lesson_panel_done() { return hud_cover_lesson_done(); }
int hud_lesson_panel_shown() { return hud_cover_lesson_up(); }
void hud_lesson_panel_set_done(int on) { g_cover.done = on; }
// The actors stand still while a lesson is up.
int hud_training_panel_shown() { return g_cover.up || g_reload.up; }
// Touches only the cover lesson's flag. Its frame and animation counters go on from where they
// stood, unlike with hud_cover_lesson_start().
void hud_set_training_panel(int on) { g_cover.up = on; }
void hud_draw_common_sprite(const char *name, int x, int y) {
  draw(common(), name, static_cast<float>(x), static_cast<float>(y), 0xffffffffu);
}

void hud_warn4_start() { warn_start(3); }
void hud_warn6_start() { warn_start(5); }
void hud_warn8_start() { warn_start(7); }
void hud_warn9_start() { warn_start(8); }
void hud_warn10_start() { warn_start(9); }

void hud_announce_boss_kill(int player) {
  if (player < 0 || player >= kPlayers) return;
  hud_defeated_start(player);
  snd_play_se(7);
  // Four more counts join the one made in hud_defeated_start(), so a normal kill scores five. The
  // picture is chosen at draw time, so bonus_kill still takes effect although it is set after the
  // start.
  if (boss_last_stage_mode() == 2) {
    game_get_run_state()->bonus_kill = 1;
    for (int k = 0; k < 4; ++k) stats_count_boss(player);
  }
}

void hud_show_boss_comment(int variant) {
  const int stage = game_get_stage_id();
  // A stage id outside the table falls back to row 3, which has the empty picture and no caption.
  const comment_row &row = kComments[stage >= 0 && stage < 15 ? stage : 3];
  // Any variant other than 1 counts as 0, which keeps the picture index in range. Variant 1 also
  // sets bonus_kill below and asks for a frame filter while the panel is up.
  const int v = variant == 1 ? 1 : 0;
  g_comment = comment{1, 0, 0, v, -240, 200, 0, 0, row.caption, 60, row.pack, row.picture[v]};
  hud_hide();
  if (row.caption >= 0) caption_start(row.caption, 60);
  if (stage == 2) snd_play_se(233);
  if (v == 1) game_get_run_state()->bonus_kill = 1;
}

void hud_popup_target_hit(const vec3 *point) {
  popup_at(g_target, point);
  g_target.variant = g_target_variant;
  // Flips between 0 and 1, so successive target hits alternate between the two pictures.
  g_target_variant ^= 1;
}
void hud_popup_special_kill(const vec3 *point) { popup_at(g_special, point); }

void hud_tank_panel_start() {
  display_object *o = dlist_create_object(hud_tank_panel_update, nullptr, nullptr);
  if (o) o->frame = 0;
}

void hud_show_tank_result(int index, int result) {
  // The index reads two 7-entry position tables during the update, so this check is what keeps
  // those reads in bounds.
  if (index < 0 || index > 6) return;
  display_object *o = dlist_create_object(hud_tank_result_update, nullptr, nullptr);
  if (!o) return;
  // Any result but 1 is stored as 0, so it cannot spill into the index half of the type.
  o->type = index * 2 + (result == 1 ? 1 : 0);
  o->frame = 0;
  o->color = 250;
  if (result == 1) {
    snd_play_se(7);
    snd_play_se(239);
  } else {
    snd_play_se(225);
  }
}

// One newcomer keeps the lessons on for everybody: each playing player needs a card and a record
// with a play count above 1. With nobody playing the answer is 0.
int hud_lessons_skipped() {
  int playing = 0;
  for (int i = 0; i < kPlayers; ++i) {
    if (!player_is_playing(i)) continue;
    ++playing;
    const soldier_record *r = soldier_get(i);
    if (!player_get_slot(i)->card_present || !r || r->play_count <= 1) return 0;
  }
  return playing > 0 ? 1 : 0;
}

// ---- the HUD frame's calls ------------------------------------------------------------------
namespace hud {
void events_game_reset() {
  g_cover = lesson{};
  g_reload = lesson{};
  g_warn = warning{};
}

// Unlike the game reset, this also clears the boss panels, the comment and both popups, so none of
// them carries over into the next stage.
void events_stage_reset() {
  g_cover = lesson{};
  g_reload = lesson{};
  g_warn = warning{};
  for (defeated &d : g_defeated) d = defeated{};
  g_comment = comment{};
  g_target = popup{};
  g_special = popup{};
}

void events_stage_panels() {
  const int stage = game_get_stage_id();
  if (stage == 2) {
    if (g_cover.up) hud_cover_lesson_draw();
    if (g_reload.up) hud_reload_lesson_draw();
    // Weapon 0 running empty in a playing slot starts the reload lesson, once per reset. The test
    // comes after the drawing, so the panel first appears on the next call.
    if (!g_reload.shown)
      for (int i = 0; i < kPlayers; ++i)
        if (player_is_playing(i) && player_get_slot(i)->weapons[0].rounds == 0) {
          hud_reload_lesson_start();
          break;
        }
    return;
  }
  // A warning started for another stage is not drawn and does not advance.
  if (!g_warn.up || g_warn.stage != stage) return;
  if (stage == 3) hud_warn4_draw();
  else hud_warn_draw();
}

void events_popups() {
  hud_target_popup_draw();
  hud_special_popup_draw();
  hud_comment_draw();
}

void events_slot(int player) { hud_defeated_draw(player); }
}  // namespace hud

// The HUD: the time limit and, per player slot, the panels of its state: lives, shield, weapon and
// rounds, score with combo and critical bonuses, insignia gauge, name plate, injury and item
// panels, continue countdown, coin prompt, please-wait and GAME OVER; the HUD's visibility and the
// language choice of the game screens' packages.
#include "game/hud.h"

#include "core/coin.h"
#include "core/settings.h"
#include "core/sound.h"
#include "effect/fx.h"
#include "enemy/enemy.h"
#include "game/game_flow.h"
#include "game/hud_links.h"
#include "game/hud_local.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "game/soldier.h"
#include "game/weapon.h"
#include "game/campath.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/prim2d.h"
#include "gfx/text.h"
#include "stage/actor.h"
#include "stage/area_progress.h"
#include "stage/difficulty.h"
#include "stage/hit.h"
#include "stage/stage_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace hud;

namespace {
// At 30 frames per second this is the last minute.
constexpr int kWarnFrames = 1800;  // the time limit turns red from here

// The raise climbs from 0 to 176 while the player covers and sinks back afterwards. The lift
// belongs to a strong hit's shake and is dropped when the shake runs out.
struct shield_panel {
  int shake, amp_x, amp_y, lift, raise, hits, off_x, off_y;
  bool covering;
};
// The rounds are last frame's counts, kept per weapon so that a change of weapon is not taken for
// a shot.
struct weapon_panel {
  float pop;
  int shown, cycling;
  uint8_t rounds[kWeaponRows];
};
// The timer counts down from 30 and 0 means idle. The bar is the width in pixels of the coloured
// strip behind the text.
struct bonus_panel {
  int timer, alpha, bar, bar_alpha, value;
  float scale;
};
// The counts seen last frame; a rise against them is what earns a bonus.
struct score_panel {
  uint32_t last_combo, last_crit;
  bonus_panel combo, crit;
};
// next is the stage score that must be passed for another insignia. kind is 0 at rest, 1 while a
// gain shrinks into place and 2 while a loss turns over.
struct insignia_panel {
  int step, base, next, kind, shown, prev;
  float pop, spin;
};
struct item_panel {
  int frame, active, type, alpha, flash, heart_alpha, variant;
  float x, y, scale, heart_scale;
};
struct injury_panel {
  int frame, shake, active, alpha, kind;
  float scale;
};
struct continue_panel {
  int presses, coins1, coins2, credits, pop_alpha, seconds;
  float pop_scale;
};
// The text holds the nine characters of GAME OVER and the terminator.
struct gameover_text {
  int frame, typed, alpha, split, running;
  char text[10];
};
struct wait_dots {
  int frame, dots;
};
struct slot_panels {
  shield_panel shield;
  weapon_panel weapon;
  score_panel score;
  insignia_panel insignia;
  item_panel item;
  injury_panel injury;
  continue_panel cont;
  gameover_text over;
  wait_dots wait;
  int flash_alpha;  // the red flash of a hit
  uint32_t flash_rgb;
  int reload_frames, reload_presses;
};

// One instance serves all slots. The time limit and the final countdown share warn_sound, so the
// warning cue plays at most once between two stage starts.
struct hud_state {
  int ceasefire_now, ceasefire_prev, letterbox;
  int warn_sound, big_second;
  float big_scale;
  int big_alpha;
  int final_step, final_frames, final_alpha;
  slot_panels p[kPlayers];
} g;

player_slot *slot(int i) { return player_get_slot(i); }
uint8_t option(int byte) { return cfg_get_game_options()[byte]; }
int score_shown() { return option(4) != 0; }
// One screen has room for two lanes of 320 pixels, so just the first two slots are shown there.
int slots_shown() { return gfx_get_configured_screens() == 1 ? 2 : kPlayers; }
uint32_t stage_stat(int p, int c) { return stats_bank_get(p, kBankStage, c); }

// ---- time limit and final countdown ---------------------------------------------------------
void print_time(int x, int y, uint32_t colour, float scale, int t) {
  // Minutes, seconds and thousandths from a count of 30 frames per second: 1835 frames give
  // 1'01"166, the 5 left-over frames being 5 * 1000 / 30.
  text_print_scaled(6, 0x60002, colour, x, y, scale, scale, "%d'%02d\"%03d", t / 1800, t / 30 % 60, t % 30 * 1000 / 30);
}

// Shows the seconds rounded up, so 300 frames read 10 and 0 appears just at the very end. A new
// second restarts the digit small at alpha 96; it then grows and fades until the next one replaces
// it.
void big_seconds(int t, int warn) {
  const int second = (t + 29) / 30;
  if (second != g.big_second) {
    g.big_second = second;
    g.big_scale = 1.0f;
    g.big_alpha = 96;
    // The cue number rises as time runs out: 831 at six seconds, 836 at one.
    if (second >= 1 && second <= 6 && warn) snd_play_se(837 - second);
  }
  if (g.big_alpha > 0)
    text_print_scaled(12, 0x60000, with_alpha(0xffffff, g.big_alpha), centre(), 240, g.big_scale, g.big_scale, "%d",
                      second);
  g.big_scale += 0.2f;
  g.big_alpha -= 2;
}

void hud_time_draw() {
  const run_state *r = game_get_run_state();
  const int t = r->time_left;
  // While the HUD is hidden the drop shadows are half transparent.
  const uint32_t base = hud_is_hidden() ? 0x80000000u : 0xff000000u;
  const int x = centre();
  const int event = stage_event_mode_on();
  uint32_t panel = 0xffffffffu, colour = 0xffffffffu;
  // The event mode has no deadline to warn of, so it keeps the white panel and skips the sound.
  if (!event && t <= kWarnFrames) {
    if (!g.warn_sound) snd_play_se(747);
    g.warn_sound = 1;
    colour = 0xffff0000u;
    // The sine swings the red part between 128 and about 255, so the panel throbs without ever
    // going dark.
    const int red = static_cast<int>((std::sin(0.2f * static_cast<float>(t)) + 1.0f) * 64.0f + 128.0f);
    panel = 0xff000000u | static_cast<uint32_t>(red) << 16;
  }
  draw(common(), "ZL_JRESULTFONT02", static_cast<float>(x), 17, base);
  draw(common(), "ZL_JRESULTFONT02", static_cast<float>(x), 16, panel);
  print_time(x, 46, base, 1.2f, t);
  print_time(x, 45, colour, 1.2f, t);
  // The big digits need somebody playing and a visible HUD; the small clock is drawn regardless.
  if (!event && t <= 300 && !hud_is_hidden() && player_count_playing() > 0) big_seconds(t, 1);
  if (event)
    text_print_at(6, 0x60000, (game_get_stage_frames() / 4) % 2 ? 0xffff0000u : 0xffffff00u, x, 77, "EVENT MODE");
}

// Takes the place of the normal clock in the last stage mode. It stays blank once the run has
// timed out or finished, and until the camera path yields a marker whose byte7 is at least 45.
void hud_countdown_draw() {
  const run_state *r = game_get_run_state();
  if (r->timeout_end || r->run_finished) return;
  uint8_t byte7 = 0;
  int32_t dist = 0, adv = 0;
  if (!campath_next_marker(&byte7, &dist, &adv) || byte7 < 45) return;
  const int c = r->final_countdown;
  const int x = centre();
  if (c <= 300 && !g.warn_sound) {
    snd_play_se(747);
    g.warn_sound = 1;
  }
  const int red = static_cast<int>((std::sin(0.2f * static_cast<float>(c)) + 1.0f) * 64.0f + 128.0f);
  draw(common(), "ZL_JRESULTFONT02", static_cast<float>(x), 17, 0xff000000u);
  draw(common(), "ZL_JRESULTFONT02", static_cast<float>(x), 16, 0xff000000u | static_cast<uint32_t>(red) << 16);
  print_time(x, 41, 0xff000000u, 1.5f, c);
  print_time(x, 40, 0xff000000u | static_cast<uint32_t>(red) << 16, 1.5f, c);
  if (c <= 300) big_seconds(c, 1);
}

// ---- letterbox ------------------------------------------------------------------------------
void hud_letterbox() {
  // The rectangles are given by their corners. The bars cover the top and bottom 64 of the 480
  // lines, across the full width of 1280.
  prim2d_fill_rect(0, 0, 1280, 64, 0xff000000u, 0, 0, 0, 6);
  prim2d_fill_rect(0, 416, 1280, 480, 0xff000000u, 0, 0, 0, 6);
  const int a = static_cast<int>((std::sin(0.2f * static_cast<float>(game_get_stage_frames())) + 1.0f) * 64.0f + 128.0f);
  draw(common(), "ZL_SHOT", static_cast<float>(gfx_get_total_width() - 160), 32, with_alpha(0xffffff, a));
  // What follows runs once per letterbox, on its first frame. hud_frame clears the flag when the
  // HUD is visible again, which arms it for the next time.
  if (g.letterbox) return;
  g.letterbox = 1;
  for (int i = 0; i < kPlayers; ++i) {
    player_slot *s = slot(i);
    // Hits still pending when the bars close are dropped, so they cannot cost a life or shake the
    // shield when play resumes.
    s->damaged = 0;
    if (s->hit_object) s->hit_object->hit.hit_now = s->hit_object->hit.hit_prev = 0;
    std::memset(s->hit_flag_copy, 0, sizeof s->hit_flag_copy);
    player_refill_magazine(i, 0);
  }
}

// ---- injury panel ---------------------------------------------------------------------------
void hud_injury_start(int i, int kind) {
  injury_panel &j = g.p[i].injury;
  // Starts at frame 0 with five shaking frames, active, at alpha 250 and scale 1. The caller must
  // also set control_lock, which is the panel's length in frames; with 0 the panel would close on
  // its first draw.
  j = injury_panel{0, 5, 1, 250, kind, 1.0f};
}

void hud_injury_draw(int i) {
  injury_panel &j = g.p[i].injury;
  player_slot *s = slot(i);
  if (!j.active) return;
  // The end of the panel is also the end of the injury: control comes back, 60 frames without harm
  // begin and one insignia is lost. Cutting the panel short by other means skips all of this.
  if (j.frame >= s->control_lock) {
    j.active = 0;
    s->control_lock = 0;
    player_set_invulnerable(i, 60);
    player_add_insignia(i, -1);
    // Kind 8 has its own voice; otherwise the player's last life gets a different one from the
    // rest.
    snd_play_se(j.kind == 8 ? 734 : s->lives == 1 ? 783 : 739);
    return;
  }
  const int lx = lane_x(i);
  const float x = static_cast<float>(lx + 160), y = 240;
  const uint32_t c = with_alpha(0xffffff, j.alpha);
  char name[24];
  if (j.kind == 8) {
    if (j.frame == 9) snd_play_se(920);
    draw("S4", "ZF_ANGRY", x, y, c, j.scale);
    draw("S4", lang_name("ZF_YOKEI02", name, sizeof name), x, y, c, j.scale);
  } else {
    if (j.frame == 4) snd_play_se(744);
    const int dx = j.frame < j.shake ? rnd_pm(10) : 0, dy = j.frame < j.shake ? rnd_pm(10) : 0;
    draw(common(), "ZL_FUSHOUHEI", x + static_cast<float>(dx), y + static_cast<float>(dy), c, j.scale);
  }
  name_bar(i, 310, j.kind == 8 ? "MISTAKEN" : "INJURED", j.kind == 8 ? "~t" : "st", j.frame, j.alpha);
  j.scale -= 0.002f;
  // Integer division spreads the fade over the lock: with 60 frames the step is 4, so alpha falls
  // from 250 to 10 by the end.
  j.alpha -= s->control_lock > 0 ? 250 / s->control_lock : 250;
  if (j.alpha < 0) j.alpha = 0;
  ++j.frame;
}

// ---- lives ----------------------------------------------------------------------------------
void draw_heart(int i, float x, float y, uint32_t fill, int alpha, float m) {
  const player_slot *s = slot(i);
  const float a = static_cast<float>(alpha);
  // The pulse moves between 70 and 100 percent of the given alpha, so alpha 200 swings from 140 to
  // 200. A larger m beats faster.
  const float pulse = 0.3f * a * (std::sin(0.1f * static_cast<float>(game_get_stage_frames()) * m) + 1.0f) * 0.5f + 0.7f * a;
  draw(common(), "ZL_HEART00", x, y, fill);
  draw(common(), "ZL_HEART01", x, y, with_alpha(s->colour, static_cast<int>(pulse)));
}

// Besides drawing the lives this answers a hit: it breaks a heart, ends the combo and starts the
// injury. It therefore has to run on the frame where damaged is set.
void hud_hearts_draw(int i) {
  player_slot *s = slot(i);
  slot_panels &p = g.p[i];
  const int lx = lane_x(i);
  int n = s->lives;
  if (s->damaged) {
    // The lives are already reduced here, so n is the index of the heart just lost: with 2 left
    // the third one breaks, at lx + 170. Above three there is a single heart with a number, and
    // that one breaks.
    const int k = n > 3 ? 0 : n;
    fly_heart_break(static_cast<float>(lx + 90 + 40 * k), 374);
    stats_reset_combo(i);
    // Kind 8 gets neither the weapon row's hit sound nor the red flash.
    if (s->last_hit_kind != 8) {
      weapon_play_sound_row(i, s->last_hit_kind == 3 ? 7 : 6);
      p.flash_alpha = 0x80;
      p.flash_rgb = 0xff0000;
    }
    // A player with no lives left gets no injury panel, no lock and no new shield.
    if (n > 0) {
      hud_injury_start(i, s->last_hit_kind);
      s->control_lock = 60;
      player_add_shield(i, 50);
    }
  }
  if (p.flash_alpha > 0) {
    prim2d_fill_rect(static_cast<float>(lx), 0, static_cast<float>(lx + 320), 480, with_alpha(p.flash_rgb, p.flash_alpha),
                     0, 0, 0, 6);
    // From 128 in steps of 16 the flash lasts eight frames.
    p.flash_alpha -= 16;
  }
  const int alpha = s->sight_alpha;
  if (stage_event_mode_on()) {
    draw_heart(i, static_cast<float>(lx + 90), 374, 0xffffffffu, alpha, 1.0f);
    text_print_at(2, text_align_vcentre, 0xffffffffu, lx + 118, 374, "x");
    text_print_at(2, text_align_vcentre, 0xffffffffu, lx + 138, 378, "INFINITY");
    return;
  }
  if (n > 3) {
    draw_heart(i, static_cast<float>(lx + 90), 374, 0xffffffffu, alpha, 1.0f);
    text_print_at(2, text_align_vcentre, 0xffffffffu, lx + 118, 374, "x");
    text_print_at(2, text_align_vcentre, 0xffffffffu, lx + 138, 378, "%d", n);
    return;
  }
  // Fewer lives beat faster: three at the normal rate, two at double, one at triple.
  const float m = n < 3 ? static_cast<float>(4 - n) : 1.0f;
  for (int k = 0; k < n; ++k) {
    uint32_t fill = 0xffffffffu;
    if (n == 1) {
      // The last heart is filled red, and its green and blue parts swing together between 0 and
      // about 128, so it pales and darkens.
      const uint32_t gb = static_cast<uint32_t>((std::sin(0.15f * static_cast<float>(game_get_stage_frames())) + 1.0f) * 64.0f);
      fill = 0xffbb0000u | gb << 8 | gb;
    }
    draw_heart(i, static_cast<float>(lx + 90 + 40 * k), 374, fill, alpha, m);
  }
}

// ---- shield and cover hint -----------------------------------------------------------------
void set_shake(shield_panel &sh, int frames, int ax, int ay, int lift) {
  sh.shake = frames;
  sh.amp_x = ax;
  sh.amp_y = ay;
  sh.lift = lift;
}

// Handles both the look of the shield and its wear. With no shield left nothing here runs, so
// neither cover sounds nor blocked hits are processed.
void hud_shield_draw(int i) {
  player_slot *s = slot(i);
  shield_panel &sh = g.p[i].shield;
  if (s->shield == 0) return;
  const bool cover = s->gun_offscreen != 0;
  if (cover) {
    // Plays on the first covered frame alone; covering still holds last frame's state at this
    // point.
    if (!sh.covering) weapon_play_sound_row(i, 4);
    // Up or down takes four frames of 44 pixels.
    sh.raise = sh.raise + 44 > 176 ? 176 : sh.raise + 44;
    if (s->hit_flag_copy[0]) {
      const int kind = s->hit_kind_copy[0];
      ++sh.hits;
      // These kinds hit hard: they cost 10 points of shield, shake the screen and push the shield
      // up by 50. The other kinds just rattle it.
      if (kind == 1 || kind == 2 || kind == 4) {
        set_shake(sh, 15, 50, 35, 50);
        weapon_play_sound_row(i, 0);
        player_wear_shield(i, 10);
        static const int kClank[4] = {772, 775, 777, 779};
        snd_play_se(kClank[rnd_below(4)]);
        fx_shake_screen(nullptr, 1, 0.1f);
      } else if (kind == 3) {
        // Passing the current lift back keeps the push of a strong hit that is still shaking.
        set_shake(sh, 10, 10, 5, sh.lift);
        snd_play_se(19);
      } else {
        set_shake(sh, 10, 10, 5, sh.lift);
        weapon_play_sound_row(i, 0);
      }
    }
    if (s->cover_learned) {
      set_shake(sh, 10, 50, 20, sh.lift);
      weapon_play_sound_row(i, 0);
      s->cover_learned = 0;
    }
  } else {
    sh.raise = sh.raise - 44 < 0 ? 0 : sh.raise - 44;
  }
  sh.covering = cover;
  // A hit that got through ends the shake, since the injury takes over.
  if (s->damaged) sh.shake = 0;
  if (sh.shake > 0) {
    --sh.shake;
    sh.off_x = rnd_pm(sh.amp_x);
    sh.off_y = rnd_pm(sh.amp_y);
  } else {
    sh.off_x = sh.off_y = sh.lift = 0;
  }
  // The picture shows the wear: whole from 50 points, damaged from 11 to 49, nearly gone at 10 or
  // less.
  const char *name = s->shield >= 50 ? "ZL_TATE00" : s->shield > 10 ? "ZL_TATE01" : "ZL_TATE02";
  const float x = static_cast<float>(lane_x(i) + 160 + sh.off_x);
  // A fully raised shield stands at 480 - 176 = 304, the height at which a picked-up shield is
  // shown too.
  const float y = static_cast<float>(480 + sh.off_y - sh.lift - sh.raise);
  draw(common(), name, x, y, 0xddffffffu, 1.0f, 20);
  // The cover hint goes with the shield until the player has spent 240 frames, eight seconds, in
  // cover during this game.
  if (stats_bank_get(i, kBankGame, kStatCoverFrames) < 240) draw(common(), "ZL_BOUDAN2", x, y + 90, 0xffffdd00u, 0.95f, 20);
}

// ---- weapon and rounds ---------------------------------------------------------------------
void round_rows(int m, int *per_row) {
  *per_row = m <= 24 ? 12 : m <= 32 ? 16 : m <= 36 ? 18 : 0;
}

// Draws the weapon and its rounds, and finds shots and weapon changes by comparing with last
// frame's values in the panel.
void hud_ammo_draw(int i) {
  player_slot *s = slot(i);
  weapon_panel &w = g.p[i].weapon;
  slot_panels &p = g.p[i];
  const int lx = lane_x(i);
  // An index outside the table falls back to weapon 0 instead of reading past the arrays.
  const int wpn = s->weapon < kWeaponRows ? s->weapon : 0;
  if (s->cycling && !w.cycling) weapon_play_sound_row(i, 5);
  w.cycling = s->cycling;
  if (s->cycling) {
    int k = 0;
    // While cycling, up to four owned weapons that come next in ring order are stacked below, each
    // smaller and fainter: the first at alpha 205 and scale 0.9, the fourth at 55 and 0.6.
    for (int step = 1; step < kWeaponRows && k < 4; ++step) {
      const int o = (wpn + step) % kWeaponRows;
      if (!s->weapons[o].owned) continue;
      ++k;
      draw("GCMN", weapon_icon(o), static_cast<float>(lx + 270 - 5 * k), static_cast<float>(359 + 15 * k),
           with_alpha(0xffffff, 255 - 50 * k), 1.0f - 0.1f * static_cast<float>(k));
    }
  }
  if (wpn != w.shown) {
    w.shown = wpn;
    w.pop = 1.8f;
  }
  draw("GCMN", weapon_icon(wpn), static_cast<float>(lx + 250), 424, 0xffffffffu, w.pop);
  // A new weapon's icon shrinks from 1.8 to normal size in two steps and then rests at 1.
  w.pop = w.pop - 0.4f < 1.0f ? 1.0f : w.pop - 0.4f;

  const int m = weapon_get(wpn)->magazine;
  const int rounds = s->weapons[wpn].rounds;
  int per_row = 0;
  // Magazines above 36 rounds give 0 per row, which stands for a plain number instead of a grid of
  // icons.
  round_rows(m, &per_row);
  constexpr int kSpacing = 8;
  if (per_row == 0) {
    draw("GCMN", "ZL_BLT01", static_cast<float>(lx + 80), 422, 0xffffffffu);
    text_print_at(1, text_align_vcentre, 0xffffffffu, lx + 90, 422, "x%d", rounds);
  } else {
    // Rounds up, so a magazine of 30 at 16 per row takes two rows. A single row sits at the middle
    // height.
    const int rows = (m + per_row - 1) / per_row;
    for (int k = 0; k < m; ++k) {
      const int row = k / per_row, col = k % per_row;
      const float y = rows == 1 ? 422.0f : 414.0f + 15.0f * static_cast<float>(row);
      draw("GCMN", "ZL_BLT01", static_cast<float>(lx + 80 + kSpacing * col), y, k < rounds ? 0xffffffffu : 0xff000000u);
    }
  }
  // Fewer rounds than last frame means a shot. Dropping from 5 to 4 throws a shell from icon 4,
  // the one that has just turned black. Several rounds spent in one frame throw one shell.
  if (rounds < w.rounds[wpn] && per_row > 0) {
    const int k = rounds;  // the icon that was just spent
    const int rows = (m + per_row - 1) / per_row;
    fly_shell(static_cast<float>(lx + 80 + kSpacing * (k % per_row)),
              rows == 1 ? 422.0f : 414.0f + 15.0f * static_cast<float>(k / per_row), "GCMN", "ZL_CF01");
  }
  w.rounds[wpn] = static_cast<uint8_t>(rounds);

  // The reload prompt.
  if (weapon_reload_kind(wpn) != 255 && rounds == 0 && !s->cycling) {
    if (s->trigger_pressed) ++p.reload_presses;
    ++p.reload_frames;
    // While the reload lesson is up it speaks for itself, so the text, the hint and the beep hold
    // back, but the counters go on.
    if (!hud_reload_lesson_up()) {
      text_print_at(7, 0x60000, (game_get_stage_frames() / 4) % 2 ? 0xffff0000u : 0xffffffffu, lx + 160, 240, "RELOAD!");
      // The picture hint is for players who don't react: it comes after two seconds or the fifth
      // trigger pull on an empty magazine.
      if (p.reload_frames > 60 || p.reload_presses > 4)
        draw(common(), hud_lang_is_japanese() ? "ZL_LEC03" : "ZL_LEC03U", static_cast<float>(lx + 160), 272, 0xffffffffu);
      if (game_get_stage_frames() % 4 == 0) snd_play_se(2);
    }
    const int red = static_cast<int>((std::sin(0.3f * static_cast<float>(game_get_stage_frames())) + 1.0f) * 64.0f + 128.0f);
    draw(common(), "ZL_X00", static_cast<float>(lx + 120), 426, 0xff000000u | static_cast<uint32_t>(red) << 16);
    draw(common(), "ZL_JNEWRELOAD04", static_cast<float>(lx + 120), 426, 0xffffffffu);
  } else {
    p.reload_frames = p.reload_presses = 0;
  }
}

// ---- score, combo and critical ---------------------------------------------------------------
void bonus_start(bonus_panel &b, int value) { b = bonus_panel{30, 250, 0, 250, value, 2.0f}; }

// The timer and the animation advance even when show is 0; just the drawing is left out. A count
// below 0 draws no number.
void bonus_draw(int i, bonus_panel &b, int y, uint32_t rgb, const char *picture, int count, int show) {
  if (b.timer <= 0) return;
  const int lx = lane_x(i);
  // The bar reaches its full 250 pixels in five frames and then begins to fade.
  if (b.bar < 250) b.bar += 50;
  else b.bar_alpha -= 12;
  // The last five frames take 50 each, bringing the text from 250 to exactly 0 as the timer ends.
  if (b.timer <= 5) b.alpha -= 50;
  if (show) {
    prim2d_fill_rect(static_cast<float>(lx + 50), static_cast<float>(y - 10), static_cast<float>(lx + 50 + b.bar),
                     static_cast<float>(y + 10), with_alpha(rgb, b.bar_alpha), 0, 0, 0, 6);
    if (count >= 0)
      text_print_scaled(2, 0x60000, with_alpha(rgb, b.alpha), lx + 96, y, b.scale, b.scale, "%d", count);
    draw(common(), picture, static_cast<float>(lx + 112), static_cast<float>(y), with_alpha(0xffffff, b.alpha));
    text_print_at(2, 0x60000, with_alpha((b.timer / 2) % 2 ? 0xff0000 : 0xffffff, b.alpha), lx + 168, y, "+%d", b.value);
  }
  b.scale = b.scale - 0.1f < 1.0f ? 1.0f : b.scale - 0.1f;
  --b.timer;
}

// The combo and critical bonuses are paid here, not merely shown, and also when the score display
// is switched off. Calling this twice in a frame is harmless, as the counts are stored, but
// leaving it out delays the points.
void hud_score_draw(int i) {
  score_panel &sp = g.p[i].score;
  const int lx = lane_x(i);
  const int show = score_shown();
  const uint32_t combo = stage_stat(i, kStatCombo), crit = stage_stat(i, kStatCritical);
  // A combo of 2 pays 50, of 3 pays 100, of 10 pays 450. The first hit of a chain pays nothing.
  if (combo > sp.last_combo && combo > 1) {
    const int bonus = static_cast<int>(50 * combo - 50);
    stats_add_score(i, bonus);
    bonus_start(sp.combo, bonus);
  }
  if (crit > sp.last_crit) {
    stats_add_score(i, 100);
    bonus_start(sp.crit, 100);
  }
  // Stored even when the combo has fallen, so that the next chain is measured from its new start.
  sp.last_combo = combo;
  sp.last_crit = crit;
  if (show) {
    const uint32_t score = stats_bank_get(i, kBankGame, kStatScore);
    text_print_at(2, 0x60000, 0xff000000u, lx + 160, 23, "%08u", score);
    text_print_at(2, 0x60000, 0xffffffffu, lx + 160, 22, "%08u", score);
  }
  bonus_draw(i, sp.combo, 40, 0xff0000, "ZL_GCOMBO", static_cast<int>(combo), show);
  bonus_draw(i, sp.crit, 60, 0x00ff00, "ZL_GCRITICAL", -1, show);
  if (show && game_get_stage_id() == 8) {
    draw(common(), "ZL_MISSICON", static_cast<float>(lx + 136), 61, 0xffffffffu, 0.5f);
    text_print_at(1, text_align_vcentre, 0xffffffffu, lx + 145, 60, "x%u", stage_stat(i, kStatCautionBoss));
  }
}

// ---- insignia gauge and name plate --------------------------------------------------------------
void insignia_reset(int i) {
  const stage_def *d = stage_get_record(game_get_stage_id());
  insignia_panel &n = g.p[i].insignia;
  // The shown insignia starts at the current one, so a new stage opens without a gain or loss
  // animation.
  n = insignia_panel{d->promotion_increase, d->promotion_step, d->promotion_step, 0, slot(i)->insignia,
                     slot(i)->insignia, 1.0f, 0.0f};
}

void hud_insignia_update(int i) {
  player_slot *s = slot(i);
  insignia_panel &n = g.p[i].insignia;
  // A promotion_step of 0 turns promotions off. The cast to 64 bits keeps the unsigned score and
  // the signed threshold comparable. At most one insignia is granted per frame.
  if (n.base > 0 && static_cast<int64_t>(stage_stat(i, kStatScore)) > n.next) {
    player_add_insignia(i, 1);
    // Each step is longer, as it uses the insignia count after the gain. With a base of 1000 and a
    // step of 500, the first comes above 1000 and the second above 1000 + 500 + 1000 = 2500.
    n.next += s->insignia * n.step + n.base;
  }
  // Comparing with the shown value catches changes made elsewhere as well, such as the losses for
  // an injury or a continue.
  if (s->insignia > n.shown) {
    snd_play_se(7);
    n.kind = 1;
    n.pop = 3.0f;
  } else if (s->insignia < n.shown) {
    snd_play_se(9);
    n.kind = 2;
    n.prev = n.shown;
    n.spin = 0.0f;
  }
  n.shown = s->insignia;
  const int x = lane_x(i) + 275;
  const int alpha = s->sight_alpha;
  if (n.kind == 2) {  // the old insignia turns away, the new one in
    n.spin += 9.0f;
    // The turn takes 20 frames of 9 degrees. Past 90 the angle runs back, 99 becoming 81, so the
    // new insignia opens to the front instead of appearing mirrored.
    const float deg = n.spin <= 90.0f ? n.spin : 180.0f - n.spin;
    grade_draw_rotated(n.spin <= 90.0f ? n.prev : n.shown, x, 370, alpha, 0, deg * 3.14159265f / 180.0f, 0);
    if (n.spin >= 180.0f) n.kind = 0;
    return;
  }
  grade_draw_scaled(n.shown, x, 370, alpha, n.pop);
  n.pop = n.pop - 0.2f < 1.0f ? 1.0f : n.pop - 0.2f;
  if (n.pop == 1.0f) n.kind = 0;
}

void hud_name_plate(int i) {
  player_slot *s = slot(i);
  const int lx = lane_x(i);
  const int jp = hud_lang_is_japanese();
  const int mode = jp ? 2 : 1, width = jp ? 16 : 8;
  const uint32_t c = with_alpha(0xffffff, s->sight_alpha), shadow = with_alpha(0, s->sight_alpha);
  player_draw_name(i, mode, 0, shadow, lx + 68, 342);
  const int len = player_draw_name(i, mode, 0, c, lx + 68, 340);
  // The rank starts one character cell after the name: a name of length 4 at width 16 puts it at
  // lx + 68 + 80.
  rank_print_name(s->rank, mode, 0, 0, lx + 68 + (len + 1) * width, 340, c);
  rank_draw(s->rank, lx + 225, 374, c);
}

// ---- items --------------------------------------------------------------------------------
void hud_item_draw(int i) {
  item_panel &it = g.p[i].item;
  player_slot *s = slot(i);
  if (!it.active) return;
  const int lx = lane_x(i);
  const uint32_t c = with_alpha(0xffffff, it.alpha);
  char name[24];
  switch (it.type) {
    case 20: {
      if (it.variant) {
        draw(common(), "ZL_NURSE", static_cast<float>(lx + 160), 208, c);
        draw(common(), "ZL_YOKEI03", static_cast<float>(lx + 160), 176, c);
      } else {
        draw(common(), "ZL_LIFEUP", static_cast<float>(lx + 160), 208, c);
        draw(common(), "ZL_YOKEI04", static_cast<float>(lx + 160), 176, c);
      }
      if (it.flash > 0)
        prim2d_fill_rect(static_cast<float>(lx), 0, static_cast<float>(lx + 320), 480,
                         with_alpha(it.variant ? 0xff2080 : 0x2040ff, it.flash), 0, 0, 0, 6);
      draw(common(), "ZL_HEART00", it.x, it.y, with_alpha(s->colour, it.alpha), it.scale);
      break;
    }
    case 21: draw(common(), "ZL_TATE00", it.x, it.y, c, it.scale); break;
    case 22: draw(common(), "ZL_MASK01", it.x, it.y, c, it.scale); break;
    case 23: draw(common(), "ZL_DAKKO01", it.x, it.y, c, it.scale); break;
    default: draw("GCMN", weapon_icon(it.type), it.x, it.y, c, it.scale); break;
  }
  (void)name;
  // The voice waits for frame 10, clear of the pickup sound that hud_item_pickup played at once.
  if (it.frame == 10) {
    if (it.type == 20) snd_play_se(it.variant ? 923 : 628);
    else if (it.type == 21) snd_play_se(945);
    else if (it.type == 22) snd_play_se(623);
    else if (it.type < 20) snd_play_se(weapon_pickup_voice(it.type));
  }
  ++it.frame;
  it.scale = it.scale - 0.1f < 1.0f ? 1.0f : it.scale - 0.1f;
  it.flash = it.flash - 16 < 0 ? 0 : it.flash - 16;
  // Full for 30 frames, then 240 falls by 16 per frame, so the panel ends on frame 45.
  if (it.frame > 30) it.alpha -= 16;
  if (it.alpha > 0) return;
  it.active = 0;
  // A picked-up weapon is selected when its panel has faded, not at pickup. Resetting the panel
  // before that leaves the weapon owned but not in hand.
  if (it.type < 20) {  // the weapon goes in hand
    if (!s->special_on) s->special_on = 1;
    s->weapon = static_cast<uint8_t>(it.type);
    s->find_index = 1;
  }
}

int card_nurse(int i) {
  const soldier_record *r = soldier_get(i);
  const player_slot *s = slot(i);
  // The nurse variant needs an inserted card with a readable record; without either the plain
  // life-up is shown.
  return s->card_present && r && r->sex == 1 && r->age >= 18 && r->age <= 99;
}

// ---- continue, coin, please-wait, GAME OVER --------------------------------------------------
int period() { return option(3); }
}  // namespace

// ---- language and packs -----------------------------------------------------------------------
int hud_get_language() { return cfg_get_language(); }
int hud_lang_is_japanese() { return hud_get_language() == 6 ? 1 : 0; }
const char *hud_common_pack() { return hud_lang_is_japanese() ? "JGCMN" : "UGCMN"; }
int hud_two_screens() { return gfx_get_configured_screens() == 2 ? 1 : 0; }
int hud_two_screen_mode() { return hud_two_screens(); }

int hud_is_hidden() {
  // Both stored samples count too, so the HUD stays hidden for two more frames after a ceasefire
  // ends.
  return actor_get_ceasefire() || g.ceasefire_now || g.ceasefire_prev || game_get_run_state()->hud_hidden ? 1 : 0;
}

int hud_injury_active(int p) { return p >= 0 && p < kPlayers ? g.p[p].injury.active : 0; }
int hud_injury_kind(int p) { return p >= 0 && p < kPlayers ? g.p[p].injury.kind : 0; }
void hud_set_injury_active(int p, int on) {
  if (p >= 0 && p < kPlayers) g.p[p].injury.active = on;
}

void player_add_insignia(int player, int n) {
  player_slot *s = slot(player);
  if (!s) return;
  const int v = s->insignia + n;
  // Clamped to 0 to 6 before narrowing, so a loss at 0 or a gain at 6 changes nothing.
  s->insignia = static_cast<int8_t>(v < 0 ? 0 : v > 6 ? 6 : v);
}

void hud_game_init() {
  for (int i = 0; i < kPlayers; ++i) {
    hud_continue_init(i);
    hud_wait_reset(i);
  }
  events_game_reset();
  actor_lesson_reset();
  g.letterbox = 0;
  // Starting both samples at 1 keeps the HUD hidden for the first two frames.
  g.ceasefire_now = g.ceasefire_prev = 1;
  g.final_step = 0;
}

void hud_stage_init() {
  g.warn_sound = 0;
  // No real second is -1, so the first big digit always counts as new.
  g.big_second = -1;
  g.big_alpha = 0;
  events_stage_reset();
  fly_reset();
  g.ceasefire_now = g.ceasefire_prev = 1;
  for (int i = 0; i < kPlayers; ++i) {
    slot_panels &p = g.p[i];
    p.item = item_panel{};
    p.injury = injury_panel{};
    p.shield = shield_panel{};
    // Seeding with the current counts keeps a combo or criticals already on record from being paid
    // again on the first frame.
    p.score = score_panel{stage_stat(i, kStatCombo), stage_stat(i, kStatCritical), {}, {}};
    p.weapon = weapon_panel{1.0f, slot(i)->weapon, 0, {}};
    // Without this the first frame would compare against zeros or an earlier stage's rounds, and
    // could throw a shell with no shot fired.
    for (int w = 0; w < kWeaponRows; ++w) p.weapon.rounds[w] = slot(i)->weapons[w].rounds;
    p.flash_alpha = 0;
    p.reload_frames = p.reload_presses = 0;
    insignia_reset(i);
    hud_wait_reset(i);
  }
}

// Items 0 to 19 are weapons, 20 a life, 21 a shield, 22 and 23 the other two. Ownership and the
// lives, shield or rounds change at once; the panel then runs in hud_item_draw and replaces one
// still on show.
void hud_item_pickup(int player, int item) {
  player_slot *s = slot(player);
  if (!s || item < 0 || item > 23) return;
  s->weapons[item].owned = 1;
  s->weapons[item].collected = 1;
  item_panel &it = g.p[player].item;
  it = item_panel{0, 1, item, 240, 0, 0, 0, 0, 0, 3.0f, 1.0f};
  const int lx = lane_x(player);
  switch (item) {
    case 20:
      player_add_lives(player, 1);
      // The lives already include the new one, so the icon lands on its heart: the third is at 50
      // + 120 = 170, the same as 90 + 40 * 2. Above three it lands on the single heart.
      it.x = static_cast<float>(lx + (s->lives > 3 ? 90 : 50 + 40 * s->lives));
      it.y = 374;
      it.variant = card_nurse(player);
      it.flash = 128;
      snd_play_se(12);
      break;
    case 21:
      player_add_shield(player, 50);
      it.x = static_cast<float>(lx + 160);
      it.y = 304;
      snd_play_se(12);
      break;
    case 22:
    case 23:
      it.x = static_cast<float>(lx + 160);
      it.y = 240;
      snd_play_se(8);
      break;
    default:
      s->weapons[item].rounds = weapon_get(item)->magazine;
      // Counts as a full fire interval since the last shot, so the new weapon has no wait left
      // over.
      s->weapons[item].since_shot = weapon_get(item)->fire_interval;
      it.x = static_cast<float>(lx + 250);
      it.y = 424;
      snd_play_se(8);
      break;
  }
}

void hud_reset_item_panel(int i) {
  if (i >= 0 && i < kPlayers) g.p[i].item = item_panel{};
}
// What is cleared is the GAME OVER text. If the slot's ended is still 1, hud_slot_frame starts the
// text again from the beginning.
void hud_reset_coin_panel(int i) {
  if (i >= 0 && i < kPlayers) g.p[i].over = gameover_text{};
}

void hud_continue_init(int i) {
  if (i < 0 || i >= kPlayers) return;
  continue_panel &c = g.p[i].cont;
  player_slot *s = slot(i);
  // The option gives seconds. A byte times 30 is at most 7650, which fits the 16 bits.
  s->continue_frames = static_cast<uint16_t>(period() * 30);
  // The coin and credit counts are remembered so that hud_continue_draw can tell a newly inserted
  // coin from those already there.
  c = continue_panel{0, static_cast<int>(coin_get_coins_slot1()), static_cast<int>(coin_get_coins_slot2()),
                     coin_get_credits(0), 250, period(), 1.3f};
}

void hud_continue_draw(int i) {
  continue_panel &c = g.p[i].cont;
  player_slot *s = slot(i);
  const int lx = lane_x(i);
  if (s->trigger_pressed && ++c.presses >= 4) {
    const int sec = (s->continue_frames + 29) / 30;
    if (sec >= 2) s->continue_frames = static_cast<uint16_t>(sec * 30 - 15);
  }
  const int coins1 = coin_get_coins_slot1(), coins2 = coin_get_coins_slot2(), credits = coin_get_credits(0);
  // A coin restarts the countdown. For credits just a rise counts, because a falling number means
  // one was spent.
  if (coins1 != c.coins1 || coins2 != c.coins2 || credits > c.credits) s->continue_frames = static_cast<uint16_t>(period() * 30);
  c.coins1 = coins1;
  c.coins2 = coins2;
  c.credits = credits;
  // Rounded up, so 0 is shown no sooner than the last frame has run out.
  const int sec = (s->continue_frames + 29) / 30;
  if (sec < c.seconds) weapon_play_sound_row(i, 8);
  c.seconds = sec;
  text_print_at(2, 0x60000, 0xff000000u, lx + 161, 223, "CONTINUE?");
  text_print_at(2, 0x60000, 0xffffffffu, lx + 160, 222, "CONTINUE?");
  text_print_at(7, 0x60000, 0xffff0000u, lx + 160, 250, "%d", sec);
  // The opening picture fades by 8 per frame and is gone after 31 frames.
  if (c.pop_alpha >= 8) {
    draw(common(), "ZL_IEI", static_cast<float>(lx + 160), 240, with_alpha(0xffffff, c.pop_alpha), c.pop_scale);
    draw(common(), "ZL_YOKEI", static_cast<float>(lx + 160), 240, with_alpha(0xffffff, c.pop_alpha), c.pop_scale);
    c.pop_scale -= 0.003f;
    c.pop_alpha -= 8;
  }
}

void hud_coin_prompt(int i) {
  player_slot *s = slot(i);
  const int lx = lane_x(i);
  // While continuing, the prompt sits just below the countdown instead of at the bottom of the
  // lane.
  const float y = s->state == kSlotContinue ? 304.0f : 444.0f;
  draw("CMN", "ZL_COIN", static_cast<float>(lx + 160), y, 0xffffffffu);
  const int alt = (game_get_flow()->frames / 60) % 2;
  if (s->may_join) draw("CMN", alt ? "ZL_COIN03" : "ZL_COIN01", static_cast<float>(lx + 160), y, 0xffffff00u);
  else draw("CMN", alt ? "ZL_COIN02" : "ZL_COIN00", static_cast<float>(lx + 160), y, 0xffffffffu);
}

void hud_wait_reset(int i) {
  if (i >= 0 && i < kPlayers) g.p[i].wait = wait_dots{};
}

void hud_wait_draw(int i) {
  wait_dots &w = g.p[i].wait;
  const int lx = lane_x(i);
  draw("CMN", "ZL_COIN", static_cast<float>(lx + 160), 444, 0xffffffffu);
  draw(common(), "ZL_CSIBARAKU", static_cast<float>(lx + 160), 444, 0xffffffffu);
  for (int k = 0; k < w.dots; ++k) text_print_at(1, text_align_vcentre, 0xffffffffu, lx + 218 + 8 * k, 444, ".");
  // One more dot every 8 frames, from none to five, then again from none: a cycle of 48 frames.
  if (++w.frame % 8 == 0) w.dots = w.dots >= 5 ? 0 : w.dots + 1;
}

void hud_gameover_start(int i) {
  if (i < 0 || i >= kPlayers) return;
  gameover_text &o = g.p[i].over;
  // The text starts as nine spaces and letters replace them in place, so its length never changes
  // while it is typed.
  o = gameover_text{0, 0, 250, 0, 1, "         "};
}

// Returns 0 while the text is running and 1 when it has finished or was never started.
int hud_gameover_draw(int i) {
  gameover_text &o = g.p[i].over;
  if (!o.running) return 1;
  static const char kText[] = "GAME OVER";
  const int lx = lane_x(i);
  ++o.frame;
  // A letter every 4 frames completes the text on frame 36; it then stands until frame 90.
  if (o.typed < 9 && o.frame % 4 == 0) o.text[o.typed] = kText[o.typed], ++o.typed;
  if (o.frame <= 90 || o.typed < 9) {
    text_print_at(6, 0x60000, 0xff000000u, lx + 160, 242, "%s", o.text);
    text_print_at(6, 0x60000, 0xffff0000u, lx + 160, 240, "%s", o.text);
    return 0;
  }
  // Two copies drift apart by 8 pixels per frame while fading. Alpha reaches 25 after nine frames,
  // so the whole run ends on frame 99.
  o.split += 8;
  o.alpha -= 25;
  text_print_at(6, 0x60000, with_alpha(0xff0000, o.alpha), lx + 160 - o.split, 240, "%s", o.text);
  text_print_at(6, 0x60000, with_alpha(0xff0000, o.alpha), lx + 160 + o.split, 240, "%s", o.text);
  if (o.alpha >= 26) return 0;
  o.running = 0;
  return 1;
}

void hud_final_gameover_init() {
  g.final_step = 0;
  g.final_frames = 0;
  g.final_alpha = 250;
}

// Call once per frame after hud_final_gameover_init until it returns 1. It passes through a
// 30-frame wait, a 60-frame wait that a start button can cut short, the wait for the cards and a
// ten-frame fade.
int hud_final_gameover() {
  ++g.final_frames;
  switch (g.final_step) {
    case 0:
      // The value 2 keeps hud_slot_frame from running a slot's own GAME OVER, which needs 1.
      for (int i = 0; i < kPlayers; ++i) slot(i)->ended = 2;
      g.final_step = 1;
      g.final_frames = 0;
      break;
    case 1:
      if (g.final_frames >= 30) g.final_step = 2, g.final_frames = 0;
      break;
    case 2:
      if (g.final_frames >= 60 || player_any_start_pressed()) g.final_step = 3, g.final_frames = 0;
      break;
    case 3: {
      int cards = 0;
      for (int i = 0; i < kPlayers; ++i) cards += slot(i)->card_present;
      // There is no time limit here: the text stays up until no slot has a card left in it.
      if (cards == 0) g.final_step = 4;
      break;
    }
    default:
      g.final_alpha -= 25;
      if (g.final_alpha <= 0) {
        g.final_alpha = 0;
        snd_play_bgm_ex(-2, 0, 0);
        return 1;
      }
      break;
  }
  text_print_at(7, 0x20000, with_alpha(0xff0000, g.final_alpha), centre(), 240, "GAME OVER");
  return 0;
}

// The panels of a slot by its state, run by the HUD frame and the results.
void hud_slot_frame(int i, int in_stage) {
  player_slot *s = slot(i);
  // State changes since the last frame.
  if (s->prev_state != s->state) {
    const int cont = stats_bank_get(i, kBankGame, kStatContinues) > 0;
    // Going straight from play to idle closes the credit and the player's difficulty data
    // together. By way of the continue screen the credit is reported on entering it, so the later
    // step to idle does not report it again.
    if (s->prev_state == kSlotPlaying && s->state == kSlotIdle) {
      coin_report_credit_use(cont);
      hud_gameover_start(i);
      diff_player_clear(i);
      diff_weights_update();
    } else if (s->prev_state == kSlotPlaying && s->state == kSlotContinue) {
      coin_report_credit_use(cont);
      hud_continue_init(i);
    } else if (s->prev_state == kSlotContinue && s->state == kSlotIdle) {
      hud_gameover_start(i);
      diff_player_clear(i);
    } else if (s->prev_state == kSlotContinue && s->state == kSlotPlaying) {
      // Continuing costs two insignia, down to a minimum of 0.
      player_add_insignia(i, -2);
    }
  }
  switch (s->state) {
    case kSlotIdle:
      if (s->ended == 1) {
        if (!g.p[i].over.running) hud_gameover_start(i);
        // Clearing ended when the text is done lets the coin prompt appear from the next frame.
        if (hud_gameover_draw(i)) s->ended = 0;
      } else {
        hud_coin_prompt(i);
      }
      break;
    case kSlotTransit:
    case kSlotLeaving:
      if (s->state == kSlotLeaving && s->prev_state != kSlotLeaving) hud_wait_reset(i);
      hud_wait_draw(i);
      break;
    case kSlotPlaying:
      if (!in_stage) break;
      // Runs before the panels below because it may release control_lock, which brings the shield
      // and rounds back in the same frame. An injury started by the hearts is first drawn on the
      // next frame.
      hud_injury_draw(i);
      events_slot(i);
      if (!hud_is_hidden()) {
        stats_count_play_frame(i);
        hud_score_draw(i);
        if (!s->control_lock) {
          hud_shield_draw(i);
          hud_ammo_draw(i);
        }
        hud_hearts_draw(i);
        // Promotions are checked here too, so one earned while cycling or injured is granted once
        // the gauge is back.
        if (!s->cycling && !s->control_lock) {
          hud_insignia_update(i);
          hud_name_plate(i);
        }
      } else if (s->control_lock) {
        // The hearts stay up through an injury even when the rest of the HUD is hidden.
        hud_hearts_draw(i);
      }
      // Outside the visibility test, because the end of this panel is what puts a new weapon in
      // hand.
      hud_item_draw(i);
      break;
    case kSlotContinue:
      hud_continue_draw(i);
      hud_coin_prompt(i);
      break;
    default: break;
  }
  // Must come last: the leaving case above still needs the old state to reset the dots.
  s->prev_state = s->state;
}

void hud_frame() {
  events_stage_panels();
  events_popups();
  // Comes before the slots, so hits discarded by the letterbox are gone when the hearts and the
  // shield look for them.
  if (hud_is_hidden()) hud_letterbox();
  else g.letterbox = 0;
  if (boss_last_stage_mode() == 2) hud_countdown_draw();
  else hud_time_draw();
  const int n = slots_shown();
  for (int i = 0; i < n; ++i) hud_slot_frame(i, 1);
  // After the slots, since they launch the broken hearts and shells that it runs.
  fly_frame();
  // The older sample is taken before the new one overwrites it; swapped, both would be equal and
  // the HUD would return a frame early.
  g.ceasefire_prev = g.ceasefire_now;
  g.ceasefire_now = actor_get_ceasefire();
}

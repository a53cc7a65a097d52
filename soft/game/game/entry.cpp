// The entry and select screen at the start of a game: the game-server check, a running event's
// notice, the card invitation, the dog-tag title choice on a 16-second timer, the card holders'
// exchanges and the fade-out. "MAIN LOOP".
#include "game/entry.h"

#include "core/bookkeep.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/settings.h"
#include "core/sound.h"
#include "game/attract.h"
#include "game/cardnet.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/hud_local.h"
#include "game/namein.h"
#include "game/player.h"
#include "game/soldier.h"
#include "game/weapon.h"
#include "gfx/dlist.h"
#include "gfx/model_files.h"
#include "gfx/model_table.h"
#include "gfx/prim2d.h"
#include "gfx/text.h"
#include "gfx/text_sysfont.h"
#include "io/gunsensor.h"
#include "net/keepalive.h"
#include "gfx/math.h"
#include "stage/stage_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
// Runs the opening screen of a game as a state machine. entry_screen_init() clears the shared
// state g and the tag, falling-tag and choice tables, then entry_screen_step() is called once a
// frame until it returns 1. Its step number climbs from the server check and model load through
// the notice, card invitation, wipe, title choice, card exchanges and names to the fade and
// clean-up. The notice, the wipe and the exchanges are smaller machines inside it, with their own
// counters in g. Scenery is drawn before the step's own work, so the wipe and the fade cover it.
constexpr const char *kPack = "SELECT";
constexpr uint32_t kWhite = 0xFFFFFFFFu, kRed = 0xFFFF0000u, kBlack = 0xFF000000u;
// At 30 frames a second this is 16 seconds; title_selection() divides by 30 for the shown figure.
constexpr int kTimerFrames = 480;
constexpr int kMaxFalling = 8;

// One tag of the grid. It can be aimed at only while taken is 0 and scale has shrunk to 1; owner
// has a meaning only once taken is set.
struct tag_state {
  uint8_t hovered, taken, owner;
  float scale;
  int shake;
};
// A loose copy of a tag that was just picked. An inactive entry is free for entry_spawn_dogtag()
// to reuse.
struct falling_tag {
  int active;
  float x, y, vx, vy, angle, spin;
};
// What a player picked. blink counts the frames since the pick and drives the flashing of the
// name.
struct player_choice {
  uint8_t chosen, tag, blink;
};
struct entry_state {
  int step, frames, seconds, timer, last_second;
  int wipe, wipe_frames;
  int event, notice_step, notice_alpha, notice_frames, near_step;
  float near_scale;
  float scroll[3];
  int banner_x, timer_x;
  float angle;
  int sub;
  int check_done;
  int count;
  int konogame_alpha;
  int fade;
  int playing;
  int names_frames;
  int logged_step;
};

entry_state g;
tag_state g_tags[kEntryTags];
falling_tag g_falling[kMaxFalling];
player_choice g_choice[kPlayers];

// Event notice lines (Japanese in Shift-JIS, then English) of events 1..8.
struct event_lines {
  const char *japanese, *english;
};
constexpr const char *kEventTitleJp = "\x8A\xFA\x8A\xD4\x8C\xC0\x92\xE8\x83\x43\x83\x78\x83\x93\x83\x67\x8A\x4A\x8D\xC3\x92\x86\x81\x49";
constexpr const char *kEventTitleEn = "The limited time event is now open.";
// Indexed by event - 1, so an event number has to be within 1 to 8 before it is used here;
// entry_notice_init() turns other values into 0 and shows no event notice.
constexpr event_lines kEventLines[8] = {
    {"\x83\x76\x83\x8C\x83\x43\x82\xB7\x82\xEA\x82\xCE\x8C\x4D\x8F\xCD\x82\xAA\x82\xE0\x82\xE7\x82\xA6\x82\xE9", "Play through to earn the event medal."},
    {"\x34\x90\x6C\x82\xC5\x83\x58\x83\x65\x81\x5B\x83\x57\x82\xF0\x83\x4E\x83\x8A\x83\x41\x82\xB9\x82\xE6", "Clear a stage with four players."},
    {"\x83\x7B\x81\x5B\x83\x69\x83\x58\x95\xBA\x82\xC6\x83\x7B\x83\x58\x82\xF0\x93\x7C\x82\xB9", "Defeat the bonus soldier and a stage boss."},
    {"\x8E\xB8\x94\x73\x82\xB9\x82\xB8\x82\xC9\x83\x58\x83\x65\x81\x5B\x83\x57\x82\xF0\x83\x4E\x83\x8A\x83\x41\x82\xB9\x82\xE6", "Clear every stage of the route without a failure."},
    {"\x35\x30\x83\x52\x83\x93\x83\x7B\x82\xF0\x92\x42\x90\xAC\x82\xB9\x82\xE6", "Reach a combo of 50 in a stage."},
    {"\x83\x4E\x83\x8A\x83\x65\x83\x42\x83\x4A\x83\x8B\x31\x30\x30\x89\xF1\x82\xF0\x92\x42\x90\xAC\x82\xB9\x82\xE6", "Score 100 critical hits in a game."},
    {"\x93\xC1\x8E\xEA\x95\xBA\x38\x90\x6C\x82\xF0\x91\x53\x88\xF5\x82\xC5\x93\x7C\x82\xB9", "Defeat all 8 special soldiers together."},
    {"\x83\x52\x83\x93\x83\x65\x83\x42\x83\x6A\x83\x85\x81\x5B\x82\xC8\x82\xB5\x82\xC5\x97\x56\x82\xD1\x92\xCA\x82\xB9", "Play through without a continue."},
};

bool is_two_screens() { return hud_two_screens() != 0; }
// Lets players cut a waiting time short. Only slots in play count, so a button pressed on an idle
// slot skips nothing.
bool start_or_option() {
  for (int p = 0; p < kPlayers; ++p) {
    const player_slot *s = player_get_slot(p);
    if (s->state == kSlotPlaying && (s->start_pressed || s->option_pressed)) return true;
  }
  return false;
}
void pic(const char *name, float x, float y, uint32_t argb, float scale = 1.0f) { hud::draw(kPack, name, x, y, argb, scale); }
const char *lang(const char *base, char *buf, int size) { return hud::lang_name(base, buf, size); }

void draw_frame_elements() {
  char b[32];
  const int w = hud::centre() * 2;
  pic("ZL_LECP02", static_cast<float>(hud::centre()), 240, kWhite);
  // Each player has a column 320 wide, centred at 160 + 320 * p: 160 for the first, 480 for the
  // second.
  for (int p = 0; p < kPlayers; ++p) pic("ZL_HBWAKU", static_cast<float>(160 + 320 * p), 416, kWhite);
  hud::draw_rot(kPack, "ZL_RHB01", 160, 240, kWhite, 1.0f, g.angle * 3.14159265f / 180.0f);
  hud::draw_rot(kPack, "ZL_RHB02", static_cast<float>(w - 160), 240, kWhite, 1.0f, -g.angle * 3.14159265f / 180.0f);
  pic(lang("ZL_NICK", b, sizeof b), static_cast<float>(g.banner_x), 60, kWhite);
  for (float x : g.scroll) pic(lang("ZL_NICKS", b, sizeof b), x, 460, kWhite);
  for (int p = 0; p < kPlayers; ++p) {
    const player_slot *s = player_get_slot(p);
    const float x = static_cast<float>(160 + 320 * p);
    if (s->state != kSlotIdle) prim2d_fill_rect(x - 150, 400, x + 150, 432, 0xA0000000u, 0, 0, 0, 6);
    else hud::draw(hud_common_pack(), "ZL_JREENTRY", x, 416, kWhite);
    if (g.step >= 5 && g.step <= 7) text_print_at(7, text_align_vcentre, kWhite, static_cast<int>(x) - 130, 416, "%d", p + 1);
  }
  for (int k = 0; k < kEntryTags; ++k) {
    const entry_tag_pos pos = entry_tag_position(k, is_two_screens());
    const tag_state &t = g_tags[k];
    // A taken tag leaves the grid at once; its falling copy is drawn by advance_scenery() instead.
    if (t.taken) continue;
    pic("ZL_DOGTAG", static_cast<float>(pos.x), static_cast<float>(pos.y), t.hovered ? 0xFFFFFF00u : kWhite, t.scale);
    const char *title = player_title_text(k, 0, hud_get_language());
    text_print_at(1, text_align_vcentre, kBlack, pos.x - 24, pos.y, "%s", title);
  }
}

// Moves the decoration by one frame. It runs in every step of the screen, and it also draws the
// falling tags, which therefore lie over the grid but under the final fade.
void advance_scenery() {
  g.angle += 0.1f;
  if (g.angle >= 360.0f) g.angle -= 360.0f;
  for (float &x : g.scroll) {
    x -= 4;
    // Three banners 640 apart fill the 1920 between -320 and 1600, so one that leaves on the left
    // comes back in behind the other two.
    if (x < -320) x = 1600;
  }
  for (tag_state &t : g_tags)
    if (t.scale > 1.0f) t.scale = std::max(1.0f, t.scale - 0.5f);
  for (falling_tag &f : g_falling) {
    if (!f.active) continue;
    f.x += f.vx;
    // y grows downwards, so a positive vy lifts the tag. With vy 2.0 it rises 2.0, 1.2 and 0.4,
    // then falls faster by 0.8 each frame.
    f.y -= f.vy;
    f.vy -= 0.8f;
    f.angle += f.spin;
    hud::draw_rot(kPack, "ZL_DOGTAG", f.x, f.y, kWhite, 1.0f, f.angle * 3.14159265f / 180.0f);
    // Once well outside the picture the entry is released for another tag.
    if (f.y > 560 || f.x < -80 || f.x > 1360) f.active = 0;
  }
}

void draw_chosen_name(int p) {
  player_choice &c = g_choice[p];
  // For the first 30 frames the name changes between the player's colour and white every two
  // frames. A blink that starts at 30, as for a name read from a card, skips the flashing.
  const uint32_t colour = c.blink < 30 && (c.blink / 2) % 2 ? player_get_slot(p)->colour : kWhite;
  // Stopping at 255 keeps the 8-bit counter from wrapping to 0 and starting the flashing again.
  if (c.blink < 255) ++c.blink;
  player_draw_name(p, 2, text_align_vcentre, colour, 160 + 320 * p - 60, 380);
}

// The countdown and the selection of one frame; 1 when the selection has ended.
int title_selection() {
  const int secs = g.timer / 30;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d", secs);
  uint32_t colour = kRed;
  if (secs <= 5) {
    colour = (g.frames / 4) % 2 ? kRed : kWhite;
    // last_second changes once per shown second, so the sound plays once for each of the last
    // seconds and not on each frame.
    if (secs != g.last_second) snd_play_se(4);
  }
  g.last_second = secs;
  text_print_at(7, text_align_vcentre, kBlack, g.timer_x + 2, 27, "%s", digits);
  text_print_at(7, text_align_vcentre, colour, g.timer_x, 25, "%s", digits);
  const int playing = player_count_playing();
  // A player who joins gives everybody the full time again. g.playing also follows the count down,
  // so someone joining after another has left restarts the timer too.
  if (playing > g.playing) g.timer = kTimerFrames;
  g.playing = playing;
  // Hover marks are rebuilt each frame by entry_select_title(). The grid was already drawn earlier
  // in the frame, so the yellow tint shows one frame later.
  for (tag_state &t : g_tags) t.hovered = 0;
  int done = 0;
  for (int p = 0; p < kPlayers; ++p) {
    // Players who are not in play also report 1, so done reaches kPlayers as soon as nobody in
    // play still has to choose.
    done += entry_select_title(p);
    if (g_choice[p].chosen) {
      hud_wait_draw(p);
      draw_chosen_name(p);
    }
  }
  if (g.timer > 0) --g.timer;
  if (g.timer <= 0 || done == kPlayers) {
    // This value stands while the exchanges run; the last step of the screen replaces it with 0 or
    // 1.
    for (int p = 0; p < kPlayers; ++p) player_get_slot(p)->card_online = 2;
    return 1;
  }
  return 0;
}

// The card holders' exchanges in order; 1 when the last has finished.
int exchanges() {
  while (g.sub < 7) {
    const int r = g.sub == 0   ? cardnet_read_userdata()
                  : g.sub == 1 ? cardnet_assign_numbers()
                  : g.sub < 6  ? cardnet_update_grade(g.sub - 2)
                               : cardnet_write_userdata();
    if (!r) return 0;
    ++g.sub;
  }
  return 1;
}

void draw_names_and_wait() {
  for (int p = 0; p < kPlayers; ++p) {
    if (player_get_slot(p)->state != kSlotPlaying) continue;
    hud_wait_draw(p);
    draw_chosen_name(p);
  }
}

void notice_text_japanese(int e) {
  // The text is baked into a layer once, so the fade only has to redraw that layer with another
  // alpha. The layer is released when the fade-out ends.
  text_create_bake_dxfont(8, 16, 2, 0);
  text_dxfont_printf(hud::centre(), 210, kWhite, 0x20000, 0, "%s", kEventTitleJp);
  text_dxfont_printf(hud::centre(), 240, kWhite, 0x20000, 0, "%s", kEventLines[e - 1].japanese);
  text_bake_dxfont_layer();
}
}  // namespace

entry_tag_pos entry_tag_position(int k, bool two_screens) {
  static constexpr int kOneX[5] = {106, 213, 320, 426, 533};
  static constexpr int kOneY[6] = {105, 155, 205, 255, 305, 355};
  static constexpr int kTwoX[10] = {138, 245, 352, 458, 565, 714, 821, 928, 1034, 1141};
  static constexpr int kTwoY[3] = {165, 240, 315};
  if (k < 0 || k >= kEntryTags) return {0, 0};
  // Five columns by six rows, filled row by row: tag 17 is column 2, row 3, at 320, 255.
  if (!two_screens) return {kOneX[k % 5], kOneY[k / 5]};
  // Each screen holds 15 tags in three rows of five. Tag 17 is on the second half with i = 2, so x
  // is kTwoX[7] = 928 and y is kTwoY[0] = 165.
  const int half = k / 15, i = k % 15;
  return {kTwoX[half * 5 + i % 5], kTwoY[i / 5]};
}

const event_lines_view entry_event_lines(int e) {
  if (e < 1 || e > 8) return {nullptr, nullptr};
  return {kEventLines[e - 1].japanese, kEventLines[e - 1].english};
}

// Copies the state out, so a caller cannot change the screen through it. taken_by is the owner's
// index, or -1 while the tag is free, which keeps player 0 distinct from nobody.
entry_view entry_get_view() {
  entry_view v{};
  v.step = g.step;
  v.timer = g.timer;
  v.notice_step = g.notice_step;
  v.event = g.event;
  v.near_step = g.near_step;
  for (int p = 0; p < kPlayers; ++p) v.chosen[p] = g_choice[p].chosen, v.tag[p] = g_choice[p].tag;
  for (int k = 0; k < kEntryTags; ++k) v.taken_by[k] = g_tags[k].taken ? g_tags[k].owner : -1;
  return v;
}

// Has to run before the first entry_screen_step() of each game: step, exchange number and fade all
// start from the zeroes set here.
void entry_screen_init() {
  g = entry_state{};
  g.timer = kTimerFrames;
  g.seconds = 16;
  // No real second equals -1, so the first comparison in title_selection() sees a change.
  g.last_second = -1;
  g.banner_x = hud::centre();
  g.timer_x = is_two_screens() ? 1200 : 560;
  for (int i = 0; i < 3; ++i) g.scroll[i] = static_cast<float>(640 * i);
  for (tag_state &t : g_tags) t = tag_state{0, 0, 0, 4.0f, 0};
  for (falling_tag &f : g_falling) f = falling_tag{};
  for (player_choice &c : g_choice) c = player_choice{};
  cardnet_reset_all();
  cardnet_clear_grade_request();
  const int pack = mdl_find_pack(kPack);
  // The load is only requested here; step 1 waits for it before the screen goes on to draw from
  // the pack.
  if (pack >= 0) mdl_request_load(pack);
  else sys_log("ENTRY: pack \"%s\" not listed\n", kPack);
  snd_play_bgm(8);
}

void entry_wipe_init() {
  g.wipe = 1;
  g.wipe_frames = 0;
}
// Draws a black cover that thins out and returns 1 on the call after frames steps. With 15, the
// first call covers at alpha 250, the eighth at 134, and the sixteenth at 0 ends it.
int entry_wipe_step(int frames) {
  // The lower bound of 1 avoids a division by zero when frames is 0.
  const int a = std::min(250, 250 * g.wipe_frames / std::max(1, frames));
  prim2d_fill_rect(0, 0, static_cast<float>(hud::centre() * 2), 480, static_cast<uint32_t>(250 - a) << 24, 0, 0, 1, 6);
  return ++g.wipe_frames > frames ? 1 : 0;
}

// Puts the picked tag into the first free entry. With all eight in use nothing falls, but the pick
// itself still stands, as the caller has already recorded it.
void entry_spawn_dogtag(int k) {
  const entry_tag_pos pos = entry_tag_position(k, is_two_screens());
  for (falling_tag &f : g_falling) {
    if (f.active) continue;
    f = falling_tag{1, static_cast<float>(pos.x), static_cast<float>(pos.y),
                    static_cast<float>(rnd_below(21) - 10) / 10.0f, static_cast<float>(20 + rnd_below(11)) / 10.0f, 0,
                    static_cast<float>(rnd_below(7) - 3)};
    return;
  }
}

// Picks where the notice machine starts: 1 for a valid event, 10 for the distance instruction on
// cabinet variant 1, and 99 for nothing to show. An event takes the place of the distance
// instruction.
void entry_notice_init() {
  g.notice_step = 0;
  g.notice_alpha = 0;
  g.notice_frames = 0;
  g.near_step = 0;
  g.near_scale = 0;
  const int e = game_get_event_value();
  g.event = e >= 1 && e <= 8 ? e : 0;
  if (g.event) {
    snd_play_se(917);
    if (hud_lang_is_japanese()) notice_text_japanese(g.event);
    g.notice_step = 1;
  } else if (machine_get_cabinet_variant() == 1) {
    g.notice_step = 10;
  } else {
    g.notice_step = 99;
  }
}

int entry_notice_step() {
  const float cx = static_cast<float>(hud::centre());
  switch (g.notice_step) {
    // The three phases share one body and are tested in order, so a phase that ends hands over
    // within the same frame. Alpha moves by 25, which makes each fade ten frames.
    case 1:  // fade in
    case 2:  // hold
    case 3:  // fade out
      if (g.notice_step == 1 && (g.notice_alpha += 25) >= 250) g.notice_alpha = 250, g.notice_step = 2;
      if (g.notice_step == 2 && (++g.notice_frames > 120 || start_or_option())) g.notice_step = 3;
      if (g.notice_step == 3 && (g.notice_alpha -= 25) <= 0) {
        g.notice_alpha = 0;
        g.notice_step = 99;
        if (hud_lang_is_japanese()) text_release_dxfont();
      }
      // The band behind the text reaches only two thirds of its alpha, 166 of 250, so the scene
      // stays visible through it.
      prim2d_fill_rect(0, 180, cx * 2, 300, static_cast<uint32_t>(g.notice_alpha * 2 / 3) << 24, 0, 0, 1, 6);
      if (hud_lang_is_japanese()) {
        text_draw_baked_layer(static_cast<uint32_t>(g.notice_alpha) << 24 | 0xFFFFFFu, 0, 0);
      } else {
        text_print_at(2, text_align_hcentre, static_cast<uint32_t>(g.notice_alpha) << 24 | 0xFF0000u,
                      static_cast<int>(cx), 210, "%s", kEventTitleEn);
        text_print_at(2, text_align_hcentre, static_cast<uint32_t>(g.notice_alpha) << 24 | 0xFFFFFFu,
                      static_cast<int>(cx), 240, "%s", kEventLines[g.event - 1].english);
      }
      return 0;
    case 10: {  // the distance instruction, one sprite after the other
      static const char *const kNear[] = {"ZL_NEARBAD", "ZL_NEARYAJI02", "ZL_NEARBATSU", "ZL_NEAROK",
                                          "ZL_NEARYAJI01", "ZL_NEARMARU", "ZL_NEARTXT"};
      constexpr int kCount = 7;
      char b[32];
      // Sprites before near_step stand at full size, the one at near_step is growing, and later
      // ones are not drawn yet.
      for (int i = 0; i <= g.near_step && i < kCount; ++i) {
        const char *name = i == kCount - 1 ? lang(kNear[i], b, sizeof b) : kNear[i];
        const float s = i == g.near_step ? std::min(1.0f, g.near_scale) : 1.0f;
        hud::draw(hud_common_pack(), name, cx - 360 + 120 * i, 240, kWhite, s);
      }
      if (g.near_step < kCount) {
        // The scale is exactly 0 only on a sprite's first frame, so its sound plays once.
        if (g.near_scale == 0) snd_play_se(g.near_step % 2 ? 7 : 225);
        g.near_scale += 0.2f;
        if (g.near_scale >= 1.0f) ++g.near_step, g.near_scale = 0;
        return 0;
      }
      if (++g.notice_frames > 60 || start_or_option()) g.notice_step = 11, g.notice_alpha = 0;
      return 0;
    }
    case 11:
      g.notice_alpha += 25;
      prim2d_fill_rect(0, 0, cx * 2, 480, static_cast<uint32_t>(std::min(250, g.notice_alpha)) << 24, 0, 0, 1, 6);
      if (g.notice_alpha >= 250) g.notice_step = 99;
      return 0;
    // Reached at 99, the frame after the last picture was drawn; every other case returns 0.
    default: return 1;
  }
}

// Handles one player's aim for a frame and returns 1 when that player needs no more time. Players
// are served in index order, so if two shoot the same tag in one frame the lower index gets it and
// the other finds it taken.
int entry_select_title(int p) {
  player_slot *s = player_get_slot(p);
  player_choice &c = g_choice[p];
  if (!s || s->state != kSlotPlaying || c.chosen) return 1;
  soldier_record *r = soldier_get(p);
  // A card that already carries a name leaves nothing to choose; 255 in the first byte marks a
  // name not set.
  if (s->card_state == 2 && r->name[0] != 255) {
    c.chosen = 1;
    c.blink = 30;
    return 1;
  }
  gunsensor_set_smoothing(p, 2);
  hud::draw("CMN", "ZL_SIGHT03", s->sight_x, s->sight_y, s->colour);
  if (s->trigger_pressed) snd_play_se(weapon_shot_sound(0, 1, p));
  const bool two = is_two_screens();
  for (int k = 0; k < kEntryTags; ++k) {
    tag_state &t = g_tags[k];
    if (t.taken || t.scale > 1.0f) continue;
    const entry_tag_pos pos = entry_tag_position(k, two);
    // The hit box is 96 by 48, smaller than the closest spacing of 106 by 50, so a sight is never
    // on two tags at once and the loop can return at the first match.
    if (std::abs(s->sight_x - pos.x) > 48 || std::abs(s->sight_y - pos.y) > 24) continue;
    t.hovered = 1;
    player_draw_name_ex(p, k, 2, text_align_vcentre, kWhite, 160 + 320 * p - 60, 380);
    if (!s->trigger_pressed) return 0;
    snd_play_se(5);
    snd_play_se(287);
    c.chosen = 1;
    c.tag = static_cast<uint8_t>(k);
    c.blink = 0;
    t.taken = 1;
    t.owner = static_cast<uint8_t>(p);
    s->title = static_cast<uint8_t>(k);
    // For a card holder the title is stored as a name: 254 in the first byte, then the tag number.
    if (s->card_present) r->name[0] = 254, r->name[1] = static_cast<uint8_t>(k);
    entry_spawn_dogtag(k);
    return 1;
  }
  return 0;
}

int entry_screen_step() {
  if (g.step >= 4 && g.step <= 8) draw_frame_elements();
  advance_scenery();
  int result = 0;
  switch (g.step) {
    case 0:
      // A non-zero answer means there is nothing to poll, and the online flag keeps the value it
      // had.
      g.check_done = gsrv_check_start() != 0;
      g.step = 1;
      [[fallthrough]];
    case 1: {
      if (!g.check_done) {
        const int r = gsrv_check_poll();
        game_set_server_check(r);
        if (r > 0) g.check_done = 1, game_set_online_ok(1);
        else if (r < 0) g.check_done = 1, game_set_online_ok(0);
      }
      // The count starts only when both the server check and the model load are done, so a button
      // press cannot skip either of them.
      if (g.check_done && mdl_is_load_done()) {
        ++g.count;
        if (g.count > 60 || start_or_option()) {
          entry_notice_init();
          g.step = 2;
        }
      }
      // Full after five calls at 50 each, which may pass while the screen still waits. From count
      // 55 it drops 200, 150, 100, 50, 0, and is dark before the step ends at 61.
      g.konogame_alpha = g.count <= 5 ? std::min(250, g.konogame_alpha + 50)
                         : g.count >= 55 ? std::max(0, g.konogame_alpha - 50)
                                         : g.konogame_alpha;
      hud::draw(hud_common_pack(), "ZL_KONOGAME", static_cast<float>(hud::centre()), 240,
                static_cast<uint32_t>(g.konogame_alpha) << 24 | 0xFFFFFFu);
      break;
    }
    case 2:
      if (!entry_notice_step()) break;
      // The invitation appears only where cards exist, outside event mode and with online play
      // enabled; otherwise the wipe starts directly.
      if (cardsess_region_has_cards() && !stage_event_mode_on() && cfg_is_online_enabled()) {
        snd_play_se(634);
        g.frames = 0;
        g.step = 3;
      } else {
        entry_wipe_init();
        snd_play_se(630);
        snd_play_bgm(6);
        g.step = 4;
      }
      break;
    case 3: {
      char b[32];
      const float cx = static_cast<float>(hud::centre());
      hud::draw(hud_common_pack(), lang("ZL_CARD2", b, sizeof b), cx, 240, kWhite);
      if ((g.frames / 30) % 2 == 0) hud::draw(hud_common_pack(), "ZL_CARD1", cx, 320, kWhite);
      if (++g.frames > 120 || start_or_option()) {
        entry_wipe_init();
        snd_play_se(630);
        snd_play_bgm(6);
        g.step = 4;
      }
      break;
    }
    case 4:
      if (entry_wipe_step(15)) {
        g.step = 5;
        g.frames = 0;
        // Sets the baseline for title_selection(), so players already in are not taken for new
        // ones.
        g.playing = player_count_playing();
      }
      break;
    case 5:
      if (title_selection()) g.step = 6;
      break;
    case 6:
      draw_names_and_wait();
      if (exchanges()) g.step = 7, g.names_frames = 0;
      break;
    case 7:
      draw_names_and_wait();
      if (++g.names_frames > 60) g.step = 8;
      break;
    case 8:
      g.fade = std::min(255, g.fade + 25);
      prim2d_fill_rect(0, 0, static_cast<float>(hud::centre() * 2), 480, static_cast<uint32_t>(g.fade) << 24, 0, 0, 1, 6);
      // Ten calls at 25 reach 250, and the clean-up follows on the next frame.
      if (g.fade >= 250) g.step = 9;
      break;
    // Clean-up after the fade. step stays at 9, so another call would repeat it and count the game
    // start twice; the caller has to stop once it gets 1.
    default: {
      dlist_init();
      const int pack = mdl_find_pack(kPack);
      if (pack >= 0) mdl_request_unload(pack);
      if (!stage_event_mode_on()) {
        int mask = 0;
        for (int i = 0; i < kPlayers; ++i)
          if (player_is_playing(i)) mask |= 1 << i;
        bookkeep_start_game(mask);
      }
      const int reachable = game_get_online_ok() == 1;
      for (int i = 0; i < kPlayers; ++i) player_get_slot(i)->card_online = reachable ? 0 : 1;
      result = 1;
      break;
    }
  }
  for (int p = 0; p < kPlayers; ++p)
    if (player_get_slot(p)->state == kSlotIdle) hud_coin_prompt(p);
  if (g.step != g.logged_step) {
    sys_log("ENTRY: step %d\n", g.step);
    g.logged_step = g.step;
  }
  ++g.frames;
  return result;
}

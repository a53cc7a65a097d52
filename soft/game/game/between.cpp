// The between-stage screens: the stage intro with its area map, demonstration and briefing, the
// mission banner over the first seconds of play, the game end, and the stage-map wrappers.
#include "game/screens.h"

#include "core/sound.h"
#include "game/campath.h"
#include "game/caption.h"
#include "game/cardnet.h"
#include "game/ending.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/player.h"
#include "game/ranking.h"
#include "game/results.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/load.h"
#include "gfx/math.h"
#include "gfx/matrix_stack.h"
#include "gfx/model_files.h"
#include "gfx/model_table.h"
#include "gfx/motion.h"
#include "gfx/post.h"
#include "gfx/prim2d.h"
#include "gfx/text.h"
#include "gfx/text_sysfont.h"
#include "net/requests.h"
#include "stage/actor.h"
#include "stage/enemy_set.h"
#include "stage/projectile.h"
#include "stage/stage_info.h"
#include "stage/stage_map.h"
#include "stage/stage_start.h"
#include "stage/stage_table.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr float kPi = 3.14159265f;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr int kMaxCells = 20;

float width() { return static_cast<float>(gfx_get_total_width()); }
float centre() { return width() / 2; }
const char *lang_pack() { return hud_lang_is_japanese() ? "JGCMN" : "UGCMN"; }
// Fades may overshoot their range, so alpha is limited to 0..255 before the shift; a value of 300
// gives 255 and cannot spill out of its byte. Any alpha already in the colour is dropped.
uint32_t with_alpha(int alpha, uint32_t rgb) {
  if (alpha < 0) alpha = 0;
  if (alpha > 255) alpha = 255;
  return static_cast<uint32_t>(alpha) << 24 | (rgb & 0xFFFFFFu);
}
void black_cover(int alpha, int layer) { prim2d_fill_rect(0, 0, width(), 480, with_alpha(alpha, 0), 0, 0, layer, 6); }

// The per-stage sprite row: stages 10, 11, 12, 15 and 16..19 use the row of stage 0.
int sprite_row(int stage) {
  if (stage < 0 || stage > 15 || stage == 10 || stage == 11 || stage == 12 || stage == 15) return 0;
  return stage;
}
// Names count from 1 and have two digits: prefix ZL_ENB with stage 3 gives ZL_ENB04, while stage
// 12 falls back to row 0 and gives ZL_ENB01.
model_handle stage_sprite(const char *prefix, int stage, const char *pack) {
  char name[24];
  std::snprintf(name, sizeof name, "%s%02d", prefix, sprite_row(stage) + 1);
  return mdl_find_model(pack, name);
}

struct briefing_row {
  const char *pack, *portrait, *image, *mission, *mission_en;
};
// Used for stages without a briefing of their own and for numbers outside the table.
constexpr briefing_row kBriefCommon = {"CMN", "ZL_PRONAOMI", "ZL_NOMODEL", "ZL_NOMODEL", "ZL_NOMODEL"};
// Indexed by stage number, which is one less than the number in the pack name: stage 0 reads pack
// S1. The order of the rows therefore matters.
constexpr briefing_row kBriefing[16] = {
    {"S1", "ZL_PROODESA", "ZF_IMGODESA", "ZF_NORMA01", "ZF_NORMA01U"},
    {"S2", "ZL_PROBUCHO", "ZF_IMGBUCHO", "ZF_NORMA02", "ZF_NORMA02U"},
    {"S3", "ZL_PROTERRY", "ZF_IMGNAOMI", "ZF_NORMA03", "ZF_NORMA03U"},
    {"S4", "ZL_PRONAOMI", "ZF_IMGNAOMI", "ZF_NORMA04", "ZF_NORMA04U"},
    {"S5", "ZL_PROCOOP", "ZF_IMGCOOP", "ZF_NORMA05", "ZF_NORMA05U"},
    {"S6", "ZL_PRONAOMI", "ZF_IMGNAOMI", "ZF_NORMA06", "ZF_NORMA06U"},
    {"S7", "ZL_PRONAOMI", "ZF_IMGNAOMI", "ZF_NORMA07", "ZF_NORMA07U"},
    {"S8", "ZL_PROTERRY", "ZF_IMGTERRY", "ZF_NORMA08", "ZF_NORMA08U"},
    {"S9", "ZL_PRONAOMI", "ZF_IMGNAOMI", "ZF_NORMA09", "ZF_NORMA09U"},
    {"S10", "ZL_PROPOO", "ZF_IMGPOO", "ZF_NORMA10", "ZF_NORMA10U"},
    kBriefCommon,
    kBriefCommon,
    {"S13", "ZL_PROODESA", "ZF_IMGODESA", "ZF_NORMA01", "ZF_NORMA01U"},
    {"S14", "ZL_PROHANE", "ZF_IMGHANE", "ZF_NORMA14", "ZF_NORMA14U"},
    {"S15", "ZL_PROHANE", "ZF_IMGHANE", "ZF_NORMA15", "ZF_NORMA15U"},
    kBriefCommon,
};
const briefing_row &briefing_of(int stage) { return stage >= 0 && stage < 16 ? kBriefing[stage] : kBriefCommon; }

// ---- area map ----------------------------------------------------------------------------------
struct map_cell {
  // delay is the frame of the map after which the cell appears. route_pos is the place in the full
  // play order, emergency entries included, so it can be greater than the cell's own index.
  int delay, stage, route_pos;
  float scale, x, y;
  int alpha, mark_alpha;
};
struct area_map_state {
  // phase 0 brings the cells in, 1 shows the route and 2 hides the cells for an emergency. The
  // counters here are advanced by area_map_draw itself, so it must be called once per frame.
  int frames, phase, plate_level, emergency, flash_alpha, marker_alpha, marker_w, caution_scroll;
  int alarm_on, music_done, noise_alpha;
  float image_scale, x, noise_angle;
  int cell_count;
  map_cell cells[kMaxCells];
} g_map{};

// ---- stage intro ------------------------------------------------------------------------------
struct intro_state {
  // go and loaded are latches: once set they stay set until stage_intro_init. fade darkens the map
  // first and counts frames later.
  int state, frames, demo_frames, fade, go, emergency, may_end, loaded;
} g_intro{};

// ---- briefing ---------------------------------------------------------------------------------
struct briefing_state {
  // state follows the loading and the fade out, while bubble and bubble_state belong to the speech
  // bubbles; frames times the appearance of the parts independently of state.
  int state, frames, bubble, bubble_state, fade, plate_alpha, scroll, emergency;
  float frame_scale, plate_scale, text_scale, portrait_scale, bubble_angle;
  briefing_row names;
} g_brief{};

// ---- mission banner -----------------------------------------------------------------------------
struct banner_state {
  int shown, background_alpha, text_alpha, phase, go, counter, team;
  int minutes, seconds, millis;
  int has_target;
  stage_target_row target;
  d3d_texture *name_slot[2];  // the banner's string textures, made once and reused
} g_banner{};

// ---- game end -----------------------------------------------------------------------------------
struct game_end_state {
  // sub numbers the nine closing jobs of state 1, and counter holds the frames spent in state 2.
  int state, sub, counter;
} g_end{};

// Entry 0 stands for an unknown code; codes 1 to 47 index the table directly.
const char *const kPrefectures[48] = {
    "---",       "HOKKAIDO",  "AOMORI",   "IWATE",     "MIYAGI",   "AKITA",    "YAMAGATA", "FUKUSHIMA",
    "IBARAKI",   "TOCHIGI",   "GUNMA",    "SAITAMA",   "CHIBA",    "TOKYO",    "KANAGAWA", "NIIGATA",
    "TOYAMA",    "ISHIKAWA",  "FUKUI",    "YAMANASHI", "NAGANO",   "GIFU",     "SHIZUOKA", "AICHI",
    "MIE",       "SHIGA",     "KYOTO",    "OSAKA",     "HYOGO",    "NARA",     "WAKAYAMA", "TOTTORI",
    "SHIMANE",   "OKAYAMA",   "HIROSHIMA", "YAMAGUCHI", "TOKUSHIMA", "KAGAWA",  "EHIME",    "KOCHI",
    "FUKUOKA",   "SAGA",      "NAGASAKI", "KUMAMOTO",  "OITA",     "MIYAZAKI", "KAGOSHIMA", "OKINAWA",
};
}  // namespace

// ---- area map ----------------------------------------------------------------------------------
void area_map_init() {
  g_map = area_map_state{};
  g_map.x = centre();
  g_map.image_scale = 0.2f;
  g_map.plate_level = 250;
  g_map.flash_alpha = 150;
  g_map.marker_alpha = 150;
  // An emergency entry at the current route position switches the whole map to its alarm form.
  g_map.emergency = stage_order_emergency(game_get_route_pos()) != 0;
  const int n = stage_order_count();
  // Stops at the end of the order or when the cell array is full, whichever comes first.
  for (int pos = 0; pos < n && g_map.cell_count < kMaxCells; ++pos) {
    if (stage_order_emergency(pos) != 0) continue;
    const int k = g_map.cell_count++;
    // The row and delay follow the cell index, so skipped entries leave no gap. With an emergency
    // entry at position 2, the stage at position 3 becomes cell 2, with a delay of 4 and y = (2 +
    // 3) * 32 = 160.
    g_map.cells[k] = map_cell{2 * k, stage_order_stage(pos), pos, 0.2f, 962.0f, (k + 3) * 32.0f, 250, 0};
  }
  for (int i = 0; i < kPlayers; ++i) hud_wait_reset(i);
}

void area_map_draw() {
  area_map_state &m = g_map;
  // The emergency branch keeps lowering plate_level below 0, so it is limited here before it is
  // packed as a grey into three colour bytes.
  const int lv = m.plate_level < 0 ? 0 : m.plate_level;
  prim2d_queue_model(m.x, 240, 100, mdl_find_model("GCMN", "ZL_PLATE01"), 0xFF000000u | lv << 16 | lv << 8 | lv, 6);
  const int route = game_get_route_pos();
  const int stage = game_get_stage_id();
  if (m.phase == 0 && m.frames >= 20) m.phase = 1;
  // In an emergency the cells are shown up to frame 24 and then give way to the alarm.
  if (m.emergency && m.frames >= 25) m.phase = 2;
  for (int k = 0; k < m.cell_count && m.phase < 2; ++k) {
    map_cell &c = m.cells[k];
    const bool current = c.route_pos == route && !m.emergency;
    if (m.phase == 0) {
      // Cells come in two frames apart: cell 0 is drawn from frame 1, cell 3 from frame 7.
      if (m.frames <= c.delay) continue;
      prim2d_queue_model_scaled(c.x, c.y, 0, stage_sprite("ZL_ENA", c.stage, lang_pack()), 0xFFFFFFFFu, c.scale, c.scale,
                                c.scale, 6);
      // Each cell grows from 0.2 to full size in steps of 0.2, after it has been drawn at the
      // present size.
      c.scale = c.scale + 0.2f > 1.0f ? 1.0f : c.scale + 0.2f;
      continue;
    }
    prim2d_queue_model(c.x, c.y, 0, stage_sprite("ZL_ENB", c.stage, lang_pack()), with_alpha(c.alpha, 0xFFFFFF), 6);
    if (!current) {
      // The other stages dim from 250 to 125 in five frames, which leaves the current one standing
      // out at full strength.
      c.alpha = c.alpha - 25 < 125 ? 125 : c.alpha - 25;
    } else {
      const float w = static_cast<float>(m.marker_w);
      prim2d_fill_rect(c.x - w, c.y - 14, c.x + w, c.y + 14, with_alpha(m.marker_alpha, 0xFFFF00), 0, 0, 1, 2);
      // The marker opens from its centre until its half width is 210, and only then starts to
      // pulse from 150 down to 0 and over again.
      if (m.marker_w <= 209) {
        m.marker_w += 21;
      } else {
        m.marker_alpha -= 5;
        if (m.marker_alpha <= 0) m.marker_alpha = 150;
      }
    }
    // Results are marked on the stages already passed. Status 1 gets its own mark in cyan, 2 to 4
    // share the other one in red, and 0 shows none.
    if (c.route_pos < route && !m.emergency) {
      const int st = area_status_get(c.stage);
      if (st == 1 || (st >= 2 && st <= 4)) {
        const char *mark = st == 1 ? "ZL_ENCLEAR00" : "ZL_ENCLEAR01";
        prim2d_queue_model(c.x, c.y, 0, mdl_find_model(lang_pack(), mark),
                           with_alpha(c.mark_alpha, st == 1 ? 0x00FFFF : 0xFF0000), 6);
      }
      c.mark_alpha = c.mark_alpha + 50 > 250 ? 250 : c.mark_alpha + 50;
    }
  }
  // Draws the stage picture with its name and frame at a common size and then enlarges that size
  // for the next frame, so one call per frame gives the intended growth.
  auto draw_image = [&](float x, float y) {
    const float s = m.image_scale;
    prim2d_queue_model_scaled(x, y, 80, stage_sprite("ZL_IMAGE", stage, "GCMN"), 0xFFFFFFFFu, s, s, s, 6);
    prim2d_queue_model_scaled(x, y + 124, 80, stage_sprite("ZL_ENB", stage, lang_pack()), 0xFFFFFFFFu, s, s, s, 6);
    prim2d_queue_model_scaled(x, y + 124, 80, mdl_find_model(lang_pack(), "ZL_ENWAKU"), 0xFF40FF40u, s, s, s, 6);
    m.image_scale = s + 0.2f > 1.0f ? 1.0f : s + 0.2f;
  };
  if (!m.emergency && m.frames >= 25) draw_image(372, 180);
  if (m.emergency && m.frames > 20) {
    // music_done lets the change of music happen once, although this branch runs on every frame
    // after the twentieth.
    if (!m.music_done) {
      snd_play_bgm_ex(-1, 0, 0);
      snd_play_bgm(19);
      m.music_done = 1;
    }
    m.plate_level -= 50;
    // The plate loses 50 a frame from 250, so the alarm begins on the third frame: 200, 150, 100.
    // alarm_on keeps its sound from being started again.
    if (m.plate_level <= 100) {
      if (!m.alarm_on) snd_play_se(36);
      m.alarm_on = 1;
      prim2d_fill_rect(0, 0, width(), 480, with_alpha(m.flash_alpha, 0xFF0000), 0, 0, 1, 2);
      m.flash_alpha -= 5;
      if (m.flash_alpha <= 0) m.flash_alpha = 150;
      const model_handle stripe = mdl_find_model("GCMN", "ZL_ENCAUTION");
      // The row begins one stripe before the left edge and runs past the right one, so the shifted
      // stripes leave no gap. The upper row moves left and the lower row right.
      for (float x = -240.0f; x < width() + 240.0f; x += 240.0f) {
        prim2d_queue_model(x - static_cast<float>(m.caution_scroll) + 240.0f, 40, 0, stripe, 0xFFFFFFFFu, 6);
        prim2d_queue_model(x + static_cast<float>(m.caution_scroll), 410, 0, stripe, 0xFFFFFFFFu, 6);
      }
      m.caution_scroll += 10;
      // The shift goes back to 0 when it reaches 240, exactly one stripe width, so the jump cannot
      // be seen.
      if (m.caution_scroll > 239) m.caution_scroll = 0;
    }
    if (m.frames > 45) {
      // The size is read before draw_image raises it, so the titles and the picture are drawn at
      // the same scale in this frame.
      const float s = m.image_scale;
      prim2d_queue_model_scaled(954, 168, 0, mdl_find_model(lang_pack(), "ZL_ENA16"), 0xFFFFFFFFu, s, s, s, 6);
      prim2d_queue_model_scaled(954, 220, 0, stage_sprite("ZL_ENA", stage, lang_pack()), 0xFFFFFFFFu, s, s, s, 6);
      draw_image(372, 180);
    }
  }
  const float noise_rot = m.noise_angle;
  prim2d_queue_model_rotated(372, 180, 0, mdl_find_model("GCMN", "ZL_ENNOIZ"),
                             with_alpha((m.noise_alpha - 128) & 0xFF, 0xFFFFFF), 0, 0, noise_rot, 6);
  // The noise is turned by half a circle at random and gets a new random strength, both used on
  // the next frame. Subtracting 128 and keeping the low byte puts the strength in the upper half
  // of the alpha range: 0 becomes 128, 126 becomes 254.
  m.noise_angle = rnd_below(2) ? kPi : 0.0f;
  m.noise_alpha = rnd_below(127);
  for (int i = 0; i < kPlayers; ++i)
    if (player_is_playing(i)) hud_wait_draw(i);
  ++m.frames;
}

// ---- stage intro -------------------------------------------------------------------------------
void intro_allow_end() { g_intro.may_end = 1; }

void stage_intro_init() {
  // Clearing the state drops the latches of the previous stage; a may_end left at 1 would end the
  // new demonstration on its first frame.
  g_intro = intro_state{};
  g_intro.emergency = stage_emergency_flag();
  area_map_init();
  caption_stop();
  if (game_get_stage_id() == 2) result_skill_value();
  cardnet_reset_stage_bytes();
}

stage_intro_view stage_intro_get_view() {
  return {g_intro.state, g_intro.frames, g_intro.demo_frames, g_map.frames, g_intro.emergency, g_intro.may_end};
}

// Runs once per frame and returns 1 when play may start. A break waits for the next frame, while a
// fall through goes on to the following state in the same frame.
int stage_intro_step() {
  const int stage = game_get_stage_id();
  const bool light1 = stage_order_light_mode(game_get_route_pos()) == 1;
  // The map is drawn before the states are handled, so it stays animated while the stage loads
  // behind it.
  if (g_intro.state < 4) area_map_draw();
  switch (g_intro.state) {
    case 0:
      stage_start_begin(stage);  // map load, matrix stack, display objects, the stage's scene
      cardnet_get_stage_target();
      g_intro.state = 1;
      [[fallthrough]];
    case 1:
      // A failed load counts as finished, so the intro cannot wait for it forever.
      if (!g_intro.loaded) g_intro.loaded = stage_start_step() || load_failed();
      // The target request is polled only after the map load has ended, and both must be finished
      // before the demonstration is prepared.
      if (!g_intro.loaded || !cardnet_stage_target_step()) break;
      g_intro.state = 2;
      [[fallthrough]];
    case 2:
      proj_pool_reset();
      game_reset_view();
      campath_load_demo();
      enm_load_stage_intro();
      g_intro.state = 3;
      [[fallthrough]];
    case 3: {
      // The hold is compared with the map's own frame count, which has been running during the
      // load, so a slow load uses up part or all of it.
      const int hold = g_map.emergency ? 210 : 120;
      if (g_intro.go || g_map.frames >= hold || player_any_playing_pressed()) {
        // Latched, so the fade goes on after the button is released.
        g_intro.go = 1;
        g_intro.fade += 50;
        black_cover(g_intro.fade, 1);
        // Five steps of 50 reach 250; the switch to the demonstration happens behind that cover.
        if (g_intro.fade >= 250) {
          snd_play_bgm(12);
          // Stages of light mode 1 use scene mode 0 for the demonstration and get mode 1 when the
          // intro ends.
          if (light1) post_set_scene_mode(stage, 0);
          g_intro.state = 4;
        }
      }
      break;
    }
    case 4: {
      // Two black bars of 64 rows, at the top and the bottom, frame the demonstration.
      prim2d_fill_rect(0, 0, 1280, 64, kBlack, 0, 0, 0, 6);
      prim2d_fill_rect(0, 416, 1280, 480, kBlack, 0, 0, 0, 6);
      if (g_intro.frames % 30 < 15) prim2d_queue_model(150, 32, 0, mdl_find_model(lang_pack(), "ZL_DEMOS00"), 0xFFFFFFFFu, 6);
      campath_update_camera();
      actor_frame_demo();
      obj_update_all();
      caption_intro_cues(g_intro.demo_frames);
      caption_frame();
      ++g_intro.demo_frames;
      // A press counts from the seventeenth demonstration frame on, so the one that closed the map
      // does not skip the demonstration too.
      const bool skip = g_intro.demo_frames > 16 && player_any_playing_pressed();
      if (!g_intro.may_end && !skip) break;
      caption_stop();
      // Must come before state 5, which runs in this same frame and steps the briefing.
      briefing_init();
      snd_play_se(47);
      g_intro.state = 5;
    }
      [[fallthrough]];
    case 5:
      if (!briefing_step()) break;
      // Keeps the frame black as the briefing ends; from then on the banner's own background
      // covers the screen when it is drawn.
      black_cover(255, 1);
      mission_banner_start();
      snd_play_bgm_ex(-2, 0, 0);
      g_intro.state = 6;
      // fade is used again, now as a frame counter for the wait in state 6, so it has to start at
      // 0.
      g_intro.fade = 0;
      [[fallthrough]];
    case 6:
      // Holds for 61 calls, the first of them in the frame in which the briefing ended.
      if (g_intro.fade++ < 61) break;
      g_intro.state = 7;
      [[fallthrough]];
    case 7:
      // Releases the banner, which has kept its black background up until now, so that the scene
      // appears as play starts.
      mission_banner_go();
      if (light1) post_set_scene_mode(stage, 1);
      return 1;
    default:
      break;
  }
  for (int i = 0; i < kPlayers; ++i)
    if (player_get_slot(i)->state == kSlotIdle) hud_coin_prompt(i);
  ++g_intro.frames;
  return 0;
}

// ---- briefing -----------------------------------------------------------------------------------
void briefing_init() {
  g_brief = briefing_state{};
  // At 90 degrees a bubble stands edge-on and cannot be seen, which is where its turn into view
  // begins.
  g_brief.bubble_angle = 90;
  g_brief.frame_scale = g_brief.plate_scale = g_brief.text_scale = g_brief.portrait_scale = 0.1f;
  g_brief.names = briefing_of(game_get_stage_id());
  g_brief.emergency = stage_emergency_flag() != 0;
}

int briefing_step() {
  briefing_state &b = g_brief;
  const int stage = game_get_stage_id();
  int done = 0;
  switch (b.state) {
    case 0:
      b.plate_alpha += 25;
      // After ten frames the plates are at full strength, and only then are the demonstration's
      // actors removed and the stage settings applied.
      if (b.plate_alpha > 249) {
        b.plate_alpha = 250;
        stage_env_apply(stage, 1, nullptr);
        actor_delete_all();
        load_reset_objects();
        b.state = 1;
      }
      break;
    case 1:
      // Waits until the enemy set is loaded; a failed load lets the briefing go on as well.
      if (!load_stage_eset(stage, 1) && !load_failed()) break;
      b.state = 2;
      [[fallthrough]];
    case 2:
      // The briefing stays until frame 121 unless a playing player presses first. A press during
      // the load has no effect unless it is still reported once the load is over.
      if (b.frames <= 120 && !player_any_playing_pressed()) break;
      b.state = 3;
      [[fallthrough]];
    case 3:
      // Five frames of 50 each darken the screen; the fifth reports the end, after the rest of
      // this frame has been drawn.
      b.fade += 50;
      black_cover(b.fade, 1);
      if (b.fade > 249) {
        // The stage's target time is shown by the banner.
        dlist_set_group_visible(-1, 1);
        done = 1;
      }
      break;
    default:
      break;
  }
  const uint32_t plate = with_alpha(b.plate_alpha, 0xFFFFFF);
  prim2d_queue_model(964, 212, 500, mdl_find_model(lang_pack(), "ZL_PLATE03"), plate, 6);
  if (b.frames >= 6) {
    const briefing_row &n = b.names;
    prim2d_queue_model(1044, 212, 0, mdl_find_model(n.pack, n.image), 0xFFFFFFFFu, 6);
    const float ps = b.portrait_scale;
    prim2d_queue_model_scaled(864, 316, 0, mdl_find_model(lang_pack(), n.portrait), 0xFFFFFFFFu, ps, ps, ps, 6);
    b.portrait_scale = ps + 0.1f > 1.0f ? 1.0f : ps + 0.1f;
    // Bubbles: each flips in, stays, flips out and gives way to the next.
    static const char *const kBubbles[3] = {"ZL_FUKI01", "ZL_FUKI02", "ZL_FUKI03"};
    // The first bubble turns away from frame 61 and the second from frame 91, or sooner once the
    // fade out has begun. The third stays to the end.
    const bool out = (b.bubble == 0 && b.frames >= 61) || (b.bubble == 1 && (b.frames >= 91 || b.state >= 3));
    if (b.bubble < 2 && out) {
      // A turn takes three frames of 30 degrees. The model is changed at 90 degrees, when neither
      // bubble can be seen, and the next one then turns in from there.
      b.bubble_angle += 30;
      if (b.bubble_angle >= 90) {
        b.bubble_angle = 90;
        ++b.bubble;
      }
    } else if (b.bubble_angle > 0) {
      b.bubble_angle -= 30;
      if (b.bubble_angle < 0) b.bubble_angle = 0;
    }
    prim2d_queue_model_rotated(864, 160, 0, mdl_find_model(lang_pack(), kBubbles[b.bubble]), 0xFFFFFFFFu, 0,
                               b.bubble_angle * kPi / 180.0f, 0, 6);
    const model_handle strip = mdl_find_model(lang_pack(), "ZL_SOUSA");
    // Eight strips stand 40 rows apart and move down by 2 a frame. The offset wraps at 40, one
    // strip distance, so the movement looks endless.
    for (int k = 1; k <= 8; ++k) prim2d_queue_model(964, static_cast<float>(40 * k + b.scroll), 0, strip, 0x80FFFFFFu, 6);
    b.scroll += 2;
    if (b.scroll > 39) b.scroll = 0;
  }
  // An emergency takes precedence over the sound of stage 7; the other stages share one.
  if (b.frames == 30) snd_play_se(b.emergency ? 949 : stage == 7 ? 956 : 803);
  prim2d_queue_model(centre(), 240, 0, mdl_find_model(lang_pack(), "ZL_PLATE02"), plate, 6);
  // Returns the size to draw with now and raises the stored one for the next frame, so a part is
  // drawn at 0.1, 0.4, 0.7 and then 1.0.
  auto grow = [](float &s) {
    const float now = s;
    s += 0.3f;
    if (s > 1.0f) s = 1.0f;
    return now;
  };
  if (b.frames >= 16) {
    const float s = grow(b.frame_scale);
    prim2d_queue_model_scaled(374, 128, 0, mdl_find_model(lang_pack(), "ZL_ENWAKU"), 0xFF40FF40u, s, s, s, 6);
  }
  if (b.frames >= 21) {
    const float s = grow(b.plate_scale);
    prim2d_queue_model_scaled(374, 128, 0, stage_sprite("ZL_ENB", stage, lang_pack()), 0xFFFFFFFFu, s, s, s, 6);
  }
  if (b.frames >= 31) {
    const float s = grow(b.text_scale);
    const char *text = hud_lang_is_japanese() ? b.names.mission : b.names.mission_en;
    prim2d_queue_model_scaled(360, 228, 0, mdl_find_model(b.names.pack, text), 0xFFFFFFFFu, s, s, s, 6);
  }
  ++b.frames;
  return done;
}

// ---- mission banner -----------------------------------------------------------------------------
const char *mission_banner_prefecture(int code) { return code >= 1 && code <= 47 ? kPrefectures[code] : kPrefectures[0]; }

void mission_banner_off() { g_banner.shown = 0; }

// Times are in thirtieths of a second and negative ones count as 0. For 2750: 1 minute, 2750 / 30
// - 60 = 31 seconds, and the remaining 20 thirtieths give 666 milliseconds.
void mission_banner_split(int32_t t, int *minutes, int *seconds, int *millis) {
  if (t < 0) t = 0;
  *minutes = t / 1800;
  *seconds = t / 30 - 60 * *minutes;
  *millis = (t % 30) * 1000 / 30;
}

void mission_banner_start() {
  // The textures must outlive the reset of the banner, so their pointers are carried across it;
  // otherwise they would be lost and made again for each stage.
  d3d_texture *slots[2] = {g_banner.name_slot[0], g_banner.name_slot[1]};
  g_banner = banner_state{};
  g_banner.name_slot[0] = slots[0];
  g_banner.name_slot[1] = slots[1];
  g_banner.shown = 1;
  g_banner.background_alpha = 250;
  g_banner.team = rnd_below(999) + 1;
  int32_t t = 0;
  // In event mode the time stays 0 and no target is looked up, as the banner then shows a start
  // message instead.
  if (!stage_event_mode_on()) {
    const stage_target_row *row = cardnet_show_stage_target(0);
    if (row) {
      g_banner.has_target = 1;
      g_banner.target = *row;
      // Ends the name inside its array before it is printed as a string, even if the row filled it
      // completely.
      g_banner.target.name[sizeof g_banner.target.name - 1] = 0;
      t = cardnet_stage_target_value();
    } else {
      // Without a target row the stage's own par time is shown.
      t = stage_get_record(game_get_stage_id())->par_time;
    }
  }
  mission_banner_split(t, &g_banner.minutes, &g_banner.seconds, &g_banner.millis);
  if (g_banner.has_target) {
    const int screens = gfx_get_total_width() > 640 ? 2 : 1;
    const model_handle h = mdl_lookup_model("FZT", "FONTRENDER");
    for (int s = 0; s < screens; ++s) {
      d3d_texture *tex = h ? mdl_get_texture(h, s) : nullptr;
      // The name goes into the font model's texture if that is loaded, and otherwise into the
      // banner's own slot for this screen.
      d3d_texture **slot = tex ? &tex : &g_banner.name_slot[s];
      text_render_to_texture(64, 2, static_cast<uint32_t>(text_align_hcentre) | text_rtt_clear_uncovered, 0xFFFFFFFFu, nullptr, 0, slot, 256,
                             256, s, "%s", g_banner.target.name);
    }
  }
}

void mission_banner_go() {
  snd_play_se(stage_emergency_flag() != 0 ? 703 : 702);
  // Lets phase 1 take the background away. If the text is still fading in, the flag is kept until
  // that is done.
  g_banner.go = 1;
}

mission_banner_view mission_banner_get_view() {
  const banner_state &b = g_banner;
  return {b.shown, b.background_alpha, b.text_alpha, b.phase, b.go, b.team, b.minutes, b.seconds, b.millis};
}

void mission_banner_draw() {
  banner_state &b = g_banner;
  if (!b.shown) return;
  // The background is drawn before the text and before the phases change its alpha, so it shows
  // the value left by the last call.
  black_cover(b.background_alpha, 0);
  switch (b.phase) {
    case 0:
      b.text_alpha += 25;
      if (b.text_alpha >= 250) {
        b.text_alpha = 250;
        b.phase = 1;
      }
      break;
    case 1:
      if (b.go) {
        b.background_alpha -= 50;
        if (b.background_alpha <= 0) {
          b.background_alpha = 0;
          b.phase = 2;
        }
      }
      break;
    default:
      // The text stands for 31 calls after the background has gone and then fades by 25 a call;
      // ten more calls bring it to 0 and switch the banner off.
      if (++b.counter > 31) {
        b.text_alpha -= 25;
        if (b.text_alpha <= 0) {
          b.text_alpha = 0;
          b.shown = 0;
          return;
        }
      }
      break;
  }
  const int x = gfx_get_total_width() / 2;
  // Text and shadow share one alpha, so they fade together.
  const uint32_t white = with_alpha(b.text_alpha, 0xFFFFFF), shadow = with_alpha(b.text_alpha, 0);
  constexpr uint32_t kCentred = text_align_hcentre | text_align_vcentre;
  auto text = [&](int mode, uint32_t flags, int tx, int ty, float scale, const char *s) {
    text_print_scaled(mode, flags, shadow, tx + 2, ty + 2, scale, scale, "%s", s);
    text_print_scaled(mode, flags, white, tx, ty, scale, scale, "%s", s);
  };
  auto sprite = [&](const char *pack, const char *name, int sy) {
    const model_handle h = mdl_find_model(pack, name);
    prim2d_queue_model(static_cast<float>(x + 2), static_cast<float>(sy + 2), 0, h, shadow, 6);
    prim2d_queue_model(static_cast<float>(x), static_cast<float>(sy), 0, h, white, 6);
  };
  if (stage_event_mode_on()) {
    text(11, kCentred, x, 240, 1.0f, "MISSION START");
    return;
  }
  char time[32];
  std::snprintf(time, sizeof time, "%d'%02d\"%03d", b.minutes, b.seconds, b.millis);
  if (!b.has_target) {
    sprite(lang_pack(), "ZL_MOKUTAI", 200);
    text(6, kCentred, x, 250, 1.5f, time);
    return;
  }
  sprite(lang_pack(), "ZL_MOKUTAI", 112);
  text(6, kCentred, x, 158, 1.5f, time);
  sprite(lang_pack(), "ZL_KONOKIROKU", 213);
  const int pf = b.target.pf;
  // Codes 48 and 49 lie outside the prefecture table and are named here; any other code goes
  // through the lookup, which gives dashes for an unknown one.
  if (pf == 48 || pf == 49) text(6, kCentred, x, 253, 1.0f, pf == 48 ? "Hong Kong" : "Taiwan");
  else text(7, kCentred | 5, x, 253, 1.0f, mission_banner_prefecture(pf));
  sprite("FZT", "ZL_COUNTRY", 293);
  char team[8];
  std::snprintf(team, sizeof team, "%03d", b.team);
  text(7, kCentred, x - 152, 333, 1.0f, team);
  sprite(lang_pack(), "ZL_TEAMNAME", 333);
  text(7, kCentred, x + 76, 333, 1.0f, b.target.name);
}

// ---- game end -----------------------------------------------------------------------------------
void game_end_init() {
  g_end = game_end_state{};
  snd_play_se(47);
  cardsess_clear_rank_request();
  profile_screen_init();
}

int game_end_get_state() { return g_end.state; }

int game_end_step() {
  switch (g_end.state) {
    case 0:
      if (profile_screen()) g_end.state = 1;
      break;
    case 1:
      // Ranking registrations of players 0..3, their grades, then the card holders' user data.
      while (g_end.sub < 9) {
        const int done = g_end.sub < 4 ? cardnet_register_rank(g_end.sub)
                         : g_end.sub < 8 ? cardnet_update_grade(g_end.sub - 4)
                                         : cardnet_write_userdata();
        if (!done) return 0;
        ++g_end.sub;
      }
      // Each slot is marked as ended after the last card job and before the ending is prepared.
      for (int i = 0; i < kPlayers; ++i) player_get_slot(i)->ended = 2;
      ending_prepare();
      g_end.state = 2;
      g_end.counter = 0;
      break;
    case 2: {
      const int finished = ending_run();
      // The ending runs for at least 151 frames. After that it closes when it is finished or when
      // a join button is pressed.
      if (++g_end.counter > 150 && (finished || player_any_join_pressed())) g_end.state = 3;
      break;
    }
    case 3:
      for (int i = 0; i < kPlayers; ++i)
        if (player_get_slot(i)->card_present) return 0;
      snd_play_bgm_ex(-2, 0, 0);
      ending_release();
      return 1;
    default:
      break;
  }
  return 0;
}

// ---- stage map ----------------------------------------------------------------------------------
void game_load_stage_map_start(int stage) { stage_map_load_start(stage); }
int game_load_stage_map_step() { return stage_map_load_step(); }

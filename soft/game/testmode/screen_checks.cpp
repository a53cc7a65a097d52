// SCREEN CHECK, COLOR CHECK and VIDEO BOARD CHECK (a 3D scene that exercises the graphics
// board), and the geometry pattern the gun pages draw behind them.
#include <cmath>
#include <cstring>

#include "core/machine.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/model_table.h"
#include "gfx/motion.h"
#include "gfx/obj_draw.h"
#include "gfx/object.h"
#include "gfx/render_state.h"
#include "gfx/text.h"
#include "platform/crt/rand.h"
#include "stage/stage_map.h"
#include "testmode/test_checks.h"
#include "testmode/test_mode_local.h"

namespace {
// Draws three hardware test screens on a 1280x480 area where the right screen starts at x 640.
// Each check has an init that clears its file-level state and a run that draws one frame,
// returning 0 to stay open and 1 to close. The first run after init returns before any button is
// read, so the press that opened a screen cannot also act on it. The two flat checks are built
// from filled boxes, while the 3D check is a step machine that loads a stage over several frames.
// Its soldiers live as display objects tied to model slots through three callbacks.
constexpr uint32_t kBlack = 0xFF000000u, kPatternGrey = 0xFF7F7F7Fu;
constexpr uint32_t kCentred = text_align_hcentre | text_align_vcentre;

void box(int x, int y, int w, int h, uint32_t colour) {
  tm_draw().fill_rect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w), static_cast<float>(y + h),
                      colour, 1, 6);
}
// Halves are integer divisions, so even sizes centre exactly: width 14 at x 116 covers 109 to 123.
void box_centred(int x, int y, int w, int h, uint32_t colour) { box(x - w / 2, y - h / 2, w, h, colour); }

bool close_pressed() {
  return tm_in().switch_pressed(0) || tm_in().service_pressed() || tm_in().key_pressed(kVkLControl);
}

// The screens a mode draws: origins and count.
int drawn_screens(int mode, int origins[2]) {
  // Fills only as many entries as it returns, so callers must stop at the count. Values other than
  // 1 and 2 mean both screens, left first, and pattern_screen relies on that order.
  if (mode == 1) {
    origins[0] = 0;
    return 1;
  }
  if (mode == 2) {
    origins[0] = 640;
    return 1;
  }
  origins[0] = 0;
  origins[1] = 640;
  return 2;
}

// Paints one screen whose left edge is b, from back to front, so later boxes cover earlier ones:
// grey, black grid, white grid, red guides, then black plates behind the texts. Mode 0 is both
// screens, 1 left and 2 right. Higher modes also cover both screens but replace the SCREEN CHECK
// captions with one plain plate.
void pattern_screen(int mode, const char *title, int b, bool first) {
  const bool one_screen = mode == 1 || mode == 2;
  tm_at(1, text_align_hcentre, kTmWhite, b + 320, 48, "%s", title);
  box(b, 0, 640, 480, kPatternGrey);
  for (int j = 0; j < 40; ++j) {
    box(b + 1 + 16 * j, 0, 2, 480, kBlack);
    box(b + 13 + 16 * j, 0, 2, 480, kBlack);
  }
  for (int k = 0; k < 30; ++k) {
    box(b, 1 + 16 * k, 640, 2, kBlack);
    box(b, 13 + 16 * k, 640, 2, kBlack);
  }
  box(b, 0, 640, 1, kTmWhite);
  box(b, 479, 640, 1, kTmWhite);
  box(b, 0, 1, 480, kTmWhite);
  box(b + 639, 0, 1, 480, kTmWhite);
  for (int j = 0; j <= 38; ++j) box(b + 15 + 16 * j, 0, 2, 480, kTmWhite);
  for (int k = 0; k <= 38; ++k) box(b, 15 + 16 * k, 640, 2, kTmWhite);
  box(b, 0, 2, 480, kTmRed);
  box(b + 638, 0, 2, 480, kTmRed);
  box(b, 0, 640, 2, kTmRed);
  box(b, 478, 640, 2, kTmRed);
  // Two pixels wide at 319 and 320, so the cross straddles the exact middle of a 640-pixel screen.
  // The horizontal line does the same at 239 and 240.
  box(b + 319, 0, 2, 480, kTmRed);
  box(b, 239, 640, 2, kTmRed);
  const bool right = b == 640;
  if (one_screen || right) {
    // The 226-pixel square is centred on the lone screen (207 + 113 = 320) or on the seam between
    // both (527 + 113 = 640). With two screens it waits for the right one, because that screen's
    // grey fill would otherwise cover its right half.
    const int x0 = one_screen ? b + 207 : 527;
    box(x0, 127, 2, 226, kTmRed);
    box(x0 + 224, 127, 2, 226, kTmRed);
    box(x0, 127, 226, 2, kTmRed);
    box(x0, 351, 226, 2, kTmRed);
  }
  if (one_screen || right) {
    // Corner squares. A lone screen gets all four, while in a pair each screen gets just the two
    // on its outer side, since the inner edges meet at the seam.
    box(b + 511, -1, 2, 130, kTmRed);
    box(b + 511, 127, 130, 2, kTmRed);
    box(b + 511, 351, 2, 130, kTmRed);
    box(b + 511, 351, 130, 2, kTmRed);
  }
  if (one_screen || !right) {
    box(b + 127, -1, 2, 130, kTmRed);
    box(b - 1, 127, 130, 2, kTmRed);
    box(b + 127, 351, 2, 130, kTmRed);
    box(b - 1, 351, 130, 2, kTmRed);
  }
  box(b + 254, 46, 132, 20, kBlack);
  // Left edge of the first screen drawn. The button help appears once, on that screen, even when
  // two patterns are shown.
  const int a = mode == 2 ? 640 : 0;
  if (mode <= 2) {
    box(b + 214, 230, 212, 20, kBlack);
    if (first) box(a + 114, 390, 412, 70, kBlack);
    static const char *const kNames[3] = {"BOTH SCREEN CHECK", "LEFT SCREEN CHECK", "RIGHT SCREEN CHECK"};
    // kNames and kNext are indexed by mode, which the test above caps at 2; a mode must not be
    // negative.
    tm_at(1, text_align_hcentre, kTmWhite, mode == 0 ? b + 320 : mode == 1 ? 320 : 960, 230, "%s", kNames[mode]);
    if (first) {
      static const char *const kNext[3] = {"P2 START BUTTON = LEFT SCREEN CHECK", "P2 START BUTTON = RIGHT SCREEN CHECK",
                                           "P2 START BUTTON = BOTH SCREEN CHECK"};
      tm_at(1, text_align_hcentre, kTmWhite, a + 320, 398, "%s", kNext[mode]);
      tm_at(1, text_align_hcentre, kTmWhite, a + 320, 418, "%s", "P1 START BUTTON = EXIT");
    }
  } else if (first) {
    box(a + 222, 398, 196, 20, kBlack);
  }
}

struct screen_check_state {
  test_editor_state st;
  int32_t mode;
};
screen_check_state g_screen;
test_editor_state g_color;
}  // namespace

void screen_pattern_draw(int mode, const char *title) {
  int origins[2];
  const int n = drawn_screens(mode, origins);
  for (int i = 0; i < n; ++i) pattern_screen(mode, title, origins[i], i == 0);
}

// ---- SCREEN CHECK ----

void screen_check_init() {
  std::memset(&g_screen, 0, sizeof g_screen);
  // The gap is 0 while this screen is open and screen_check_exit sets it to 1 again, so the two
  // calls must be paired.
  sys_set_screen_gap(0);
}
void screen_check_exit() { sys_set_screen_gap(1); }

int32_t screen_check_run() {
  screen_check_state &s = g_screen;
  screen_pattern_draw(s.mode, "  SCREEN CHECK  ");
  if (machine_get_cabinet_variant() == 1) {
    int origins[2];
    const int n = drawn_screens(s.mode, origins);
    for (int i = 0; i < n; ++i) {
      const int b = origins[i];
      // The green frame leaves equal margins on opposite sides: 9 pixels left and right (629 + 2 =
      // 631 of 640) and 7 at top and bottom (471 + 2 = 473 of 480).
      box(b + 9, 7, 2, 466, kTmGreen);
      box(b + 629, 7, 2, 466, kTmGreen);
      box(b + 9, 7, 622, 2, kTmGreen);
      box(b + 9, 471, 622, 2, kTmGreen);
    }
  }
  if (s.st.state == 0) {  // the menu's own press opened the screen
    s.st.state = 1;
    tm_trace("screen check mode %d", s.mode);
    return 0;
  }
  if (tm_in().switch_pressed(2) || tm_in().key_pressed(kVkSpace)) {
    // Cycles 0, 1, 2, 0, matching the kNext captions. The pattern was already drawn above, so the
    // new mode shows on the next frame.
    s.mode = s.mode >= 2 ? 0 : s.mode + 1;
    tm_trace("screen check mode %d", s.mode);
  }
  return close_pressed() ? 1 : 0;
}

// ---- COLOR CHECK ----

void color_check_init() { std::memset(&g_color, 0, sizeof g_color); }

// Builds an opaque ARGB colour: bit 2 puts the level in red, bit 4 in green, bit 8 in blue. Bits 6
// at level 7 give 0xFF070700. The level must stay within 0 to 255, or it spills into the
// neighbouring channel.
uint32_t color_check_colour(int bits, int level) {
  uint32_t c = 0xFF000000u;
  if (bits & 2) c |= static_cast<uint32_t>(level) << 16;
  if (bits & 4) c |= static_cast<uint32_t>(level) << 8;
  if (bits & 8) c |= static_cast<uint32_t>(level);
  return c;
}

int32_t color_check_run() {
  static const char *const kNames[7] = {"RED", "YELLOW", "GREEN", "CYAN", "BLUE", "MAGENTA", "WHITE"};
  // Same order as kNames; mixed colours are sums of the channel bits, such as yellow = 2 + 4.
  static const int kBits[7] = {2, 6, 4, 12, 8, 10, 14};
  for (int s = 0; s < 2; ++s) {
    tm_cell(27 + 80 * s, 3, kTmWhite, "  COLOR CHECK   ");
    for (int r = 0; r < 7; ++r) tm_cell(2 + 85 * s, 7 + 2 * r, kTmWhite, "%-7s", kNames[r]);
    tm_cell(12 + 85 * s, 22, kTmWhite, "COLOR LESS");
    const int x0 = 116 + 680 * s;
    // 32 steps of 14 pixels, with levels from 7 to 224. Full level 255 appears only in the middle
    // column, which spans the seam from x 612 to 668.
    for (int j = 0; j < 32; ++j)
      for (int r = 0; r < 7; ++r) box_centred(x0 + 14 * j, 120 + 32 * r, 14, 32, color_check_colour(kBits[r], 7 * (j + 1)));
    box_centred(x0 + 217, 330, 448, 4, kTmWhite);
    tm_at(1, kCentred, kTmWhite, x0, 338, "^");
    tm_at(1, kCentred, kTmWhite, x0 + 14, 338, "^");
  }
  for (int r = 0; r < 7; ++r) box_centred(640, 120 + 32 * r, 56, 32, color_check_colour(kBits[r], 255));
  box_centred(640, 330, 56, 4, kTmWhite);
  test_draw_help(0, 3);
  if (g_color.state == 0) {
    g_color.state = 1;
    return 0;
  }
  return close_pressed() ? 1 : 0;
}

// ---- VIDEO BOARD CHECK: a stage map, six soldiers running their demo motions, a turning camera ----

namespace {
constexpr float kTwoPi = 6.28318530718f;
constexpr int kSoldiers = 6;
const char *const kDemoMotions[4] = {"Demo_running", "run_m_O", "dush_m_O", "Demo_push_up_smart"};

struct video_board_state {
  int16_t step;
  int16_t first;
  pose camera;
};
video_board_state g_video;

// The soldiers' models, by their display objects (a generation tells a reused record).
struct soldier {
  display_object *object;
  uint32_t generation;
  model_object *model;
};
soldier g_soldiers[kSoldiers];

// Matches the generation as well as the address, so a record reused for another object does not
// pick up an old soldier's model. Returns null when no slot fits.
soldier *soldier_of(display_object *o) {
  for (soldier &s : g_soldiers)
    if (s.object == o && s.generation == o->generation) return &s;
  return nullptr;
}

// Counts down any start delay in frame, then creates the model on the first active update and
// afterwards copies the object's pose to it. Returns 1 when the object has no slot or the model
// cannot be created.
int32_t soldier_update(display_object *o) {
  if (o->frame > 0) {
    --o->frame;
    return 0;
  }
  soldier *s = soldier_of(o);
  if (!s) return 1;
  if (!s->model) {
    s->model = obj_create_by_type("PLAYER01");
    if (!s->model) return 1;
    motion_play(s->model, kDemoMotions[o->type & 3]);
    motion_set_cur_loop(s->model, 1);
    obj_set_fixed_lod(s->model, 1);
  }
  obj_set_pos_rot(s->model, o->position.x, o->position.y, o->position.z, o->rotation.x, o->rotation.y, o->rotation.z);
  return 0;
}
// Deletes the model before clearing the slot, because the slot holds the pointer needed for that.
// After this, lookups for the object return null.
void soldier_free(display_object *o) {
  soldier *s = soldier_of(o);
  if (!s) return;
  if (s->model) obj_delete(s->model);
  *s = soldier{};
}
void soldier_draw(display_object *o) {
  soldier *s = soldier_of(o);
  if (!s || !s->model) return;
  uint32_t diffuse = 0, ambient = 0, specular = 0;
  gfx_get_light_colors(0, &diffuse, &ambient, &specular);
  // Splits the ARGB diffuse colour of light 0 into red, green, blue and alpha, so the soldiers
  // follow the scene light.
  obj_draw_tinted(s->model, static_cast<uint8_t>(diffuse >> 16), static_cast<uint8_t>(diffuse >> 8),
                  static_cast<uint8_t>(diffuse), static_cast<uint8_t>(diffuse >> 24));
}

// Puts the soldiers 60 degrees apart on a circle of radius 4 around (-15, 11), where the camera
// stands. Soldier 0 lands at x -15, z 15. If an object cannot be created, the rest are skipped and
// their slots stay empty.
void place_soldiers() {
  for (int i = 0; i < kSoldiers; ++i) {
    display_object *o = dlist_create_object(soldier_update, soldier_free, soldier_draw);
    if (!o) break;
    const float a = static_cast<float>(i) * kTwoPi / 6;
    o->position = {4 * std::sin(a) - 15, 0, 4 * std::cos(a) + 11};
    o->rotation = {0, 0, 0};
    o->bias = 2.0f;
    o->type = crt_rand() & 3;
    dlist_set_list(o, dlist_id_no_fog);
    // The slot must be filled before the object's first update, since soldier_update returns 1
    // when it finds none. The null model makes that update create it.
    g_soldiers[i] = {o, o->generation, nullptr};
  }
}

void loading_texts() {
  tm_at(1, kCentred, kTmWhite, 320, 200, "%s", "NOW LOADING.");
  tm_at(1, kCentred, kTmWhite, 320, 240, "%s", "PLEASE WAIT.");
}
}  // namespace

void video_board_check_init() {
  std::memset(&g_video, 0, sizeof g_video);
  // One unit above the ground, pitched by 0.01745329 radians, which is one degree.
  g_video.camera = {{-15, 1, 11}, {0.01745329f, 0, 0}};
}

void video_board_check_exit() {
  // The list is reset while the slots are still filled, so a soldier_free run by it can find its
  // model.
  dlist_init();
  for (soldier &s : g_soldiers) s = soldier{};
  mdl_unload_nonresident();
  gfx_set_light_colors(0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu);
  gfx_set_clear_color(0);
}

int32_t video_board_check_run() {
  tm_at(1, kCentred, kTmWhite, 320, 48, "%s", "VIDEO BOARD CHECK");
  test_draw_help(0, 14);
  if (!g_video.first) {  // the menu's own press opened the screen
    g_video.first = 1;
    loading_texts();
    return 0;
  }
  // Tested before the step machine, so the screen can be closed in the middle of loading;
  // video_board_check_exit therefore has to cope with any step.
  if (close_pressed()) return 1;
  switch (g_video.step) {
    case 0:
      loading_texts();
      g_video.step = 1;
      break;
    case 1:
      loading_texts();
      dlist_init();
      for (soldier &s : g_soldiers) s = soldier{};
      mdl_unload_from_row(0);
      gfx_init_cameras();
      gfx_set_light_colors(0, 0xFFFFFFFFu, 0, 0x80808080u);
      gfx_set_fog_color_range(0xFFECEAEEu, 0, 100);
      gfx_set_fog_density(0.06f);
      gfx_set_fog_mode(3);
      g_video.step = 2;
      break;
    case 2:
    case 3:
      // Starts the load once and advances it in the same frame. Step 3 then makes one load call
      // per frame until it returns 1, and the soldiers are placed only after that.
      if (g_video.step == 2) {
        stage_map_load_start(2);
        g_video.step = 3;
      }
      loading_texts();
      if (stage_map_load_step() == 1) {
        place_soldiers();
        gfx_set_clear_color(0xFFFFFFFFu);
        g_video.step = 4;
      }
      break;
    default: {
      obj_update_all();
      gfx_set_camera_lens(40, -1, camera_id{0});
      gfx_set_camera_lens(40, 1, camera_id{8});
      pose &c = g_video.camera;
      c.rot.y += 0.005f;
      // Wrapping after a full turn, about 1257 frames at 0.005 radians, keeps the angle small so
      // the float step does not lose precision.
      if (c.rot.y >= kTwoPi) c.rot.y -= kTwoPi;
      gfx_set_camera_pose(&c, camera_id{0});
      gfx_set_camera_pose(&c, camera_id{8});
      break;
    }
  }
  return 0;
}

// Reads 0 to 3 while loading and 4 once the scene is running.
int video_board_check_step() { return g_video.step; }

// The game, demo and hit pages of developer menus 4 and 5: pieces of the game run inside the
// test mode.
#include <cmath>

#include "game/player.h"
#include "game/player_control.h"
#include "game/results.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/matrix_stack.h"
#include "gfx/object.h"
#include "gfx/text.h"
#include "stage/hit.h"
#include "stage/projectile.h"
#include "stage/stage_table.h"
#include "testmode/dev_tools.h"
#include "testmode/test_mode_local.h"

namespace {

// Runs the result screen, a movable camera, a stage picker and a watch on the player slots as test
// pages, each an init and a run function listed in the tables at the end. A menu calls init once
// on opening and then run every frame; the runs here return 0, so no page closes itself. Page
// state lives in file globals that init resets, and the two functions at the end hand out the
// picked stage and the camera position.
constexpr float kTwoPi = 6.2831853f, kDegree = 0.017453292f;
constexpr int kDeathWatchFrames = 150;

int down(int sw) { return tm_in().switch_down(sw); }
int pressed(int sw) { return tm_in().switch_pressed(sw); }
void big(uint32_t colour, const char *text) {
  tm_at(2, text_align_hcentre | text_align_vcentre, colour, 320, 240, "%s", text);
}
float wrap_angle(float a) {
  a = std::fmod(a, kTwoPi);
  return a < 0 ? a + kTwoPi : a;
}

// ---- RESULT ----
void result_init() { result_stage_end(); }
int32_t result_run() {
  result_stage_screen();
  return 0;
}

// ---- HIT ----
struct hit_page {
  int first;
  float x, y, z, pitch, yaw;
} g_hit;

void hit_init() {
  g_hit = {1, 0, 0, 0, 0, 0};
  mtx_stack_reset();
  dlist_init();
}
int32_t hit_run() {
  hit_page &h = g_hit;
  // Done on the first run after each init, not in init itself.
  if (h.first) {
    gfx_set_clear_color(0xFF60A0C0u);
    proj_pool_reset();
    hit_event_pool_reset();
    h.first = 0;
  }
  tm_at(2, text_align_hcentre | text_align_vcentre, kTmWhite, 320, 240, "used_bullet[%d]", proj_count_used());
  camera c0{};
  gfx_get_camera(&c0, camera_id{0});
  const bool two = gfx_get_display()->screens == 2;
  // Built before the switches are read, so a move shows on the next frame.
  const pose p{{h.x, h.y, h.z}, {h.pitch, h.yaw, 0}};
  for (int s = 0; s < 2; s++) {
    const camera_id id = camera_of_screen(screen_id{s});
    gfx_set_camera_lens(c0.fov / kDegree, two ? (s == 0 ? -1.0f : 1.0f) : 0.0f, id);
    gfx_set_camera_pose(&p, id);
  }
  if (down(2)) h.yaw += kDegree;
  if (down(0)) h.yaw -= kDegree;
  h.yaw = wrap_angle(h.yaw);
  h.pitch = wrap_angle(h.pitch);
  // At yaw 0 the sine is 0 and the cosine 1, so this moves z by -0.1 and leaves x alone.
  if (down(3)) h.x -= 0.1f * std::sin(h.yaw), h.z -= 0.1f * std::cos(h.yaw);
  if (down(1)) h.x += 0.1f * std::sin(h.yaw), h.z += 0.1f * std::cos(h.yaw);
  return 0;
}

// ---- GAME (menu 4): a stage picker once someone plays ----
struct game_page {
  int state, stage;
} g_game;
void game_init() { g_game = {0, 0}; }
int32_t game_run() {
  player_read_guns();
  player_poll_entry();
  if (g_game.state == 0) {
    big(kTmWhite, "DEMO");
    // State 1 lasts until the next init, so these resets happen once per opening.
    if (player_count_playing() > 0) {
      mtx_stack_reset();
      obj_pool_reset();
      player_reset_all();
      dlist_init();
      g_game.state = 1;
    }
    return 0;
  }
  if (pressed(3)) g_game.stage = g_game.stage >= 19 ? 0 : g_game.stage + 1;
  if (pressed(1)) g_game.stage = g_game.stage <= 0 ? 19 : g_game.stage - 1;
  const stage_def *s = stage_get_record(g_game.stage);
  big(kTmGreen, s && s->title ? s->title : "");
  return 0;
}

// ---- GAME (menu 5): the death watch under the demo line ----
int g_watch[4];
void demo_init() {
  for (int &w : g_watch) w = 0;
}
int32_t demo_run() {
  for (int i = 0; i < 4; i++) {
    player_slot *p = player_get_slot(i);
    if (!p) continue;
    // A slot entering state 3 on one frame counts down from the next, so it reaches state 0
    // exactly 150 frames later.
    if (p->state == 2 && p->lives <= 0) {
      p->state = 3;
      g_watch[i] = kDeathWatchFrames;
    } else if (p->state == 3 && --g_watch[i] <= 0) {
      p->state = 0;
    }
  }
  big(kTmWhite, "DEMO");
  return 0;
}

}  // namespace

const dev_menu_entry kDevGameTestPage[kDevGameTestPages] = {
    {"RESULT", result_init, result_run, nullptr}, {"HIT", hit_init, hit_run, nullptr}, {"GAME", game_init, game_run, nullptr}};
const dev_menu_entry kDevDemoPage = {"GAME", demo_init, demo_run, nullptr};

// Gives -1 while the DEMO line is still up.
int dev_game_page_stage() { return g_game.state == 1 ? g_game.stage : -1; }
void dev_hit_page_camera(float *x, float *z, float *yaw) {
  if (x) *x = g_hit.x;
  if (z) *z = g_hit.z;
  if (yaw) *yaw = g_hit.yaw;
}

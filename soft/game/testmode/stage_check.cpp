// The stage checker: the stage list, the picked stage's map and environment, the inspection
// camera, the scene parameter editor over the environment records, the light-direction marker and
// the test soldier walking the ground.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "effect/fx.h"
#include "gfx/camera.h"
#include "gfx/dbgdraw.h"
#include "gfx/dev_mesh.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/matrix_stack.h"
#include "gfx/model_table.h"
#include "gfx/motion.h"
#include "gfx/object.h"
#include "gfx/post.h"
#include "gfx/render_state.h"
#include "gfx/text.h"
#include "stage/hit_probe.h"
#include "stage/prop.h"
#include "stage/stage_info.h"
#include "stage/stage_map.h"
#include "stage/stage_table.h"
#include "testmode/dev_tools.h"
#include "testmode/test_mode_local.h"

namespace {

// Runs a stage viewer as a page machine whose whole state sits in g_sc. After
// dev_stage_checker_init, a pick leaves the list, the map loads over several dev_stage_checker_run
// calls, and one set-up pass creates the marker and soldier and applies environment record 0
// before the view starts. The editor's value array is the shared data: a record fills it, the
// camera takes its field of view from it, the marker takes a line direction from it, and in config
// mode it is written back to the record. dev_checker_exit releases the soldier before the display
// list is started over.
constexpr uint32_t kYellow = 0xFFFFFF00u, kOrange = 0xFFFF8000u;
// The selected editor line (green; the listed colour has no alpha, which would hide it).
constexpr uint32_t kSelectedLine = 0xFF008000u;
constexpr float kRad = 0.017453292f;

// Page states: what each waits for and where it goes.
enum page_state : int32_t {
  kList,     // the stage list; a pick goes to kLoadStart
  kLoadStart,  // starts the map load, then kLoading
  kLoading,  // the map loader's steps, then kSetUp
  kSetUp,    // marker, soldier, environment and scene, then kView
  kView,     // the stage view (and the editor in CONFIG_MODE)
};

struct soldier_state {
  model_object *obj;
  display_object *flame;
  vec3 point;
  float heading;  // degrees
  float fall_speed;
  bool falling;
};

struct stage_checker {
  int32_t state, cursor, stage;
  int32_t message_frames;
  char message[64];
  bool config;
  float rest_mem;
  scene_editor ed;
  pose cam;  // the inspection camera
  display_object *marker, *soldier;
  uint8_t brightness;
  soldier_state man;
  vec3 inspection;
} g_sc;

// ---- the light-direction marker ----
int32_t marker_update(display_object *) {
  // The cast wraps the byte, so the fourth marker line steps 0, 16, ... 240 and back to 0 every 16
  // updates.
  g_sc.brightness = static_cast<uint8_t>(g_sc.brightness + 16);
  return 0;
}
void marker_draw(display_object *o) {
  dlist_draw_model(o);
  if (!g_sc.config) return;
  camera c{};
  gfx_get_camera(&c, camera_id{0});
  vec3 f{c.target.x - c.eye.x, c.target.y - c.eye.y, c.target.z - c.eye.z};
  const float n = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
  // When eye and target coincide the length is 0; the test avoids the division and leaves the
  // lines starting at the eye itself.
  if (n > 0) f = {f.x / n, f.y / n, f.z / n};
  // Three units along the view direction, so the lines stay in front of camera 0 wherever it
  // turns.
  const vec3 p{c.eye.x + 3 * f.x, c.eye.y + 3 * f.y, c.eye.z + 3 * f.z};
  const float *v = g_sc.ed.value;
  // X, Y and Z as red, green and blue unit lines, then the direction held in editor values 19 to
  // 21. That one is not normalised, so its drawn length follows the values.
  const struct {
    vec3 d;
    int r, g, b;
  } lines[4] = {{{1, 0, 0}, 255, 0, 0},
                {{0, 1, 0}, 0, 255, 0},
                {{0, 0, 1}, 0, 0, 255},
                {{v[19], v[20], v[21]}, g_sc.brightness, g_sc.brightness, g_sc.brightness}};
  dbgdraw_begin(d3d_pt_linelist);
  for (const auto &l : lines) {
    dbgdraw_color(l.r, l.g, l.b, 255);
    dbgdraw_vertex(p.x, p.y, p.z);
    dbgdraw_vertex(p.x + l.d.x, p.y + l.d.y, p.z + l.d.z);
  }
  dbgdraw_end();
}

// ---- the test soldier ----
int32_t soldier_update(display_object *o) {
  soldier_state &s = g_sc.man;
  if (s.falling) {
    // The ground under the point before the step: a fast fall never passes through it.
    ground_hit g{};
    const int ground = hit_ground_probe(s.point.x, s.point.y, s.point.z, o, &g);
    // Speed grows by 0.01 an update, so n updates fall 0.005 * n * (n + 1). From 50 with ground at
    // 0, 99 updates fall 49.5 and the 100th reaches 50.5, where the point is set on the ground.
    s.fall_speed -= 0.01f;
    s.point.y += s.fall_speed;
    if (ground && s.point.y <= g.height) {
      s.point.y = g.height;
      s.falling = false;
    }
    // With no ground found the fall would go on without end; below -100 the point returns to 50
    // and stays there, because falling is cleared.
    if (s.point.y < -100) {
      s.point.y = 50;
      s.falling = false;
    }
  }
  if (s.obj) obj_set_pos_rot(s.obj, s.point.x, s.point.y - 0.5f, s.point.z, 0, s.heading, 0);
  int x = 0, y = 0;
  if (gfx_world_to_screen(0, &s.point, &x, &y)) tm_at(1, text_align_hcentre, kYellow, x, y, "NOW MODEL");
  o->flags |= dobj_active;
  // Heading 0 faces +z and 90 faces +x; the flame and the ground decal share this direction.
  const float h = s.heading * kRad;
  const vec3 dir{std::sin(h), 0, std::cos(h)};
  fx_flame_set_pos(s.point.x, s.point.y + 1.9f, s.point.z);
  fx_flame_set_dir(dir.x, dir.y, dir.z);
  g_sc.inspection = s.point;
  o->position = s.point;
  // The counter is raised before the test, so a decal comes when it reaches 8, 16, 24 and so on.
  if (++o->frame % 8 == 0) fx_spawn_ground_decal(&s.point, &dir, 3);
  prop_trigger_hit_near(&s.point);
  return 0;
}
void soldier_draw(display_object *) { dev_object_draw(g_sc.man.obj); }
// Serves both as the display object's free callback and as a direct call from dev_checker_exit.
// Clearing the record means a repeated call finds no model or flame to release.
void soldier_free(display_object *) {
  soldier_state &s = g_sc.man;
  if (s.flame) fx_flame_stop();
  if (s.obj) obj_delete(s.obj);
  s = soldier_state{};
  g_sc.soldier = nullptr;
}

// Each object is set up only if its creation succeeds. The soldier starts in the air at y 50 and
// soldier_update brings it down.
void create_marker_and_soldier() {
  if ((g_sc.marker = dlist_create_object(marker_update, nullptr, marker_draw))) {
    g_sc.marker->model = mdl_find_model("S1", "ZL_SENDOME1");
    g_sc.marker->bias = 300;
    dlist_set_list(g_sc.marker, dlist_id_effects);
  }
  if ((g_sc.soldier = dlist_create_object(soldier_update, soldier_free, soldier_draw))) {
    g_sc.soldier->bias = 1.5f;
    dlist_set_list(g_sc.soldier, dlist_id_no_fog);
    soldier_state &s = g_sc.man;
    s.obj = dev_object_create("ENEMY00");
    s.flame = fx_flame_start();
    s.point = {0, 50, 20};
    s.falling = true;
  }
}

// ---- the inspection camera ----
void inspection_camera() {
  int dx = 0, dy = 0;
  gfx_poll_debug_pointer(&dx, &dy, 0);
  // A tenth of a degree for each pointer unit: a move of 10 turns the camera by 1 degree.
  g_sc.cam.rot.y += 0.1f * static_cast<float>(dx) * kRad;
  g_sc.cam.rot.x += 0.1f * static_cast<float>(dy) * kRad;
  const bool two = gfx_get_display()->screens > 1;
  const float fov = g_sc.ed.value[scene_param_find("Angle")];
  for (int s = 0; s < (two ? 2 : 1); s++) {
    const camera_id id = camera_of_screen(screen_id{s});
    // With two screens the lens value is -1 for the first and 1 for the second; a single screen
    // gets 0. Both share one pose.
    gfx_set_camera_lens(fov, two ? (s ? 1.0f : -1.0f) : 0.0f, id);
    gfx_set_camera_pose(&g_sc.cam, id);
  }
}

// ---- the editor ----
void load_record(int index) {
  const stage_env *r = stage_info_get(g_sc.stage, index);
  if (r) scene_values_from_env(*r, g_sc.ed.value);
}

void editor_frame() {
  scene_editor &e = g_sc.ed;
  scene_editor_move(&e);
  // Value 0 is the record number. It is noted before the adjustment so that a change can be seen
  // and the new record loaded before the write-back below; otherwise the old record's values would
  // overwrite the newly chosen one.
  const int record_before = static_cast<int>(e.value[0]);
  scene_editor_adjust(&e);
  if (e.selected == 0 && static_cast<int>(e.value[0]) != record_before) load_record(static_cast<int>(e.value[0]));
  for (int i = 0; i < 16; i++) {
    const int row = e.selected - e.cursor_line + i;
    if (row < 0 || row >= kSceneParams) continue;
    char value[64];
    scene_param_value_text(row, e.value[row], value, sizeof value);
    tm_cell(0, 10 + i, row == e.selected ? kSelectedLine : kTmWhite, "[%s]%s", kSceneParam[row].name, value);
  }
  tm_cell(0, 26, kTmRed, "\nrest mem [%f]\n", static_cast<double>(g_sc.rest_mem));
  tm_draw().fill_rect(0, 91, 320, 432, 0x70000000u, 0, d3d_blend_invsrcalpha);
  const int index = static_cast<int>(e.value[0]);
  // Written and applied on each editor frame, changed or not, so the record follows the values at
  // once.
  if (stage_env *r = stage_info_get(g_sc.stage, index)) {
    scene_values_to_env(e.value, r);
    stage_env_apply(g_sc.stage, index, nullptr);
  }
  // The count starts at 1 and 0 means no message, so a text is shown for 70 editor frames and then
  // cleared.
  if (g_sc.message_frames > 0) {
    tm_at(7, 0, kYellow, 250, 210, "%s", g_sc.message);
    if (++g_sc.message_frames > 70) g_sc.message_frames = 0, g_sc.message[0] = 0;
  }
  // The requests last one frame; whoever sets them through dev_stage_checker_editor must set them
  // again for another step.
  e.up = e.down = e.increase = e.decrease = false;
}

}  // namespace

void dev_stage_checker_init() {
  gfx_set_clear_color(0xFF808080u);
  gfx_set_fog_color_range(0xFF808080u, 0, 400);
  dlist_init();
  mdl_unload_nonresident();
  dlist_clear_particles();
  // Zeroing selects kList, the first page. The editor reset has to follow, since this also wipes
  // the editor.
  g_sc = stage_checker{};
  scene_editor_reset(&g_sc.ed);
  gfx_init_cameras();
  g_sc.cam.pos = {0, 3, 30};  // the ground and the soldier's drop point ahead (-z)
  display_record *dr = gfx_get_display();
  for (int s = 0; s < dr->screens; s++) {
    gfx_select_screen(&g_gfx_device, s);
    dev_create_arrow_meshes();
  }
  // The meshes were created with each screen selected in turn; screen 0 is made current again for
  // what follows.
  gfx_select_screen(&g_gfx_device, 0);
  mtx_stack_reset();
  mtx_stack4_reset();
  render_state_list_read();
}

int32_t dev_stage_checker_run() {
  tm_cell(0, 5, kYellow, "EXIT = CTRL+Q key");
  tm_at(0, 0, kOrange, 200, 32, "[SHIFT+Y]:DRAW HIT DATA");
  tm_at(0, 0, kOrange, 200, 48, "[H key]  :VANISH OBJECT");
  if (tm_in().switch_pressed(4)) return 1;
  switch (g_sc.state) {
  case kList:
    // The second remainder brings negative values into range: with 10 stages, -1 becomes 9 and 10
    // becomes 0.
    g_sc.cursor = (g_sc.cursor % stage_count + stage_count) % stage_count;
    for (int i = 0; i < stage_count; i++)
      tm_cell(30, 8 + i, i == g_sc.cursor ? kTmRed : kTmWhite, "%s", stage_get_id_name(i));
    break;
  case kLoadStart:
    g_sc.stage = g_sc.cursor;
    stage_map_load_start(g_sc.stage);
    g_sc.cursor = 0;
    g_sc.state = kLoading;
    break;
  case kLoading:
    if (stage_map_load_step()) g_sc.state = kSetUp;
    break;
  case kSetUp:
    create_marker_and_soldier();
    // The records must be loaded before load_record copies number 0 into the editor, or the first
    // editor frame would write stale values back.
    stage_info_load(g_sc.stage);
    load_record(0);
    stage_env_apply(g_sc.stage, 0, nullptr);
    stage_scene_setup(g_sc.stage);
    g_sc.state = kView;
    g_sc.rest_mem = 0;
    fx_spawn_lens_flare(0);
    break;
  case kView:
    obj_update_all();
    tm_cell(0, 29, kYellow, "%s", g_sc.config ? "CONFIG_MODE" : "CKECK_MODE");
    // The camera reads the field of view before the editor runs, so an edited angle shows on the
    // next frame.
    inspection_camera();
    if (g_sc.config) editor_frame();
    stage_env_update();
    break;
  default:
    tm_cell(30, 8, kTmRed, "BAD PAGE STATE %d", g_sc.state);
    break;
  }
  return 0;
}

void dev_checker_exit() {
  if (g_sc.soldier) soldier_free(g_sc.soldier);  // the model object and the flame go with it
  gfx_set_clear_color(0);
  dlist_init();
  post_end_all_views();
  dlist_clear_particles();
  gfx_init_cameras();
  mdl_unload_nonresident();
  g_sc.marker = nullptr;
}

int dev_stage_checker_state() { return g_sc.state; }
// Accepted only on the list page, so a pick cannot disturb a load or a running view. Numbers out
// of range wrap as in the list.
void dev_stage_checker_pick(int stage) {
  if (g_sc.state != kList) return;
  g_sc.cursor = (stage % stage_count + stage_count) % stage_count;
  g_sc.state = kLoadStart;
}
void dev_stage_checker_set_config(int on) { g_sc.config = on != 0; }
// Points at the live editor inside g_sc, not a copy; it stays valid across dev_stage_checker_init,
// which resets the contents in place.
scene_editor *dev_stage_checker_editor() { return &g_sc.ed; }
// Null gives an empty text, and longer texts are cut to 63 characters. Only editor_frame draws it,
// so outside config mode its count stands still.
void dev_stage_checker_set_message(const char *text) {
  std::snprintf(g_sc.message, sizeof g_sc.message, "%s", text ? text : "");
  g_sc.message_frames = 1;
}
vec3 dev_inspection_point() { return g_sc.inspection; }

// Small viewers of developer menu 7 and CHECKERS: the effect checker's orbiting camera, the two
// monitors' offsets, the shader rebuild and the video check's crowd of soldiers on a stage map.
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/matrix_stack.h"
#include "gfx/model_files.h"
#include "gfx/model_table.h"
#include "gfx/motion.h"
#include "gfx/obj_draw.h"
#include "gfx/prim2d.h"
#include "gfx/text.h"
#include "gfx/object.h"
#include "gfx/shader.h"
#include "gfx/xform.h"
#include "stage/stage_map.h"
#include "testmode/dev_tools.h"
#include "testmode/test_mode_local.h"

namespace {

// Backs several developer pages with small init, run and exit routines; a run answers non-zero
// when P3 START ends the page, while the effect checker and the caps page answer 0 every time. The
// effect checker and the video check each register a display object whose update callback aims the
// cameras, and the crowd's draw callback also places and draws the soldiers. The effect checker
// and the screen slide share the selection and values in g_v, so each init must load its own
// before its run. The caps and font pages read the device and the font textures directly.
constexpr uint32_t kYellow = 0xFFFFFF00u;
constexpr float kTwoPi = 6.2831853f, kRad = 0.017453292f;

int p3_start() { return tm_in().switch_pressed(4); }

// One block serves two pages: value[] holds effect number and type in the effect checker, but the
// two monitors' offsets in the screen slide.
struct viewer_globals {
  int32_t selected, value[2];
  float orbit_angle, orbit_distance, camera_height;
  int32_t frames;
  display_object *viewer;
} g_v;

// ---- the effect checker ----
int32_t viewer_update(display_object *o) {
  // The x and z terms together put the camera d times the square root of 2 away. At orbit angle 0
  // and distance 6 it stands at (-6, +6) from the object, about 8.49 off; from height 6 that gives
  // a yaw of -45 degrees and a pitch of about -35.
  const float a = (g_v.orbit_angle + 90.0f) * kRad, d = g_v.orbit_distance;
  pose cam{};
  cam.pos = {o->position.x + d * (std::cos(a) - std::sin(a)), g_v.camera_height,
             o->position.z + d * (std::cos(a) + std::sin(a))};
  // Look at the object: yaw about y, pitch down to it.
  const float dx = o->position.x - cam.pos.x, dy = o->position.y - cam.pos.y, dz = o->position.z - cam.pos.z;
  cam.rot = {std::atan2(dy, std::sqrt(dx * dx + dz * dz)), std::atan2(-dx, -dz), 0};  // yaw 0 looks along -z
  gfx_set_camera_pose(&cam, camera_id{0});
  g_v.frames++;
  return 0;
}
// Draws nothing; it only sets the object's world matrix to its position, leaving rotation out.
void viewer_draw(display_object *o) {
  xf_translation(&o->world, o->position.x, o->position.y, o->position.z);
}

// ---- the video check ----
constexpr int kCrowd = 20;
struct crowd_state {
  model_object *soldiers[kCrowd];
  float angle;
  display_object *object;
} g_crowd;

// Circles the point (-38, 0, 12) at radius 13 and height 4.5. A step of 0.01 radian makes one turn
// take about 628 calls, and the wrap keeps the angle below a full turn.
int32_t crowd_update(display_object *) {
  crowd_state &c = g_crowd;
  c.angle += 0.01f;
  if (c.angle >= kTwoPi) c.angle -= kTwoPi;
  pose cam{};
  cam.pos = {13 * std::sin(c.angle) - 38, 4.5f, 13 * std::cos(c.angle) + 12};
  const float dx = -38 - cam.pos.x, dy = -cam.pos.y, dz = 12 - cam.pos.z;
  cam.rot = {std::atan2(dy, std::sqrt(dx * dx + dz * dz)), std::atan2(-dx, -dz), 0};  // yaw 0 looks along -z
  // Camera 0's field of view is read once before the loop, so both screens get the same one;
  // dividing by kRad turns radians into degrees. The two screens differ only in the sign of the
  // second lens argument.
  camera c0{};
  gfx_get_camera(&c0, camera_id{0});
  for (int s = 0; s < 2; s++) {
    const camera_id id = camera_of_screen(screen_id{s});
    gfx_set_camera_lens(c0.fov / kRad, s == 0 ? -1.0f : 1.0f, id);
    gfx_set_camera_pose(&cam, id);
  }
  return 0;
}
void crowd_draw(display_object *) {
  for (int i = 0; i < kCrowd; i++) {
    model_object *o = g_crowd.soldiers[i];
    // A slot is null when its soldier could not be created.
    if (!o) continue;
    dev_object_clear_pose(o);
    o->position = {2.0f * static_cast<float>(i % 4) - 38, 0, 1.5f * static_cast<float>(i % 4) + 8.6f};
    o->rotation = {0, 90 * kRad, 0};
    obj_draw_ex(o, 255, 255, 255, 255, 0);
  }
}

}  // namespace

// ---- object helpers ----
model_object *dev_object_create(const char *type) {
  model_object *o = obj_create_by_type(type);
  if (!o) return nullptr;
  const bool quad = std::string_view(type) == "TANKQUAD01";
  if (motion_task *t = motion_play(o, quad ? "wlko3_loop" : "hold_shoot_m_f")) motion_set_loop(o, t, 1);
  return o;
}
void dev_object_play_demo(model_object *o, bool loop) {
  if (!o) return;
  if (motion_task *t = motion_play_blend(o, "Demo_s1boss_intro", 1, 10)) motion_set_loop(o, t, loop ? 1 : 0);
}
void dev_object_draw(model_object *o) {
  if (o) obj_draw(o);
}
void dev_object_clear_pose(model_object *o) {
  if (!o) return;
  o->position = {0, 0, 0};
  o->rotation = {0, 0, 0};
}

void dev_clear_scene() {
  dlist_init();
  gfx_set_clear_color(0);
}

void dev_effect_checker_init() {
  dlist_init();
  mdl_unload_nonresident();
  gfx_init_cameras();
  gfx_set_clear_color(0xFF80C1D2u);
  // The reset comes before the viewer, distance and height are stored, or it would wipe them.
  g_v = viewer_globals{};
  g_v.viewer = dlist_create_object(viewer_update, nullptr, viewer_draw);
  if (g_v.viewer) g_v.viewer->position = g_v.viewer->rotation = {0, 0, 0};
  g_v.orbit_distance = 6;
  g_v.camera_height = 6;
}
int32_t dev_effect_checker_run() {
  static const float kOffsets[4][2] = {{-3, -3}, {3, -3}, {-3, 3}, {3, 3}};
  for (int i = 0; i < 4; i++) shader_set_texel_offset(kOffsets[i][0], kOffsets[i][1], i);
  // The second modulo brings negatives into range too: -1 becomes 10 and 11 becomes 0. The type
  // wraps the same way within 0..30.
  g_v.value[0] = ((g_v.value[0] % 11) + 11) % 11;
  g_v.value[1] = ((g_v.value[1] % 31) + 31) % 31;
  tm_cell(60, 3, kYellow, "EFFECT NR  #%d\n", g_v.value[0]);
  tm_cell(60, 4, kYellow, "EFFECT TYPE#%d\n", g_v.value[1]);
  return 0;
}

// Starts from the offsets in force, so opening the page does not shift the picture.
void dev_screen_slide_init() {
  g_v.value[0] = gfx_get_screen_x_offset(0);
  g_v.value[1] = gfx_get_screen_x_offset(1);
  g_v.selected = 0;
  gfx_set_clear_color(0xFF404040u);
}
int32_t dev_screen_slide_run() {
  tm_cell(30, 8, kTmWhite, "Screen Slide");
  tm_cell(15, 10, kTmWhite, "[left][right] key : screen_change\n");
  tm_cell(15, 11, kTmWhite, "[up][down]    key : value_change\n");
  tm_cell(15, 12, kTmWhite, "[R]           key : value_reset\n");
  const int screens = gfx_get_display()->screens > 1 ? 2 : 1;
  int32_t &v = g_v.value[g_v.selected & 1];
  // Only the selected value is clamped, so 200 becomes 127. dev_screen_slide_set selects the
  // screen it writes, which brings the value last written under this clamp.
  v = v < -128 ? -128 : v > 127 ? 127 : v;
  for (int i = 0; i < screens; i++) {
    tm_cell(30 + 80 * i, 15, i == g_v.selected ? kYellow : kTmWhite, "%s\n [%d]", i ? "Monitor 2" : "Monitor 1",
            g_v.value[i]);
    gfx_set_screen_x_offset(i, g_v.value[i]);
  }
  return p3_start() ? 1 : 0;
}
// Only the clear colour goes back; the offsets chosen on the page stay applied.
void dev_screen_slide_exit() { gfx_set_clear_color(0); }
void dev_screen_slide_set(int screen, int value) {
  g_v.selected = screen & 1;
  g_v.value[screen & 1] = value;
}

// Two passes: every screen lets go of its shaders before any screen creates new ones. Screen 0 is
// left selected, whichever was selected before.
void dev_shader_reload() {
  display_record *dr = gfx_get_display();
  for (int s = 0; s < dr->screens; s++) {
    gfx_select_screen(&g_gfx_device, s);
    shader_release_all();
  }
  for (int s = 0; s < dr->screens; s++) {
    gfx_select_screen(&g_gfx_device, s);
    shader_create_all();
  }
  gfx_select_screen(&g_gfx_device, 0);
}

// Clearing g_crowd drops its soldier pointers without deleting them, so dev_video_check_exit must
// run before a second init.
void dev_video_check_init() {
  gfx_init_cameras();
  dlist_init();
  mtx_stack4_reset();
  crowd_state &c = g_crowd;
  c = crowd_state{};
  c.object = dlist_create_object(crowd_update, nullptr, crowd_draw);
  if (c.object) {
    c.object->bias = 300;
    // The soldiers stand around x -38, placed by the draw callback, and nothing here moves the
    // object itself there; a frustum test on the object could hide the whole crowd.
    c.object->flags &= ~dobj_frustum_test;
  }
  for (model_object *&o : c.soldiers) {
    o = dev_object_create("TESTARMY00");
    dev_object_play_demo(o, true);
  }
  // Aims the cameras once now, so they are set before the display list first updates the object.
  if (c.object) crowd_update(c.object);
  const int stage = mdl_find_pack("S3");
  // Falls back to pack 0 when S3 is not found.
  stage_map_load_start(stage < 0 ? 0 : stage);
  // Loads the map within this call. The bound stops an unfinished load from hanging the page,
  // which then opens without the completed map.
  for (int i = 0; i < 100000 && !stage_map_load_step(); i++) {
  }
}
int32_t dev_video_check_run() {
  obj_update_all();
  return p3_start() ? 1 : 0;
}
void dev_video_check_exit() {
  for (model_object *&o : g_crowd.soldiers) {
    if (o) obj_delete(o);
    // Nulling the slot makes a second exit harmless to it and lets dev_video_check_soldiers count
    // 0 afterwards.
    o = nullptr;
  }
  dlist_init();
  gfx_init_cameras();
  mdl_unload_nonresident();
}
int dev_video_check_soldiers() {
  int n = 0;
  for (model_object *o : g_crowd.soldiers) n += o != nullptr;
  return n;
}

// ---- the caps page and the font textures ----
void dev_caps_page_lines(char *out, size_t size) {
  d3d_device *d = g_gfx_device;
  d3d_caps c{};
  // Without a device the caps stay zero and every format reads FALSE.
  if (d) d->get_caps(&c);
  auto supported = [&](uint32_t format) { return d && d->check_format(0, format) == d3d_ok ? "TRUE" : "FALSE"; };
  std::snprintf(out, size,
                "--- CAPTION ---\n\nVertexShader    [%u.%u]\nPixelShader     [%u.%u]\nFORMAT P8       [%s]\n"
                "FORMAT A8P8     [%s]\nFORMAT A4R4G4B4 [%s]\nMax Prim count  [%u]\nMax VertexShaderConst[%u]\n",
                c.vertex_shader_version >> 8 & 0xFF, c.vertex_shader_version & 0xFF, c.pixel_shader_version >> 8 & 0xFF,
                c.pixel_shader_version & 0xFF, supported(41), supported(40), supported(d3d_fmt_a4r4g4b4),
                c.max_primitive_count, c.max_vertex_shader_const);
}
int32_t dev_caps_checker_run() {
  char text[512];
  dev_caps_page_lines(text, sizeof text);
  std::string_view t(text);
  int row = 4;
  // An empty line prints nothing but still takes a row: the caption lands on row 4, row 5 stays
  // blank and the shader versions start on row 6.
  for (size_t at = 0; at < t.size(); row++) {
    const size_t end = t.find('\n', at);
    const std::string line(t.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (!line.empty()) tm_cell(15, row, kYellow, "%s", line.c_str());
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return 0;
}

namespace {
struct fonttex_view {
  float x, y, angle;
  int font;
} g_font;
}  // namespace
void dev_fonttex_init() { g_font = {320, 240, 0, 0}; }
int32_t dev_fonttex_run() {
  // Half the edge of the square drawn around (x, y). Font 0 gives 512, so from the centre (320,
  // 240) the sprite spans x -192..832 and y -272..752.
  static const float kHalf[5] = {512, 1024, 2048, 128, 256};
  d3d_texture *tex[gfx_max_screens] = {};
  const int screens = gfx_get_display()->screens > 1 ? 2 : 1;
  for (int s = 0; s < screens; s++) tex[s] = text_get_font_texture(s);
  const float h = kHalf[g_font.font % 5];
  prim2d_draw_sprite(g_font.x - h, g_font.y - h, g_font.x + h, g_font.y + h, 0, 0, 1, 1, g_font.angle, 0xFFFFFFFFu, tex,
                     d3d_blend_invsrcalpha, screens, 1);
  return p3_start() ? 1 : 0;
}

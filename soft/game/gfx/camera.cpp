// Cameras: poses, frusta, the screen offsets and overrides, set-up and projections.
#include "gfx/camera.h"

#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/xform.h"

#include <cmath>
#include <cstring>

namespace {

struct screen_override {
  pose p;
  float fov;
  int32_t pose_set, fov_set;
};

camera g_cameras[gfx_camera_count];
screen_override g_override[gfx_max_screens];
int g_active;
matrix44 g_view, g_proj, g_inv_view;

int index_of(camera_id c) {
  int i = static_cast<int>(c);
  return (i >= 0 && i < gfx_camera_count) ? i : 0;
}
int screen_index(screen_id s) { return static_cast<int>(s) == 1 ? 1 : 0; }

vec3 forward(float pitch, float yaw) {
  return {-std::cos(pitch) * std::sin(yaw), std::sin(pitch), -std::cos(pitch) * std::cos(yaw)};
}

void side_edges(camera &c) {
  camera_frustum &f = c.frustum;
  f.left = -(1 - f.lens_shift) * c.aspect * f.top;
  f.right = (1 + f.lens_shift) * c.aspect * f.top;
}

void recompute(camera &c) {
  c.frustum.top = c.frustum.near_z * std::tan(c.fov / 2);
  c.frustum.bottom = -c.frustum.top;
  side_edges(c);
}

void apply_screen_offset(int ci, int offset, int s) {
  if (ci != 0 && ci != 8) return;
  camera &c = g_cameras[ci];
  camera_frustum &f = c.frustum;
  const float w = (std::fabs(f.top) + std::fabs(f.bottom)) / 2;
  const float l = -(1 - f.lens_shift) * c.aspect * w;
  const float r = (1 + f.lens_shift) * c.aspect * w;
  const float d = -static_cast<float>(offset) / 640.0f * (r - l);
  if (s == 0) f.right = r + d;
  else f.left = l + d;
}

// The view as the camera set-up builds it for drawing: a look-at along the pose with the roll in
// its up vector. The projection to screen pixels uses it (not the inverse of the pose's rotation,
// which differs under roll), so that a projected point lands where it is drawn.
void view_of_pose(matrix44 *out, const pose &p, bool ignore_roll) {
  const float roll = ignore_roll ? 0.0f : p.rot.z;
  const vec3 f = forward(p.rot.x, p.rot.y);
  const vec3 at{p.pos.x + f.x, p.pos.y + f.y, p.pos.z + f.z};
  xf_look_at_rh(out, p.pos, at, {std::sin(roll), std::cos(roll), 0});
}

int clamp_out(float v, float lo, float hi) {
  if (v <= lo) return static_cast<int>(lo);
  if (v >= hi) return static_cast<int>(hi);
  return static_cast<int>(v);
}

}  // namespace

void gfx_init_cameras() {
  for (camera &c : g_cameras) {
    std::memset(&c, 0, sizeof c);
    c.viewport = {0, 0, 640, 480, 0, 1};
    c.fov = 0.69813174f;
    c.aspect = 1.3333334f;
    c.frustum.far_z = 1000.0f;
    c.frustum.near_z = 0.1f;
    c.frustum.depth_span = c.frustum.far_z - c.frustum.near_z;
    c.frustum.lens_shift = 0;
    c.frustum.zoom = 1.0f;
    recompute(c);
    c.eye = {0, 0, 1};
    c.target = {0, 0, 0};
    c.up = {0, 1, 0};
  }
  std::memset(g_override, 0, sizeof g_override);
  g_active = 0;
  xf_identity(&g_view);
  xf_identity(&g_proj);
  xf_identity(&g_inv_view);
}

camera *gfx_set_camera_pose(const pose *p, camera_id id) {
  camera &c = g_cameras[index_of(id)];
  if (!p) return &c;
  c.previous = c.current;
  c.eye = p->pos;
  c.current = *p;
  const vec3 f = forward(p->rot.x, p->rot.y);
  c.target = {p->pos.x + f.x, p->pos.y + f.y, p->pos.z + f.z};
  c.up.x = std::sin(p->rot.z);
  c.up.y = std::cos(p->rot.z);
  return &c;
}

void gfx_get_camera_pose(pose *out, camera_id c) {
  if (out) *out = g_cameras[index_of(c)].current;
}
void gfx_get_camera_prev_pose(pose *out, camera_id c) {
  if (out) *out = g_cameras[index_of(c)].previous;
}
camera *gfx_get_camera(camera *out, camera_id c) {
  camera &r = g_cameras[index_of(c)];
  if (out) *out = r;
  return &r;
}
camera *gfx_set_camera(const camera *in, camera_id c) {
  camera &r = g_cameras[index_of(c)];
  if (in) r = *in;
  return &r;
}
camera_frustum *gfx_get_camera_frustum(camera_frustum *out, camera_id c) {
  camera &r = g_cameras[index_of(c)];
  if (out) *out = r.frustum;
  return &r.frustum;
}

void gfx_set_camera_viewport(const d3d_viewport *vp, camera_id c) {
  if (!vp) return;
  camera &r = g_cameras[index_of(c)];
  r.viewport = *vp;
  r.viewport.min_z = 0;
  r.viewport.max_z = 1;
}

void gfx_set_viewport_size(uint32_t w, uint32_t h) {
  if (!g_gfx_device) return;
  d3d_viewport vp;
  g_gfx_device->get_viewport(&vp);
  vp.width = w;
  vp.height = h;
  g_gfx_device->set_viewport(vp);
}

void gfx_set_screen_fov(float fov, screen_id s) {
  screen_override &o = g_override[screen_index(s)];
  o.fov = fov;
  o.fov_set = 1;
}

void gfx_set_screen_camera_pose(const pose *p, screen_id s) {
  if (!p) return;
  screen_override &o = g_override[screen_index(s)];
  o.p = *p;
  o.pose_set = 1;
}

void gfx_set_camera_lens(float degrees, float shift, camera_id id) {
  camera &c = g_cameras[index_of(id)];
  if (degrees != 0) c.fov = degrees * 3.1415927f / 180.0f;
  c.frustum.lens_shift = shift;
  recompute(c);
}

void gfx_setup_screen_camera(camera_id id) {
  const int ci = index_of(id);
  camera &c = g_cameras[ci];
  g_active = ci;
  const int s = ci >= 8 ? 1 : 0;
  const int offset = gfx_get_screen_x_offset(s);
  screen_override &o = g_override[s];
  if (o.fov_set) {
    if (o.fov != 0) c.fov = o.fov;
    recompute(c);
    apply_screen_offset(ci, offset, s);
    o.fov_set = 0;
  }
  if (o.pose_set) {
    c.previous = c.current;
    c.eye = o.p.pos;
    const vec3 f = forward(o.p.rot.x, o.p.rot.y);
    c.target = {o.p.pos.x + f.x, o.p.pos.y + f.y, o.p.pos.z + f.z};
    c.up.x = std::sin(o.p.rot.z);
    c.up.y = std::cos(o.p.rot.z);
    o.pose_set = 0;
  }
  apply_screen_offset(ci, offset, s);
  const camera_frustum &f = c.frustum;
  xf_look_at_rh(&g_view, c.eye, c.target, c.up);
  xf_perspective_off_center_rh(&g_proj, f.left, f.right, f.bottom, f.top, f.near_z, f.far_z);
  if (g_gfx_device) {
    g_gfx_device->set_transform(d3d_ts_view, xf_to_device(g_view));
    g_gfx_device->set_transform(d3d_ts_projection, xf_to_device(g_proj));
  }
  if (!xf_inverse(&g_inv_view, &g_view)) xf_identity(&g_inv_view);
  shader_set_view_proj(&g_view, &g_proj);
  shader_set_eye(&c.current.pos);
  const vec3 fw = forward(c.current.rot.x, c.current.rot.y);
  c.look_point = {c.current.pos.x + 10 * fw.x, c.current.pos.y + 10 * fw.y, c.current.pos.z + 10 * fw.z};
  const d3d_vector &ld = gfx_get_light(0)->direction;
  c.light_point = {c.look_point.x - 10 * ld.x, c.look_point.y - 10 * ld.y, c.look_point.z - 10 * ld.z};
}

camera_id gfx_get_active_camera() { return camera_id{g_active}; }
camera *gfx_get_active_camera_pose(pose *out) {
  if (out) *out = g_cameras[g_active].current;
  return &g_cameras[g_active];
}
void gfx_get_inverse_view(matrix44 *out) {
  if (out) *out = g_inv_view;
}
const matrix44 *gfx_get_view() { return &g_view; }
const matrix44 *gfx_get_projection() { return &g_proj; }

int gfx_world_to_screen(int mode, const vec3 *p, int *ox, int *oy) {
  int dummy_x, dummy_y;
  if (!ox) ox = &dummy_x;
  if (!oy) oy = &dummy_y;
  *ox = *oy = 0;
  if (!p) return 0;
  const camera &c = g_cameras[(mode & 0xFFFF) == 2 ? 8 : 0];
  matrix44 v;
  view_of_pose(&v, c.current, (mode & 0x10000) != 0);
  const vec3 cs = xf_transform_coord(v, *p);
  const camera_frustum &f = c.frustum;
  if (!(cs.z < -f.near_z)) return 0;
  const float az = std::fabs(cs.z);
  float x = (f.near_z * cs.x / az - (f.left + f.right) / 2) * 640.0f / (std::fabs(f.left) + std::fabs(f.right)) + 320;
  float y = 480 - (f.near_z * cs.y / az * 480.0f / (std::fabs(f.top) + std::fabs(f.bottom)) + 240);
  const float a = static_cast<float>(std::abs(gfx_get_screen_x_offset(0)));
  x = (640 - a) / 640 * x + a;
  *ox = clamp_out(x, -640, 1920);
  *oy = clamp_out(y, -480, 960);
  return (x >= 0 && x < static_cast<float>(gfx_get_total_width()) && y >= 0 && y < 480) ? 1 : 2;
}

int gfx_project_to_viewport(const vec3 *p, int *ox, int *oy) {
  int dx, dy;
  if (!ox) ox = &dx;
  if (!oy) oy = &dy;
  if (!p || !g_gfx_device) {
    *ox = *oy = 0;
    return 0;
  }
  d3d_matrix dv, dp;
  d3d_viewport vp;
  g_gfx_device->get_transform(d3d_ts_view, &dv);
  g_gfx_device->get_transform(d3d_ts_projection, &dp);
  g_gfx_device->get_viewport(&vp);
  matrix44 view = xf_from_device(dv), proj = xf_from_device(dp), vpm;
  xf_multiply(&vpm, &view, &proj);
  float w;
  const vec3 ndc = xf_transform_coord(vpm, *p, &w);
  const float x = static_cast<float>(vp.x) + (1 + ndc.x) * static_cast<float>(vp.width) / 2;
  const float y = static_cast<float>(vp.y) + (1 - ndc.y) * static_cast<float>(vp.height) / 2;
  if (x > 0 && x < 640 && y > 0 && y < 480) {
    *ox = static_cast<int>(x);
    *oy = static_cast<int>(y);
    matrix44 t, clip;
    xf_translation(&t, p->x, p->y, p->z);
    xf_multiply(&clip, &t, &vpm);
    return clip.m[3][2] > 0 ? 1 : 0;
  }
  *ox = *oy = 0;
  return 0;
}

void gfx_get_span_projection(camera_frustum *out) {
  if (!out) return;
  *out = g_cameras[0].frustum;
  if (gfx_get_display()->screens == 2) out->right = g_cameras[8].frustum.right;
}

void gfx_make_zoom_camera(const camera *src, camera *dst, float x, float y, float, float size, float zoom) {
  if (!src || !dst) return;
  const float half = gfx_get_display()->screens == 2 ? 640.0f : 320.0f;
  camera_frustum span;
  gfx_get_span_projection(&span);
  const float f = size / (zoom * 0.96f * 480.0f) * src->fov;
  const float hw = (std::fabs(span.left) + std::fabs(span.right)) / 2;
  const float hh = (std::fabs(span.top) + std::fabs(span.bottom)) / 2;
  const float t = std::fabs(std::tan(f / 2) * src->frustum.near_z);
  const float cx = (x - half) / half * hw;
  const float cy = (y - 240) * hh * (-1.0f / 240.0f);
  dst->fov = f;
  dst->frustum.left = cx - t * dst->aspect;
  dst->frustum.right = cx + t * dst->aspect;
  dst->frustum.bottom = cy - t;
  dst->frustum.top = cy + t;
  dst->frustum.zoom = zoom;
  dst->eye = src->eye;
  dst->target = src->target;
}

int gfx_poll_debug_pointer(int *dx, int *dy, int n) {
  if (dx) *dx = 0;
  if (dy) *dy = 0;
  return n;
}

// Sixteen cameras, eight per screen (screen s renders through camera 8s), their look-at view and
// off-centre perspective, the per-screen one-shot overrides and the projections to screen pixels.
#pragma once
#include "gfx/display.h"
#include "gfx/math.h"
#include "platform/d3d/d3d.h"

constexpr int gfx_camera_count = 16;

// far .. zoom: the projection block.
struct camera_frustum {
  float far_z, near_z, top, bottom, left, right, depth_span, lens_shift, zoom;
};

struct camera {
  d3d_viewport viewport;
  float fov;  // vertical, radians
  float aspect;
  camera_frustum frustum;
  vec3 eye, target, up;
  pose current, previous;
  vec3 light_point, look_point;
};

constexpr camera_id camera_of_screen(screen_id s) { return camera_id{8 * static_cast<int>(s)}; }

void gfx_init_cameras();
camera *gfx_set_camera_pose(const pose *p, camera_id c);
void gfx_get_camera_pose(pose *out, camera_id c);
void gfx_get_camera_prev_pose(pose *out, camera_id c);
camera *gfx_get_camera(camera *out, camera_id c);        // copies out (null: nothing)
camera *gfx_set_camera(const camera *in, camera_id c);   // copies in (null: nothing)
camera_frustum *gfx_get_camera_frustum(camera_frustum *out, camera_id c);
void gfx_set_camera_viewport(const d3d_viewport *vp, camera_id c);
void gfx_set_viewport_size(uint32_t width, uint32_t height);
void gfx_set_screen_fov(float fov, screen_id s);
void gfx_set_screen_camera_pose(const pose *p, screen_id s);
void gfx_set_camera_lens(float degrees, float lens_shift, camera_id c);
void gfx_setup_screen_camera(camera_id c);
camera_id gfx_get_active_camera();
camera *gfx_get_active_camera_pose(pose *out);
void gfx_get_inverse_view(matrix44 *out);
const matrix44 *gfx_get_view();
const matrix44 *gfx_get_projection();
// Mode: low part 2 uses camera 8, else camera 0; bit 0x10000 ignores the roll. 0 behind the near
// plane (outputs 0), 1 on the display, 2 off it.
int gfx_world_to_screen(int mode, const vec3 *p, int *x, int *y);
int gfx_project_to_viewport(const vec3 *p, int *x, int *y);
void gfx_get_span_projection(camera_frustum *out);
void gfx_make_zoom_camera(const camera *src, camera *dst, float x, float y, float ignored, float size, float zoom);
int gfx_poll_debug_pointer(int *dx, int *dy, int n);

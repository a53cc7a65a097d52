// The game program with a test element in every frame: one solid rectangle per screen, drawn into
// the scene target where the frame runs its draw callbacks, so that a capture shows whether the
// frame's passes, the final copy and the present reached the screen. Run by the capture test.
#include <cstring>

#include "core/main_loop.h"
#include "gfx/display.h"
#include "gfx/render_state.h"
#include "platform/d3d/d3d.h"
#include "tests/soft/game/gfx/capture_element.h"

namespace {

struct tl_vertex {
  float x, y, z, rhw;
  uint32_t color;
};

void draw_element(int screen) {
  const capture_element &e = kCaptureElements[screen];
  const float l = float(e.left) - 0.5f, t = float(e.top) - 0.5f, r = float(e.right) - 0.5f,
              b = float(e.bottom) - 0.5f;
  const tl_vertex q[4] = {{l, t, 0.5f, 1, e.color}, {r, t, 0.5f, 1, e.color}, {r, b, 0.5f, 1, e.color},
                          {l, b, 0.5f, 1, e.color}};
  d3d_device *d = g_gfx_device;
  gfx_push_states();
  gfx_set_cull_none();
  d->set_render_state(d3d_rs_zenable, 0);
  d->set_render_state(d3d_rs_lighting, 0);
  d->set_render_state(d3d_rs_alphablendenable, 0);
  d->set_render_state(d3d_rs_fogenable, 0);
  d->set_texture(0, nullptr);
  d->set_texture_stage_state(0, d3d_tss_colorop, d3d_top_selectarg1);
  d->set_texture_stage_state(0, d3d_tss_colorarg1, d3d_ta_diffuse);
  d->set_texture_stage_state(0, d3d_tss_alphaop, d3d_top_selectarg1);
  d->set_texture_stage_state(0, d3d_tss_alphaarg1, d3d_ta_diffuse);
  d->set_vertex_shader(d3d_fvf_xyzrhw | d3d_fvf_diffuse);
  d->draw_primitive_up(d3d_pt_trianglefan, 2, q, sizeof q[0]);
  gfx_pop_states();
}

// The frame names its passes to the trace hook; the element goes in with the draw callbacks.
void on_pass(const char *text) {
  if (!std::strncmp(text, "particles, views, layer 2, callbacks", 36)) draw_element(gfx_get_current_screen());
}

}  // namespace

int main(int argc, char **argv) {
  gfx_set_trace_hook(on_pass);
  return sys_win_main(argc, argv);
}

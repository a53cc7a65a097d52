// One rendered frame on two screens, with a lit ground and debug primitives drawn in it; and the
// renderer's empty two-screen frame interleaved with a bare OpenGL twin doing the same passes
// (per screen: back buffer clear, scene target clear, overlay depth clear, back buffer clear, the
// final copy of the scene target; then both screens shown in the window), with their ratio.
#include "bench/bare_gl.h"
#include "core/ini.h"
#include "gfx/dbgdraw.h"
#include "gfx/display.h"
#include "gfx/render_state.h"
#include "platform/d3d/direct3d.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct lit_vertex {
  float x, y, z, nx, ny, nz;
  uint32_t color;
};

void draw_scene() {
  static std::vector<lit_vertex> v;
  if (v.empty())
    for (int z = 0; z < 100; z++)
      for (int x = -10; x < 10; x++) {
        const float x0 = static_cast<float>(x), x1 = x0 + 1, z0 = -static_cast<float>(z), z1 = z0 - 1;
        const lit_vertex q[6] = {{x0, -1, z0, 0, 1, 0, 0xFF4080C0}, {x1, -1, z0, 0, 1, 0, 0xFF4080C0},
                                 {x1, -1, z1, 0, 1, 0, 0xFF4080C0}, {x0, -1, z0, 0, 1, 0, 0xFF4080C0},
                                 {x1, -1, z1, 0, 1, 0, 0xFF4080C0}, {x0, -1, z1, 0, 1, 0, 0xFF4080C0}};
        v.insert(v.end(), q, q + 6);
      }
  gfx_push_states();
  gfx_set_cull_none();
  g_gfx_device->set_vertex_shader(d3d_fvf_xyz | d3d_fvf_normal | d3d_fvf_diffuse);
  g_gfx_device->draw_primitive_up(d3d_pt_trianglelist, static_cast<uint32_t>(v.size() / 3), v.data(),
                                  sizeof(lit_vertex));
  dbgdraw_wire_ellipsoid(16, 12, 1, 1, 1, 255, 0, 0, 255);
  gfx_pop_states();
}

d3d_object *recording_object() { return d3d_create_recording_object(2, d3d_default_caps()); }

void run(benchmark::State &state, bool recording) {
  const char ini[] = "NR_SCREEN 2\n";
  ini_load_text(ini, static_cast<int>(std::strlen(ini)));
  d3d_set_object_factory(recording ? recording_object : nullptr);
  int r = 0;
  for (int i = 0; i < 10 && r == 0; i++) r = gfx_init_step();
  if (r != 1) {
    state.SkipWithError("renderer did not start");
    return;
  }
  gfx_set_fog_params(0xFF808080, 5, 80, 0, d3d_fog_linear);
  gfx_add_frame_callback(draw_scene);
  for (auto _ : state) benchmark::DoNotOptimize(gfx_render_frame());
  gfx_clear_frame_callbacks();
  gfx_shutdown();
  d3d_set_object_factory(nullptr);
}

// ---- the bare twin of the empty frame ----

const char *k_copy_vs = R"(#version 330 core
layout(location = 0) in vec2 p; out vec2 uv;
void main() { uv = (vec2(p.x, -p.y) * 0.5 + 0.5) * vec2(0.625, 0.9375); gl_Position = vec4(p, 0.5, 1.0); })";
const char *k_copy_fs = R"(#version 330 core
in vec2 uv; uniform sampler2D tex; out vec4 o; void main() { o = texture(tex, uv); })";

struct bare_twin {
  SDL_Window *win = nullptr;
  SDL_GLContext gl = nullptr;
  GLuint vao = 0, quad = 0, prog = 0;
  GLuint target[2] = {}, target_depth[2] = {}, target_fbo[2] = {};
  GLuint back[2] = {}, back_depth[2] = {}, back_fbo[2] = {};

  static void attach(GLuint fbo, GLuint tex, GLuint depth, int w, int h) {
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
  }

  bool open() {
    if (!bare_gl_window("twin", &win, &gl)) return false;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    const float q[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
    glGenBuffers(1, &quad);
    glBindBuffer(GL_ARRAY_BUFFER, quad);
    glBufferData(GL_ARRAY_BUFFER, sizeof q, q, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glEnableVertexAttribArray(0);
    prog = bare_gl_program(k_copy_vs, k_copy_fs);
    glGenTextures(2, target);
    glGenTextures(2, back);
    glGenRenderbuffers(2, target_depth);
    glGenRenderbuffers(2, back_depth);
    glGenFramebuffers(2, target_fbo);
    glGenFramebuffers(2, back_fbo);
    for (int s = 0; s < 2; s++) {
      attach(target_fbo[s], target[s], target_depth[s], 1024, 512);
      attach(back_fbo[s], back[s], back_depth[s], 640, 480);
    }
    return true;
  }

  static void clear(GLbitfield mask) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 640, 480);
    glClear(mask);
    glDisable(GL_SCISSOR_TEST);
  }

  void frame() {
    glClearColor(0, 0, 0, 1);
    glClearDepth(1);
    glDepthMask(GL_TRUE);
    glViewport(0, 0, 640, 480);
    for (int s = 0; s < 2; s++) {
      glBindFramebuffer(GL_FRAMEBUFFER, back_fbo[s]);
      clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glBindFramebuffer(GL_FRAMEBUFFER, target_fbo[s]);
      clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      clear(GL_DEPTH_BUFFER_BIT);
      glBindFramebuffer(GL_FRAMEBUFFER, back_fbo[s]);
      clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glUseProgram(prog);
      glBindTexture(GL_TEXTURE_2D, target[s]);
      glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }
    for (int s = 0; s < 2; s++) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, back_fbo[s]);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glBlitFramebuffer(0, 0, 640, 480, s * 640, 480, s * 640 + 640, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    SDL_GL_SwapWindow(win);
  }

  void close() {
    if (gl) SDL_GL_DeleteContext(gl);
    if (win) SDL_DestroyWindow(win);
  }
};

// Rounds of a few renderer frames then as many twin frames, each side finished on the GPU before
// its clock stops, so that both see the same machine load.
void BM_empty_frame_against_bare_gl(benchmark::State &state) {
  const char ini[] = "NR_SCREEN 2\n";
  ini_load_text(ini, static_cast<int>(std::strlen(ini)));
  d3d_set_object_factory(nullptr);
  int r = 0;
  for (int i = 0; i < 10 && r == 0; i++) r = gfx_init_step();
  if (r != 1) {
    state.SkipWithError("renderer did not start");
    return;
  }
  SDL_Window *game_win = SDL_GL_GetCurrentWindow();
  SDL_GLContext game_gl = SDL_GL_GetCurrentContext();
  bare_twin twin;
  if (!twin.open()) {
    state.SkipWithError("no GL context for the twin");
    gfx_shutdown();
    return;
  }
  using clk = std::chrono::steady_clock;
  constexpr int k_batch = 10;
  double game_s = 0, bare_s = 0;
  auto batch = [](auto &&draw) {
    const auto t0 = clk::now();
    for (int i = 0; i < k_batch; i++) draw();
    glFinish();
    return std::chrono::duration<double>(clk::now() - t0).count();
  };
  for (int warm = 0; warm < 2; warm++) {  // first frames compile and allocate
    SDL_GL_MakeCurrent(game_win, game_gl);
    batch([] { gfx_render_frame(); });
    SDL_GL_MakeCurrent(twin.win, twin.gl);
    batch([&] { twin.frame(); });
  }
  for (auto _ : state) {
    SDL_GL_MakeCurrent(game_win, game_gl);
    game_s += batch([] { benchmark::DoNotOptimize(gfx_render_frame()); });
    SDL_GL_MakeCurrent(twin.win, twin.gl);
    bare_s += batch([&] { twin.frame(); });
  }
  const double frames = static_cast<double>(state.iterations()) * k_batch;
  state.counters["renderer_ms"] = game_s * 1000 / frames;
  state.counters["bare_ms"] = bare_s * 1000 / frames;
  state.counters["ratio"] = bare_s > 0 ? game_s / bare_s : 0;
  std::printf("empty two-screen frame: renderer %.3f ms, bare GL %.3f ms, ratio %.2f\n", game_s * 1000 / frames,
              bare_s * 1000 / frames, bare_s > 0 ? game_s / bare_s : 0);
  SDL_GL_MakeCurrent(twin.win, nullptr);
  twin.close();
  SDL_GL_MakeCurrent(game_win, game_gl);
  gfx_shutdown();
}

void BM_frame_two_screens_recording(benchmark::State &state) { run(state, true); }
void BM_frame_two_screens_gl(benchmark::State &state) { run(state, false); }

BENCHMARK(BM_frame_two_screens_recording)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_frame_two_screens_gl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_empty_frame_against_bare_gl)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

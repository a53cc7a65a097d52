// One two-screen frame through the device layer and the same frame drawn by bare OpenGL:
// per screen a 1024x512 scene target with 10,000 lit, textured triangles in 300 draws with state
// changes between them, ten full-target passes ping-ponging between two targets, the final copy
// to the 640x480 back buffer and the present. The two run interleaved and their ratio is printed.
#include <benchmark/benchmark.h>

#include "bench/bare_gl.h"
#include "platform/d3d/gl.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

// With an even number of passes the ping-pong ends where it began: the picture is back in target
// 0, which k_passes & 1 then selects for the final copy.
constexpr int k_tris = 10000, k_draws = 300, k_passes = 10;

// 36 bytes without padding: position at 0, normal at 12, colour at 24, texture coordinates at 28.
// The bare side passes these offsets to glVertexAttribPointer as plain numbers, so a changed field
// has to be changed there and in k_fvf too.
struct vertex {
  float x, y, z, nx, ny, nz;
  uint32_t color;
  float u, v;
};
// Direct3D vertex format code of the struct above, used both to create the vertex buffer and to
// select the format before the scene's draws.
constexpr uint32_t k_fvf = 0x152;

// Each call seeds the generator with the same number, so the layer and the bare program draw
// identical triangles. Centres lie at z from -4 down to -10, in front of a viewer looking down -z,
// and the three corners share one unit normal that leans towards that viewer.
std::vector<vertex> make_scene() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-1, 1), off(-0.12f, 0.12f);
  std::vector<vertex> v;
  for (int t = 0; t < k_tris; t++) {
    float cx = pos(rng) * 3.2f, cy = pos(rng) * 2.4f, cz = -4 - (pos(rng) + 1) * 3;
    float nx = pos(rng) * 0.5f, ny = pos(rng) * 0.5f, nz = 1;
    float l = std::sqrt(nx * nx + ny * ny + nz * nz);
    for (int k = 0; k < 3; k++)
      v.push_back({cx + off(rng), cy + off(rng), cz + off(rng), nx / l, ny / l, nz / l, 0xFFFFFFFF, pos(rng), pos(rng)});
  }
  return v;
}

// Splits the triangles without gaps or overlap, since each draw ends where the next starts. Draws
// 0, 1 and 2 start at 0, 33 and 66 and draw 3 at 100, so their counts are 33, 33 and 34; the last
// draw runs from 9966 to 10000.
int draw_first(int d) { return d * k_tris / k_draws; }
int draw_count(int d) { return draw_first(d + 1) - draw_first(d); }

// Half the vertical angle is 0.349 rad, about 20 degrees, at an aspect of 4:3. The -1 puts -z into
// w, and depth runs from 0 at z = -0.1 to 1 at z = -1000, the range Direct3D uses.
void perspective(float *m) {  // right-handed, rows
  float n = 0.1f, f = 1000, t = n * std::tan(0.349f), r = t * 4 / 3;
  float p[16] = {n / r, 0, 0, 0, 0, n / t, 0, 0, 0, 0, f / (n - f), -1, 0, 0, n * f / (n - f), 0};
  std::memcpy(m, p, sizeof p);
}

// Turns draw d about the z axis by 0.01 rad per draw: draw 0 gets the identity, draw 299 an angle
// of 2.99. A pure rotation keeps normals at unit length, so the bare shader can use the same
// matrix for them.
void world_of(int d, float *m) {
  float a = (float)d * 0.01f, c = std::cos(a), s = std::sin(a);
  float w[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(m, w, sizeof w);
}

// Squares of 8 x 8 texels: texel 0 gives 0 + 0 and takes b, texel 8 gives 0 + 1 and takes a, texel
// 520 (row 8, column 8) gives 1 + 1 and takes b again.
std::vector<uint32_t> checker(uint32_t a, uint32_t b) {
  std::vector<uint32_t> px(64 * 64);
  for (int i = 0; i < 64 * 64; i++) px[i] = (((i / 64) / 8 + (i % 64) / 8) & 1) ? a : b;
  return px;
}

// ---- through the layer ----

struct layer_scene {
  d3d_gl_context *ctx = nullptr;
  d3d_device *dev[2] = {};
  d3d_vertex_buffer *vb[2] = {};
  // The first index is the screen in all these arrays. Each rts entry is level 0 of the rt texture
  // with the same indices, so one image can be drawn to and later sampled.
  d3d_texture *tex[2][4] = {}, *rt[2][2] = {};
  d3d_surface *rts[2][2] = {}, *depth[2] = {}, *back[2] = {};

  // Both devices belong to the one context, and each gets its own copy of the vertices, textures
  // and targets. False means that the context or a device could not be made.
  bool open() {
    ctx = d3d_gl_open_hidden(2);
    if (!ctx) return false;
    auto verts = make_scene();
    for (int s = 0; s < 2; s++) {
      d3d_present_params p;
      if (d3d_gl_create_device(ctx, s, p, &dev[s]) != d3d_ok) return false;
      d3d_device *d = dev[s];
      d->create_vertex_buffer((uint32_t)(verts.size() * sizeof(vertex)), d3d_usage_writeonly, k_fvf, d3d_pool_managed, &vb[s]);
      void *ptr;
      // As in Direct3D, offset 0 with size 0 locks the whole buffer.
      vb[s]->lock(0, 0, &ptr, 0);
      std::memcpy(ptr, verts.data(), verts.size() * sizeof(vertex));
      vb[s]->unlock();
      for (int i = 0; i < 4; i++) {
        d->create_texture(64, 64, 1, 0, d3d_fmt_a8r8g8b8, d3d_pool_managed, &tex[s][i]);
        // The shifts 0, 6, 12 and 18 give the dark squares 0xFF000040, 0xFF001000, 0xFF040000 and
        // 0xFF000000; the bare side builds its textures with the same expression.
        auto px = checker(0xFF000000u | (0x40u << (i * 6 % 24)), 0xFFFFFFFF);
        d3d_locked_rect lr;
        tex[s][i]->lock_rect(0, &lr, nullptr, 0);
        std::memcpy(lr.bits, px.data(), px.size() * 4);
        tex[s][i]->unlock_rect(0);
      }
      for (int i = 0; i < 2; i++) {
        d->create_texture(1024, 512, 1, d3d_usage_rendertarget, d3d_fmt_a8r8g8b8, d3d_pool_default, &rt[s][i]);
        rt[s][i]->get_surface_level(0, &rts[s][i]);
      }
      // One depth surface serves both targets of a screen, so it has their size.
      d->create_depth_stencil_surface(1024, 512, d3d_fmt_d24s8, &depth[s]);
      d->get_back_buffer(&back[s]);
    }
    return true;
  }

  // Draws a w x h rectangle in pixel coordinates that shows the source from (0, 0) to (u1, v1).
  // Direct3D 8 and 9 put pixel centres at whole coordinates, so the shift by -0.5 lines texels up
  // with pixels and the point filter copies them one to one.
  void quad(d3d_device *d, float w, float h, float u1, float v1) {
    struct tl {
      float x, y, z, rhw;
      uint32_t c;
      float u, v;
    } q[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
              {w - 0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, u1, 0},
              {w - 0.5f, h - 0.5f, 0.5f, 1, 0xFFFFFFFF, u1, v1},
              {-0.5f, h - 0.5f, 0.5f, 1, 0xFFFFFFFF, 0, v1}};
    // Format code for the fields of tl, whose positions are already on the screen and skip the
    // transforms. It replaces k_fvf, which frame() therefore sets again before the scene's draws.
    d->set_vertex_shader(0x144);
    d->draw_primitive_up(d3d_pt_trianglefan, 2, q, sizeof q[0]);
  }

  void frame() {
    for (int s = 0; s < 2; s++) {
      d3d_device *d = dev[s];
      d->begin_scene();
      d->set_render_target(rts[s][0], depth[s]);
      // The scene fills only 640x480 of the 1024x512 target. The viewport is set after the target
      // because in Direct3D a new render target resets it to the full surface; the passes below
      // set none of their own for the same reason.
      d3d_viewport vp{0, 0, 640, 480, 0, 1};
      d->set_viewport(vp);
      d->clear(0, nullptr, d3d_clear_target | d3d_clear_zbuffer, 0xFF102030, 1, 0);
      d3d_matrix m;
      perspective(&m.m[0][0]);
      d->set_transform(d3d_ts_projection, m);
      d3d_matrix id = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
      d->set_transform(d3d_ts_view, id);
      d3d_light l{};
      l.type = d3d_light_directional;
      l.diffuse = {1, 1, 1, 1};
      l.ambient = {0.2f, 0.2f, 0.2f, 1};
      l.direction = {0.3f, -0.5f, -1};
      d->set_light(0, l);
      d->light_enable(0, 1);
      d->set_render_state(d3d_rs_lighting, 1);
      d->set_render_state(d3d_rs_zenable, 1);
      d->set_render_state(d3d_rs_cullmode, d3d_cull_none);
      d->set_render_state(d3d_rs_srcblend, d3d_blend_srcalpha);
      d->set_render_state(d3d_rs_destblend, d3d_blend_invsrcalpha);
      d->set_texture_stage_state(0, d3d_tss_colorop, d3d_top_modulate);
      d->set_texture_stage_state(0, d3d_tss_colorarg1, d3d_ta_texture);
      d->set_texture_stage_state(0, d3d_tss_colorarg2, d3d_ta_diffuse);
      d->set_texture_stage_state(0, d3d_tss_minfilter, d3d_texf_linear);
      d->set_texture_stage_state(0, d3d_tss_magfilter, d3d_texf_linear);
      d->set_vertex_shader(k_fvf);
      d->set_stream_source(0, vb[s], sizeof(vertex));
      // Texture and world matrix change on every draw, the material on every third and the blend
      // switch on every tenth: 300, 100 and 30 blended draws a screen. The bare loop has to keep
      // the same pattern for the ratio to mean anything.
      for (int i = 0; i < k_draws; i++) {
        d->set_texture(0, tex[s][i & 3]);
        world_of(i, &m.m[0][0]);
        d->set_transform(d3d_ts_world, m);
        if (i % 3 == 0) {
          float g = 0.5f + 0.5f * (float)(i % 7) / 7;
          d3d_material mat = {{g, 1, 1 - g * 0.5f, 1}, {g, g, g, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1};
          d->set_material(mat);
        }
        d->set_render_state(d3d_rs_alphablendenable, i % 10 == 0);
        // The start is counted in vertices but the length in triangles; glDrawArrays on the bare
        // side takes both in vertices.
        d->draw_primitive(d3d_pt_trianglelist, (uint32_t)draw_first(i) * 3, (uint32_t)draw_count(i));
      }
      d->set_render_state(d3d_rs_lighting, 0);
      d->set_render_state(d3d_rs_zenable, 0);
      d->set_render_state(d3d_rs_alphablendenable, 0);
      d->set_texture_stage_state(0, d3d_tss_colorop, d3d_top_selectarg1);
      d->set_texture_stage_state(0, d3d_tss_minfilter, d3d_texf_point);
      d->set_texture_stage_state(0, d3d_tss_magfilter, d3d_texf_point);
      // Pass k reads target k & 1 and writes the other: pass 0 goes from 0 to 1, pass 9 from 1
      // back to 0.
      for (int k = 0; k < k_passes; k++) {
        d->set_render_target(rts[s][(k + 1) & 1], depth[s]);
        d->set_texture(0, rt[s][k & 1]);
        quad(d, 1024, 512, 1, 1);
      }
      d->set_render_target(back[s], nullptr);
      d->set_texture(0, rt[s][k_passes & 1]);
      // Only the part the scene was drawn to is copied: 640 / 1024 = 0.625 and 480 / 512 = 0.9375.
      quad(d, 640, 480, 0.625f, 0.9375f);
      // Target 0 is still bound as the texture here, and the next frame starts by drawing into it,
      // so it is unbound first.
      d->set_texture(0, nullptr);
      d->set_stream_source(0, nullptr, 0);
      d->end_scene();
    }
    for (int s = 0; s < 2; s++) dev[s]->present();
    d3d_gl_finish(ctx);
  }

  void close() {
    for (int s = 0; s < 2; s++) {
      // open() makes a screen's resources only after its device, so without a device there is
      // nothing to release.
      if (!dev[s]) continue;
      for (auto &t : tex[s]) t->release();
      // A surface taken from a texture holds a reference of its own, so both are released.
      for (int i = 0; i < 2; i++) {
        rts[s][i]->release();
        rt[s][i]->release();
      }
      depth[s]->release();
      back[s]->release();
      vb[s]->release();
      dev[s]->destroy();
    }
    d3d_gl_close(ctx);
  }
};

// ---- bare OpenGL ----

const char *k_lit_vs = R"(#version 330 core
layout(location = 0) in vec3 p; layout(location = 3) in vec3 n; layout(location = 5) in vec4 c; layout(location = 7) in vec2 t;
uniform mat4 world, proj; uniform vec4 md, ma; uniform vec3 ldir;
out vec4 col; out vec2 uv;
void main() {
  vec4 e = world * vec4(p, 1.0);
  vec3 nn = mat3(world) * n;
  col = vec4(clamp(ma.rgb * 0.2 + md.rgb * max(dot(nn, -ldir), 0.0), 0.0, 1.0), md.a) * c;
  uv = t;
  gl_Position = proj * e;
})";
// Texture times vertex colour, the counterpart of the layer's modulate stage.
const char *k_lit_fs = R"(#version 330 core
in vec4 col; in vec2 uv; uniform sampler2D tex; out vec4 o;
void main() { o = texture(tex, uv) * col; })";
// Corners from -1 to 1 become coordinates from 0 to 1, then shrink by scale, which plays the part
// of u1 and v1 in quad().
const char *k_post_vs = R"(#version 330 core
layout(location = 0) in vec2 p; uniform vec2 scale; out vec2 uv;
void main() { uv = (p * 0.5 + 0.5) * scale; gl_Position = vec4(p, 0.5, 1.0); })";
const char *k_post_fs = R"(#version 330 core
in vec2 uv; uniform sampler2D tex; out vec4 o; void main() { o = texture(tex, uv); })";

struct bare_scene {
  SDL_Window *win = nullptr;
  SDL_GLContext gl = nullptr;
  GLuint vao = 0, vbo = 0, quad_vbo = 0, lit = 0, post = 0;
  // back and back_fbo stand in for the two back buffers; the window itself is written only by the
  // blits at the end of frame().
  GLuint tex[2][4] = {}, rt[2][2] = {}, fbo[2][2] = {}, depth[2] = {}, back[2] = {}, back_fbo[2] = {};
  GLint u_world, u_proj, u_md, u_ma, u_ldir, u_scale;

  bool open() {
    if (!bare_gl_window("bare", &win, &gl)) return false;
    glGenVertexArrays(1, &vao);
    // A core profile context needs a bound vertex array to draw. This one stays bound, and the
    // attribute pointers are switched between the scene and the quad.
    glBindVertexArray(vao);
    auto verts = make_scene();
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(verts.size() * sizeof(vertex)), verts.data(), GL_STATIC_DRAW);
    float q[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
    glGenBuffers(1, &quad_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, quad_vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof q, q, GL_STATIC_DRAW);
    lit = bare_gl_program(k_lit_vs, k_lit_fs);
    post = bare_gl_program(k_post_vs, k_post_fs);
    u_world = glGetUniformLocation(lit, "world");
    u_proj = glGetUniformLocation(lit, "proj");
    u_md = glGetUniformLocation(lit, "md");
    u_ma = glGetUniformLocation(lit, "ma");
    u_ldir = glGetUniformLocation(lit, "ldir");
    u_scale = glGetUniformLocation(post, "scale");
    for (int s = 0; s < 2; s++) {
      glGenTextures(4, tex[s]);
      for (int i = 0; i < 4; i++) {
        auto px = checker(0xFF000000u | (0x40u << (i * 6 % 24)), 0xFFFFFFFF);
        glBindTexture(GL_TEXTURE_2D, tex[s][i]);
        // A 0xAARRGGBB word lies in little-endian memory as B, G, R, A, hence GL_BGRA.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
        // The default minifying filter expects mipmaps, and a texture with only level 0 would
        // count as incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      }
      glGenRenderbuffers(1, &depth[s]);
      glBindRenderbuffer(GL_RENDERBUFFER, depth[s]);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 1024, 512);
      glGenTextures(2, rt[s]);
      glGenFramebuffers(2, fbo[s]);
      for (int i = 0; i < 2; i++) {
        glBindTexture(GL_TEXTURE_2D, rt[s][i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1024, 512, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo[s][i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rt[s][i], 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth[s]);
      }
      // This texture is drawn to and blitted from but never sampled, so it needs no filter
      // settings.
      glGenTextures(1, &back[s]);
      glBindTexture(GL_TEXTURE_2D, back[s]);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 640, 480, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
      glGenFramebuffers(1, &back_fbo[s]);
      glBindFramebuffer(GL_FRAMEBUFFER, back_fbo[s]);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, back[s], 0);
    }
    return true;
  }

  // The caller has to bind the target, set the viewport and make post the current program, since
  // glUniform2f acts on the program in use. Attribute 0 now points at the quad and 3, 5 and 7 are
  // off, so frame() sets all four up again for each scene.
  void post_pass(GLuint src, float su, float sv) {
    glBindBuffer(GL_ARRAY_BUFFER, quad_vbo);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glDisableVertexAttribArray(3);
    glDisableVertexAttribArray(5);
    glDisableVertexAttribArray(7);
    glUniform2f(u_scale, su, sv);
    glBindTexture(GL_TEXTURE_2D, src);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  }

  void frame() {
    for (int s = 0; s < 2; s++) {
      glBindFramebuffer(GL_FRAMEBUFFER, fbo[s][0]);
      glViewport(0, 0, 640, 480);
      // glClear ignores the viewport, so the scissor limits it to the 640x480 that the layer's
      // clear covers.
      glEnable(GL_SCISSOR_TEST);
      glScissor(0, 0, 640, 480);
      glClearColor(0.06f, 0.12f, 0.19f, 1);
      // glClear leaves the depth buffer alone while depth writes are masked.
      glDepthMask(GL_TRUE);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glDisable(GL_SCISSOR_TEST);
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LEQUAL);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glUseProgram(lit);
      float m[16];
      perspective(m);
      // The matrix is stored in rows for row vectors. Read untransposed, its rows become GLSL's
      // columns, so proj * v gives the same result as the row vector times the matrix.
      glUniformMatrix4fv(u_proj, 1, GL_FALSE, m);
      // The shader takes a plain dot product, so the direction is brought to unit length here:
      // 0.09 + 0.25 + 1 are the squares of its parts.
      float l[3] = {0.3f, -0.5f, -1}, len = std::sqrt(0.09f + 0.25f + 1);
      glUniform3f(u_ldir, l[0] / len, l[1] / len, l[2] / len);
      glBindBuffer(GL_ARRAY_BUFFER, vbo);
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(vertex), (void *)0);
      glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, sizeof(vertex), (void *)12);
      // GL_BGRA as the component count matches the colour's byte order; OpenGL accepts it only
      // with normalized values.
      glVertexAttribPointer(5, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(vertex), (void *)24);
      glVertexAttribPointer(7, 2, GL_FLOAT, GL_FALSE, sizeof(vertex), (void *)28);
      for (int a : {0, 3, 5, 7}) glEnableVertexAttribArray(a);
      glActiveTexture(GL_TEXTURE0);
      for (int i = 0; i < k_draws; i++) {
        glBindTexture(GL_TEXTURE_2D, tex[s][i & 3]);
        world_of(i, m);
        glUniformMatrix4fv(u_world, 1, GL_FALSE, m);
        if (i % 3 == 0) {
          float g = 0.5f + 0.5f * (float)(i % 7) / 7;
          glUniform4f(u_md, g, 1, 1 - g * 0.5f, 1);
          glUniform4f(u_ma, g, g, g, 1);
        }
        (i % 10 == 0) ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        glDrawArrays(GL_TRIANGLES, draw_first(i) * 3, draw_count(i) * 3);
      }
      glDisable(GL_BLEND);
      glDisable(GL_DEPTH_TEST);
      glUseProgram(post);
      for (int k = 0; k < k_passes; k++) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo[s][(k + 1) & 1]);
        glViewport(0, 0, 1024, 512);
        post_pass(rt[s][k & 1], 1, 1);
      }
      glBindFramebuffer(GL_FRAMEBUFFER, back_fbo[s]);
      glViewport(0, 0, 640, 480);
      post_pass(rt[s][k_passes & 1], 0.625f, 0.9375f);
    }
    for (int s = 0; s < 2; s++) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, back_fbo[s]);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      // Both pictures go side by side into the 1280x480 window, screen 1 at x from 640 to 1280.
      // The target's y runs from 480 to 0, which turns the picture upside down without scaling it.
      glBlitFramebuffer(0, 0, 640, 480, s * 640, 480, s * 640 + 640, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    SDL_GL_SwapWindow(win);
    // Waits until the GPU is done, so that a batch's time holds the drawing and not just the
    // issuing of commands.
    glFinish();
  }

  // The textures, buffers and programs are not deleted one by one; they go with the context, which
  // is destroyed before its window.
  void close() {
    if (gl) SDL_GL_DeleteContext(gl);
    if (win) SDL_DestroyWindow(win);
  }
};

// Rounds of a few layer frames then as many bare frames, so that both see the same machine load;
// each side has its own context and window, made current for its turn.
void BM_layer_against_bare_gl(benchmark::State &state) {
  layer_scene layer;
  if (!layer.open()) {
    state.SkipWithError("no GL context");
    return;
  }
  // Read before bare.open() makes its own context current; these handles are what switches back to
  // the layer later.
  SDL_Window *layer_win = SDL_GL_GetCurrentWindow();
  SDL_GLContext layer_gl = SDL_GL_GetCurrentContext();
  bare_scene bare;
  if (!bare.open()) {
    state.SkipWithError("no GL context for the bare program");
    layer.close();
    return;
  }
  using clk = std::chrono::steady_clock;
  constexpr int k_batch = 5;
  // Returns the wall time of k_batch frames in seconds. The context switches happen outside it and
  // are not counted.
  auto batch = [](auto &&draw) {
    const auto t0 = clk::now();
    for (int i = 0; i < k_batch; i++) draw();
    return std::chrono::duration<double>(clk::now() - t0).count();
  };
  double layer_s = 0, bare_s = 0;
  for (int turn = 0; turn < 2; turn++) {  // first frames compile and allocate
    SDL_GL_MakeCurrent(layer_win, layer_gl);
    layer.frame();
    SDL_GL_MakeCurrent(bare.win, bare.gl);
    bare.frame();
  }
  // One iteration is 5 layer frames and 5 bare ones, so the time the library reports covers both;
  // the separate figures come from layer_s and bare_s.
  for (auto _ : state) {
    SDL_GL_MakeCurrent(layer_win, layer_gl);
    layer_s += batch([&] { layer.frame(); });
    SDL_GL_MakeCurrent(bare.win, bare.gl);
    bare_s += batch([&] { bare.frame(); });
  }
  const double frames = static_cast<double>(state.iterations()) * k_batch;
  state.counters["layer_fps"] = layer_s > 0 ? frames / layer_s : 0;
  state.counters["bare_fps"] = bare_s > 0 ? frames / bare_s : 0;
  // Time over time, so above 1 the layer is the slower one: 1.0 s against 0.8 s for the same
  // frames gives 1.25.
  state.counters["ratio"] = bare_s > 0 ? layer_s / bare_s : 0;
  std::printf("two-screen frame: layer %.2f ms (%.1f fps), bare GL %.2f ms (%.1f fps), layer/bare %.2f\n",
              layer_s * 1000 / frames, frames / layer_s, bare_s * 1000 / frames, frames / bare_s,
              bare_s > 0 ? layer_s / bare_s : 0);
  // The bare context is released from the thread before it is deleted, and the layer's is made
  // current again for its own release calls.
  SDL_GL_MakeCurrent(bare.win, nullptr);
  bare.close();
  SDL_GL_MakeCurrent(layer_win, layer_gl);
  layer.close();
}
// Real time, because waiting for the GPU need not show up as CPU time.
BENCHMARK(BM_layer_against_bare_gl)->Unit(benchmark::kMillisecond)->MinTime(6.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

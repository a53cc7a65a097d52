// The OpenGL backend: context and windows, resources uploaded on the drawing thread, the state
// applied at each draw, generated programs cached by state, presentation and read-back.
//
// Threads: only the drawing thread touches GL. Resources made or filled on another thread keep
// their data in the CPU copy and are created and uploaded the next time the drawing thread binds
// them; their destruction on another thread queues the GL names for the drawing thread.
#include "platform/d3d/gl.h"

#include "platform/d3d/gl_local.h"
#include "platform/video/sdl_window.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace {

// Named ahead of its definition so that d3d_gl_context can hold pointers to its devices.
class gl_device;

// A linked program with its uniform locations and a record of what it was last sent. GL stores
// uniform values inside each program object, so switching programs brings back that program's old
// values; prepare_draw() compares the generation numbers here with the device's own to decide what
// to send again. A location of -1 means the program has no such uniform, and prog 0 marks a build
// that failed.
struct gl_program {
  GLuint prog = 0;
  GLint loc_u = -1, loc_vc = -1, loc_pc = -1;
  uint64_t gen_u = 0, gen_vc = 0, gen_pc = 0;
  // The device whose uniform block the program holds. Both screens can draw with one program, so
  // the block has to be sent again when the other device takes over, even if neither device
  // changed its state.
  const void *owner_u = nullptr;
};

// The GL state as last set, shared by the devices of a context because they share the GL context
// itself. Draw code issues a call when the wanted value differs from the one here. Code that
// changes such state directly must store the new value or an unknown marker (-1 or 0xFFFFFFFF), or
// a later draw will skip a call it needs.
struct gl_cache {
  int blend = -1, depth_test = -1, depth_mask = -1, cull = -1, stencil = -1, poly = -1;
  GLenum bsrc = 0, bdst = 0, beq = 0, dfunc = 0, cull_face = 0;
  GLenum sfunc = 0, sfail = 0, szfail = 0, spass = 0;
  GLint sref = -1;
  GLuint smask = 0, swmask = 0;
  uint32_t cmask = 0xFFFFFFFF;
  GLint vp[4] = {-1, -1, -1, -1};
  float dr[2] = {-1, -1};
  GLuint program = 0, fbo = 0xFFFFFFFF;
  GLuint tex[d3d_ffp_stages] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  GLuint sampler[d3d_ffp_stages] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  // attribute set-up
  GLuint layout_vbo = 0xFFFFFFFF;
  // Together with layout_vbo these describe the attribute pointers now in the vertex array:
  // stride, vertex format code (0 for a vertex program) and the vertex program whose declaration
  // was used (null for the fixed-function formats).
  uint32_t layout_stride = 0, layout_code = 0xFFFFFFFF;
  const void *layout_decl = nullptr;
  uint32_t enabled_attribs = 0;
};

// The format attribute makes the compiler check the arguments against the format string at each
// call.
void log_line(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void log_line(const char *fmt, ...) {
  // vsnprintf cuts a message at 2047 characters, so the end of a long shader log, which compile()
  // and link() fetch with up to 4095, does not reach the output.
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  std::fprintf(stdout, "d3d: %s\n", buf);
  std::fflush(stdout);
}

}  // namespace

// What the devices have in common: the GL context, the state cache and the objects built on demand
// (shaders, programs, samplers, framebuffers), which are kept so that both screens can reuse them.
// It is opened first, then devices are made on it, and d3d_gl_close() frees it after they are
// gone.
struct d3d_gl_context {
  SDL_Window *windows[2] = {nullptr, nullptr};
  int window_count = 0, screens = 1;
  bool own_window = false, own_sdl = false;
  SDL_GLContext gl = nullptr;
  gl_device *devices[2] = {nullptr, nullptr};
  // One vertex array stays bound for the life of the context. white is the 1x1 opaque texture
  // bound to a stage that has nothing to sample, and the stream buffers take the vertices and
  // indices of draws from caller memory.
  GLuint vao = 0, white = 0, stream_vbo = 0, stream_ibo = 0, read_fbo = 0, draw_fbo = 0;
  gl_cache cache;
  std::unordered_map<std::string, GLuint> vs_objects, fs_objects;
  // gl_device::prog_ points into this map. Elements of an unordered_map stay where they are when
  // it grows, so the pointers hold as long as no entry is erased.
  std::unordered_map<std::string, gl_program> programs;
  std::unordered_map<std::string, GLuint> samplers;
  std::map<uint64_t, GLuint> fbos;  // (colour texture << 32 | depth renderbuffer) -> framebuffer
  // Source of generation numbers and shader ids, raised before each use. With one counter for both
  // devices, a number drawn by one is not handed out again to the other.
  uint64_t gen = 0;
  int program_count = 0;
  bool aniso = false;
  float max_aniso = 1;
  // Guards deletions, which other threads append to. has_deletions lets the drawing thread see
  // that the queue is empty without taking the lock at each draw.
  std::mutex del_mutex;
  std::vector<std::pair<uint32_t, GLuint>> deletions;
  std::atomic<bool> has_deletions{false};
  // The thread that created the GL context, set in init_gl(). resource_destroyed() compares
  // against it to choose between deleting a name at once and queueing it.
  std::thread::id thread;
};

namespace {

// Compiles one shader and returns its name, which the caller then owns. On failure the shader is
// deleted, its log goes to err when one is given, and 0 is returned.
GLuint compile(GLenum kind, const std::string &src, std::string *err) {
  GLuint sh = glCreateShader(kind);
  const char *p = src.c_str();
  glShaderSource(sh, 1, &p, nullptr);
  glCompileShader(sh);
  GLint ok = 0;
  glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[4096];
    glGetShaderInfoLog(sh, sizeof buf, nullptr, buf);
    if (err) *err = buf;
    glDeleteShader(sh);
    return 0;
  }
  return sh;
}

// Links two compiled shaders into a program that the caller owns, or returns 0 with the log in
// err. The shaders are left alone, so one object can be linked into many programs.
GLuint link(GLuint vs, GLuint fs, std::string *err) {
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  // The output location has to be bound before glLinkProgram, because a binding takes effect at
  // the next link.
  glBindFragDataLocation(p, 0, "hb_out");
  glLinkProgram(p);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buf[4096];
    glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
    if (err) *err = buf;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// Row-vector product: a is applied first, then b, so world times view is mat_mul(world, view,
// out). The result is built in a local, which lets out be the same matrix as a or b.
void mat_mul(const d3d_matrix &a, const d3d_matrix &b, d3d_matrix &out) {
  d3d_matrix r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  out = r;
}

// Rows of (M3^-1)^T for normals, as three vec4.
void normal_rows(const d3d_matrix &m, float *out) {
  float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2], d = m.m[1][0], e = m.m[1][1], f = m.m[1][2], g = m.m[2][0],
        h = m.m[2][1], i = m.m[2][2];
  // The nine signed cofactors of the upper 3x3. For a scale of 2 along x they are A = 1, E = 2, I
  // = 2 and det = 2, which gives 0.5, 1, 1: normals shrink along the stretched axis, as they must
  // to stay at right angles to the surface.
  float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
  float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
  float det = a * A + b * B + c * C;
  // A matrix that flattens space has no inverse. Its normals become zero here instead of infinite.
  float inv = std::fabs(det) > 1e-20f ? 1.0f / det : 0.0f;
  // inverse = adj^T / det; its transpose = cofactor matrix / det.
  float rows[3][3] = {{A, B, C}, {D, E, F}, {G, H, I}};
  // mat3(q0,q1,q2) * n must equal n * Q with Q = (M^-1)^T; columns of the GLSL matrix are the
  // rows we upload, so upload the columns of Q, i.e. the rows of Q^T = M^-1 = cofactor^T / det.
  for (int r = 0; r < 3; r++) {
    for (int cidx = 0; cidx < 3; cidx++) out[r * 4 + cidx] = rows[cidx][r] * inv;
    // The fourth float is padding: each row takes up a whole vec4 of the uniform block.
    out[r * 4 + 3] = 0;
  }
}

// The inverse of a 4x4 (row vectors) into 16 floats; the identity when singular.
void invert(const d3d_matrix &m, float *out) {
  // Gauss-Jordan elimination on [m | identity], in double precision. Once the left half has been
  // reduced to the identity, the right half holds the inverse.
  double a[4][8];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 8; j++) a[i][j] = j < 4 ? m.m[i][j] : (j - 4 == i ? 1.0 : 0.0);
  for (int c = 0; c < 4; c++) {
    // Partial pivoting: the row with the largest value in this column is swapped up, which avoids
    // dividing by a zero or tiny diagonal entry when another row can serve.
    int p = c;
    for (int r = c + 1; r < 4; r++)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    if (std::fabs(a[p][c]) < 1e-30) {
      // In a flat 4x4 the diagonal sits at indices 0, 5, 10 and 15, the multiples of 5.
      for (int i = 0; i < 16; i++) out[i] = (i % 5) == 0 ? 1.0f : 0.0f;
      return;
    }
    if (p != c)
      for (int j = 0; j < 8; j++) std::swap(a[p][j], a[c][j]);
    double d = a[c][c];
    for (int j = 0; j < 8; j++) a[c][j] /= d;
    for (int r = 0; r < 4; r++) {
      if (r == c) continue;
      double f = a[r][c];
      for (int j = 0; j < 8; j++) a[r][j] -= f * a[c][j];
    }
  }
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) out[i * 4 + j] = (float)a[i][j + 4];
}

// Splits a packed 0xAARRGGBB colour into red, green, blue, alpha floats from 0 to 1. 0x80FF0000
// becomes (1, 0, 0, 0.502), since 128 / 255 is about 0.502.
void color_to_vec(uint32_t c, float *v) {
  v[0] = ((c >> 16) & 255) / 255.0f;
  v[1] = ((c >> 8) & 255) / 255.0f;
  v[2] = (c & 255) / 255.0f;
  v[3] = (c >> 24) / 255.0f;
}

// Values without a case of their own are drawn as a triangle fan.
GLenum prim_mode(uint32_t t) {
  switch (t) {
  case d3d_pt_pointlist: return GL_POINTS;
  case d3d_pt_linelist: return GL_LINES;
  case d3d_pt_linestrip: return GL_LINE_STRIP;
  case d3d_pt_trianglelist: return GL_TRIANGLES;
  case d3d_pt_trianglestrip: return GL_TRIANGLE_STRIP;
  default: return GL_TRIANGLE_FAN;
  }
}

// The two "both" factors have no case here. apply_fixed_states() replaces them with a source and
// destination pair first; an unlisted value that gets this far counts as one.
GLenum blend_factor(uint32_t b) {
  switch (b) {
  case d3d_blend_zero: return GL_ZERO;
  case d3d_blend_one: return GL_ONE;
  case d3d_blend_srccolor: return GL_SRC_COLOR;
  case d3d_blend_invsrccolor: return GL_ONE_MINUS_SRC_COLOR;
  case d3d_blend_srcalpha: return GL_SRC_ALPHA;
  case d3d_blend_invsrcalpha: return GL_ONE_MINUS_SRC_ALPHA;
  case d3d_blend_destalpha: return GL_DST_ALPHA;
  case d3d_blend_invdestalpha: return GL_ONE_MINUS_DST_ALPHA;
  case d3d_blend_destcolor: return GL_DST_COLOR;
  case d3d_blend_invdestcolor: return GL_ONE_MINUS_DST_COLOR;
  case d3d_blend_srcalphasat: return GL_SRC_ALPHA_SATURATE;
  default: return GL_ONE;
  }
}

// Unlisted values, 0 among them, become "always", so a test with an unset function lets the pixel
// through.
GLenum cmp_func(uint32_t f) {
  switch (f) {
  case d3d_cmp_never: return GL_NEVER;
  case d3d_cmp_less: return GL_LESS;
  case d3d_cmp_equal: return GL_EQUAL;
  case d3d_cmp_lessequal: return GL_LEQUAL;
  case d3d_cmp_greater: return GL_GREATER;
  case d3d_cmp_notequal: return GL_NOTEQUAL;
  case d3d_cmp_greaterequal: return GL_GEQUAL;
  default: return GL_ALWAYS;
  }
}

// The names cross over between the two APIs: GL_INCR and GL_DECR stop at the ends of the range, so
// they serve the saturating operations, while the plain increment and decrement wrap around and
// need the _WRAP forms.
GLenum stencil_op(uint32_t o) {
  switch (o) {
  case d3d_stencilop_zero: return GL_ZERO;
  case d3d_stencilop_replace: return GL_REPLACE;
  case d3d_stencilop_incrsat: return GL_INCR;
  case d3d_stencilop_decrsat: return GL_DECR;
  case d3d_stencilop_invert: return GL_INVERT;
  case d3d_stencilop_incr: return GL_INCR_WRAP;
  case d3d_stencilop_decr: return GL_DECR_WRAP;
  default: return GL_KEEP;
  }
}

// Mirror-once shares the repeating mirror mode, and unlisted modes repeat.
GLenum address_mode(uint32_t a) {
  switch (a) {
  case d3d_taddress_mirror: case d3d_taddress_mirroronce: return GL_MIRRORED_REPEAT;
  case d3d_taddress_clamp: return GL_CLAMP_TO_EDGE;
  case d3d_taddress_border: return GL_CLAMP_TO_BORDER;
  default: return GL_REPEAT;
  }
}

// GL upload form of a texture format: internal format, format, type, swizzle (0 = identity).
struct gl_fmt {
  GLint internal;
  GLenum format, type;
  GLint swz[4];
  bool decode;  // DXT: decoded to BGRA bytes first
};

gl_fmt format_of(uint32_t f) {
  switch (f) {
  case d3d_fmt_a8r8g8b8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {0}, false};
  // The X formats have no meaningful alpha, so the swizzle makes alpha read as 1 whatever the
  // unused bits hold.
  case d3d_fmt_x8r8g8b8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, false};
  case d3d_fmt_r8g8b8: return {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, {0}, false};
  case d3d_fmt_r5g6b5: return {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {0}, false};
  // The packed _REV types read the first component from the lowest bits. With GL_BGRA this puts
  // blue lowest and alpha in the top bits, the order of the 16-bit ARGB formats.
  case d3d_fmt_a4r4g4b4: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {0}, false};
  case d3d_fmt_x4r4g4b4:
    return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, false};
  case d3d_fmt_a1r5g5b5: return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {0}, false};
  case d3d_fmt_x1r5g5b5:
    return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, false};
  case d3d_fmt_a8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, false};
  // A luminance byte is stored in red and copied to the three colour channels by the swizzle, with
  // alpha reading as 1.
  case d3d_fmt_l8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}, false};
  case d3d_fmt_a8l8: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_GREEN}, false};
  // Bump offsets are signed, so the bytes are kept as signed normalized values: 127 reads as 1 and
  // -127 as -1.
  case d3d_fmt_v8u8: return {GL_RG8_SNORM, GL_RG, GL_BYTE, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, false};
  case d3d_fmt_d24s8: case d3d_fmt_d24x8: case d3d_fmt_d32:
    return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {0}, false};
  case d3d_fmt_d16: case d3d_fmt_d16_lockable:
    return {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, {0}, false};
  default:
    if (d3d_format_is_dxt(f)) return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {0}, true};
    return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {0}, false};
  }
}

// One screen's device. The base class keeps the state in st and marks changes in dirty;
// prepare_draw() turns the changes into keys, uniforms and GL state just before a draw. Images are
// kept with row 0 at the top, so viewport, clear, copy and read-back coordinates pass to GL
// unchanged and the flip happens once, in blit_to_window().
class gl_device final : public d3d_device_base {
public:
  gl_device(d3d_gl_context *c, int screen, const d3d_present_params &p) : ctx_(c), screen_(screen) {
    cpu_back_buffer = false;  // the back buffer is a GL texture, read back from GL
    init_device(p);
    GLint v = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    // d3d_gl_create_device() applies the same limit of 4096 to the back buffer size.
    caps.max_texture_width = caps.max_texture_height = (uint32_t)std::min(v, 4096);
    caps.max_anisotropy = c->aniso ? (uint32_t)c->max_aniso : 1;
    // The swap interval belongs to the GL context, which both screens share, so screen 0 decides
    // for both. An interval other than 1 turns waiting for the vertical blank off.
    if (screen == 0) SDL_GL_SetSwapInterval(p.presentation_interval == 1 ? 1 : 0);
    // Runs after init_device() because it takes the size of the front texture from params.
    make_front();
  }

  // A name of 0 means the resource never reached GL, so there is nothing to free. On the drawing
  // thread the object goes at once. GL calls from another thread would fail for lack of a current
  // context, so there the name is queued until drain_deletions() runs.
  void resource_destroyed(uint32_t kind, uint32_t name, uint32_t) override {
    if (!name) return;
    if (std::this_thread::get_id() == ctx_->thread) {
      delete_name(kind, name);
      return;
    }
    std::lock_guard<std::mutex> g(ctx_->del_mutex);
    ctx_->deletions.emplace_back(kind, name);
    ctx_->has_deletions.store(true, std::memory_order_release);
  }

  // Deletes the names queued by other threads. It is called at the start of draws, clears and
  // presents, and its first test costs one atomic load when the queue is empty.
  void drain_deletions() {
    if (!ctx_->has_deletions.load(std::memory_order_acquire)) return;
    std::vector<std::pair<uint32_t, GLuint>> list;
    {
      std::lock_guard<std::mutex> g(ctx_->del_mutex);
      // The queue is emptied and the flag cleared under one lock, so a name added afterwards sets
      // the flag again and is found by the next drain. The GL calls then run without holding up
      // other threads.
      list.swap(ctx_->deletions);
      ctx_->has_deletions.store(false, std::memory_order_relaxed);
    }
    for (auto &d : list) delete_name(d.first, d.second);
  }

  // Makes (and uploads) the GL texture of `t`; drawing thread only.
  GLuint texture_name(d3d_tex_impl *t) {
    // The lock keeps another thread from changing the CPU copy while it is uploaded. The texture
    // is uploaded when it has no GL name yet or is marked dirty; otherwise its existing name is
    // returned straight away.
    std::lock_guard<std::mutex> g(t->res.mutex);
    // A texture locked for writing is not read from here. The draw uses its previous GL contents,
    // or white if it was never uploaded, and the dirty mark stays for a later draw.
    if (t->res.locked && !t->is_target()) return t->res.gl_name ? t->res.gl_name : ctx_->white;  // being filled
    if (t->res.gl_name && !t->res.dirty) return t->res.gl_name;
    gl_fmt f = format_of(t->desc.format);
    bool fresh = false;
    if (!t->res.gl_name) {
      glGenTextures(1, &t->res.gl_name);
      fresh = true;
    }
    // Uploads go through unit 7, above the units the stages draw with, so the stage bindings are
    // not disturbed.
    glActiveTexture(GL_TEXTURE0 + 7);
    glBindTexture(GL_TEXTURE_2D, t->res.gl_name);
    if (fresh) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
      // Limits sampling to the levels that exist. GL otherwise expects a chain down to 1x1 and
      // treats a shorter one as incomplete when a mipmap filter is used.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, (GLint)t->levels - 1);
      if (f.swz[0]) glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, f.swz);
    }
    // Rows lie back to back in the CPU copy. With GL's default alignment of 4, a row of 5 pixels
    // at 2 bytes would be read as 12 bytes instead of 10.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (uint32_t l = 0; l < t->levels; l++) {
      // dirty_levels has one bit per level: 5 (binary 101) uploads levels 0 and 2 again and leaves
      // level 1. A fresh texture takes every level, because each needs storage before the texture
      // is complete.
      if (!fresh && !(t->dirty_levels & (1u << l))) continue;
      uint32_t w = t->level_width(l), h = t->level_height(l);
      // Render targets and levels without data pass null, which allocates storage and leaves the
      // contents undefined.
      const void *px = t->is_target() || t->data[l].empty() ? nullptr : t->data[l].data();
      std::vector<uint32_t> decoded;
      if (px && f.decode) {
        decoded.resize((size_t)w * h);
        d3d_decode_dxt(t->desc.format, t->data[l].data(), w, h, decoded.data());
        px = decoded.data();
      }
      glTexImage2D(GL_TEXTURE_2D, (GLint)l, f.internal, (GLsizei)w, (GLsizei)h, 0, f.format, f.type, px);
    }
    t->dirty_levels = 0;
    t->res.dirty = false;
    ctx_->cache.tex[0] = 0xFFFFFFFF;  // unit 7 was used; the stage cache stays valid for units 0..3
    return t->res.gl_name;
  }

  // Makes the depth buffer of a surface on first use. The 16-bit formats have no stencil bits;
  // other formats get 24 bits of depth with 8 of stencil. A renderbuffer has no CPU copy to
  // upload.
  GLuint renderbuffer_name(d3d_surf_impl *s) {
    std::lock_guard<std::mutex> g(s->res.mutex);
    if (!s->res.gl_name) {
      glGenRenderbuffers(1, &s->res.gl_name);
      glBindRenderbuffer(GL_RENDERBUFFER, s->res.gl_name);
      GLenum f = (s->desc.format == d3d_fmt_d16 || s->desc.format == d3d_fmt_d16_lockable) ? GL_DEPTH_COMPONENT16
                                                                                          : GL_DEPTH24_STENCIL8;
      glRenderbufferStorage(GL_RENDERBUFFER, f, (GLsizei)s->desc.width, (GLsizei)s->desc.height);
    }
    return s->res.gl_name;
  }

  // Colour texture name and level of a colour surface.
  GLuint color_name(d3d_surf_impl *s, GLint *level) {
    *level = 0;
    // The back buffer is not a texture object of the API, so its GL texture is kept under the
    // surface's own name. It is made on first use, and backend_present() later swaps that name
    // with the front texture's.
    if (s->kind == d3d_surf_impl::back_buffer) {
      std::lock_guard<std::mutex> g(s->res.mutex);
      if (!s->res.gl_name) {
        glGenTextures(1, &s->res.gl_name);
        glActiveTexture(GL_TEXTURE0 + 7);
        glBindTexture(GL_TEXTURE_2D, s->res.gl_name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)s->desc.width, (GLsizei)s->desc.height, 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, nullptr);
        ctx_->cache.tex[0] = 0xFFFFFFFF;
      }
      return s->res.gl_name;
    }
    if (s->kind == d3d_surf_impl::level_of_texture) {
      *level = (GLint)s->level;
      return texture_name(s->texture);
    }
    // Other kinds of surface have no GL colour image. fbo_for() takes 0 to mean that no colour
    // attachment is made.
    return 0;
  }

  // Returns the framebuffer for a colour surface and a depth surface, either of which may be null,
  // making it on first use. A new framebuffer stays bound and is recorded in the cache. Because
  // the key uses GL names, the back buffer finds a different framebuffer after each flip,
  // alternating between two.
  GLuint fbo_for(d3d_surf_impl *c, d3d_surf_impl *d) {
    GLint level = 0;
    GLuint cn = c ? color_name(c, &level) : 0;
    GLuint dn = d ? renderbuffer_name(d) : 0;
    // Colour name in the top 32 bits, renderbuffer name from bit 4, mip level in the low 4. Names
    // 5 and 3 with level 1 give 0x500000031. A 4096 texture has levels 0 to 12, which fit in 4
    // bits. delete_name() takes the key apart again, so the two must change together.
    uint64_t key = (uint64_t)cn << 32 | (uint64_t)dn << 4 | (uint64_t)level;
    auto it = ctx_->fbos.find(key);
    if (it != ctx_->fbos.end()) return it->second;
    GLuint f;
    glGenFramebuffers(1, &f);
    glBindFramebuffer(GL_FRAMEBUFFER, f);
    ctx_->cache.fbo = f;
    if (cn) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, cn, level);
    if (dn) {
      // A 16-bit depth buffer has no stencil, and attaching it to the combined point would leave
      // the framebuffer incomplete.
      bool has_stencil = !(d->desc.format == d3d_fmt_d16 || d->desc.format == d3d_fmt_d16_lockable);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, has_stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                GL_RENDERBUFFER, dn);
    }
    GLenum st = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (st != GL_FRAMEBUFFER_COMPLETE) log_line("framebuffer incomplete (0x%X)", st);
    ctx_->fbos[key] = f;
    return f;
  }

  void bind_fbo(GLuint f) {
    if (ctx_->cache.fbo != f) {
      glBindFramebuffer(GL_FRAMEBUFFER, f);
      ctx_->cache.fbo = f;
    }
  }

  // Looked up again for each draw and clear, since a flip or a lazily created texture can change
  // the names behind the same surfaces.
  void bind_target() { bind_fbo(fbo_for(target, depth)); }

  // The y offset passes through as it is: the target's row 0 is the top of the image, so y counted
  // down the screen is also GL's y in this framebuffer.
  void apply_viewport() {
    gl_cache &c = ctx_->cache;
    const d3d_viewport &v = st.viewport;
    GLint vp[4] = {(GLint)v.x, (GLint)v.y, (GLint)v.width, (GLint)v.height};
    if (std::memcmp(vp, c.vp, sizeof vp)) {
      std::memcpy(c.vp, vp, sizeof vp);
      glViewport(vp[0], vp[1], vp[2], vp[3]);
    }
    if (c.dr[0] != v.min_z || c.dr[1] != v.max_z) {
      c.dr[0] = v.min_z;
      c.dr[1] = v.max_z;
      glDepthRange(v.min_z, v.max_z);
    }
  }

  // Brings GL in line with the render states, issuing just the calls whose values changed. The
  // details of blending, depth and stencil are looked at while the feature is on; when it is off
  // the cache keeps the values last issued, so turning it on again compares against what GL really
  // has.
  void apply_fixed_states() {
    gl_cache &c = ctx_->cache;
    const uint32_t *rs = st.rs;
    int blend = rs[d3d_rs_alphablendenable] ? 1 : 0;
    if (c.blend != blend) {
      c.blend = blend;
      blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    }
    if (blend) {
      uint32_t s = rs[d3d_rs_srcblend], d = rs[d3d_rs_destblend];
      // The two "both" source factors set the destination as well: source alpha pairs with inverse
      // source alpha, or the other way round, and the separate destination state is ignored.
      if (s == d3d_blend_bothsrcalpha) {
        s = d3d_blend_srcalpha;
        d = d3d_blend_invsrcalpha;
      } else if (s == d3d_blend_bothinvsrcalpha) {
        s = d3d_blend_invsrcalpha;
        d = d3d_blend_srcalpha;
      }
      GLenum gs = blend_factor(s), gd = blend_factor(d);
      // The saturate factor is kept for the source side; as a destination it is replaced by one.
      if (gd == GL_SRC_ALPHA_SATURATE) gd = GL_ONE;
      if (c.bsrc != gs || c.bdst != gd) {
        c.bsrc = gs;
        c.bdst = gd;
        glBlendFunc(gs, gd);
      }
      GLenum eq = GL_FUNC_ADD;
      switch (rs[d3d_rs_blendop]) {
      case d3d_blendop_subtract: eq = GL_FUNC_SUBTRACT; break;
      case d3d_blendop_revsubtract: eq = GL_FUNC_REVERSE_SUBTRACT; break;
      case d3d_blendop_min: eq = GL_MIN; break;
      case d3d_blendop_max: eq = GL_MAX; break;
      default: break;
      }
      if (c.beq != eq) {
        c.beq = eq;
        glBlendEquation(eq);
      }
    }
    // Without a depth surface the test is turned off whatever the render state says. GL also
    // writes no depth while the test is off, so the write mask can wait until it is on.
    int dt = (rs[d3d_rs_zenable] && depth) ? 1 : 0;
    if (c.depth_test != dt) {
      c.depth_test = dt;
      dt ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    }
    if (dt) {
      int dm = rs[d3d_rs_zwriteenable] ? 1 : 0;
      if (c.depth_mask != dm) {
        c.depth_mask = dm;
        glDepthMask(dm ? GL_TRUE : GL_FALSE);
      }
      GLenum df = cmp_func(rs[d3d_rs_zfunc]);
      if (c.dfunc != df) {
        c.dfunc = df;
        glDepthFunc(df);
      }
    }
    // Clockwise front faces (y down) land counter-clockwise in GL's flipped targets.
    int cull = rs[d3d_rs_cullmode] == d3d_cull_cw || rs[d3d_rs_cullmode] == d3d_cull_ccw ? 1 : 0;
    if (c.cull != cull) {
      c.cull = cull;
      cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
    }
    if (cull) {
      GLenum face = rs[d3d_rs_cullmode] == d3d_cull_cw ? GL_FRONT : GL_BACK;
      if (c.cull_face != face) {
        c.cull_face = face;
        glCullFace(face);
      }
    }
    // Bits 0 to 3 enable red, green, blue and alpha in that order. A mask of 7 writes the colour
    // and leaves the target's alpha alone.
    uint32_t cm = rs[d3d_rs_colorwriteenable] & 0xF;
    if (c.cmask != cm) {
      c.cmask = cm;
      glColorMask(cm & 1, (cm >> 1) & 1, (cm >> 2) & 1, (cm >> 3) & 1);
    }
    int sten = rs[d3d_rs_stencilenable] && depth ? 1 : 0;
    if (c.stencil != sten) {
      c.stencil = sten;
      sten ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
    }
    if (sten) {
      GLenum f = cmp_func(rs[d3d_rs_stencilfunc]);
      GLint ref = (GLint)rs[d3d_rs_stencilref];
      GLuint mask = rs[d3d_rs_stencilmask];
      if (c.sfunc != f || c.sref != ref || c.smask != mask) {
        c.sfunc = f;
        c.sref = ref;
        c.smask = mask;
        glStencilFunc(f, ref, mask);
      }
      GLenum a = stencil_op(rs[d3d_rs_stencilfail]), b = stencil_op(rs[d3d_rs_stencilzfail]),
             p = stencil_op(rs[d3d_rs_stencilpass]);
      if (c.sfail != a || c.szfail != b || c.spass != p) {
        c.sfail = a;
        c.szfail = b;
        c.spass = p;
        glStencilOp(a, b, p);
      }
      if (c.swmask != rs[d3d_rs_stencilwritemask]) {
        c.swmask = rs[d3d_rs_stencilwritemask];
        glStencilMask(c.swmask);
      }
    }
    // 0, 1 and 2 are local codes for point, line and fill. A fill mode that is neither of the
    // first two is drawn filled.
    int poly = rs[d3d_rs_fillmode] == d3d_fill_point ? 0 : rs[d3d_rs_fillmode] == d3d_fill_wireframe ? 1 : 2;
    if (c.poly != poly) {
      c.poly = poly;
      glPolygonMode(GL_FRONT_AND_BACK, poly == 0 ? GL_POINT : poly == 1 ? GL_LINE : GL_FILL);
    }
    apply_viewport();
  }

  // Returns the GL sampler for a stage's addressing and filter states. Samplers are shared by the
  // devices and kept until the context closes, so a combination met before costs a map lookup. A
  // state used below must also be part of the key, or two different samplers would be taken for
  // one.
  GLuint sampler_for(int stage) {
    const uint32_t *t = st.tss[stage];
    // Nine 32-bit numbers of at most 10 digits, 8 slashes and the terminator need 99 characters,
    // so 128 holds the longest key.
    char key[128];
    std::snprintf(key, sizeof key, "%u/%u/%u/%u/%u/%u/%u/%u/%u", t[d3d_tss_addressu], t[d3d_tss_addressv],
                  t[d3d_tss_bordercolor], t[d3d_tss_magfilter], t[d3d_tss_minfilter], t[d3d_tss_mipfilter],
                  t[d3d_tss_mipmaplodbias], t[d3d_tss_maxmiplevel], t[d3d_tss_maxanisotropy]);
    auto it = ctx_->samplers.find(key);
    if (it != ctx_->samplers.end()) return it->second;
    GLuint s;
    glGenSamplers(1, &s);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, (GLint)address_mode(t[d3d_tss_addressu]));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, (GLint)address_mode(t[d3d_tss_addressv]));
    float bc[4];
    color_to_vec(t[d3d_tss_bordercolor], bc);
    glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, bc);
    // The comparison counts filters above linear, such as anisotropic, as linear too; anisotropy
    // itself is set further down.
    bool mag_lin = t[d3d_tss_magfilter] >= d3d_texf_linear, min_lin = t[d3d_tss_minfilter] >= d3d_texf_linear;
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, mag_lin ? GL_LINEAR : GL_NEAREST);
    GLint minf;
    // The minification mode joins two choices: how texels within a level are filtered and how
    // levels are combined. With no mip filter, level 0 alone is sampled.
    switch (t[d3d_tss_mipfilter]) {
    case d3d_texf_point: minf = min_lin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST; break;
    case d3d_texf_linear: case d3d_texf_anisotropic:
      minf = min_lin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
      break;
    default: minf = min_lin ? GL_LINEAR : GL_NEAREST; break;
    }
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, minf);
    // Left at GL's defaults unless set: the driver then needs no level-of-detail clamping.
    if (d3d_as_float(t[d3d_tss_mipmaplodbias]) != 0.0f)
      glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, d3d_as_float(t[d3d_tss_mipmaplodbias]));
    // This state names the largest level that may be used, which GL expresses as a minimum level
    // of detail: 2 keeps levels 0 and 1 from being sampled.
    if (t[d3d_tss_maxmiplevel]) glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, (float)t[d3d_tss_maxmiplevel]);
    // The request is raised to at least 1 and then limited by the driver's maximum. With a maximum
    // of 16, a request of 0 gives 1 and a request of 32 gives 16.
    if (ctx_->aniso && (t[d3d_tss_minfilter] == d3d_texf_anisotropic || t[d3d_tss_magfilter] == d3d_texf_anisotropic))
      glSamplerParameterf(s, 0x84FE /* max anisotropy */,
                          std::min<float>(ctx_->max_aniso, (float)std::max<uint32_t>(1, t[d3d_tss_maxanisotropy])));
    ctx_->samplers[key] = s;
    return s;
  }

  // Binds a texture and a sampler to each stage. texture_name() may upload on the way and leaves
  // unit 7 active, which is why the stage's unit is selected again before its bind.
  void bind_textures() {
    gl_cache &c = ctx_->cache;
    for (int s = 0; s < d3d_ffp_stages; s++) {
      GLuint name = st.textures[s] ? texture_name(st.textures[s]) : ctx_->white;
      // Sampling a texture while drawing into it gives undefined results in GL. The whole texture
      // is compared, so drawing into one level also keeps the others from being sampled.
      if (st.textures[s] && st.textures[s] == tex_of(target)) name = ctx_->white;  // never sample the target
      if (c.tex[s] != name) {
        glActiveTexture(GL_TEXTURE0 + s);
        glBindTexture(GL_TEXTURE_2D, name);
        c.tex[s] = name;
      }
      // 0 means the stage's sampler must be looked up. prepare_draw() zeroes these when stage
      // states change, which saves building the key string on other draws.
      if (!stage_sampler_[s]) stage_sampler_[s] = sampler_for(s);
      GLuint smp = stage_sampler_[s];
      if (c.sampler[s] != smp) {
        glBindSampler(s, smp);
        c.sampler[s] = smp;
      }
    }
  }

  // The texture a surface is a level of, or null for other surfaces and for a null pointer.
  static d3d_tex_impl *tex_of(d3d_surf_impl *s) {
    return s && s->kind == d3d_surf_impl::level_of_texture ? s->texture : nullptr;
  }

  // Packs the uniform block from the state.
  // The transform part of the uniform block.
  void pack_matrices() {
    // Offsets such as u_wv count vec4 slots of the uniform block, so they are multiplied by 4 to
    // index floats. A 4x4 matrix fills 4 slots (64 bytes) and the normal rows fill 3.
    float *u = u_;
    const d3d_matrix &view = st.transforms[d3d_ti_view];
    // Vertex blending with n weights uses n + 1 world matrices, the last weight being what is left
    // of 1. A setting of 2 packs three matrices; a setting outside 1 to 3 packs one.
    int n = st.rs[d3d_rs_vertexblend] >= 1 && st.rs[d3d_rs_vertexblend] <= 3 ? (int)st.rs[d3d_rs_vertexblend] + 1 : 1;
    for (int i = 0; i < n; i++) {
      d3d_matrix wv;
      mat_mul(st.transforms[d3d_ti_world0 + i], view, wv);
      std::memcpy(u + (u_wv + 4 * i) * 4, wv.m, 64);
      normal_rows(wv, u + (u_nrm + 3 * i) * 4);
    }
    std::memcpy(u + u_proj * 4, st.transforms[d3d_ti_proj].m, 64);
    invert(st.transforms[d3d_ti_proj], u + u_iproj * 4);
    for (int s = 0; s < d3d_ffp_stages; s++) std::memcpy(u + (u_tex + 4 * s) * 4, st.transforms[d3d_ti_tex0 + s].m, 64);
    const d3d_viewport &v = st.viewport;
    float *p = u + u_vp0 * 4;
    p[0] = 1.0f / (float)v.width;
    p[1] = 1.0f / (float)v.height;
    p[2] = (float)v.x;
    p[3] = (float)v.y;
    p = u + u_vp1 * 4;
    p[0] = (float)v.width;
    p[1] = (float)v.height;
    p[2] = v.min_z;
    p[3] = v.max_z;
    // pack_uniforms() writes this float too. It is repeated here because a viewport change alone
    // runs pack_matrices() and not the other.
    u[u_p2 * 4 + 3] = (float)v.height;
    // A new generation makes prepare_draw() send the block to the program in use, and to other
    // programs when they are next used.
    u_gen_ = ++ctx_->gen;
  }

  // Material, render and stage values and the lights (which need the view).
  void pack_uniforms() {
    // Fills the parts of the block that pack_matrices() does not. Light positions and directions
    // are stored in view space, so with a light enabled this must run again when a transform
    // changes; any_light_ records that for prepare_draw().
    float *u = u_;
    const d3d_matrix &view = st.transforms[d3d_ti_view];
    std::memcpy(u + (u_mat + 0) * 4, &st.material.diffuse, 16);
    std::memcpy(u + (u_mat + 1) * 4, &st.material.ambient, 16);
    std::memcpy(u + (u_mat + 2) * 4, &st.material.specular, 16);
    std::memcpy(u + (u_mat + 3) * 4, &st.material.emissive, 16);
    const uint32_t *rs = st.rs;
    float *p = u + u_p0 * 4;
    p[0] = st.material.power;
    p[1] = (float)(rs[d3d_rs_alpharef] & 0xFF);
    // Render states are 32-bit integers; those that stand for floats carry the float's bits and
    // are reinterpreted, not converted.
    p[2] = d3d_as_float(rs[d3d_rs_fogstart]);
    p[3] = d3d_as_float(rs[d3d_rs_fogend]);
    p = u + u_p1 * 4;
    p[0] = d3d_as_float(rs[d3d_rs_fogdensity]);
    p[1] = d3d_as_float(rs[d3d_rs_pointsize]);
    p[2] = d3d_as_float(rs[d3d_rs_pointsize_min]);
    p[3] = d3d_as_float(rs[d3d_rs_pointsize_max]);
    p = u + u_p2 * 4;
    p[0] = d3d_as_float(rs[d3d_rs_pointscale_a]);
    p[1] = d3d_as_float(rs[d3d_rs_pointscale_b]);
    p[2] = d3d_as_float(rs[d3d_rs_pointscale_c]);
    p[3] = (float)st.viewport.height;
    color_to_vec(rs[d3d_rs_fogcolor], u + u_fogc * 4);
    color_to_vec(rs[d3d_rs_ambient], u + u_amb * 4);
    color_to_vec(rs[d3d_rs_texturefactor], u + u_tf * 4);
    for (int s = 0; s < d3d_ffp_stages; s++) {
      float *b = u + (u_bump + s) * 4;
      b[0] = d3d_as_float(st.tss[s][d3d_tss_bumpenvmat00]);
      b[1] = d3d_as_float(st.tss[s][d3d_tss_bumpenvmat01]);
      b[2] = d3d_as_float(st.tss[s][d3d_tss_bumpenvmat10]);
      b[3] = d3d_as_float(st.tss[s][d3d_tss_bumpenvmat11]);
      u[u_lscale * 4 + s] = d3d_as_float(st.tss[s][d3d_tss_bumpenvlscale]);
      u[u_loffset * 4 + s] = d3d_as_float(st.tss[s][d3d_tss_bumpenvloffset]);
    }
    any_light_ = false;
    for (int i = 0; i < d3d_max_lights; i++) {
      // The slots of disabled lights keep their old values. The lights field of the vertex key has
      // no bits for them.
      if (!st.light_enabled[i]) continue;
      any_light_ = true;
      const d3d_light &l = st.lights[i];
      // Each light takes 7 vec4 slots: diffuse, specular, ambient, position with range, direction,
      // attenuation with falloff, and the cone cosines with the type. The light's index picks the
      // slot, so gaps between enabled lights are left as they are.
      float *L = u + (u_light + 7 * i) * 4;
      std::memcpy(L, &l.diffuse, 16);
      std::memcpy(L + 4, &l.specular, 16);
      std::memcpy(L + 8, &l.ambient, 16);
      const float *m = &view.m[0][0];
      float px = l.position.x, py = l.position.y, pz = l.position.z;
      // Row vector times the view matrix, with the translation row m[12] to m[14] added for a
      // position. A view that moves by (0, 0, 5) takes a light at (1, 2, 3) to (1, 2, 8).
      L[12] = px * m[0] + py * m[4] + pz * m[8] + m[12];
      L[13] = px * m[1] + py * m[5] + pz * m[9] + m[13];
      L[14] = px * m[2] + py * m[6] + pz * m[10] + m[14];
      // A range of zero or less is treated as practically unlimited.
      L[15] = l.range > 0 ? l.range : 1e30f;
      // A direction is rotated but not translated, so the last row of the matrix is left out.
      float dx = l.direction.x * m[0] + l.direction.y * m[4] + l.direction.z * m[8];
      float dy = l.direction.x * m[1] + l.direction.y * m[5] + l.direction.z * m[9];
      float dz = l.direction.x * m[2] + l.direction.y * m[6] + l.direction.z * m[10];
      float len = std::sqrt(dx * dx + dy * dy + dz * dz);
      // A zero direction stays zero; dividing by its length would give NaN.
      if (len > 0) {
        dx /= len;
        dy /= len;
        dz /= len;
      }
      L[16] = dx;
      L[17] = dy;
      L[18] = dz;
      L[19] = 0;
      L[20] = l.attenuation0;
      L[21] = l.attenuation1;
      L[22] = l.attenuation2;
      L[23] = l.falloff;
      // theta and phi are full cone angles, while a shader compares against the angle from the
      // axis, hence the half. A theta of 1 radian gives cos(0.5), about 0.878.
      L[24] = std::cos(l.theta * 0.5f);
      L[25] = std::cos(l.phi * 0.5f);
      L[26] = (float)l.type;
      L[27] = 0;
    }
    u_gen_ = ++ctx_->gen;
  }

  // Pre-transformed positions: the XYZRHW format, or a vertex program whose v0 is four floats.
  bool pretransformed() const {
    // Without a vertex program st.vs is the vertex format code itself, and its position bits give
    // the answer.
    if (!d3d_is_shader_handle(st.vs)) return (st.vs & d3d_fvf_position_mask) == d3d_fvf_xyzrhw;
    const d3d_vshader *v = vshader(st.vs);
    return v && gl_decl_pretransformed(v->decl);
  }

  // Reduces the state to the two keys that select the shader source. State that shapes the
  // generated code has to be in a key; plain values travel as uniforms and stay out, since each
  // different key means another program to build.
  void build_keys() {
    const uint32_t *rs = st.rs;
    bool user_vs = d3d_is_shader_handle(st.vs);
    // current_program() uses the raw bytes of the keys, padding included. Clearing them first
    // makes equal states give equal bytes, and leaves the fields that do not apply at 0.
    std::memset(&vk_, 0, sizeof vk_);
    std::memset(&fk_, 0, sizeof fk_);
    // Flat shading is recorded in both keys, as 32 in the vertex flags and 4 in the pixel flags,
    // and is ignored with a vertex program.
    bool flat = rs[d3d_rs_shademode] == d3d_shade_flat && !user_vs;
    if (!user_vs) {
      vk_.fvf = st.vs;
      uint32_t f = 0;
      if (rs[d3d_rs_lighting]) f |= 1;
      if (rs[d3d_rs_specularenable]) f |= 2;
      if (rs[d3d_rs_localviewer]) f |= 4;
      if (rs[d3d_rs_normalizenormals]) f |= 8;
      if (rs[d3d_rs_colorvertex]) f |= 16;
      if (flat) f |= 32;
      if (rs[d3d_rs_pointscaleenable]) f |= 64;
      vk_.flags = f;
      // Four 2-bit fields: diffuse in bits 0 and 1, then specular, ambient and emissive. Diffuse 1
      // with specular 2 and the others 0 gives 1 + 8 = 9.
      vk_.mcs = (rs[d3d_rs_diffusematerialsource] & 3) | (rs[d3d_rs_specularmaterialsource] & 3) << 2 |
                (rs[d3d_rs_ambientmaterialsource] & 3) << 4 | (rs[d3d_rs_emissivematerialsource] & 3) << 6;
      // Two bits of type per enabled light, at twice the light's index. Light 0 of type 1 and
      // light 2 of type 3 give 1 + (3 << 4) = 49. With lighting off the field stays 0, so enabled
      // lights do not split the key.
      if (rs[d3d_rs_lighting])
        for (int i = 0; i < d3d_max_lights; i++)
          if (st.light_enabled[i]) vk_.lights |= (st.lights[i].type & 3) << (2 * i);
      vk_.blend = rs[d3d_rs_vertexblend] <= 3 ? rs[d3d_rs_vertexblend] : 0;
      for (int s = 0; s < d3d_ffp_stages; s++) {
        vk_.tci[s] = st.tss[s][d3d_tss_texcoordindex];
        vk_.ttff[s] = st.tss[s][d3d_tss_texturetransformflags];
      }
    }
    static const uint32_t fields[8] = {d3d_tss_colorop, d3d_tss_colorarg1, d3d_tss_colorarg2, d3d_tss_colorarg0,
                                       d3d_tss_alphaop, d3d_tss_alphaarg1, d3d_tss_alphaarg2, d3d_tss_alphaarg0};
    if (!st.ps) {
      for (int s = 0; s < d3d_ffp_stages; s++) {
        for (int i = 0; i < 8; i++) fk_.stage[s][i] = st.tss[s][fields[i]];
        fk_.result[s] = st.tss[s][d3d_tss_resultarg];
        fk_.ttff[s] = st.tss[s][d3d_tss_texturetransformflags];
        // The stage that ends the chain is recorded, then the loop stops. Later stages stay 0, so
        // leftover settings in them do not lead to extra programs.
        if (fk_.stage[s][0] == d3d_top_disable) break;
      }
    }
    uint32_t f = 0;
    if (rs[d3d_rs_alphatestenable]) f |= 1;
    if (rs[d3d_rs_specularenable]) f |= 2;
    if (flat) f |= 4;
    if (rs[d3d_rs_pointspriteenable]) f |= 8;
    if (st.ps) f |= 16;
    fk_.flags = f;
    // Recorded just while the test is on, so changing the function of a disabled test does not
    // build another program.
    fk_.alpha_func = rs[d3d_rs_alphatestenable] ? rs[d3d_rs_alphafunc] : 0;
    // Pre-transformed vertices are never fogged.
    fk_.fog_mode = (rs[d3d_rs_fogenable] && !pretransformed()) ? rs[d3d_rs_fogtablemode] & 3 : 0;
    // Table fog takes precedence. Flag 32 tells it from vertex fog, whose mode is put in the same
    // field when no table mode is set.
    if (fk_.fog_mode) fk_.flags |= 32;  // table fog, per pixel
    else if (rs[d3d_rs_fogenable] && !pretransformed() && rs[d3d_rs_fogvertexmode])
      fk_.fog_mode = rs[d3d_rs_fogvertexmode] & 3;
  }

  // Shader objects are shared by their full source text, so different keys that generate the same
  // text compile once. A failure is stored as 0, which keeps the same source from being compiled
  // and logged again at each draw.
  GLuint shader_object(bool vertex, const std::string &src) {
    auto &map = vertex ? ctx_->vs_objects : ctx_->fs_objects;
    auto it = map.find(src);
    if (it != map.end()) return it->second;
    std::string err;
    GLuint o = compile(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, src, &err);
    if (!o) log_line("generated %s program failed: %s", vertex ? "vertex" : "pixel", err.c_str());
    map[src] = o;
    return o;
  }

  // Finds or builds the program for the current keys and shaders. Returns null when compiling or
  // linking failed; the failure is kept in the map too, so later draws with that state are skipped
  // without another attempt.
  gl_program *current_program() {
    std::string vkey, fkey;
    bool user_vs = d3d_is_shader_handle(st.vs);
    if (user_vs) vkey = "u" + std::to_string(vshader(st.vs)->backend_id);
    else vkey.assign((const char *)&vk_, sizeof vk_);
    // A pixel program also carries the pixel key, because fog, the alpha test and other flags are
    // generated around its body. One pixel program can therefore appear in several GL programs.
    fkey.assign((const char *)&fk_, sizeof fk_);
    if (st.ps) fkey += "u" + std::to_string(pshader(st.ps)->backend_id);
    std::string key = vkey + "|" + fkey;
    auto it = ctx_->programs.find(key);
    if (it != ctx_->programs.end()) return it->second.prog ? &it->second : nullptr;
    GLuint vs = user_vs ? shader_object(true, gl_user_vertex_source(vshader(st.vs)->program, gl_decl_pretransformed(vshader(st.vs)->decl)))
                        : shader_object(true, gl_ffp_vertex_source(vk_));
    GLuint fs = st.ps ? shader_object(false, gl_user_fragment_source(pshader(st.ps)->program, fk_))
                      : shader_object(false, gl_ffp_fragment_source(fk_));
    gl_program p;
    if (vs && fs) {
      std::string err;
      p.prog = link(vs, fs, &err);
      if (!p.prog) log_line("program link failed: %s", err.c_str());
    }
    if (p.prog) {
      // glUniform1i acts on the program in use, so the new one is made current first and the cache
      // is told. The sampler numbers are set this once: hb_s0 to hb_s3 read units 0 to 3.
      glUseProgram(p.prog);
      ctx_->cache.program = p.prog;
      p.loc_u = glGetUniformLocation(p.prog, "hb_u");
      p.loc_vc = glGetUniformLocation(p.prog, "hb_vc");
      p.loc_pc = glGetUniformLocation(p.prog, "hb_pc");
      for (int s = 0; s < 4; s++) {
        char n[8] = "hb_s0";
        n[4] = (char)('0' + s);
        GLint l = glGetUniformLocation(p.prog, n);
        if (l >= 0) glUniform1i(l, s);
      }
      ctx_->program_count++;
    }
    auto &slot = ctx_->programs[key];
    slot = p;
    return slot.prog ? &slot : nullptr;
  }

  // Describes the vertex layout to GL for the buffer about to be drawn. Attribute pointers
  // remember the buffer, so nothing is done when buffer, stride and format match the last set-up.
  // Offsets add up over the elements in order, so an element that is present must advance off even
  // if it is not bound.
  void setup_attributes(GLuint vbo, uint32_t stride, uintptr_t base) {
    gl_cache &c = ctx_->cache;
    bool user_vs = d3d_is_shader_handle(st.vs);
    const d3d_vshader *vsh = user_vs ? vshader(st.vs) : nullptr;
    uint32_t code = user_vs ? 0 : st.vs;
    if (base == 0 && c.layout_vbo == vbo && c.layout_stride == stride && c.layout_code == code &&
        c.layout_decl == (const void *)vsh)
      return;
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    uint32_t enabled = 0;
    auto attr = [&](GLuint loc, GLint size, GLenum type, GLboolean norm, uintptr_t off, bool integer) {
      enabled |= 1u << loc;
      (void)integer;
      glVertexAttribPointer(loc, size, type, norm, (GLsizei)stride, (const void *)(base + off));
    };
    if (vsh) {
      uintptr_t off = 0;
      for (int i = 0; i < vsh->decl.count; i++) {
        const d3d_decl_element &e = vsh->decl.elements[i];
        switch (e.type) {
        case d3d_decl_float1: attr(e.reg, 1, GL_FLOAT, GL_FALSE, off, false); off += 4; break;
        case d3d_decl_float2: attr(e.reg, 2, GL_FLOAT, GL_FALSE, off, false); off += 8; break;
        case d3d_decl_float3: attr(e.reg, 3, GL_FLOAT, GL_FALSE, off, false); off += 12; break;
        case d3d_decl_float4: attr(e.reg, 4, GL_FLOAT, GL_FALSE, off, false); off += 16; break;
        // Colours lie in memory as blue, green, red, alpha. GL_BGRA in place of a size puts them
        // back in order, and GL accepts it with normalized unsigned bytes.
        case d3d_decl_color: attr(e.reg, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, off, false); off += 4; break;
        case d3d_decl_ubyte4: attr(e.reg, 4, GL_UNSIGNED_BYTE, GL_FALSE, off, false); off += 4; break;
        case d3d_decl_short2: attr(e.reg, 2, GL_SHORT, GL_FALSE, off, false); off += 4; break;
        default: attr(e.reg, 4, GL_SHORT, GL_FALSE, off, false); off += 8; break;
        }
      }
    } else {
      uint32_t fvf = st.vs;
      uintptr_t off = 0;
      uint32_t pos = fvf & d3d_fvf_position_mask;
      if (pos == d3d_fvf_xyzrhw) {
        attr(0, 4, GL_FLOAT, GL_FALSE, 0, false);
        off = 16;
      } else {
        attr(0, 3, GL_FLOAT, GL_FALSE, 0, false);
        off = 12;
        if (pos >= d3d_fvf_xyzb1 && pos <= d3d_fvf_xyzb5) {
          // The position codes with weights rise in steps of 2 after the XYZRHW code, so half the
          // distance is the number of floats: 1 for the first, 5 for the last. At most four fit in
          // one attribute, but all of them are skipped over in the vertex.
          int nw = (int)(pos - d3d_fvf_xyzrhw) / 2;
          attr(1, std::min(nw, 4), GL_FLOAT, GL_FALSE, off, false);
          off += 4 * (uintptr_t)nw;
        }
      }
      if (fvf & d3d_fvf_normal) {
        attr(3, 3, GL_FLOAT, GL_FALSE, off, false);
        off += 12;
      }
      if (fvf & d3d_fvf_psize) {
        attr(4, 1, GL_FLOAT, GL_FALSE, off, false);
        off += 4;
      }
      if (fvf & d3d_fvf_diffuse) {
        attr(5, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, off, false);
        off += 4;
      }
      if (fvf & d3d_fvf_specular) {
        attr(6, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, off, false);
        off += 4;
      }
      uint32_t sets = std::min<uint32_t>((fvf & d3d_fvf_texcount_mask) >> d3d_fvf_texcount_shift, 8);
      // The vertex format has a 2-bit size code per texture set, starting at bit 16: code 0 means
      // 2 floats, 1 means 3, 2 means 4 and 3 means 1.
      static const int comps[4] = {2, 3, 4, 1};
      for (uint32_t i = 0; i < sets; i++) {
        int n = comps[(fvf >> (16 + 2 * i)) & 3];
        // At most 8 sets are counted, so the locations run from 7 to 14.
        if (7 + i < 16) attr(7 + i, n, GL_FLOAT, GL_FALSE, off, false);
        off += 4 * (uintptr_t)n;
      }
    }
    // The exclusive-or leaves the attributes whose state must change. Going from binary 011 to 101
    // gives 110: attribute 1 is turned off and attribute 2 on. An attribute left on by mistake
    // would still be fetched from the pointer of an older layout.
    uint32_t diff = enabled ^ c.enabled_attribs;
    for (int i = 0; i < 16; i++)
      if (diff & (1u << i)) (enabled & (1u << i)) ? glEnableVertexAttribArray(i) : glDisableVertexAttribArray(i);
    c.enabled_attribs = enabled;
    if (base == 0) {
      c.layout_vbo = vbo;
      c.layout_stride = stride;
      c.layout_code = code;
      c.layout_decl = vsh;
    } else {
      c.layout_vbo = 0xFFFFFFFF;
    }
  }

  // Returns the GL buffer with the CPU copy uploaded if it changed. lo and hi bound the changed
  // bytes, hi exclusive, and are reset afterwards; index buffers pass null and are uploaded whole.
  // While locked, the buffer keeps its earlier GL contents, and the result is 0 if it has none.
  GLuint buffer_name(d3d_res_common &res, std::vector<uint8_t> &data, uint32_t *lo, uint32_t *hi, GLenum target) {
    std::lock_guard<std::mutex> g(res.mutex);
    if (res.locked || (res.gl_name && !res.dirty)) return res.gl_name;  // 0: being filled, not drawable yet
    bool fresh = !res.gl_name;
    if (fresh) glGenBuffers(1, &res.gl_name);
    // Drops the remembered layout, so the next setup_attributes() sets the pointers again after an
    // upload.
    if (target == GL_ARRAY_BUFFER) ctx_->cache.layout_vbo = 0xFFFFFFFF;
    glBindBuffer(target, res.gl_name);
    GLenum usage = (res.usage & d3d_usage_dynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    // A new buffer needs storage, so it takes the full upload, as do a missing or empty range and
    // one that covers everything. Otherwise just the changed bytes are sent: with lo 64 and hi
    // 128, 64 bytes at offset 64.
    if (fresh || !lo || *lo >= *hi || (*lo == 0 && *hi >= data.size())) {
      glBufferData(target, (GLsizeiptr)data.size(), data.data(), usage);
    } else {
      glBufferSubData(target, *lo, *hi - *lo, data.data() + *lo);
    }
    if (lo) *lo = *hi = 0;
    res.dirty = false;
    return res.gl_name;
  }

  // Brings GL up to date for one draw: the target, then the keys and program, the uniform data,
  // the fixed states and last the uniforms and textures. Returns false when there is no usable
  // program, and the caller then drops the draw.
  bool prepare_draw() {
    drain_deletions();
    bind_target();
    uint32_t changed = dirty;
    // The flags are cleared before the work, even if the draw is then dropped. prog_ stays null
    // until a change of render, stage, shader or light state selects another program.
    dirty = 0;
    if (changed & (d3d_dirty_rs | d3d_dirty_tss | d3d_dirty_shader | d3d_dirty_light)) {
      build_keys();
      prog_ = current_program();
    }
    // Transforms matter here only through the lights, which are packed in view space, so without
    // an enabled light a moving object costs just pack_matrices().
    if (changed & (d3d_dirty_rs | d3d_dirty_tss | d3d_dirty_light | d3d_dirty_material | d3d_dirty_target) ||
        ((changed & d3d_dirty_transform) && any_light_))
      pack_uniforms();
    if (changed & (d3d_dirty_transform | d3d_dirty_viewport | d3d_dirty_target | d3d_dirty_rs)) pack_matrices();
    if (changed & d3d_dirty_vs_const) vc_gen_ = ++ctx_->gen;
    if (changed & d3d_dirty_ps_const) pc_gen_ = ++ctx_->gen;
    if (changed & d3d_dirty_tss)
      for (auto &smp : stage_sampler_) smp = 0;
    apply_fixed_states();
    gl_program *p = prog_;
    if (!p) return false;
    if (ctx_->cache.program != p->prog) {
      glUseProgram(p->prog);
      ctx_->cache.program = p->prog;
    }
    // The whole block is sent when the program holds an older generation or another device's
    // values.
    if (p->gen_u != u_gen_ || p->owner_u != this) {
      glUniform4fv(p->loc_u, u_count, u_);
      p->gen_u = u_gen_;
      p->owner_u = this;
      // The constants must follow when the block's owner changes: both devices start vc_gen_ and
      // pc_gen_ at 1, so equal numbers from two devices do not mean equal constants.
      p->gen_vc = p->gen_pc = 0;
    }
    if (p->loc_vc >= 0 && p->gen_vc != vc_gen_) {
      glUniform4fv(p->loc_vc, d3d_vs_constants, &st.vs_const[0][0]);
      p->gen_vc = vc_gen_;
    }
    if (p->loc_pc >= 0 && p->gen_pc != pc_gen_) {
      glUniform4fv(p->loc_pc, d3d_ps_constants, &st.ps_const[0][0]);
      p->gen_pc = pc_gen_;
    }
    bind_textures();
    return true;
  }

  // Draws from the bound vertex buffer. A buffer still locked for its first fill has no GL name,
  // and the draw is dropped.
  void backend_draw(uint32_t type, uint32_t start, uint32_t prims) override {
    if (!prepare_draw()) return;
    d3d_vb_impl *vb = st.stream.vb;
    GLuint name = buffer_name(vb->res, vb->data, &vb->dirty_lo, &vb->dirty_hi, GL_ARRAY_BUFFER);
    if (!name) return;
    setup_attributes(name, st.stream.stride, 0);
    glDrawArrays(prim_mode(type), (GLint)start, vertex_count(type, prims));
  }

  // Draws with the bound index buffer. base_vertex is given to GL, which adds it to each index, so
  // the attribute pointers and the cached layout stay the same when it varies.
  void backend_draw_indexed(uint32_t type, uint32_t, uint32_t, uint32_t start_index, uint32_t prims) override {
    if (!prepare_draw()) return;
    d3d_vb_impl *vb = st.stream.vb;
    GLuint name = buffer_name(vb->res, vb->data, &vb->dirty_lo, &vb->dirty_hi, GL_ARRAY_BUFFER);
    GLuint ib = buffer_name(st.indices->res, st.indices->data, nullptr, nullptr, GL_ELEMENT_ARRAY_BUFFER);
    if (!name || !ib) return;
    setup_attributes(name, st.stream.stride, 0);
    // buffer_name() binds when it uploads, so an unchanged index buffer still has to be bound
    // here.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib);
    uint32_t isz = st.indices->fmt == d3d_fmt_index32 ? 4 : 2;
    // GL takes the start as a byte offset into the index buffer: index 6 with 16-bit indices is
    // offset 12.
    glDrawElementsBaseVertex(prim_mode(type), vertex_count(type, prims), isz == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             (const void *)(uintptr_t)(start_index * isz), (GLint)st.base_vertex);
  }

  // Draws from caller memory by copying it into the context's stream buffers. glBufferData
  // replaces the storage each time, so the driver need not wait for earlier draws that still read
  // the old contents.
  void backend_draw_up(uint32_t type, uint32_t prims, const void *data, uint32_t stride, const void *indices,
                       uint32_t isz) override {
    if (!prepare_draw()) return;
    int32_t n = vertex_count(type, prims);
    size_t bytes;
    if (indices) {
      // The caller gives no vertex count with indices, so the largest index decides how much to
      // copy. Indices 0, 1 and 5 with a stride of 24 copy 6 * 24 = 144 bytes.
      uint32_t maxi = 0;
      for (int32_t i = 0; i < n; i++)
        maxi = std::max(maxi, isz == 2 ? (uint32_t)((const uint16_t *)indices)[i] : ((const uint32_t *)indices)[i]);
      bytes = (size_t)(maxi + 1) * stride;
    } else {
      bytes = (size_t)n * stride;
    }
    glBindBuffer(GL_ARRAY_BUFFER, ctx_->stream_vbo);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)bytes, data, GL_STREAM_DRAW);
    ctx_->cache.layout_vbo = 0xFFFFFFFF;
    setup_attributes(ctx_->stream_vbo, stride, 0);
    // Leaves no remembered layout behind for the stream buffer, so the next draw sets its pointers
    // again.
    ctx_->cache.layout_vbo = 0xFFFFFFFF;
    if (indices) {
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ctx_->stream_ibo);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)n * isz, indices, GL_STREAM_DRAW);
      glDrawElements(prim_mode(type), n, isz == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
    } else {
      glDrawArrays(prim_mode(type), 0, n);
    }
  }

  // Clears the requested buffers inside the viewport, or inside each rectangle cut to the
  // viewport. Depth and stencil flags are ignored when no depth surface is set.
  void backend_clear(uint32_t count, const d3d_rect *rects, uint32_t flags, uint32_t color, float z,
                     uint32_t stencil) override {
    drain_deletions();
    bind_target();
    gl_cache &c = ctx_->cache;
    const d3d_viewport &v = st.viewport;
    GLbitfield mask = 0;
    if (flags & d3d_clear_target) {
      float f[4];
      color_to_vec(color, f);
      glClearColor(f[0], f[1], f[2], f[3]);
      // GL clears obey the write masks, so these are opened first. The cache takes the new values,
      // and the next draw puts the render state's masks back.
      glColorMask(1, 1, 1, 1);
      c.cmask = 0xF;
      mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & d3d_clear_zbuffer) && depth) {
      glClearDepth(z);
      glDepthMask(GL_TRUE);
      c.depth_mask = 1;
      mask |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & d3d_clear_stencil) && depth) {
      glClearStencil((GLint)stencil);
      glStencilMask(0xFFFFFFFFu);
      c.swmask = 0xFFFFFFFFu;
      mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (!mask) return;
    glEnable(GL_SCISSOR_TEST);
    auto one = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
      // Cuts the rectangle to the viewport: with a 640x480 viewport at 0, 0, the rectangle (-10,
      // 20, 700, 100) becomes (0, 20, 640, 100). One that falls outside is skipped, since
      // glScissor rejects negative sizes.
      l = std::max<int32_t>(l, (int32_t)v.x);
      t = std::max<int32_t>(t, (int32_t)v.y);
      r = std::min<int32_t>(r, (int32_t)(v.x + v.width));
      b = std::min<int32_t>(b, (int32_t)(v.y + v.height));
      if (l >= r || t >= b) return;
      glScissor(l, t, r - l, b - t);
      glClear(mask);
    };
    if (count == 0) one((int32_t)v.x, (int32_t)v.y, (int32_t)(v.x + v.width), (int32_t)(v.y + v.height));
    for (uint32_t i = 0; i < count; i++) one(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
    // Draws and framebuffer blits obey the scissor as well, so it must not stay on.
    glDisable(GL_SCISSOR_TEST);
  }

  // Copies a rectangle between surfaces, by where their pixels live. Back buffers and render
  // targets live in GL, others in the CPU copy, which gives four cases: both in memory go to the
  // base class, both in GL are blitted, and the mixed ones upload or read back.
  int32_t backend_copy(d3d_surf_impl *s, const d3d_rect &r, d3d_surf_impl *d, int32_t dx, int32_t dy) override {
    bool gl_s = s->kind == d3d_surf_impl::back_buffer || (s->kind == d3d_surf_impl::level_of_texture && s->texture->is_target());
    bool gl_d = d->kind == d3d_surf_impl::back_buffer || (d->kind == d3d_surf_impl::level_of_texture && d->texture->is_target());
    if (!gl_s && !gl_d) return d3d_device_base::backend_copy(s, r, d, dx, dy);
    if (gl_s && gl_d) {
      GLuint fs = fbo_for(s, nullptr), fd = fbo_for(d, nullptr);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, fs);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fd);
      glBlitFramebuffer(r.left, r.top, r.right, r.bottom, dx, dy, dx + (r.right - r.left), dy + (r.bottom - r.top),
                        GL_COLOR_BUFFER_BIT, GL_NEAREST);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      // Read and draw framebuffers were bound separately here, so the next bind_fbo() must not
      // trust the cache.
      ctx_->cache.fbo = 0xFFFFFFFF;
      return d3d_ok;
    }
    if (!gl_s && gl_d) {
      // Lockable level into a target: upload through a texture sub-image.
      std::vector<uint32_t> argb;
      d3d_device_base::backend_read(s, &argb);
      GLint level;
      GLuint name = color_name(d, &level);
      glActiveTexture(GL_TEXTURE0 + 7);
      glBindTexture(GL_TEXTURE_2D, name);
      // The rectangle is taken out of the full-width image: the row length tells GL how far apart
      // the rows are, and the pointer starts at the corner. For a width of 256, left 16 and top 8
      // start at pixel 8 * 256 + 16 = 2064.
      glPixelStorei(GL_UNPACK_ROW_LENGTH, (GLint)s->desc.width);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      glTexSubImage2D(GL_TEXTURE_2D, level, dx, dy, r.right - r.left, r.bottom - r.top, GL_BGRA, GL_UNSIGNED_BYTE,
                      argb.data() + (size_t)r.top * s->desc.width + r.left);
      // Back to 0, meaning tightly packed rows, which the uploads in texture_name() rely on.
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      return d3d_ok;
    }
    // Target into a lockable level: read back into the CPU copy.
    std::vector<uint32_t> argb;
    backend_read(s, &argb);
    d3d_locked_rect lr;
    // Writing through lock and unlock goes the way of an ordinary CPU write to the level. A level
    // that cannot be locked makes the copy fail with nothing written.
    if (d->texture->lock_rect(d->level, &lr, nullptr, 0) != d3d_ok) return d3d_err_invalid_call;
    uint32_t bpp = d3d_format_bytes(d->desc.format);
    for (int32_t y = r.top; y < r.bottom; y++)
      for (int32_t x = r.left; x < r.right; x++)
        d3d_argb_to_pixel(d->desc.format, argb[(size_t)y * s->desc.width + x],
                          (uint8_t *)lr.bits + (size_t)(dy + y - r.top) * lr.pitch + (size_t)(dx + x - r.left) * bpp);
    d->texture->unlock_rect(d->level);
    return d3d_ok;
  }

  // Reads a whole surface as 32-bit ARGB, row 0 the top. glReadPixels starts at GL's lowest row,
  // which holds the top of the image in these targets, so no flip is needed.
  int32_t backend_read(d3d_surf_impl *s, std::vector<uint32_t> *argb) override {
    bool gl_s = s->kind == d3d_surf_impl::back_buffer || (s->kind == d3d_surf_impl::level_of_texture && s->texture->is_target());
    if (!gl_s) return d3d_device_base::backend_read(s, argb);
    GLuint f = fbo_for(s, nullptr);
    bind_fbo(f);
    argb->assign((size_t)s->desc.width * s->desc.height, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, (GLsizei)s->desc.width, (GLsizei)s->desc.height, GL_BGRA, GL_UNSIGNED_BYTE, argb->data());
    // The GL texture behind an X8 surface does have an alpha channel and draws may write to it, so
    // alpha is made opaque on the way out.
    if (s->desc.format == d3d_fmt_x8r8g8b8)
      for (auto &p : *argb) p |= 0xFF000000u;
    return d3d_ok;
  }

  // Makes the front texture at the back buffer's size, clears it to black and attaches it to
  // front_fbo_. Existing names are reused, so it also serves to resize after a reset.
  void make_front() {
    if (!front_tex_) glGenTextures(1, &front_tex_);
    glActiveTexture(GL_TEXTURE0 + 7);
    glBindTexture(GL_TEXTURE_2D, front_tex_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)params.back_buffer_width, (GLsizei)params.back_buffer_height, 0,
                 GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    if (!front_fbo_) glGenFramebuffers(1, &front_fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, front_fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, front_tex_, 0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ctx_->cache.fbo = front_fbo_;
    ctx_->cache.tex[0] = 0xFFFFFFFF;
  }

  int32_t backend_present() override {
    drain_deletions();
    // Flip: the back buffer's texture becomes the front and the old front the next back buffer
    // (its contents are undefined after a present, as with a discarding swap).
    GLint level;
    GLuint back_name = color_name(back, &level);
    // A second framebuffer is needed for the back buffer's texture alone. It is made at the first
    // present; from then on front_fbo_ and back_plain_fbo_ are swapped together with the textures,
    // so each keeps the one it was made with. With A at the back and B in front, a flip leaves A
    // in front, still attached to its own framebuffer.
    if (!back_plain_fbo_) {
      glGenFramebuffers(1, &back_plain_fbo_);
      glBindFramebuffer(GL_FRAMEBUFFER, back_plain_fbo_);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, back_name, 0);
    }
    {
      std::lock_guard<std::mutex> g(back->res.mutex);
      // From here on the back buffer draws into the old front texture, and the next bind_target()
      // finds the matching framebuffer by this name.
      back->res.gl_name = front_tex_;
    }
    front_tex_ = back_name;
    std::swap(front_fbo_, back_plain_fbo_);
    for (auto &t : ctx_->cache.tex)
      if (t == back_name || t == back->res.gl_name) t = 0xFFFFFFFF;
    compose();
    // compose() binds the read and draw framebuffers directly, so the cached binding is no longer
    // known.
    ctx_->cache.fbo = 0xFFFFFFFF;
    return d3d_ok;
  }

  // Shows the presented screens in the window(s).
  void compose() {
    // With two windows, each screen is shown in its own as soon as it is presented. With one, a
    // present by screen 0 of two just flips its textures, and the present of screen 1 draws both
    // halves and swaps the window once per frame. If the last screen has no device, the other
    // shows the window itself.
    d3d_gl_context *c = ctx_;
    if (c->window_count >= 2) {
      SDL_Window *win = c->windows[screen_ < c->window_count ? screen_ : 0];
      SDL_GL_MakeCurrent(win, c->gl);
      blit_to_window(win, this, 0, 1);
      SDL_GL_SwapWindow(win);
      return;
    }
    if (screen_ != c->screens - 1 && c->devices[c->screens - 1]) return;  // shown with the last screen
    SDL_Window *win = c->windows[0];
    for (int i = 0; i < c->screens; i++)
      if (c->devices[i]) blit_to_window(win, c->devices[i], i, c->screens);
    SDL_GL_SwapWindow(win);
  }

  // Draws a device's front image into its share of the window, stretched to fit. A window 1280
  // wide with 2 slots gives 640 each, and slot 1 covers x from 640 to 1280. A window without a
  // drawable area is skipped.
  static void blit_to_window(SDL_Window *win, gl_device *d, int slot, int slots) {
    int ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(win, &ww, &wh);
    if (ww <= 0 || wh <= 0) return;
    GLint w = (GLint)d->params.back_buffer_width, h = (GLint)d->params.back_buffer_height;
    int cw = ww / slots;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d->front_fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Row 0 of the image is the top: flip into the window's bottom-up framebuffer.
    glBlitFramebuffer(0, 0, w, h, cw * slot, wh, cw * slot + cw, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  }

  // Reads the front image, which is the last one presented and not the one being drawn. Alpha is
  // set to 255, as whatever the draws left there has no meaning on the screen.
  int32_t backend_read_front(std::vector<uint8_t> *rgba, uint32_t *w, uint32_t *h) override {
    *w = params.back_buffer_width;
    *h = params.back_buffer_height;
    rgba->assign((size_t)*w * *h * 4, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, front_fbo_);
    ctx_->cache.fbo = front_fbo_;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, (GLsizei)*w, (GLsizei)*h, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
    for (size_t i = 3; i < rgba->size(); i += 4) (*rgba)[i] = 255;
    return d3d_ok;
  }

  // Checks a vertex program when it is created, so that errors come back to the caller and not at
  // the first draw. The compiled object is kept under its source text, where shader_object() finds
  // it when the first real program is built.
  int32_t backend_compile_vs(d3d_vshader &v) override {
    std::string err;
    std::string src = gl_user_vertex_source(v.program, gl_decl_pretransformed(v.decl));
    GLuint o = compile(GL_VERTEX_SHADER, src, &err);
    if (!o) {
      log_line("vertex program failed: %s", err.c_str());
      return d3d_err_invalid_call;
    }
    // Link once against the plain pixel stages to prove the pair works.
    gl_fs_key k{};
    // A minimal pixel key: the colour and alpha of stage 0 both pass the diffuse colour through.
    k.stage[0][0] = d3d_top_selectarg1;
    k.stage[0][1] = d3d_ta_diffuse;
    k.stage[0][4] = d3d_top_selectarg1;
    k.stage[0][5] = d3d_ta_diffuse;
    GLuint fs = shader_object(false, gl_ffp_fragment_source(k));
    GLuint p = fs ? link(o, fs, &err) : 0;
    if (!p) {
      log_line("vertex program link failed: %s", err.c_str());
      glDeleteShader(o);
      return d3d_err_invalid_call;
    }
    glDeleteProgram(p);
    ctx_->cache.program = 0xFFFFFFFF;
    ctx_->vs_objects[src] = o;
    // The id takes part in the program keys. It comes from the shared counter, so a new shader
    // does not match programs built for one that is gone.
    v.backend_id = ++ctx_->gen;
    return d3d_ok;
  }

  // Only tests that the program compiles. The source used for drawing also depends on the pixel
  // key of the moment, so this object is thrown away and current_program() generates the needed
  // variant. Flag 16 is the one build_keys() sets for a pixel program.
  int32_t backend_compile_ps(d3d_pshader &ps) override {
    std::string err;
    gl_fs_key k{};
    k.flags = 16;
    GLuint o = compile(GL_FRAGMENT_SHADER, gl_user_fragment_source(ps.program, k), &err);
    if (!o) {
      log_line("pixel program failed: %s", err.c_str());
      return d3d_err_invalid_call;
    }
    glDeleteShader(o);
    ps.backend_id = ++ctx_->gen;
    return d3d_ok;
  }

  // Drops the framebuffer made for the earlier back buffer texture, so the next present makes one
  // for the current texture. Marking everything dirty has the next draw rebuild keys, program and
  // uniforms.
  void backend_reset() override {
    if (back_plain_fbo_) glDeleteFramebuffers(1, &back_plain_fbo_);
    back_plain_fbo_ = 0;
    make_front();
    dirty = d3d_dirty_all;
  }

  // Frees what the device made for presenting and clears its slot in the context, which lets
  // compose() skip the screen and d3d_gl_create_device() use it again. Programs and samplers
  // belong to the context and stay.
  void backend_destroy() override {
    drain_deletions();
    if (front_fbo_) glDeleteFramebuffers(1, &front_fbo_);
    if (back_plain_fbo_) glDeleteFramebuffers(1, &back_plain_fbo_);
    if (front_tex_) glDeleteTextures(1, &front_tex_);
    for (int i = 0; i < 2; i++)
      if (ctx_->devices[i] == this) ctx_->devices[i] = nullptr;
    ctx_->cache.fbo = 0xFFFFFFFF;
  }

  // Deletes one GL object and forgets it in the caches. GL may hand the same name out again, and
  // an entry left behind would then match a new object by mistake.
  void delete_name(uint32_t kind, GLuint name) {
    // Framebuffers that use the object go with it.
    for (auto it = ctx_->fbos.begin(); it != ctx_->fbos.end();) {
      GLuint cn = (GLuint)(it->first >> 32), dn = (GLuint)((it->first >> 4) & 0x0FFFFFFF);
      bool uses = kind == d3d_kind_renderbuffer ? dn == name : (kind == d3d_kind_texture && cn == name);
      if (uses) {
        if (ctx_->cache.fbo == it->second) {
          glBindFramebuffer(GL_FRAMEBUFFER, 0);
          ctx_->cache.fbo = 0;
        }
        glDeleteFramebuffers(1, &it->second);
        it = ctx_->fbos.erase(it);
      } else {
        ++it;
      }
    }
    if (kind == d3d_kind_texture) {
      for (auto &t : ctx_->cache.tex)
        if (t == name) t = 0xFFFFFFFF;
      glDeleteTextures(1, &name);
    } else if (kind == d3d_kind_renderbuffer) {
      glDeleteRenderbuffers(1, &name);
    } else {
      if (ctx_->cache.layout_vbo == name) ctx_->cache.layout_vbo = 0xFFFFFFFF;
      glDeleteBuffers(1, &name);
    }
  }

  d3d_gl_context *ctx_;
  int screen_;
  GLuint front_tex_ = 0, front_fbo_ = 0, back_plain_fbo_ = 0;
  // CPU image of the uniform block, u_count vec4 slots, sent as one array. pack_matrices() and
  // pack_uniforms() each rewrite their part of it.
  float u_[u_count * 4] = {};
  // Generations of the block, the vertex constants and the pixel constants. The constants start at
  // 1 and a new program's record at 0, so a program gets them at its first use.
  uint64_t u_gen_ = 0, vc_gen_ = 1, pc_gen_ = 1;
  gl_vs_key vk_{};
  gl_fs_key fk_{};
  gl_program *prog_ = nullptr;  // program of the current keys
  GLuint stage_sampler_[d3d_ffp_stages] = {};
  bool any_light_ = false;
};

bool init_gl(d3d_gl_context *c) {
  // Keep the GL library loaded for the whole run, whatever windows come and go.
  static bool loaded = SDL_GL_LoadLibrary(nullptr) == 0;
  (void)loaded;
  // The version and profile must be asked for before the context is created.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  c->gl = SDL_GL_CreateContext(c->windows[0]);
  if (!c->gl) {
    log_line("cannot create the OpenGL 3.3 context: %s", SDL_GetError());
    return false;
  }
  SDL_GL_MakeCurrent(c->windows[0], c->gl);
  c->thread = std::this_thread::get_id();
  // The core profile has no default vertex array, so attribute set-up and draws need one bound.
  glGenVertexArrays(1, &c->vao);
  glBindVertexArray(c->vao);
  glGenBuffers(1, &c->stream_vbo);
  glGenBuffers(1, &c->stream_ibo);
  glGenTextures(1, &c->white);
  glBindTexture(GL_TEXTURE_2D, c->white);
  uint32_t white = 0xFFFFFFFFu;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
  // A single level is declared complete; otherwise a sampler with a mipmap filter would find the
  // texture incomplete and not read white.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // Direct3D takes the flat-shaded colour from the first vertex of a primitive, while GL's default
  // is the last.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  glEnable(GL_PROGRAM_POINT_SIZE);
  // Targets hold the image with its top row at GL's bottom, so the lower-left origin puts the
  // sprite's texture origin at the top left of the image.
  glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
  GLint n = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &n);
  for (GLint i = 0; i < n; i++) {
    // The core profile lists extensions one at a time through glGetStringi; the single long string
    // is gone.
    const char *e = (const char *)glGetStringi(GL_EXTENSIONS, (GLuint)i);
    if (e && (!std::strcmp(e, "GL_EXT_texture_filter_anisotropic") || !std::strcmp(e, "GL_ARB_texture_filter_anisotropic")))
      c->aniso = true;
  }
  if (c->aniso) glGetFloatv(0x84FF /* max max anisotropy */, &c->max_aniso);
  log_line("OpenGL %s on %s", (const char *)glGetString(GL_VERSION), (const char *)glGetString(GL_RENDERER));
  return true;
}

}  // namespace

// Accepts one or two windows and one or two screens. The windows stay the caller's, unless
// d3d_gl_open_hidden() marks its own afterwards, and when GL cannot be set up the context is
// freed.
d3d_gl_context *d3d_gl_open(SDL_Window *const *windows, int window_count, int screens) {
  if (!windows || window_count < 1 || window_count > 2 || screens < 1 || screens > 2 || !windows[0]) return nullptr;
  auto *c = new d3d_gl_context;
  c->window_count = window_count;
  c->screens = screens;
  for (int i = 0; i < window_count; i++) c->windows[i] = windows[i];
  if (!init_gl(c)) {
    delete c;
    return nullptr;
  }
  return c;
}

d3d_gl_context *d3d_gl_open_game(int screens) {
  // The second window is asked for just when there is a second screen; without it both screens
  // share window 0.
  SDL_Window *w[2] = {vid_sdl_window(0), screens > 1 ? vid_sdl_window(1) : nullptr};
  if (!w[0]) {
    log_line("no game window to draw in");
    return nullptr;
  }
  return d3d_gl_open(w, w[1] ? 2 : 1, screens);
}

d3d_gl_context *d3d_gl_open_hidden(int screens) {
  if (screens < 1 || screens > 2) return nullptr;
  bool own_sdl = false;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      log_line("cannot start SDL video: %s", SDL_GetError());
      return nullptr;
    }
    own_sdl = true;
  }
  // SDL picks the window's pixel format from the GL attributes, so they are set before the window
  // is created and not just before the context.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  static bool loaded = SDL_GL_LoadLibrary(nullptr) == 0;
  (void)loaded;
  SDL_Window *w = SDL_CreateWindow("halbern", 0, 0, 640 * screens, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!w) {
    log_line("cannot create a hidden window: %s", SDL_GetError());
    if (own_sdl) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  d3d_gl_context *c = d3d_gl_open(&w, 1, screens);
  if (!c) {
    SDL_DestroyWindow(w);
    if (own_sdl) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // From here the context owns the window, and d3d_gl_close() destroys it. On the failure paths
  // above, the window is destroyed here instead.
  c->own_window = true;
  c->own_sdl = own_sdl;
  return c;
}

void d3d_gl_close(d3d_gl_context *c) {
  if (!c) return;
  // Deletions act on the current context, which may have been left on the second window by a
  // present or released in the meantime.
  SDL_GL_MakeCurrent(c->windows[0], c->gl);
  for (auto &p : c->programs)
    if (p.second.prog) glDeleteProgram(p.second.prog);
  for (auto &s : c->vs_objects)
    if (s.second) glDeleteShader(s.second);
  for (auto &s : c->fs_objects)
    if (s.second) glDeleteShader(s.second);
  for (auto &s : c->samplers) glDeleteSamplers(1, &s.second);
  for (auto &f : c->fbos) glDeleteFramebuffers(1, &f.second);
  // Names queued by other threads since the last drain. The queue is read without its lock, so no
  // other thread may still be releasing resources.
  for (auto &d : c->deletions) {
    if (d.first == d3d_kind_texture) glDeleteTextures(1, &d.second);
    else if (d.first == d3d_kind_renderbuffer) glDeleteRenderbuffers(1, &d.second);
    else glDeleteBuffers(1, &d.second);
  }
  glDeleteTextures(1, &c->white);
  glDeleteBuffers(1, &c->stream_vbo);
  glDeleteBuffers(1, &c->stream_ibo);
  glDeleteVertexArrays(1, &c->vao);
  // The context is released from the window before both are destroyed.
  SDL_GL_MakeCurrent(c->windows[0], nullptr);
  SDL_GL_DeleteContext(c->gl);
  if (c->own_window) SDL_DestroyWindow(c->windows[0]);
  // SDL video stays up for the process: unloading the GL driver on every close leaks in the
  // driver and costs a reload at the next open.
  delete c;
}

// A screen holds one device at a time, so a second request fails until the first device is
// destroyed. The size limit matches the texture limit the device reports.
int32_t d3d_gl_create_device(d3d_gl_context *c, int screen, const d3d_present_params &params, d3d_device **out) {
  if (!c || !out || screen < 0 || screen >= c->screens || c->devices[screen] || params.back_buffer_width > 4096 ||
      params.back_buffer_height > 4096)
    return d3d_err_invalid_call;
  auto *d = new gl_device(c, screen, params);
  c->devices[screen] = d;
  *out = d;
  return d3d_ok;
}

int32_t d3d_gl_read_screen(d3d_gl_context *c, int screen, std::vector<uint8_t> *rgba, uint32_t *w, uint32_t *h) {
  // Checked against the size of the devices array; a screen the context was not opened with has no
  // device and is refused as well.
  if (!c || screen < 0 || screen >= 2 || !c->devices[screen]) return d3d_err_invalid_call;
  return c->devices[screen]->read_front_buffer(rgba, w, h);
}

int d3d_gl_program_count(d3d_gl_context *c) { return c ? c->program_count : 0; }

void d3d_gl_finish(d3d_gl_context *c) {
  if (c) glFinish();
}

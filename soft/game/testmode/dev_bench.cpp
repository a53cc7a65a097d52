// The pages of developer menu 2: the CPU and math benchmark, the movie and gun-board pages, the
// texture-format stress test, the stage-and-ripple demo and the noise bitmap writer.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cpu_info.h"
#include "core/movie.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/math.h"
#include "gfx/prim2d.h"
#include "gfx/shader.h"
#include "io/gunsensor.h"
#include "platform/crt/rand.h"
#include "platform/d3d/d3d.h"
#include "platform/os/clock.h"
#include "platform/os/drives.h"
#include "stage/stage_map.h"
#include "testmode/dev_tools.h"
#include "testmode/test_mode_local.h"

namespace {

// Pages for a developer menu, listed in kDevBenchPage as a caption with init, run and exit hooks,
// where null means the page has no such hook. Page state lives in file-level variables, so it
// carries over from one run call to the next. Most of the work happens in run, but TEXFORM does
// its own in a frame callback that init adds and exit removes. MAKETEX fills a texture and passes
// its locked pixels to dev_write_bmp24, which other code can also call.
int sw_down(int n) { return tm_in().switch_down(n); }

// ---- SIMD CHECK ----
constexpr const char *kRoutines[19] = {"CPU_ID",     "COMP MTRX", "LOAD TRANS ROT MTRX", "MULTI MTRX",
                                       "IDENTFY MTRX", "MULTI VECTOR", "MULTI 2VECTORS", "MULTI 4VECTORS",
                                       "CALC DIST",  "TRANS",     "SCALE",  "ROTX", "ROTY", "ROTZ", "LOOP1",
                                       "LOOP2",      "DIST LINE POS", "sqrt", "rsqrt"};
// simd_init leaves this alone, so the loop count and the timing history survive leaving and
// reopening the page.
struct bench_state {
  int32_t loop_count = 20000, routine = 0;
  // The last 60 timings in milliseconds. They start at zero and the sum is divided by 60 from the
  // start, so 15 frames of 8 ms show an average of 2.
  int32_t ring[60] = {};
  uint32_t frame = 0;
  // Volatile, so storing the final sine value here forces the compiler to keep the loops being
  // timed.
  volatile float sink = 0;
} g_bench;

void simd_init() {
  // Three work floats the routines once used; nothing reads them.
  g_bench.sink = 1.0f;
}
int32_t simd_run() {
  bench_state &b = g_bench;
  // The count moves by 1000 per call while one switch is held, and holding both changes nothing. A
  // count of zero or less makes both loops run no passes.
  if (sw_down(3) && !sw_down(1)) b.loop_count += 1000;
  if (sw_down(1) && !sw_down(3)) b.loop_count -= 1000;
  // The remainder of a negative number is negative in C++, so this must come before the table
  // lookup.
  if (b.routine < 0) b.routine = 18;
  tm_cell(1, 10, kTmWhite, "%s", kRoutines[b.routine % 19]);
  // For routine 0 the measured span covers the CPU query and the text formatting as well as the
  // two sine loops.
  const uint32_t start = os_ms();
  if (b.routine == 0) {
    int type = 0, family = 0, model = 0, stepping = 0, clock = 0;
    uint32_t features = 0;
    cpu_get_info(&type, &family, &model, &stepping, &clock, &features);
    tm_cell(12, 5, kTmWhite,
            "CPU   : %s\nCLOCK  : %4.1fMHz\nVENDER : %s\nTYPE  : %d\nFAMILY: %d\nMODEL : %d\nSTEP  : %d\n",
            cpu_get_brand(), static_cast<double>(clock), cpu_get_vendor(), type, family, model, stepping);
    // The cells do not follow bit order: CMOV is printed last but comes from bit 3. Features of
    // 0x19 show FPU, MMX and CMOV as 1 and the rest as 0.
    tm_cell(12, 12, kTmWhite, "FPU   : %d\nMMX   : %d\nSSEINT: %d\nSSEFP : %d\n3DNOW : %d\n3DNOWE: %d\nCMOV  :%d",
            features & 0x1 ? 1 : 0, features & 0x10 ? 1 : 0, features & 0x20 ? 1 : 0, features & 0x40 ? 1 : 0,
            features & 0x80 ? 1 : 0, features & 0x100 ? 1 : 0, features & 0x8 ? 1 : 0);
    float x = 70;
    // Each pass feeds its result to the next, and the second loop continues from the first, so no
    // pass can be dropped or reordered.
    for (int32_t i = 0; i < b.loop_count; i++) x = std::sin(x);
    for (int32_t i = 0; i < b.loop_count; i++) x = vec_sin_rad(x);
    b.sink = x;
  }
  // Unsigned subtraction stays right when the millisecond counter wraps: a start of 0xFFFFFFF0 and
  // an end of 0x10 give 32.
  const int32_t elapsed = static_cast<int32_t>(os_ms() - start);
  b.ring[b.frame % 60] = elapsed;
  int32_t sum = 0;
  for (int32_t v : b.ring) sum += v;
  tm_cell(12, 22, kTmWhite, "%8d : %4d msec (%4d msec) ", b.loop_count, elapsed, sum / 60);
  b.frame++;
  return 0;
}

// ---- SMAKER, MSAMPLE, OHMIC2D ----
bool g_smaker_flag;
void smaker_init() { g_smaker_flag = false; }
int32_t smaker_run() {
  tm_cell(12, 2, kTmRed, "ANGLE");
  return 0;
}
int32_t msample_run() {
  int64_t current = 0, stop = 0;
  // Two 64-bit numbers take at most 20 characters each and the fixed text 12, so 64 bytes hold the
  // longest line.
  char frames[64];
  if (movie_get_positions(&current, &stop))
    std::snprintf(frames, sizeof frames, "\n FRM :  %lld %lld \n", static_cast<long long>(current),
                  static_cast<long long>(stop));
  else
    std::snprintf(frames, sizeof frames, "\n FRM : stop \n");
  tm_cell(10, 10, kTmWhite,
          " S : START MOVIE\n O : START MOVIE TO TEXTURE \n E : STOP MOVIE\n P : PAUSE MOVIE\n R : RESTART MOVIE\n"
          " Q : QUIT\nMOVIE STATE : %d\n%s",
          movie_is_active(), frames);
  return 0;
}
int32_t ohmic_run() {
  tm_cell(12, 12, kTmWhite, "N : RUN\t\t\nF : OFF\t\t\nL : LED CHECK\t\nD : DIPSW\t\t\n");
  return 0;
}

// ---- TEXFORM ----
constexpr uint32_t fourcc(char a, char b, char c, char d) {
  // The first character goes in the lowest byte, so D, X, T, 1 gives 0x31545844. The characters
  // must be plain ASCII, because a negative char would set the upper bits.
  return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
         static_cast<uint32_t>(d) << 24;
}
// The sweep walks this table in order. Its length is repeated as a plain 36 in texform_frame and
// dev_texform_position, so the three must change together.
constexpr uint32_t kTexFormats[36] = {
    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 40, 41, 50, 51, 52, 60, 61, 62, 63, 64, 65,
    fourcc('U', 'Y', 'V', 'Y'), fourcc('Y', 'U', 'Y', '2'), fourcc('D', 'X', 'T', '1'), fourcc('D', 'X', 'T', '2'),
    fourcc('D', 'X', 'T', '3'), fourcc('D', 'X', 'T', '4'), fourcc('D', 'X', 'T', '5'),
    70, 71, 73, 75, 80, 77, 79};
// Position of the sweep. A format of 36 means that it has finished.
struct texform_state {
  int32_t format, pool, size;
} g_texform;

// Builds one vertex buffer, draws it the given number of times with each of the first count
// textures, then releases it. With 10 quads, 10 times and 8 textures that makes 80 draw calls. If
// the buffer cannot be created, nothing is drawn.
void quad_buffer_draws(int quads, int times, d3d_texture *const *textures, int count, float size) {
  if (!prim2d_create_quad_vb(quads)) return;
  prim2d_fill_quad_vb(size, size, quads);
  for (int t = 0; t < count; t++)
    for (int i = 0; i < times; i++) prim2d_draw_quad_vb(textures[t]);
  prim2d_release_quad_vb();
}

// Tests one combination per call: 36 formats, 2 pools and 7 sizes make 504 working calls.
void texform_frame() {
  texform_state &s = g_texform;
  d3d_device *d = g_gfx_device;
  // Returning here leaves the position unchanged, so a combination met while the device is lost is
  // tried again on a later frame.
  if (s.format >= 36 || !d || d->test_cooperative_level() != d3d_ok) return;
  gfx_set_clear_color(0xFFFF0000u);
  const uint32_t format = kTexFormats[s.format];
  const uint32_t pool = s.pool ? d3d_pool_managed : d3d_pool_default;
  const uint32_t size = static_cast<uint32_t>(s.size);
  d3d_texture *tex[8] = {};
  int made = 0;
  // A format the device refuses is not an error: the code falls through to the next combination.
  if (d->create_texture(size, size, 1, 0, format, pool, &tex[0]) == d3d_ok && tex[0]) {
    made = 1;
    d3d_surface_desc desc{};
    // The first texture is a probe. The other seven are created only if it reports the requested
    // format.
    if (tex[0]->get_level_desc(0, &desc) == d3d_ok && desc.format == format)
      for (; made < 8 && d->create_texture(size, size, 1, 0, format, pool, &tex[made]) == d3d_ok && tex[made]; made++) {
      }
    if (made == 8) {
      const float f = static_cast<float>(size);
      // Four loads that differ in batching: one call with a 2000-quad buffer, 800 single-quad
      // calls over eight textures, 800 single-quad calls on one texture, and 80 calls with a
      // 10-quad buffer.
      quad_buffer_draws(2000, 1, tex, 1, f);
      quad_buffer_draws(1, 100, tex, 8, f);
      if (prim2d_create_quad_vb(1)) {
        prim2d_fill_quad_vb(f, f, 1);
        for (int i = 0; i < 800; i++) prim2d_draw_quad_vb(tex[0]);
        prim2d_release_quad_vb();
      }
      quad_buffer_draws(10, 10, tex, 8, f);
    }
    // The array starts out null, so this also cleans up after a partly failed creation.
    for (d3d_texture *t : tex)
      if (t) t->release();
  }
  // The next combination: sizes 16..1024, then the managed pool, then the next format.
  if (s.size < 1024) {
    s.size *= 2;
  } else {
    s.size = 16;
    if (++s.pool > 1) {
      s.pool = 0;
      s.format++;
    }
  }
}
void texform_init() {
  // The size must start above zero, since doubling zero would keep the sweep on its first
  // combination.
  g_texform = {0, 0, 16};
  gfx_add_frame_callback(texform_frame);
}
int32_t texform_run() { return 0; }
// Without this the callback would go on creating textures after the page is left, until the sweep
// ran out.
void texform_exit() { gfx_remove_frame_callback(texform_frame); }

// ---- FLSAHGUN ----
constexpr int kFlashGunStart = 1, kFlashGunControl = 3;
void flashgun_init() {
  gunsensor_queue_command(kFlashGunStart);
  gunsensor_queue_command(kFlashGunControl);
}
int32_t flashgun_run() {
  tm_cell(12, 3, kTmWhite,
          "1 : START\t\t\n2 : STOP\t\t\n3 : CTRL FLASH\t\n4 : GET DT\t\t\n5 : GET ONCE\t\nC : CALIBRATION\n\n\n");
  tm_at(0, 0, kTmGreen, 316, 236, "+");
  // Static, so the first comparison after reopening the page is against the last reading of the
  // previous visit.
  static int last_x[2], last_y[2];
  for (int g = 0; g < 2; g++) {
    float fx = 0, fy = 0;
    int off = 0, x = 0, y = 0;
    gunsensor_read_gun(g, &fx, &fy, &off, &x, &y);
    // Fresh means the position changed since the last call; a new sample at the same point shows
    // 0.
    const int fresh = x != last_x[g] || y != last_y[g];
    last_x[g] = x;
    last_y[g] = y;
    // Both coordinates must be zero to count as out, so a reading of (0, 5) is still in.
    const int out = x == 0 && y == 0;
    const int cx = 0, cy = 0;  // nothing sets the calibration offsets
    tm_cell(12, 12 + g, kTmWhite, "%d :x %d y %d : out %d   calib (%d,%d)  pos(%d,%d) \n", fresh, x, y, out, cx, cy,
            cx + x, cy + y);
    tm_at(0, 0, kTmRed, cx + x - 4, cy + y - 4, "*");
  }
  gfx_set_clear_color(0xFF000000u);
  return 0;
}
void flashgun_exit() {}  // the port stays with its driver

// ---- STG ----
struct stg_state {
  // 0 starts the map load, 1 steps it until it reports completion, 2 runs the ripple demo.
  int32_t state;
  pose camera;
} g_stg;
void stg_init() {
  gfx_init_cameras();
  dlist_init();
  g_stg = {};
}
int32_t stg_run() {
  stg_state &s = g_stg;
  gfx_set_camera_pose(&s.camera, camera_id{0});
  // The camera turns in every state, including while the map loads.
  s.camera.rot.y += 0.01f;
  switch (s.state) {
    case 0:
      stage_map_load_start(0);
      s.state = 1;
      break;
    case 1:
      if (stage_map_load_step()) {
        // Runs once, between the end of loading and the first ripple.
        shader_ripple_clear();
        s.state = 2;
      }
      break;
    default: {
      const vec3 at{0, 0, 0};
      tm_cell(10, 10, kTmWhite, "%4.2f,%4.2f,%4.2f \n", static_cast<double>(at.x), static_cast<double>(at.y),
              static_cast<double>(at.z));
      shader_ripple_start(&at);
      shader_ripple_update();
      break;
    }
  }
  return 0;
}
void stg_exit() { shader_ripple_stop(); }

// ---- MAKETEX ----
d3d_texture *g_maketex;
void maketex_init() {
  g_maketex = nullptr;
  // The pointer is nulled first, so a missing device or failed creation leaves null, which run
  // checks. Direct3D 9 lets managed textures be locked, unlike ordinary default-pool ones.
  if (g_gfx_device) g_gfx_device->create_texture(256, 256, 1, 0, d3d_fmt_a8r8g8b8, d3d_pool_managed, &g_maketex);
}
int32_t maketex_run() {
  if (!g_maketex) return 1;
  d3d_locked_rect lr{};
  if (g_maketex->lock_rect(0, &lr, nullptr, 0) != d3d_ok || !lr.bits) return 1;
  d3d_surface_desc desc{};
  g_maketex->get_level_desc(0, &desc);
  for (uint32_t y = 0; y < desc.height; y++) {
    // Rows are stepped by the pitch, since the driver may make them longer than four bytes per
    // pixel.
    auto *row = static_cast<uint8_t *>(lr.bits) + static_cast<size_t>(y) * static_cast<size_t>(lr.pitch);
    for (uint32_t x = 0; x < desc.width; x++) {
      // Seven pixels in eight become zero and the rest take a second random byte. The byte fills
      // all four channels, so the specks are grey with matching alpha.
      const uint8_t b = (crt_rand() & 7) ? 0 : static_cast<uint8_t>(crt_rand());
      std::memset(row + 4 * x, b, 4);
    }
  }
  const bool argb = desc.format == d3d_fmt_a8r8g8b8 || desc.format == d3d_fmt_x8r8g8b8;
  // Must come before the unlock, because the pixel pointer is valid only while the texture is
  // locked.
  dev_write_bmp24(os_host_path("d:\\maketex.bmp").c_str(), static_cast<int>(desc.width),
                  static_cast<int>(desc.height), argb ? static_cast<const uint8_t *>(lr.bits) : nullptr, lr.pitch);
  g_maketex->unlock_rect(0);
  return 1;
}
void maketex_exit() {
  if (g_maketex) g_maketex->release();
  g_maketex = nullptr;
}

// Writes the low byte first whatever the host order, as BMP requires: 0x1234 becomes 34 12.
void put16(std::vector<uint8_t> &v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void put32(std::vector<uint8_t> &v, uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}

}  // namespace

// Takes 4-byte pixels in blue, green, red, alpha order with a pitch in bytes, and drops the alpha.
// A null source gives a black image. Returns 1 only when the whole file was written and closed,
// and 0 for bad arguments or a file error.
int dev_write_bmp24(const char *path, int width, int height, const uint8_t *argb, int pitch) {
  if (!path || !*path || width <= 0 || height <= 0) return 0;
  // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16,
  // while 256 needs 768 and no padding.
  const uint32_t row = (3u * static_cast<uint32_t>(width) + 3u) & ~3u;
  const uint32_t image = row * static_cast<uint32_t>(height);
  std::vector<uint8_t> out;
  out.reserve(54 + image);
  out.push_back('B');
  out.push_back('M');
  // The 14-byte file header continues with the total size, a reserved zero and the pixel offset of
  // 54, which is 14 plus the 40-byte info header.
  put32(out, image + 54);
  put32(out, 0);
  put32(out, 54);
  put32(out, 40);
  put32(out, static_cast<uint32_t>(width));
  // A positive height declares the rows bottom-up, which the loop below must match.
  put32(out, static_cast<uint32_t>(height));
  put16(out, 1);
  put16(out, 24);
  put32(out, 0);
  put32(out, 0);
  // Pixels per metre in each direction, about 300 dots per inch.
  put32(out, 11800);
  put32(out, 11800);
  put32(out, 0);
  put32(out, 0);
  for (int y = height - 1; y >= 0; y--) {
    const size_t at = out.size();
    // The zero fill supplies the row padding, and the whole row when there is no source.
    out.resize(at + row, 0);
    if (!argb) continue;
    const uint8_t *src = argb + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    for (int x = 0; x < width; x++) {
      out[at + 3 * x] = src[4 * x];          // blue
      out[at + 3 * x + 1] = src[4 * x + 1];  // green
      out[at + 3 * x + 2] = src[4 * x + 2];  // red
    }
  }
  FILE *f = std::fopen(path, "wb");
  if (!f) return 0;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // The close runs even after a short write, so the handle is not leaked, and data lost in the
  // final flush counts as failure.
  return std::fclose(f) == 0 && ok ? 1 : 0;
}

int32_t dev_bench_loop_count() { return g_bench.loop_count; }
void dev_bench_set_loop_count(int32_t n) { g_bench.loop_count = n; }
// Each output pointer may be null. Returns 1 while formats remain and 0 once the sweep has passed
// the last one.
int dev_texform_position(int *format, int *pool, int *size) {
  if (format) *format = g_texform.format;
  if (pool) *pool = g_texform.pool;
  if (size) *size = g_texform.size;
  return g_texform.format < 36 ? 1 : 0;
}

const dev_menu_entry kDevBenchPage[kDevBenchPages] = {
    {"SIMD CHECK", simd_init, simd_run, nullptr},        {"SMAKER", smaker_init, smaker_run, nullptr},
    {"MSAMPLE", nullptr, msample_run, nullptr},          {"TEXFORM", texform_init, texform_run, texform_exit},
    {"OHMIC2D", nullptr, ohmic_run, nullptr},            {"FLSAHGUN", flashgun_init, flashgun_run, flashgun_exit},
    {"STG", stg_init, stg_run, stg_exit},                {"MAKETEX", maketex_init, maketex_run, maketex_exit},
};

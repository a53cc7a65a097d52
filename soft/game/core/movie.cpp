// The movie player and the MOVIE task.
//
// The decoder thread (platform/movie) fills a ring of CPU pictures; everything else runs on
// "MAIN LOOP": the MOVIE task picks the picture due on the movie clock, copies each screen's part
// into that screen's staging texture and from there into its drawing texture, and the renderer's
// frame callback draws the drawing texture. So the renderer never reads a texture being written.
#include "core/movie.h"

#include "core/ini.h"
#include "core/log.h"
#include "core/main_loop.h"
#include "core/task.h"
#include "gfx/display.h"
#include "gfx/post.h"
#include "platform/movie/movie_decoder.h"
#include "platform/os/clock.h"
#include "platform/os/drives.h"
#include "platform/sound/sound.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kTexHeight = 512;
constexpr size_t kMaxPath = 255;
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kFramesPerSecond = 30;

struct movie_screen {
  d3d_texture *staging;  // system memory, written by the copy
  d3d_texture *drawing;  // default pool, what the callback draws
};

struct movie_state {
  int32_t requested;
  int32_t mode;          // 1 drawn, else decoded undrawn
  int32_t playing;       // 0 idle, 1 playing
  int32_t stop_request;
  int32_t active;
  int32_t volume;        // -10000..0, taken at the next open
  std::string path;      // data directory, "\tom\", file name
  movie_decoder *decoder;
  int32_t width, height;
  movie_screen screen[gfx_max_screens];
  int32_t screens;
  int32_t tex_width;     // (3 - screens) * 512
  int32_t frames_copied; // up to 4; 0 while idle
  int32_t copy_w, copy_h;
  bool callback;         // the draw callback holds a slot
  bool sound;            // the sound stream is open
  bool skip_logged;
  int64_t open_ticks;
  int64_t steps;         // playing steps since the open
  int64_t clock;         // movie clock of the last step, 100-ns units
};

movie_state g_movie{};

int write_sound(void *, const int16_t *frames, int count) { return sound_stream_write(frames, count); }

d3d_device *device_of(int s) {
  const display_record *dr = gfx_get_display();
  return s < dr->screens ? dr->screen[s].device : nullptr;
}

void release_texture(d3d_texture **t) {
  if (*t) (*t)->release();
  *t = nullptr;
}

// The screen's drawing texture, filled from its staging texture cleared to black.
bool create_drawing(int s) {
  movie_screen &ms = g_movie.screen[s];
  d3d_device *dev = device_of(s);
  if (!dev || !ms.staging) return false;
  if (dev->create_texture(g_movie.tex_width, kTexHeight, 1, 0, d3d_fmt_x8r8g8b8, d3d_pool_default, &ms.drawing) !=
      d3d_ok) {
    ms.drawing = nullptr;
    return false;
  }
  d3d_locked_rect lr{};
  if (ms.staging->lock_rect(0, &lr, nullptr, 0) == d3d_ok) {
    std::memset(lr.bits, 0, static_cast<size_t>(lr.pitch) * kTexHeight);
    ms.staging->unlock_rect(0);
  }
  d3d_surface *src = nullptr, *dst = nullptr;
  ms.staging->get_surface_level(0, &src);
  ms.drawing->get_surface_level(0, &dst);
  const bool ok = src && dst && dev->copy_rects(src, nullptr, dst, 0, 0) == d3d_ok;
  if (src) src->release();
  if (dst) dst->release();
  return ok;
}

bool create_textures(int s) {
  movie_screen &ms = g_movie.screen[s];
  d3d_device *dev = device_of(s);
  if (!dev) return true;  // no renderer on this screen: decoded undrawn
  if (dev->create_texture(g_movie.tex_width, kTexHeight, 1, 0, d3d_fmt_x8r8g8b8, d3d_pool_systemmem, &ms.staging) !=
      d3d_ok) {
    ms.staging = nullptr;
    return false;
  }
  return create_drawing(s);
}

// Over the whole current screen, flipped (the rows are bottom-up) and filtered, from the second
// copied frame on and only in mode 1.
void draw_movie() {
  movie_draw_call c;
  if (movie_draw_call_for(gfx_get_current_screen(), &c))
    post_draw_texture_rect(nullptr, c.color, c.texture, &c.source, c.width, c.height, c.flags, c.set_format);
}

bool movie_open() {
  const char *name = g_movie.path.c_str();
  if (g_movie.path.size() > kMaxPath) {
    sys_log("movie: %s: path longer than %zu characters\n", name, kMaxPath);
    return false;
  }
  int rate = 0, channels = 0;
  g_movie.sound = sound_stream_open(g_movie.volume, &rate, &channels) != 0;
  const movie_audio_sink sink{rate, channels, write_sound, nullptr};
  std::string error;
  const std::string host = os_host_path(name);
  g_movie.decoder = movie_dec_open_file(host.c_str(), g_movie.sound ? &sink : nullptr, &error);
  if (!g_movie.decoder) {
    sys_log("movie: cannot play %s: %s\n", name, error.c_str());
    return false;
  }
  const movie_info &info = movie_dec_info(g_movie.decoder);
  if (!info.audio_problem.empty()) sys_log("movie: %s plays without sound: %s\n", name, info.audio_problem.c_str());
  if (g_movie.sound && !info.audio) {
    sound_stream_close();
    g_movie.sound = false;
  }
  g_movie.width = info.width;
  g_movie.height = info.height;
  g_movie.screens = std::clamp<int32_t>(gfx_get_display()->screens, 1, gfx_max_screens);
  g_movie.tex_width = (3 - g_movie.screens) * 512;
  for (int s = 0; s < g_movie.screens; s++)
    if (!create_textures(s)) {
      sys_log("movie: cannot play %s: screen %d textures cannot be made\n", name, s);
      return false;
    }
  if (gfx_add_frame_callback(draw_movie) < 4) {
    g_movie.callback = true;
  } else {
    sys_log("movie: %s: no free frame-callback slot; it plays undrawn\n", name);
  }
  g_movie.open_ticks = os_perf_counter();
  g_movie.steps = 0;
  g_movie.clock = 0;
  return true;
}

// A screen whose device is lost gives its drawing texture up (the device resets only without
// default-pool resources) and gets it back, cleared, once the device works again.
void follow_devices() {
  for (int s = 0; s < g_movie.screens; s++) {
    movie_screen &ms = g_movie.screen[s];
    d3d_device *dev = device_of(s);
    if (!dev || !ms.staging) continue;
    const bool ok = dev->test_cooperative_level() == d3d_ok;
    if (!ok && ms.drawing) {
      release_texture(&ms.drawing);
      sys_log("movie: screen %d lost; its texture waits for the reset\n", s);
    } else if (ok && !ms.drawing && !create_drawing(s)) {
      release_texture(&ms.drawing);
    }
  }
}

void upload(const movie_picture &pic) {
  for (int s = 0; s < g_movie.screens; s++) {
    movie_screen &ms = g_movie.screen[s];
    if (!ms.staging) continue;
    d3d_locked_rect lr{};
    if (ms.staging->lock_rect(0, &lr, nullptr, 0) != d3d_ok) continue;
    const movie_part_size size = movie_copy_part(pic, s, g_movie.screens, static_cast<uint8_t *>(lr.bits), lr.pitch,
                                                 g_movie.tex_width, kTexHeight);
    ms.staging->unlock_rect(0);
    g_movie.copy_w = size.width;
    g_movie.copy_h = size.height;
    if (!ms.drawing || size.width <= 0 || size.height <= 0) continue;
    d3d_surface *src = nullptr, *dst = nullptr;
    ms.staging->get_surface_level(0, &src);
    ms.drawing->get_surface_level(0, &dst);
    const d3d_rect r{0, 0, size.width, size.height};
    if (src && dst) device_of(s)->copy_rects(src, &r, dst, 0, 0);
    if (src) src->release();
    if (dst) dst->release();
  }
  if (g_movie.frames_copied < 4) g_movie.frames_copied++;
}

// The movie clock: the platform clock since the open; under the fast clock one frame period per
// frame, so that headless runs show the same pictures every time.
int64_t movie_clock() {
  if (os_clock_is_fast()) return g_movie.steps * kTicksPerSecond / kFramesPerSecond;
  return std::max<int64_t>(0, os_perf_counter() - g_movie.open_ticks);
}

void end_movie() {
  movie_release();
  g_movie.stop_request = 0;
  g_movie.active = 0;
  g_movie.playing = 0;
}

}  // namespace

int32_t movie_request_play(const char *file_name, int32_t mode) {
  if (g_movie.playing || !file_name) return 0;
  g_movie.requested = 1;
  g_movie.mode = mode;
  g_movie.path = std::string(sys_get_data_dir()) + "\\tom\\" + file_name;
  g_movie.active = 1;
  return 1;
}

void movie_request_stop() { g_movie.stop_request = 1; }

int32_t movie_is_active() { return g_movie.active; }

void movie_set_volume(int32_t volume) { g_movie.volume = std::clamp(volume, movie_volume_min, movie_volume_max); }

int32_t movie_get_volume() { return g_movie.volume; }

int32_t movie_get_positions(int64_t *current, int64_t *stop) {
  int64_t cur = -1, end = -1;
  const bool open = g_movie.decoder != nullptr;
  if (open) {
    end = movie_dec_info(g_movie.decoder).duration;
    cur = end > 0 ? std::min(g_movie.clock, end) : g_movie.clock;
  }
  if (current) *current = cur;
  if (stop) *stop = end;
  return open ? 1 : 0;
}

int32_t movie_step() {
  if (!g_movie.playing) {
    g_movie.frames_copied = 0;
    if (!g_movie.requested) return 0;
    g_movie.requested = 0;
    g_movie.stop_request = 0;
    g_movie.playing = 1;
    g_movie.skip_logged = false;
    if (movie_open()) return 0;
    end_movie();
    return -1;
  }
  follow_devices();
  std::string error;
  const movie_dec_status status = movie_dec_status_of(g_movie.decoder, &error);
  if (status == movie_dec_status::failed)
    sys_log("movie: %s broke off: %s\n", g_movie.path.c_str(), error.c_str());
  if (!g_movie.skip_logged && movie_dec_skipped(g_movie.decoder) > 0) {
    sys_log("movie: %s: damaged data skipped\n", g_movie.path.c_str());
    g_movie.skip_logged = true;
  }
  if (status != movie_dec_status::running || g_movie.stop_request) {
    end_movie();
    return 0;
  }
  g_movie.clock = movie_clock();
  const movie_picture *pic = movie_dec_take(g_movie.decoder, g_movie.clock, os_clock_is_fast());
  if (pic) {
    upload(*pic);
    movie_dec_give_back(g_movie.decoder, pic);
  }
  g_movie.steps++;
  return 0;
}

void movie_release() {
  if (g_movie.callback) gfx_remove_frame_callback(draw_movie);
  g_movie.callback = false;
  movie_dec_close(g_movie.decoder);
  g_movie.decoder = nullptr;
  if (g_movie.sound) sound_stream_close();
  g_movie.sound = false;
  for (movie_screen &ms : g_movie.screen) {
    release_texture(&ms.drawing);
    release_texture(&ms.staging);
  }
  g_movie.frames_copied = 0;
  g_movie.copy_w = g_movie.copy_h = 0;
  g_movie.requested = 0;
  g_movie.playing = 0;
  g_movie.active = 0;
}

int32_t task_movie_step(task_node *node) {
  if (node->step == 0) node->step = 1;
  if (sys_is_closing()) {
    movie_release();
    task_finish(node);
    return 0;
  }
  return movie_step();
}

int32_t movie_frames_copied() { return g_movie.frames_copied; }

bool movie_draw_call_for(int s, movie_draw_call *out) {
  if (g_movie.frames_copied < 2 || g_movie.mode != 1) return false;
  if (s < 0 || s >= gfx_max_screens || !g_movie.screen[s].drawing) return false;
  *out = movie_draw_call{g_movie.screen[s].drawing, d3d_rect{0, 0, g_movie.copy_w, g_movie.copy_h},
                         g_movie.tex_width, kTexHeight, 0xFFFFFFFF, 5, 1};
  return true;
}

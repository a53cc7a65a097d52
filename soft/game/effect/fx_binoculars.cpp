// The binoculars view: a narrowed, slightly swaying field of view on both screens, red
// instrument readouts, a scan band, a frame that shrinks or grows while the zoom changes, and the
// eyepiece mask (mirrored on screen 1).
//
// The 2D queue spans both screens, so everything placed in whole-display coordinates (readouts,
// lines, frame, ticks, bars) is queued once, in screen 0's draw; the scan band and the mask are
// queued per screen at that screen's origin.
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "effect/fx_local.h"

namespace {

enum : int32_t { kStart = 0, kSteady = 1, kZooming = 3, kClosing = 4 };
constexpr float kSwaySpeed[3] = {0.056f, -0.042f, 0.123f};
constexpr float kDegrees = 57.29578f;

struct binoculars_work {
  float zoom;
  float base_fov;
  int32_t state;
  float target;
  float previous;
  float fraction;
  float last_fraction;
  int16_t scan;
  int16_t scan_pause;
};

// The sway angles live in the object's rotation, the frame counter in its frame.
float &sway(display_object *o, int i) { return i == 0 ? o->rotation.x : i == 1 ? o->rotation.y : o->rotation.z; }

int32_t binoculars_update(display_object *o);

binoculars_work *binoculars_of(display_object *o) {
  if (!o || !o->header || o->update != binoculars_update) return nullptr;
  return fx_work<binoculars_work, 1>(o);
}

int32_t binoculars_update(display_object *o) {
  binoculars_work *w = fx_work<binoculars_work, 1>(o);
  if (!w) return 1;
  switch (w->state) {
    case kStart:
      fx_links_get().play_se(204);
      w->state = kSteady;
      return 0;
    case kZooming:
      // Five steps of 0.2, the last landing on the target exactly.
      w->last_fraction = w->fraction;
      w->fraction += 0.2f;
      if (w->fraction >= 0.999f) {
        w->zoom = w->target;
        w->fraction = 0;
        w->state = kSteady;
      } else {
        w->zoom = w->previous + (w->target - w->previous) * w->fraction;
      }
      return 0;
    case kClosing:
      return 1;
    default:
      for (int i = 0; i < 3; ++i) sway(o, i) = fx_wrap_2pi(sway(o, i) + kSwaySpeed[i]);
      if (w->scan_pause > 50) {
        w->scan = static_cast<int16_t>(w->scan + 9);
        if (w->scan > 540) w->scan = 0, w->scan_pause = 0;
      }
      ++o->frame;
      ++w->scan_pause;
      return 0;
  }
}

void binoculars_free(display_object *o) {
  const fx_links &l = fx_links_get();
  if (const binoculars_work *w = fx_work<binoculars_work, 1>(o))
    for (int s = 0; s < 2; ++s) l.set_screen_fov(w->base_fov, screen_id{s});
  fx_env(fx_env_restore_fog_range, 2);
  l.set_afterimage(255);
  l.set_scene_mode(l.stage_id(), l.night());
}

void text(int x, int y, uint32_t color, uint32_t flags, const char *fmt, ...) __attribute__((format(printf, 5, 6)));
void text(int x, int y, uint32_t color, uint32_t flags, const char *fmt, ...) {
  char buf[64];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  fx_links_get().text_at(0, flags, color, x, y, buf);
}

void readouts(const display_object *o, const binoculars_work &w, float fov, float pitch, float yaw, const pose &cam,
              uint32_t h) {
  text(100, 210, h, 0, "G-J42");
  text(100, 219, h, 0, "No.0x80");
  text(100, 238, h, 0, "[ DEFAULT ]");
  text(100, 250, h, 0, "Zoom---x[%3.4f]", w.zoom);
  text(100, 259, h, 0, "AGL_val [%3.4f]", fov * kDegrees);
  text(100, 268, h, 0, "BAGL_val[%3.4f]", w.base_fov * kDegrees);
  text(100, 287, h, 0, "DMY_CNT[%d]", o->frame);
  text(640, 82, h, 0x60001, "BINOCS EFFECT ver.0.4");
  text(640, 115, h, 0x60001, "%3.3f", yaw * kDegrees);
  text(830, 310, h, 0x60001, "%3.3f", pitch * kDegrees);
  text(810, 385, h, 0, "HALBERN erectronic BINOCS");
  text(810, 395, h, 0, "TYPE CODE..3f4bc");
  text(1045, 210, h, 0, "Freqency Pattern");
  text(1045, 256, h, 0, "GPS     [%3.3f]", cam.pos.x);
  text(1045, 264, h, 0, "World   [%3.3f]", cam.pos.y);
  text(1045, 272, h, 0, "Position[%3.3f]", cam.pos.z);
  text(1045, 290, h, 0, "MODE..[ NORMAL ]");
  for (int k = 0; k < 6; ++k) {
    text(320 + 24 * k, 370, h, 2, "O");
    text(328 + 24 * k, 387, h, 2, "O");
  }
}

// The zoom frame's half sizes at a fraction: 20 x 20 growing to 120 x 80 when zooming in.
void frame_at(const binoculars_work &w, float f, float *hw, float *hh) {
  const float t = w.target >= w.previous ? f : 1 - f;
  *hw = 20 + 100 * t;
  *hh = 20 + 60 * t;
}

void zoom_frame(const binoculars_work &w, uint32_t h) {
  const fx_links &l = fx_links_get();
  float aw, ah, bw, bh;
  frame_at(w, w.last_fraction, &aw, &ah);
  frame_at(w, w.fraction, &bw, &bh);
  // The band between the two frames: outer and inner rectangle, four quads.
  const float ow = std::fmax(aw, bw), oh = std::fmax(ah, bh), iw = std::fmin(aw, bw), ih = std::fmin(ah, bh);
  const float cx = 640, cy = 240;
  const prim2d_point quads[4][4] = {
      {{cx - ow, cy - oh}, {cx + ow, cy - oh}, {cx + iw, cy - ih}, {cx - iw, cy - ih}},
      {{cx + ow, cy - oh}, {cx + ow, cy + oh}, {cx + iw, cy + ih}, {cx + iw, cy - ih}},
      {{cx + ow, cy + oh}, {cx - ow, cy + oh}, {cx - iw, cy + ih}, {cx + iw, cy + ih}},
      {{cx - ow, cy + oh}, {cx - ow, cy - oh}, {cx - iw, cy - ih}, {cx - iw, cy + ih}},
  };
  const uint32_t colors[4] = {h, h, h, h};
  for (const auto &q : quads) l.fill_quad(q, colors, 1, 6);
  l.frame_rect(cx - bw, cy - bh, cx + bw, cy + bh, h, 1, 6);
}

void instruments(const display_object *o, float pitch, float yaw, uint32_t h) {
  const fx_links &l = fx_links_get();
  static const float kRects[8][4] = {{95, 205, 270, 300},   {520, 160, 760, 320}, {620, 220, 660, 260},
                                     {557, 91, 723, 109},   {560, 94, 720, 105},  {822, 177, 838, 303},
                                     {825, 180, 835, 300},  {1185, 205, 1040, 303}};
  for (const auto &r : kRects) l.frame_rect(r[0], r[1], r[2], r[3], h, 1, 6);
  static const float kLines[10][4] = {{640, 140, 640, 340}, {500, 240, 780, 240}, {540, 82, 510, 110},
                                      {510, 110, 340, 110}, {740, 82, 770, 110},  {770, 110, 940, 110},
                                      {500, 398, 475, 365}, {475, 365, 240, 365}, {780, 398, 805, 365},
                                      {805, 365, 1040, 365}};
  for (const auto &s : kLines) l.line2d(s[0], s[1], s[2], s[3], h, 1);
  const float x0 = 560 + std::fmod(std::fabs(yaw * 100 * kDegrees), 10.0f);
  for (int i = 0; i < 16; ++i) l.line2d(x0 + 10 * i, 148, x0 + 10 * i, 158, h, 1);
  const float y0 = 180 + std::fmod(std::fabs(pitch * 100 * kDegrees), 10.0f);
  for (int i = 0; i < 12; ++i) l.line2d(762, y0 + 10 * i, 772, y0 + 10 * i, h, 1);
  const float a1 = o->rotation.x, a2 = o->rotation.y, a3 = o->rotation.z;
  const float bars[5] = {30 * std::sin(a3) * std::cos(a1), 34 * std::cos(a2) * std::sin(a3),
                         37 * std::cos(a1) * std::sin(a2), 32 * std::sin(a1) * std::cos(a2),
                         28 * std::cos(a2) * std::cos(a1)};
  for (int i = 0; i < 5; ++i) l.fill_rect(1130, 220 + 6.0f * i, 1130 + bars[i], 224 + 6.0f * i, h, 1, 6);
}

void binoculars_draw(display_object *o) {
  const binoculars_work *w = fx_work<binoculars_work, 1>(o);
  if (!w) return;
  const fx_links &l = fx_links_get();
  const int s = fx_current_screen();
  const float a1 = o->rotation.x, a2 = o->rotation.y, a3 = o->rotation.z;
  const float zoom = w->zoom > 0 ? w->zoom : 1;
  const float fov = w->base_fov / zoom;
  l.set_screen_fov(fov, screen_id{s});
  pose cam{};
  l.get_camera_pose(&cam, s);
  const float pitch = std::sin(a3) * std::cos(a1) * 0.0023f;
  const float yaw = std::sin(a3) * std::sin(a2) * 0.0027f;
  cam.rot.x += pitch;
  cam.rot.y += yaw;
  l.set_screen_pose(&cam, screen_id{s});
  const uint32_t h = (o->frame & 1 ? 166u : 230u) << 24 | 0xFF2010u;
  if (s == 0) {
    readouts(o, *w, fov, pitch, yaw, cam, h);
    if (w->state == kZooming) zoom_frame(*w, h);
    instruments(o, pitch, yaw, h);
  }
  const float b = 640.0f * s;
  if (w->scan > 0) {
    const float p = w->scan;
    const prim2d_point band[4] = {{b, p - 100}, {b + 640, p - 100}, {b + 640, p}, {b, p}};
    const uint32_t clear = h & 0x00FFFFFFu, half = ((h >> 24) / 2) << 24 | (h & 0x00FFFFFFu);
    const uint32_t colors[4] = {clear, clear, half, half};
    l.fill_quad(band, colors, 1, 6);
  }
  l.mask(b, 0, b + 640, 480, s == 1, 0xFF000000u, 6);
}

}  // namespace

display_object *fx_spawn_binoculars(float zoom, int) {
  fx_record("binoculars", zoom);
  fx_scope scope;
  display_object *o = fx_create(binoculars_update, binoculars_free, binoculars_draw, fx_list_flash);
  if (!o) return nullptr;
  binoculars_work *w = fx_take_work<binoculars_work, 1>(o);
  if (!w) return nullptr;
  const fx_links &l = fx_links_get();
  o->flags &= ~dobj_frustum_test;
  w->zoom = w->target = w->previous = zoom;
  w->base_fov = l.camera_fov(0);
  w->state = kStart;
  for (int i = 0; i < 3; ++i) sway(o, i) = fx_frand() * fx_pi;
  o->frame = 0;
  fx_env(fx_env_fade_fog_range, 15, 0, 0, 700, 0.001f);
  l.filter_type(0, 4, nullptr);
  l.play_se(157);
  l.set_afterimage(220);
  return o;
}

void fx_binoculars_set_zoom(display_object *o, float zoom) {
  fx_record("binoculars_zoom", zoom);
  binoculars_work *w = binoculars_of(o);
  if (!w) return;
  w->previous = w->target;
  w->target = std::isfinite(zoom) ? std::fmin(std::fmax(zoom, 1.0f), 100.0f) : 1.0f;
  w->state = kZooming;
}

void fx_binoculars_close(display_object *o) {
  fx_record("binoculars_close");
  if (binoculars_work *w = binoculars_of(o)) w->state = kClosing;
}

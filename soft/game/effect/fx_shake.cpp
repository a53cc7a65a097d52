// Screen shake and field-of-view kick: shakes set three shared angle offsets that a one-frame
// camera hook adds to view 0; the kick pumps both screens' field of view under the afterimage.
#include "effect/fx_local.h"

#include "gfx/camera.h"
#include "gfx/post.h"

#include <cmath>

namespace {

// Two recorded curves of (pitch, yaw, roll) degrees around (0, 180, 0); curve 1 is the faster one
// and rests from entry 34 on.
constexpr float kCurves[2][50][3] = {
  {
    {0, 180, 0}, {3.132f, 169.658f, 5.407f}, {8.588f, 161.668f, 354.619f},
    {354.509f, 173.138f, 358.427f}, {350.111f, 194.124f, 3.199f}, {357.73f, 183.48f, 354.184f},
    {4.649f, 173.763f, 3.383f}, {14.625f, 171.323f, 354.315f}, {16.738f, 178.291f, 357.042f},
    {3.241f, 183.405f, 356.909f}, {357.571f, 187.223f, 2.244f}, {358.684f, 190.178f, 3.506f},
    {4.801f, 183.935f, 357.242f}, {5.128f, 180.544f, 356.406f}, {2.911f, 181.515f, 356.624f},
    {0.876f, 184.592f, 357.438f}, {0.282f, 186.93f, 359.332f}, {0.523f, 185.806f, 1.82f},
    {4.693f, 182.27f, 2.992f}, {9.664f, 180.05f, 1.329f}, {11.879f, 178.56f, 358.35f},
    {12.893f, 178.971f, 356.691f}, {12.838f, 181.938f, 357.977f}, {12.743f, 182.895f, 0.583f},
    {11.039f, 184.348f, 2.273f}, {9.237f, 184.737f, 2.461f}, {7.767f, 184.943f, 2.187f},
    {7.204f, 184.553f, 1.649f}, {7.103f, 183.446f, 1.044f}, {7.244f, 182.457f, 0.57f},
    {7.043f, 181.61f, 0.188f}, {5.889f, 180.589f, 359.751f}, {3.98f, 178.794f, 359.29f},
    {3.139f, 177.637f, 358.84f}, {2.384f, 177.913f, 358.434f}, {0.961f, 178.669f, 358.106f},
    {359.629f, 179.969f, 357.889f}, {359.257f, 181.297f, 357.815f}, {358.929f, 182.086f, 357.961f},
    {358.145f, 181.919f, 358.327f}, {357.248f, 181.052f, 358.835f}, {356.476f, 179.906f, 359.406f},
    {356.097f, 178.872f, 359.963f}, {356.428f, 178.303f, 0.426f}, {357.214f, 178.227f, 0.72f},
    {357.956f, 178.395f, 0.762f}, {358.627f, 178.727f, 0.598f}, {359.195f, 179.142f, 0.341f},
    {359.631f, 179.554f, 0.104f}, {359.906f, 179.872f, 0},
  },
  {
    {0, 180, 0}, {3.132f, 169.658f, 5.407f}, {354.509f, 173.138f, 358.427f},
    {350.111f, 194.124f, 3.199f}, {4.649f, 173.763f, 3.383f}, {14.625f, 171.323f, 354.315f},
    {3.241f, 183.405f, 356.909f}, {357.571f, 187.223f, 3.506f}, {4.801f, 183.935f, 357.242f},
    {5.128f, 180.544f, 356.421f}, {1.962f, 183.111f, 357.438f}, {0.282f, 186.93f, 0.616f},
    {4.693f, 182.27f, 2.992f}, {9.664f, 180.05f, 359.84f}, {12.893f, 178.971f, 356.691f},
    {12.838f, 181.938f, 359.258f}, {11.039f, 184.348f, 2.273f}, {9.237f, 184.737f, 2.265f},
    {7.204f, 184.553f, 1.398f}, {7.103f, 183.446f, 0.57f}, {7.043f, 181.61f, 0.01f},
    {5.889f, 180.589f, 359.397f}, {3.139f, 177.637f, 358.8f}, {2.384f, 177.913f, 358.29f},
    {359.629f, 179.969f, 357.938f}, {359.257f, 181.297f, 357.815f}, {358.145f, 181.919f, 358.227f},
    {357.248f, 181.052f, 359.14f}, {356.097f, 178.872f, 0.117f}, {356.428f, 178.303f, 0.72f},
    {357.956f, 178.395f, 0.76f}, {358.627f, 178.727f, 0.495f}, {359.631f, 179.554f, 0.163f},
    {359.906f, 179.872f, 0}, {0, 180, 0}, {0, 180, 0},
    {0, 180, 0}, {0, 180, 0}, {0, 180, 0},
    {0, 180, 0}, {0, 180, 0}, {0, 180, 0},
    {0, 180, 0}, {0, 180, 0}, {0, 180, 0},
    {0, 180, 0}, {0, 180, 0}, {0, 180, 0},
    {0, 180, 0}, {0, 180, 0},
  },
};

// Scaled angles in degrees, shared by all shakes. Each step overwrites them, so with two shakes
// running the later update wins and they do not add up.
float g_shake[3];

void shake_hook(pose *camera) {
  if (!camera) return;
  // The offsets are stored in degrees while the pose is in radians, so the conversion happens
  // here.
  constexpr float k = fx_pi / 180.0f;
  camera->rot.x += g_shake[0] * k;
  camera->rot.y += g_shake[1] * k;
  camera->rot.z += g_shake[2] * k;
}

// Gives the distance to a full turn for angles above 180, as a positive number: 354.6 becomes 5.4.
// Values up to 180, negative ones included, pass unchanged.
float fold(float v) { return v > 180.0f ? 360.0f - v : v; }

void set_shake(float e0, float e1, float e2, float k) {
  g_shake[0] = k * fold(e0);
  // Yaw rests at 180 in the curves, so that is taken off first; 169.658 becomes -10.342 and keeps
  // its sign.
  g_shake[1] = k * fold(e1 - 180.0f);
  g_shake[2] = k * fold(e2);
  // The hook has to be set again with every step, since it serves a single frame; once the updates
  // stop, the camera gets no further offset.
  fx_links_get().set_fx_hook(0, shake_hook);
}

// The shake object: mode in type, delay in the colour field, a and b in scale x and y, phase and
// phase speed in rotation x and y.
int32_t shake_update(display_object *o) {
  const int n = o->frame;
  const float a = o->scale.x;
  switch (o->type) {
    case 0:
    case 1:
      // The delay holds back the output but not the curve position: a delay of 6 starts at entry
      // 6, not entry 0.
      if (n >= static_cast<int>(o->color)) {
        const float *e = kCurves[o->type][n];
        set_shake(e[0], e[1], e[2], a);
      }
      // Ends after entry 49, the last in the table, which also keeps the index in bounds.
      if (n >= 49) return 1;
      break;
    case 2:
      // A decaying sine on pitch alone; 180 is the neutral yaw. Strength enters through both scale
      // fields, so it acts squared: at 0.5 the first step is about 0.985 * 0.5 * 20 * 0.5 = 4.9
      // degrees.
      set_shake(fx_sin(o->rotation.x) * o->scale.y * 20, 180, 0, a);
      o->scale.y *= 0.9f;
      o->rotation.x += o->rotation.y;
      // The phase speed drops by 2% a step, so the swings get slower as well as smaller.
      o->rotation.y *= 0.98f;
      if (n >= 29) return 1;
      break;
    case 3:
      set_shake(o->scale.y, 180, 0, a);
      // Flips the pitch each frame and loses 5%, so the last of the 60 steps has about 5% of the
      // first one's size.
      o->scale.y *= -0.95f;
      if (n >= 59) return 1;
      break;
    default: return 1;
  }
  o->frame = n + 1;
  return 0;
}

// The kick: phase, base field of view and amplitude in scale x, y, z.
void kick_restore(display_object *o, fx_kick_work *w) {
  const fx_links &l = fx_links_get();
  // Shared by the normal end and early removal. The done flag set below keeps the free callback
  // from restoring twice.
  l.set_afterimage(255);
  l.set_screen_fov(o->scale.y, screen_id{0});
  l.set_screen_fov(o->scale.y, screen_id{1});
  w->done = 1;
}

int32_t kick_update(display_object *o) {
  fx_kick_work *w = fx_work<fx_kick_work, 1>(o);
  if (!w) return 1;
  const fx_links &l = fx_links_get();
  o->scale.x += 0.2f;
  // The sine swings around the base field of view, and the same value goes to both screens.
  const float fov = o->scale.y + std::sin(o->scale.x) * o->scale.z;
  l.set_screen_fov(fov, screen_id{0});
  l.set_screen_fov(fov, screen_id{1});
  // The first three updates use the full amplitude; after that it shrinks by 40% each time, so the
  // kick settles quickly.
  if (o->frame > 2) o->scale.z *= 0.6f;
  if (o->frame > 20) {
    // Starts at frame 21 from 170 and passes 255 on the 15th addition, at 260, so the kick ends on
    // its 36th update.
    w->level = static_cast<int16_t>(w->level + 6);
    if (w->level > 255) {
      kick_restore(o, w);
      return 1;
    }
  }
  // The first frame passes 255 and the following ones the stored level.
  l.set_afterimage(o->frame == 0 ? 255u : static_cast<uint32_t>(w->level));
  o->frame++;
  return 0;
}

// A kick removed before its end still gives both screens their field of view back.
void kick_free(display_object *o) {
  fx_kick_work *w = fx_work<fx_kick_work, 1>(o);
  if (w && !w->done) kick_restore(o, w);
}

}  // namespace

void fx_shake_screen(const vec3 *from, int mode, float amplitude) {
  fx_record("shake", static_cast<float>(mode), amplitude);
  fx_scope scope;
  // Modes 0 and 1 index the curve table directly, so the range check has to come before the object
  // is created.
  if (mode < 0 || mode > 3) {
    fx_bad_argument("shake mode");
    return;
  }
  display_object *o = fx_create(shake_update, nullptr, nullptr);
  if (!o) return;
  int delay = 0;
  // Without a source point the shake runs at full strength and without delay.
  float c = 1;
  if (from) {
    pose cam;
    gfx_get_active_camera_pose(&cam);
    const float dx = from->x - cam.pos.x, dy = from->y - cam.pos.y, dz = from->z - cam.pos.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // At distance 10 the delay is 6 frames and the strength 0.5. From 20 on the strength is zero,
    // so delays that matter are at most 12.
    delay = static_cast<int>(d * 0.64f);
    c = d < 20 ? (20 - d) * 0.05f : 0;
  }
  o->type = mode;
  o->color = static_cast<uint32_t>(delay);
  // Modes 2 and 3 wear down the y copy while x stays as the constant factor.
  o->scale.x = o->scale.y = c * amplitude;
  o->rotation.x = 1.4f;
  o->rotation.y = 0.72f;
  o->frame = 0;
  o->flags &= ~dobj_frustum_test;
}

void fx_get_shake(float out[3]) {
  // Copies the offsets as last set, in degrees and already scaled.
  for (int i = 0; i < 3; i++) out[i] = g_shake[i];
}

void fx_spawn_fov_kick(int a, int) {
  fx_record("fov_kick", static_cast<float>(a));
  fx_scope scope;
  display_object *o = fx_create(kick_update, kick_free, nullptr);
  if (!o) return;
  fx_kick_work *w = fx_take_work<fx_kick_work, 1>(o);
  if (!w) return;
  w->arg = a;
  w->zero = 0;
  w->level = 170;
  w->one = 1.0f;
  camera cam;
  gfx_get_camera(&cam, camera_id{0});
  // Camera 0 supplies the base that both screens swing around and get back at the end.
  o->scale = {0, cam.fov, 0.174533f};
  o->frame = 0;
  o->flags &= ~dobj_frustum_test;
}

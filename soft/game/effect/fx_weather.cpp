// Weather around the cameras: ambient emitters whose particles live in the camera's own space, the
// fade controller that raises a white cloud for a while, and the field of snow or rain in a box in
// front of each screen's camera.
#include "effect/fx_local.h"

#include "gfx/camera.h"

#include <algorithm>
#include <cmath>

namespace {

// Runs camera-bound particles from display-object callbacks. An ambient emitter owns one of two
// static blocks and the single camera field owns another; an owner pointer paired with a
// generation number tells a living owner from a recycled object. An active update reads the camera
// pose, moves the particles against the camera's motion since the stored snapshot, then replaces
// the snapshot, so a spawn must take one before the first update. The fade controller draws
// nothing itself: it spawns a row 4 emitter and drives its colour and level frame by frame.
struct ambient_row {
  int32_t count;
  float level, size_min, size_max;
  uint8_t ground_follow, camera_attached, shimmer;
};
constexpr ambient_row kAmbient[5] = {
    {25, 85, 0.3f, 0.9f, 1, 0, 0},  {40, 85, 0.2f, 0.5f, 1, 0, 0}, {25, 150, 0.5f, 0.9f, 0, 1, 0},
    {15, 160, 0.8f, 0.9f, 0, 1, 1}, {28, 240, 0.6f, 0.9f, 0, 1, 0},
};

struct ambient_particle {
  float x, s, d, drift_x, drift_z, spin;
  uint8_t a, r, g, b;
};
// Six floats take 24 bytes and the four colour bytes fill the rest, so there is no padding.
static_assert(sizeof(ambient_particle) == 28);
struct ambient_block {
  ambient_particle p[70];
  float level;
  int32_t row;
  display_object *owner;  // the emitter using the block; null when free
  uint32_t generation;
};
ambient_block g_blocks[2];
// Shared by both blocks: a spawn or an active update of either emitter overwrites it.
pose g_ambient_snapshot;

struct fade_controller {
  display_object *obj;
  uint32_t generation;
};
fade_controller g_fade;

struct camera_particle {
  float x, y, z, vx, vy, vz, size, phase, phase_speed, step[3];
};
// Fixed capacity; requested counts are clamped to it rather than refused.
constexpr int kMaxCameraParticles = 500;
struct camera_field {
  camera_particle p[kMaxCameraParticles];
  int32_t count;
  uint8_t row, box;
  pose snapshot;
  display_object *obj;
  uint32_t generation;
};
camera_field g_field;

struct camera_row {
  uint32_t color;
  float size;
  vec3 vel;
};
constexpr camera_row kCamera[2] = {{0xA0F0F4FF, 0.013f, {0.01f, -0.03f, 0.015f}},
                                   {0x60E0E0EF, 0.013f, {0.01f, -0.38f, 0.015f}}};
// y max, y min, x min, x max, z min, z max by screens - 1.
constexpr float kBox[2][6] = {{1.0f, -1.0f, -1.0f, 1.0f, -1.2f, 1.2f}, {1.2f, -1.2f, -1.2f, 1.2f, -1.2f, 1.2f}};
constexpr float kScreenTurn[2] = {0.37088248f, -0.37088248f};

// The pointer alone proves nothing once an object has been reused, so the generation saved at
// creation must still match.
bool live(display_object *o, uint32_t generation) { return o && o->header && o->generation == generation; }

float wrap_range(float v, float lo, float hi) {
  const float span = hi - lo;
  if (!(span > 0) || !std::isfinite(v)) return lo;
  if (v >= lo && v < hi) return v;
  v = std::fmod(v - lo, span);
  if (v < 0) v += span;
  return lo + v;
}

// Ambient emitters ------------------------------------------------------------------------------

int32_t ambient_update(display_object *o) {
  ambient_block &b = g_blocks[o->type & 1];
  const ambient_row &r = kAmbient[b.row];
  const fx_links &l = fx_links_get();
  // Row 4, the one the fade controller uses, ignores the flag and keeps running while the other
  // rows are switched inactive.
  if (b.row != 4) {
    if (l.m_flag()) {
      o->flags &= ~dobj_active;
      return 0;
    }
    o->flags |= dobj_active;
  }
  pose p;
  gfx_get_active_camera_pose(&p);
  const pose &s = g_ambient_snapshot;
  // Old pose minus new pose: the particles must move opposite to the camera to seem fixed in the
  // world.
  const float dyaw = s.rot.y - p.rot.y, dx = s.pos.x - p.pos.x, dz = s.pos.z - p.pos.z;
  const float c = std::cos(-p.rot.y), sn = std::sin(-p.rot.y);
  for (int i = 0; i < r.count; i++) {
    ambient_particle &q = b.p[i];
    // Shimmer rows ignore the camera's translation and move by their own drift, enlarged by 1.3;
    // the others add the translation to the drift.
    const float mx = r.shimmer ? 1.3f * q.drift_x : dx + q.drift_x;
    const float mz = r.shimmer ? 1.3f * q.drift_z : dz + q.drift_z;
    // Turns the world-space movement by the negative yaw into the camera's axes; at yaw 0 it
    // passes through unchanged.
    const float vx = c * mx + sn * mz, vz = -sn * mx + c * mz;
    // d is negative in front of the camera, so a yaw change shifts a particle sideways by angle
    // times distance, farther ones more.
    q.x += dyaw * q.d + vx;
    q.d += vz;
    if (r.shimmer) {
      q.d = wrap_range(q.d, -fx_pi, 0);
      q.spin = fx_wrap_2pi(q.spin + 0.1f);
    } else {
      q.d = wrap_range(q.d, -fx_two_pi, 0);
    }
    // The half width grows with depth like the view does: 2.5 at d = 0 and about 5.5 at d = -pi.
    const float rr = std::fabs(q.d) * 0.8f * 1.2f + 2.5f;
    q.x = wrap_range(q.x, -rr, rr);
    // Over the two-pi range the sine is zero at both ends, which hides the jump when d wraps;
    // halfway, at -pi, alpha equals the level, 85 for row 0. Shimmer rows wrap at -pi, so they are
    // strongest at the far end. The cap keeps the cast to a byte in range.
    q.a = static_cast<uint8_t>(std::min(255.0f, std::fabs(std::sin(q.d * 0.5f) * b.level)));
  }
  g_ambient_snapshot = p;
  // These angles are not an orientation: ambient_draw feeds their sines to the shimmer quads as
  // slow oscillations.
  o->rotation.x = fx_wrap_2pi(o->rotation.x + 0.28f);
  o->rotation.y = fx_wrap_2pi(o->rotation.y + 0.18f);
  return 0;
}

void ambient_draw(display_object *o) {
  const ambient_block &b = g_blocks[o->type & 1];
  if (b.level == 0) return;
  const ambient_row &r = kAmbient[b.row];
  const fx_links &l = fx_links_get();
  pose p;
  gfx_get_active_camera_pose(&p);
  float ground = 0, g = 0;
  if (r.ground_follow) {
    ground_hit h{};
    // When the probe finds nothing the camera's own height stands in, which makes g zero and keeps
    // the effect visible.
    if (l.ground_probe(p.pos.x, p.pos.y, p.pos.z, nullptr, &h)) ground = h.height;
    else ground = p.pos.y;
    if (p.pos.y - ground > 10) return;
    g = std::fabs(p.pos.y - ground);
    if (r.shimmer) g += 1;
  }
  pose frame = p;
  // Rows not attached to the camera use a frame without height or pitch, so s is a height above
  // the ground, added after the transform. Attached rows keep the full pose and stay on the view
  // axis.
  if (!r.camera_attached) {
    frame.pos.y = 0;
    frame.rot.x = 0;
  }
  matrix44 m;
  g_math.pose_zxy(&m, &frame.pos, &frame.rot);
  const int screens = l.screens();
  const int screen = fx_current_screen();
  for (int i = 0; i < r.count; i++) {
    const ambient_particle &q = b.p[i];
    // s is also the base size, and distance enlarges it: s = 0.5 at d = -2 gives 0.9.
    const float size = q.s - 0.2f * q.d;
    // With two screens, each one skips particles lying wholly on the other's side; those within
    // one size of the middle are drawn on both.
    if (screens == 2 && (screen == 0 ? q.x > size : q.x < -size)) continue;
    vec3 at{q.x, r.camera_attached ? 0 : q.s, q.d - 0.35f - g};
    g_math.transform1(&m, &at);
    if (!r.camera_attached) at.y += ground;
    const uint32_t c = static_cast<uint32_t>(q.a) << 24 | static_cast<uint32_t>(q.r) << 16 |
                       static_cast<uint32_t>(q.g) << 8 | q.b;
    if (r.shimmer)
      l.refract_quad(&at, 0, size, size, c, 18, std::sin(o->rotation.x) * 6.2f, std::sin(o->rotation.y) * 3.5f,
                     2 * std::sin(q.spin), fx_frand_signed(1));
    else
      l.billboard(&at, 0.7f * size, size, size, c, 18, 6);
  }
}

void ambient_free(display_object *o) {
  ambient_block &b = g_blocks[o->type & 1];
  // The block may already have passed to a newer emitter, so only the recorded owner may release
  // it.
  if (b.owner == o && b.generation == o->generation) b.owner = nullptr;
}

// The update callback serves as the type tag, which keeps the other functions from reading type as
// a block index on a foreign object.
bool is_ambient(display_object *o) { return o && o->header && o->update == ambient_update; }

// Fade controller ------------------------------------------------------------------------------

struct fade_work {
  int32_t state, hold;
  display_object *emitter;
  uint32_t emitter_generation;
  uint8_t level, r, g, b;
};

void fade_colour(fade_work *w) {
  if (live(w->emitter, w->emitter_generation)) fx_set_ambient_colour(w->emitter, w->level, w->r, w->g, w->b);
}

// Steps through spawn, rise, hold, fall and end. State 0 falls through, so the first update
// already shows level 32 and the seventh reaches 224; the eighth only switches to the hold. An
// object whose work could not be had returns 1 at once, like a finished fade.
int32_t fade_update(display_object *o) {
  fade_work *w = fx_work<fade_work, 1>(o);
  if (!w) return 1;
  switch (w->state) {
    case 0:
      // The spawn may fail when both blocks are taken. The fade then runs its full course without
      // a cloud and still clears the effect flag at the end.
      w->emitter = fx_spawn_ambient(0xFFFFFFFF, 4);
      w->emitter_generation = w->emitter ? w->emitter->generation : 0;
      w->state = 1;
      [[fallthrough]];
    case 1:
      if (w->level >= 224) w->state = 2;
      else w->level = static_cast<uint8_t>(std::min(224, w->level + 32));
      fade_colour(w);
      return 0;
    case 2:
      if (--o->frame <= 0) w->state = 3;
      return 0;
    case 3:
      // The fall is half as fast as the rise: 13 updates bring 224 down to 16, and the next one
      // sets zero rather than subtracting again.
      if (w->level < 32) {
        w->level = 0;
        w->state = 4;
      } else {
        w->level = static_cast<uint8_t>(w->level - 16);
      }
      fade_colour(w);
      return 0;
    default:
      if (live(w->emitter, w->emitter_generation)) fx_remove(w->emitter);
      w->emitter = nullptr;
      fx_links_get().clear_effect_flag();
      return 1;
  }
}
void fade_free(display_object *o) {
  if (g_fade.obj == o && g_fade.generation == o->generation) fx_ambient_fade_reset();
}

// Camera particles ------------------------------------------------------------------------------

void field_fill(int count, int row) {
  camera_field &f = g_field;
  f.count = std::clamp(count, 0, kMaxCameraParticles);
  f.row = static_cast<uint8_t>(row);
  f.box = fx_links_get().screens() == 2 ? 1 : 0;
  gfx_get_active_camera_pose(&f.snapshot);
  const float *b = kBox[f.box];
  const camera_row &r = kCamera[row];
  // Fills the whole array and not just count entries, so fx_set_camera_particle_count can raise
  // the number later without showing unset particles.
  for (camera_particle &q : f.p) {
    q.x = fx_frand_range(b[2], b[3]);
    q.y = fx_frand_range(b[1], b[0]);
    q.z = fx_frand_range(b[4], b[5]);
    q.vx = (0.5f + fx_frand() * 0.5f) * r.vel.x;
    q.vy = (0.5f + fx_frand() * 0.5f) * r.vel.y;
    q.vz = (0.5f + fx_frand() * 0.5f) * r.vel.z;
    q.size = (0.8f + fx_frand() * 0.4f) * r.size;
    q.phase = fx_frand() * fx_two_pi;
    q.phase_speed = (0.8f + fx_frand() * 0.4f) * 0.02792527f;
    q.step[0] = q.step[1] = q.step[2] = 0;
  }
}

int32_t field_update(display_object *o) {
  camera_field &f = g_field;
  if (fx_links_get().m_flag()) {
    o->flags &= ~dobj_active;
    return 0;
  }
  o->flags |= dobj_active;
  pose p;
  gfx_get_active_camera_pose(&p);
  o->position = p.pos;
  const pose &s = f.snapshot;
  const float t = s.rot.y - p.rot.y;
  // The box hangs 3 units in front of the camera, so turning also moves its centre. These three
  // sums are the centre's movement reversed, to first order: at yaw 0, t = 0.1 adds -0.3 to a.
  const float a = (s.pos.x - p.pos.x) - t * std::sin(p.rot.y + fx_pi / 2) * 3;
  const float bb = std::cos(p.rot.x) * (s.rot.x - p.rot.x) * 3 + (s.pos.y - p.pos.y);
  const float c = (s.pos.z - p.pos.z) - t * std::cos(p.rot.y + fx_pi / 2) * 3;
  const float *b = kBox[f.box];
  const float wx = b[3] - b[2], wy = b[0] - b[1], wz = b[5] - b[4];
  const float *table = vec_get_sin_table();
  for (int i = 0; i < f.count; i++) {
    camera_particle &q = f.p[i];
    if (f.row == 0) {
      // Each step is folded to half the box either way, so a camera cut cannot throw a particle by
      // more than that in one step.
      const float sx = wrap_range(0.01f * std::sin(q.phase) + q.vx + a, -wx / 2, wx / 2);
      const float sy = wrap_range(q.vy + bb, -wy / 2, wy / 2);
      // The phase is added to the table index unscaled.
      const float sz = wrap_range(0.01f * table[static_cast<int32_t>(q.phase + 20660.455f) & 0xFFFF] + q.vz + c,
                                  -wz / 2, wz / 2);
      q.x += sz * t + sx;
      q.y += sy;
      q.z += sz;
      q.phase = fx_wrap_2pi(q.phase + q.phase_speed);
    } else {
      // The step is kept because field_draw builds the streak from it; row 0 leaves it at zero.
      q.step[0] = wrap_range(q.vx + a, -wx / 2, wx / 2);
      q.step[1] = wrap_range(q.vy + bb, -wy / 2, wy / 2);
      q.step[2] = wrap_range(q.vz + c, -wz / 2, wz / 2);
      q.x += q.step[0];
      q.y += q.step[1];
      q.z += q.step[2];
    }
    q.x = wrap_range(q.x, b[2], b[3]);
    q.y = wrap_range(q.y, b[1], b[0]);
    q.z = wrap_range(q.z, b[4], b[5]);
  }
  f.snapshot = p;
  return 0;
}

void field_draw(display_object *) {
  const camera_field &f = g_field;
  const fx_links &l = fx_links_get();
  pose p;
  gfx_get_active_camera_pose(&p);
  float yaw = p.rot.y;
  // With two screens the box centre is turned about 21 degrees to one side or the other, so each
  // screen has it in front of its own view.
  if (l.screens() == 2) yaw += kScreenTurn[fx_current_screen()];
  const vec3 centre{p.pos.x - 3.0f * std::sin(yaw) * std::cos(p.rot.x), p.pos.y + 3.0f * std::sin(p.rot.x),
                    p.pos.z - 3.0f * std::cos(yaw) * std::cos(p.rot.x)};
  const camera_row &r = kCamera[f.row];
  for (int i = 0; i < f.count; i++) {
    const camera_particle &q = f.p[i];
    const vec3 at{centre.x + q.x, centre.y + q.y, centre.z + q.z};
    if (f.row == 0) {
      l.billboard(&at, 0, q.size, q.size, r.color, 18, 6);
    } else {
      // The streak starts three steps back. A step of -0.25 in y puts its start 0.75 above the
      // particle, and camera motion slants it too.
      const vec3 from{at.x - 3 * q.step[0], at.y - 3 * q.step[1], at.z - 3 * q.step[2]};
      l.line(&from, &at, 0, r.color, 6);
    }
  }
}

void field_free(display_object *o) {
  if (g_field.obj == o && g_field.generation == o->generation) {
    g_field.obj = nullptr;
    g_field.count = 0;
  }
}

}  // namespace

display_object *fx_spawn_ambient(uint32_t rgb, int row) {
  fx_record("ambient", static_cast<float>(rgb & 0xFFFFFF), static_cast<float>(row));
  fx_scope scope;
  if (row < 0 || row > 4) {
    fx_bad_argument("ambient row");
    return nullptr;
  }
  int index = -1;
  // A block whose owner has died without releasing it also counts as free, since live() compares
  // the generation.
  for (int i = 0; i < 2 && index < 0; i++)
    if (!live(g_blocks[i].owner, g_blocks[i].generation)) index = i;
  if (index < 0) return nullptr;
  display_object *o = fx_create(ambient_update, ambient_free, ambient_draw);
  if (!o) return nullptr;
  ambient_block &b = g_blocks[index];
  b.owner = o;
  b.generation = o->generation;
  b.row = row;
  b.level = kAmbient[row].level;
  o->type = index;
  o->flags &= ~dobj_frustum_test;
  o->rotation = {fx_frand() * fx_two_pi, fx_frand() * fx_two_pi, 0};
  const ambient_row &r = kAmbient[row];
  // All 70 entries are set up, although a row shows 40 at most. The wind is sampled here once per
  // particle and its drift then stays fixed; alpha stays zero until the first update computes it.
  for (ambient_particle &q : b.p) {
    vec3 w;
    fx_wind_sample(&w);
    q.x = fx_frand() * 5 - 2.5f;
    q.s = fx_frand_range(r.size_min, r.size_max);
    q.d = fx_frand() * fx_two_pi - fx_two_pi;
    q.drift_x = (1.2f + fx_frand() * 0.6f) * w.x;
    q.drift_z = (1.2f + fx_frand() * 0.6f) * w.z;
    q.spin = fx_frand() * fx_two_pi;
    q.a = 0;
    q.r = static_cast<uint8_t>(rgb >> 16);
    q.g = static_cast<uint8_t>(rgb >> 8);
    q.b = static_cast<uint8_t>(rgb);
  }
  // Taken now so that the first update does not see the whole way from an old camera pose as
  // movement.
  gfx_get_active_camera_pose(&g_ambient_snapshot);
  return o;
}

// The colour shows at the next draw, but the level enters alpha only in the next ambient_update;
// level 0 makes ambient_draw skip the emitter. An emitter that no longer owns its block is
// ignored.
void fx_set_ambient_colour(display_object *emitter, uint8_t level, uint8_t r, uint8_t g, uint8_t b) {
  fx_record("ambient_colour", level, r, g, b);
  if (!is_ambient(emitter)) return;
  ambient_block &k = g_blocks[emitter->type & 1];
  if (k.owner != emitter) return;
  for (ambient_particle &q : k.p) {
    q.r = r;
    q.g = g;
    q.b = b;
  }
  k.level = level;
}

// Only gives up the blocks; the emitter objects themselves are not removed here.
void fx_ambient_reset() {
  for (ambient_block &b : g_blocks) b.owner = nullptr;
}

int fx_ambient_count() {
  int n = 0;
  for (ambient_block &b : g_blocks) n += live(b.owner, b.generation);
  return n;
}

void fx_spawn_ambient_fade(int hold_frames, uint32_t rgb) {
  fx_record("ambient_fade", static_cast<float>(hold_frames), static_cast<float>(rgb >> 24));
  fx_scope scope;
  if (live(g_fade.obj, g_fade.generation)) {
    const fade_work *w = fx_work<fade_work, 1>(g_fade.obj);
    // A running fade is not restarted: its hold counter is refilled with its own first hold, and
    // the new arguments are not used.
    if (w) g_fade.obj->frame = w->hold;
    return;
  }
  display_object *o = fx_create(fade_update, fade_free, nullptr);
  if (!o) return;
  fade_work *w = fx_take_work<fade_work, 1>(o);
  if (!w) return;
  o->flags &= ~dobj_frustum_test;
  o->frame = hold_frames;
  o->color = rgb;
  w->state = 0;
  w->hold = hold_frames;
  w->level = 0;
  // Only the top byte counts, used as a grey for all three channels: 0x80000000 gives 128.
  w->r = w->g = w->b = static_cast<uint8_t>(rgb >> 24);
  g_fade = {o, o->generation};
}

void fx_ambient_fade_reset() { g_fade = {nullptr, 0}; }
int fx_ambient_fade_active() { return live(g_fade.obj, g_fade.generation) ? 1 : 0; }

void fx_spawn_camera_particles(int count, int row) {
  fx_record("camera_particles", static_cast<float>(count), static_cast<float>(row));
  fx_scope scope;
  if (row < 0 || row > 1) {
    fx_bad_argument("camera particle row");
    return;
  }
  // At most one field exists; a call while it lives keeps the object and refills the particles
  // with the new count and row.
  if (!live(g_field.obj, g_field.generation)) {
    display_object *o = fx_create(field_update, field_free, field_draw);
    if (!o) return;
    o->flags &= ~dobj_frustum_test;
    g_field.obj = o;
    g_field.generation = o->generation;
  }
  field_fill(count, row);
}

void fx_set_camera_particle_count(int count) {
  if (live(g_field.obj, g_field.generation)) g_field.count = std::clamp(count, 0, kMaxCameraParticles);
}

int fx_camera_particle_count() { return live(g_field.obj, g_field.generation) ? g_field.count : 0; }

// The large scripted effects: the timed fire explosion with its wobbling screen and glows, the fire
// engulfing the view from a crusher point, the burning ground patch and its scorch marks, the blast
// into the players' view with its shock shells, the water column and the combined explosion.
#include "effect/fx_local.h"

#include "gfx/camera.h"
#include "gfx/m3d.h"
#include "gfx/math.h"

#include <algorithm>
#include <cmath>

namespace {

// The block passed to filter slot 5. wobble_update writes the offset in [0] and wobble_draw the
// screen's sign in [3]; the rest stays as set here. Several wobbles share it, so the last one
// updated decides the offset.
float g_wobble[5] = {0, 2.0f, 1.0f, 1.0f, 0};

// Lowest and highest spawn speed for the two rows of the engulfing fire; fx_spawn_fire_engulf
// rejects other rows before they can index this.
constexpr float kEngulf[2][2] = {{2.0f, 3.3f}, {2.5f, 3.8f}};
constexpr int kEngulfSpawns[2] = {3, 3};
// Starting half width and half height of the water column, by row.
constexpr float kWater[3][2] = {{0.35f, 0.45f}, {1.0f, 1.0f}, {1.6f, 1.0f}};
constexpr int kExplosionFrames = 107;

vec3 add(const vec3 &a, const vec3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec3 mul(const vec3 &a, float k) { return {a.x * k, a.y * k, a.z * k}; }
// The effects treat the way into the view as the negative of this direction: things are placed at
// -d times a distance and move along +d to come nearer.
vec3 dir_of(const vec3 &rot) {
  const m3d_angles a{rot.x, rot.y, rot.z};
  vec3 d;
  m3d_angles_to_dir(&a, &d);
  return d;
}
void both_screens(const pose &p) {
  for (int s = 0; s < 2; s++) fx_links_get().set_screen_pose(&p, screen_id{s});
}
// Brings an angle into [-pi, pi) so that its sign can be tested; 6.0 becomes about -0.283.
float wrap_pi(float a) {
  while (a >= fx_pi) a -= fx_two_pi;
  while (a < -fx_pi) a += fx_two_pi;
  return a;
}
// Flat on the ground 0.01 above the surface below, when one is found.
bool ground_below(const vec3 &p, ground_hit *g) { return fx_links_get().ground_probe(p.x, p.y, p.z, nullptr, g) != 0; }

// Scripted explosion ---------------------------------------------------------------------------

struct explosion_work {
  uint8_t state;
  // Height of the ground below the point, or the point's own height when the probe finds none; the
  // heat haze rises from it.
  float ground;
};

// Runs as a state machine: one frame with the afterimage at 255, the start effects, the long burn,
// the final burst, then the end. The frame counter is raised before the switch, so state 0 sees
// frame 1, the burn covers frames 2 to 107, the burst comes at 108 and the object ends at 109.
int32_t explosion_update(display_object *o) {
  explosion_work *w = fx_work<explosion_work, 0>(o);
  if (!w) return 1;
  const fx_links &l = fx_links_get();
  o->frame++;
  switch (w->state) {
    case 0:
      l.set_afterimage(255);
      w->state = 1;
      return 0;
    case 1:
      l.set_afterimage(144);
      fx_spawn_screen_wobble(0.02f, 0.8f, 0);
      fx_spawn_glow(&o->position, 0);
      fx_shake_screen(nullptr, 3, 0.3f);
      w->state = 2;
      // Falls through so that the fire starts in the same frame as the wobble, the glow and the
      // shake.
      [[fallthrough]];
    case 2: {
      const float yaw = o->rotation.y;
      for (int i = 0; i < 2; i++) {
        // Heat haze appears 5 units out from the point, within 0.7 radians to either side of its
        // yaw. The first of the two also sends out a moving haze along the same heading.
        const float a = yaw + fx_frand() * 1.4f - 0.7f;
        const vec3 p{o->position.x + 5 * std::sin(a), w->ground + 0.4f, o->position.z + 5 * std::cos(a)};
        fx_spawn_heat_haze(&p, 0);
        if (i == 0) {
          const vec3 v{0.435f * std::sin(a), 0, 0.435f * std::cos(a)};
          fx_spawn_heat_haze_moving(&p, &v, 1 + fx_frand() * 0.5f, 1);
        }
      }
      matrix44 m;
      g_math.pose_zxy(&m, &o->position, &o->rotation);
      fx_spawn_gunfire(&m, 0, 2);
      // The second burst of gunfire is shifted by up to 1 unit on each axis, so the fire does not
      // sit on one spot.
      const vec3 q{o->position.x + fx_frand_signed(1), o->position.y + fx_frand_signed(1),
                   o->position.z + fx_frand_signed(1)};
      g_math.pose_zxy(&m, &q, &o->rotation);
      fx_spawn_gunfire(&m, 0, 5);
      if (o->frame >= kExplosionFrames) w->state = 3;
      return 0;
    }
    case 3: {
      matrix44 m;
      // With a zero position the matrix only rotates, so the four vectors below stay pure
      // directions.
      const vec3 zero{0, 0, 0};
      g_math.pose_zxy(&m, &zero, &o->rotation);
      for (int i = 0; i < 4; i++) {
        // Four directions a quarter turn apart, starting at 45 degrees: i = 0 gives the local
        // vector (0.707, 0.707, 0), which is then turned by the object's rotation.
        const float a = fx_pi / 2 * static_cast<float>(i) + fx_pi / 4;
        const vec3 local{std::cos(a), std::sin(a), 0};
        vec3 d = local;
        g_math.transform1(&m, &d);
        fx_spawn_glow(&o->position, 0);
        fx_spawn_muzzle_flash(&o->position, &d, 6);
        fx_shake_screen(nullptr, 3, 0.6f);
      }
      w->state = 4;
      return 0;
    }
    default:
      return 1;
  }
}
// Puts the afterimage back to 255 after the levels set during the explosion.
void explosion_free(display_object *) { fx_links_get().set_afterimage(255); }
// Draw callback for effects that do their work in the update by spawning other objects or setting
// screen state.
void nothing_draw(display_object *) {}

// Screen wobble: amplitude, decay and phase in the scale, the afterimage level in the colour.
int32_t wobble_update(display_object *o) {
  const fx_links &l = fx_links_get();
  // The offset is taken before the decay and the phase step. Phase starts at 0, so the first frame
  // has no offset.
  g_wobble[0] = o->scale.x * fx_sin(o->scale.z);
  o->scale.x *= o->scale.y;
  // Ends the wobble once the amplitude is negligible. With 0.02 and a decay of 0.8, as the
  // scripted explosion uses, that is the 24th update.
  if (o->scale.x < 0.0001f) return 1;
  o->scale.z = fx_wrap_2pi(o->scale.z + 0.6f);
  // Raises the afterimage by 3 per frame from 160, stopping at 250; the wobble of the scripted
  // explosion ends before that, at 229.
  if (o->color < 250) {
    o->color += 3;
    l.set_afterimage(o->color);
  }
  // Must follow the block above, as it overrides the level just set there for the first frame.
  if (o->frame == 0) l.set_afterimage(255);
  o->frame++;
  return 0;
}
void wobble_draw(display_object *) {
  // The sign depends on the screen being drawn, so it is set here and not in the update: the two
  // screens get opposite signs.
  g_wobble[3] = fx_current_screen() == 0 ? 1.0f : -1.0f;
  fx_links_get().filter_slot(5, 1, g_wobble);
}
// Undoes what the wobble switched on: filter slot 5, the scene target chosen at the spawn and the
// afterimage level.
void wobble_free(display_object *) {
  const fx_links &l = fx_links_get();
  l.filter_slot(5, 0, nullptr);
  l.select_scene_target(0);
  l.set_afterimage(255);
}

// Glow.
struct glow_work {
  // Two layers: the first starts at size 6, grows and fades fast; the second starts at 3, shrinks
  // and fades at half that rate, and its alpha decides the lifetime.
  float size1, size2;
  uint8_t a1, a2;
};
int32_t glow_update(display_object *o) {
  glow_work *w = fx_work<glow_work, 0>(o);
  if (!w) return 1;
  // Drops to 0 instead of wrapping round below zero. From 255 the first layer takes seven steps to
  // 31, growing to about 11.7, and the eighth update hides it.
  if (w->a1 < 32) w->a1 = 0;
  else {
    w->a1 = static_cast<uint8_t>(w->a1 - 32);
    w->size1 *= 1.1f;
  }
  o->frame++;
  // The second layer reaches 15 after fifteen updates, and the sixteenth ends the object.
  if (w->a2 < 16) return 1;
  w->a2 = static_cast<uint8_t>(w->a2 - 16);
  w->size2 *= 0.9f;
  return 0;
}
void glow_draw(display_object *o) {
  const glow_work *w = fx_work<glow_work, 0>(o);
  if (!w) return;
  const fx_links &l = fx_links_get();
  if (w->a1 > 0) l.billboard(&o->position, 0, w->size1, w->size1, static_cast<uint32_t>(w->a1) << 24 | 0xFFFFFF, 20, 2);
  l.billboard(&o->position, 0, w->size2, w->size2, static_cast<uint32_t>(w->a2) << 24 | 0xFFFFFF, 22, 2);
}

// Engulfing fire.
struct engulf_work {
  int32_t spare;
  // Colours for clear and fog: dark while the camera's pitch is positive, fire otherwise.
  uint32_t dark, fire;
};
// Rebuilds the effect each frame from crusher point 0 and the active camera. It returns 0 as long
// as its work exists, so it does not run out by itself; whoever holds the object from
// fx_spawn_fire_engulf has to end it.
int32_t engulf_update(display_object *o) {
  engulf_work *w = fx_work<engulf_work, 1>(o);
  if (!w) return 1;
  const fx_links &l = fx_links_get();
  vec3 c, rot, movement;
  l.crusher_get(&c, &rot, &movement, 0);
  const vec3 d = dir_of(rot);
  pose cam;
  gfx_get_active_camera_pose(&cam);
  const vec3 to_cam{cam.pos.x - c.x, cam.pos.y - c.y, cam.pos.z - c.z};
  // The lower limit of 0.1 protects the division 1 / dist below and so caps the camera jitter at
  // 10.15.
  const float dist = std::max(std::sqrt(to_cam.x * to_cam.x + to_cam.y * to_cam.y + to_cam.z * to_cam.z), 0.1f);
  // Needed before the sign test: an unwrapped 6.0 would count as positive although it is the same
  // pitch as -0.283.
  cam.rot.x = wrap_pi(cam.rot.x);
  const bool up = cam.rot.x > 0;
  float g, f;
  if (up) {
    g = 20 + fx_frand() * 25;
    f = 0.5f;
  } else {
    camera_frustum fr{};
    gfx_get_camera_frustum(&fr, camera_id{0});
    // Places the spawn point 16 units short of the far plane when camera, crusher point and
    // direction lie in line: with far_z 400 and dist 20, g is 364, and 364 + 20 = 384.
    g = fr.far_z - 16 - dist;
    f = 1;
  }
  const int row = o->type;
  for (int i = 0; i < kEngulfSpawns[row]; i++) {
    const float v = fx_frand_range(kEngulf[row][0], kEngulf[row][1]) * f;
    // The velocity lies in the world's y and z and does not turn with the crusher's rotation.
    const vec3 vel{0, 0.3973f * v, 1.09683f * v};
    const vec3 p = add(add(c, mul(d, -g)), {fx_frand_signed(6), 5 + fx_frand() * 5, fx_frand_signed(6)});
    // One puff per frame, with 1.25 times the velocity, and spark pieces for the remaining spawns.
    if (i == 0) fx_spawn_puff(p.x, p.y, p.z, vel.x * 1.25f, vel.y * 1.25f, vel.z * 1.25f, 5.0f, 11);
    else fx_spawn_spark_piece(&p, &vel, row);
  }
  cam.rot.x += fx_frand_signed(0.01f);
  // Shaking grows as the camera nears the crusher point: 0.2 at 20 units, 1.15 at 1 unit.
  const float j = 1 / dist + 0.15f;
  cam.pos = add(cam.pos, {fx_frand_signed(j), fx_frand_signed(j), fx_frand_signed(j)});
  both_screens(cam);
  // Clear and fog share one colour, so distant geometry blends into the background without an
  // edge.
  const uint32_t colour = up ? w->dark : w->fire;
  l.set_clear_color(colour);
  l.set_fog_color(colour);
  l.set_fog_start(up ? 10 : 4 + fx_frand() * 4);
  l.set_fog_end(up ? 40 : 30 + fx_frand() * 15);
  o->frame++;
  return 0;
}
// Gives back the afterimage, clear colour and fog changed by the spawn and the update. Clear is
// set to 0 first and the environment's own value is requested last.
void engulf_free(display_object *) {
  const fx_links &l = fx_links_get();
  l.set_afterimage(255);
  l.set_clear_color(0);
  fx_env(fx_env_restore_fog_color, 0);
  fx_env(fx_env_restore_fog_range, 0);
  fx_env(fx_env_restore_clear_color, 0);
}

// Fire field: update only.
int32_t field_update(display_object *o) {
  const vec3 &p = o->position;
  if (o->frame <= 15) {
    const vec3 a{p.x + fx_frand_signed(7.6f), p.y, p.z + fx_frand_signed(7.6f)};
    // Shares x and z with the ground point, so the sparks and the impact start 1 to 3 units above
    // their own scorch mark.
    const vec3 b{a.x, p.y + 1 + fx_frand() * 2, a.z};
    const vec3 v{fx_frand_signed(0.06f), 0.35f + fx_frand() * 0.36f, fx_frand_signed(0.06f)};
    fx_spawn_scorch(&a, 2.5f + fx_frand() * 1.1f);
    fx_spawn_spark_piece(&b, &v, 2);
    fx_spawn_impact(b.x, b.y, b.z, fx_rand_mod(2) ? 4 : 0);
    fx_spawn_ground_dust(&a, 1, 1);
    pose cam;
    gfx_get_active_camera_pose(&cam);
    cam.rot.z += fx_frand_signed(0.013f);
    cam.pos = add(cam.pos, {fx_frand_signed(0.1f), fx_frand_signed(0.1f), fx_frand_signed(0.1f)});
    both_screens(cam);
  }
  if (o->frame >= 11)
    fx_spawn_puff(p.x + fx_frand_signed(2), p.y - 1 + fx_frand(), p.z + fx_frand_signed(2), 0, 0, 0, 1.0f, 10);
  return ++o->frame > 300 ? 1 : 0;
}

// Scorch: size in scale.x, the cell in the colour.
int32_t scorch_update(display_object *o) { return ++o->frame > 300 ? 1 : 0; }
// Two black quads on the same spot, the chosen cell and cell 16 over it. There is no fade: the
// mark vanishes when its update ends it.
void scorch_draw(display_object *o) {
  const fx_links &l = fx_links_get();
  l.quad_rot(&o->position, &o->rotation, o->scale.x, o->scale.x, 0xC0000000, static_cast<int>(o->color), 6);
  l.quad_rot(&o->position, &o->rotation, o->scale.x, o->scale.x, 0xC0000000, 16, 6);
}

// View blast.
struct blast_work {
  int32_t state;
  // How far into the view the fire billboards and the sound are placed; it shrinks by 7 percent
  // per frame in state 1.
  float distance;
  uint8_t fill_a, fill_r, fill_g, fill_b;
  uint8_t flash_a, flash_r, flash_g, flash_b;
  // Shake strengths that grow each frame up to a cap.
  float angle_jitter, pos_jitter;
  vec3 eye, dir;  // this frame's camera, for the draw
};
// Moves from the launch (0) to the approaching fire (1) and then to a held white screen (2). A
// change of area leads to state 3, which ends the object in the same frame. Everything is placed
// from the camera as read this frame.
int32_t blast_update(display_object *o) {
  blast_work *w = fx_work<blast_work, 1>(o);
  if (!w) return 1;
  const fx_links &l = fx_links_get();
  pose cam;
  gfx_get_active_camera_pose(&cam);
  const vec3 d = dir_of(cam.rot);
  o->position = cam.pos;
  w->eye = cam.pos;
  w->dir = d;
  const bool new_area = l.area_changed() != 0;
  switch (w->state) {
    case 0: {
      // Shells start 50 units out and live for 15 moves, covering 30, 40.5 and 72.9 units, so only
      // the fastest passes the place where the camera stood.
      const float speeds[3] = {2.0f, 2.7f, 4.86f};
      const vec3 at = add(cam.pos, mul(d, -50));
      for (float s : speeds) {
        const vec3 v = mul(d, s);
        fx_spawn_shock_shell(&at, &v);
      }
      fx_env(fx_env_fade_fog_color, 23, 0xFFFF4000);
      l.set_fog_start(4 + fx_frand() * 4);
      l.set_fog_end(30 + fx_frand() * 15);
      o->frame = 0;
      w->state = new_area ? 3 : 1;
      break;
    }
    case 1: {
      // The limit is 255 - 32, so the addition below cannot overflow the byte. Alpha climbs from 0
      // to 224 in seven updates; from the eighth on it is 255 and fire is spawned each frame.
      if (w->fill_a > 223) {
        for (int i = 0; i < 4; i++) {
          const vec3 p = add(add(cam.pos, mul(d, -40)), {fx_frand_signed(5), fx_frand_signed(5), fx_frand_signed(5)});
          const vec3 v{(2.5f + fx_frand()) * d.x, (2.5f + fx_frand()) * d.y, (2.5f + fx_frand()) * d.z};
          if (i & 1) fx_spawn_puff(p.x, p.y, p.z, v.x * 1.25f, v.y * 1.25f, v.z * 1.25f, 5.0f, 11);
          else fx_spawn_spark_piece(&p, &v, 0);
        }
        w->fill_a = 255;
      } else {
        w->fill_a = static_cast<uint8_t>(w->fill_a + 32);
      }
      w->distance *= 0.93f;
      // The white flash starts at frame 33 and rises by 48: 48, 96, 144, 192, then 255 at frame
      // 37, where state 2 takes over.
      if (o->frame > 32) {
        if (w->flash_a > 224 - 48) {
          w->flash_a = 255;
          w->state = 2;
        } else {
          w->flash_a = static_cast<uint8_t>(w->flash_a + 48);
        }
      }
      if (fx_rand_mod(2)) {
        // The sound source follows the shrinking distance, so it comes closer together with the
        // fire.
        const vec3 s = add(cam.pos, mul(d, -w->distance));
        fx_play_graded_sound(&s, 10);
      }
      if (new_area) w->state = 3;
      break;
    }
    case 2:
      // White stays up until the area changes; there is no time limit.
      if (new_area) w->state = 3;
      break;
    default:
      return 1;
  }
  if (w->state == 3) return 1;
  // One white rectangle per screen, side by side: x from 0 to 640 and from 640 to 1280.
  if (w->flash_a)
    for (int s = 0; s < 2; s++)
      l.fill_rect(640.0f * s, 0, 640.0f * s + 640, 480, static_cast<uint32_t>(w->flash_a) << 24 | 0xFFFFFF, 1, 6);
  // The angle reaches its cap after 40 frames and the position after 12.
  w->angle_jitter = std::min(w->angle_jitter + 0.0035f, 0.14f);
  w->pos_jitter = std::min(w->pos_jitter + 0.035f, 0.5f);
  const float j = w->pos_jitter;
  // Shakes only the pose sent to the screens; eye and dir were stored before, so the billboards
  // are placed along the unshaken view.
  cam.pos = add(cam.pos, {fx_frand_signed(j), fx_frand_signed(j), fx_frand_signed(j)});
  cam.rot.x += fx_frand_signed(w->angle_jitter);
  both_screens(cam);
  o->frame++;
  return 0;
}
void blast_draw(display_object *o) {
  const blast_work *w = fx_work<blast_work, 1>(o);
  if (!w || !w->fill_a) return;
  const fx_links &l = fx_links_get();
  const uint32_t a = static_cast<uint32_t>(w->fill_a) << 24;
  // Drawn from far to near: red at 1.2 times the distance, then four orange ones at 1, 0.75,
  // 0.5625 and about 0.42 times. At 55 that is 66, 55, 41.25, 30.9 and 23.2.
  const vec3 red = add(w->eye, mul(w->dir, -1.2f * w->distance));
  l.billboard(&red, 0, 10, 10, a | 0xFF0000, 22, 2);
  float s = w->distance;
  for (int i = 0; i < 4; i++, s *= 0.75f) {
    const vec3 p = add(w->eye, mul(w->dir, -s));
    l.billboard(&p, 0, 10, 10, a | 0xFF8030, 22, 2);
  }
}
void blast_free(display_object *) {
  fx_env(fx_env_restore_fog_color, 0);
  fx_env(fx_env_restore_fog_range, 0);
}

// Shock shell: an additive tinted model (none is given, so nothing shows), moving along its
// velocity (kept in the scale's stead: the draw uses the fixed scale).
struct shell_work {
  // Units moved per update.
  vec3 vel;
};
int32_t shell_update(display_object *o) {
  shell_work *w = fx_work<shell_work, 0>(o);
  if (!w) return 1;
  // Alpha doubles as the lifetime: 255 loses 16 per update, reaches 15 after fifteen moves and
  // ends the shell next time. The test also keeps the subtraction from borrowing beyond the top
  // byte.
  if ((o->color >> 24) <= 16) return 1;
  o->color -= 16u << 24;
  o->position = add(o->position, w->vel);
  o->frame++;
  return 0;
}
void shell_draw(display_object *o) {
  if (o->model == mdl_no_model) return;
  matrix44 m;
  g_math.pose_zxy(&m, &o->position, &o->rotation);
  g_math.scale(&m, &o->scale);
  fx_set_world(&m);
  const float k = 1.0f / 255;
  fx_links_get().model_draw_tinted(o->model, ((o->color >> 16) & 255) * k, ((o->color >> 8) & 255) * k,
                                   (o->color & 255) * k, (o->color >> 24) * k, 2);
}

// Water blast.
struct water_work {
  uint8_t a, r, g, b;
  // Animation cell, advanced on even frames.
  int32_t cell;
  float half_width, half_height;
};
int32_t water_update(display_object *o) {
  water_work *w = fx_work<water_work, 0>(o);
  if (!w) return 1;
  const int n = o->frame;
  // Starting from 46, the cell becomes 47 at frame 0 and 52 at frame 10; at frame 12 it would be
  // 53, which ends the column after twelve full updates.
  if ((n & 1) == 0 && ++w->cell > 52) return 1;
  // Five steps of 25 bring alpha from 255 to 130, where it stays.
  if (n < 5) {
    if (w->a < 50) return 1;
    w->a = static_cast<uint8_t>(w->a - 25);
  }
  // The column grows through frame 10, to about 1.54 times its height and 1.38 times its width.
  // Since it ends at frame 12, the collapse below runs once.
  if (n <= 10) {
    w->half_height *= 1.04f;
    w->half_width *= 1.03f;
  } else {
    w->half_height *= 0.78f;
    w->half_width *= 1.05f;
  }
  o->bias = w->half_width;
  o->frame++;
  return 0;
}
void water_draw(display_object *o) {
  const water_work *w = fx_work<water_work, 0>(o);
  if (!w) return;
  const fx_links &l = fx_links_get();
  // Raised by the half height so that the foot stays on the point while the height changes.
  const vec3 at{o->position.x, o->position.y + w->half_height, o->position.z};
  const uint32_t a = static_cast<uint32_t>(w->a) << 24 | 0xFFFFFF;
  l.billboard_y(&at, 0, w->half_height, w->half_width, a, w->cell, 6);
  // On the second frame of a cell the next one is laid over it at half alpha, which softens the
  // step between them.
  if ((o->frame & 1) == 0 && w->cell < 53)
    l.billboard_y(&at, 0, w->half_height, w->half_width, static_cast<uint32_t>(w->a / 2) << 24 | 0xFFFFFF, w->cell + 1,
                  6);
}

}  // namespace

// Hands out the live array, not a copy: its values change with each wobble update and draw.
const float *fx_wobble_params() { return g_wobble; }

void fx_spawn_scripted_explosion(const vec3 *pos, const vec3 *rot, int) {
  fx_record("scripted_explosion", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0);
  fx_scope scope;
  if (!pos) {
    fx_bad_argument("explosion without a point");
    return;
  }
  display_object *o = fx_create(explosion_update, explosion_free, nothing_draw);
  if (!o) return;
  explosion_work *w = fx_take_work<explosion_work, 0>(o);
  if (!w) return;
  o->position = *pos;
  // Without a rotation the explosion faces the camera as it stands at the spawn; it does not
  // follow the camera later.
  if (rot) {
    o->rotation = *rot;
  } else {
    pose cam;
    gfx_get_active_camera_pose(&cam);
    m3d_angles a{};
    m3d_look_angles(pos, &cam.pos, &a);
    o->rotation = {a.pitch, a.yaw, a.roll};
  }
  ground_hit g{};
  w->ground = ground_below(*pos, &g) ? g.height : pos->y;
  w->state = 0;
  o->frame = 0;
}

// The decay must be below 1, or a visible amplitude never falls under the end threshold and the
// wobble stays on.
void fx_spawn_screen_wobble(float amplitude, float decay, int) {
  fx_record("screen_wobble", amplitude, decay);
  fx_scope scope;
  display_object *o = fx_create(wobble_update, wobble_free, wobble_draw);
  if (!o) return;
  // The wobble has no place in the world, so a visibility test on its position would be
  // meaningless.
  o->flags &= ~dobj_frustum_test;
  o->scale = {amplitude, decay, 0};
  o->color = 160;
  o->frame = 0;
  // Done last, after the object exists, because wobble_free is what switches the target back.
  fx_links_get().select_scene_target(1);
}

void fx_spawn_glow(const vec3 *pos, int) {
  fx_record("glow", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0);
  fx_scope scope;
  if (!pos) {
    fx_bad_argument("glow without a point");
    return;
  }
  display_object *o = fx_create(glow_update, nullptr, glow_draw, fx_list_effects);
  if (!o) return;
  glow_work *w = fx_take_work<glow_work, 0>(o);
  if (!w) return;
  o->position = *pos;
  w->size1 = 6.0f;
  w->size2 = 3.0f;
  w->a1 = w->a2 = 255;
  o->bias = 6.0f;
  o->frame = 0;
}

display_object *fx_spawn_fire_engulf(int row) {
  fx_record("fire_engulf", static_cast<float>(row));
  fx_scope scope;
  if (row < 0 || row > 1) {
    fx_bad_argument("engulfing fire row");
    return nullptr;
  }
  display_object *o = fx_create(engulf_update, engulf_free, nothing_draw);
  if (!o) return nullptr;
  engulf_work *w = fx_take_work<engulf_work, 1>(o);
  if (!w) return nullptr;
  o->flags &= ~dobj_frustum_test;
  o->type = row;
  w->dark = 0xFF000000;
  w->fire = 0xFFC03004;
  o->frame = 0;
  fx_links_get().set_afterimage(190);
  return o;
}

// The field ends itself after 301 updates, so the returned pointer must not be relied on beyond
// that.
display_object *fx_spawn_fire_field(const vec3 *pos, int) {
  fx_record("fire_field", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0);
  fx_scope scope;
  if (!pos) {
    fx_bad_argument("fire field without a point");
    return nullptr;
  }
  display_object *o = fx_create(field_update, nullptr, nullptr);
  if (!o) return nullptr;
  o->position = *pos;
  o->frame = 0;
  return o;
}

void fx_spawn_scorch(const vec3 *pos, float size) {
  fx_record("scorch", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0, size);
  fx_scope scope;
  if (!pos) {
    fx_bad_argument("scorch without a point");
    return;
  }
  display_object *o = fx_create(scorch_update, nullptr, scorch_draw);
  if (!o) return;
  o->flags &= ~dobj_frustum_test;
  o->position = *pos;
  o->scale = {size, size, size};
  // A quarter turn about x lays the quad flat; the random turn about z keeps neighbouring marks
  // from looking alike.
  o->rotation = {-fx_pi / 2, 0, fx_frand() * fx_two_pi};
  constexpr int cells[4] = {20, 9, 10, 22};
  o->color = static_cast<uint32_t>(cells[fx_rand_mod(32768) & 3]);
  ground_hit g{};
  // The small lift avoids depth fighting with the ground. If no ground is found the mark stays at
  // the given height.
  if (ground_below(*pos, &g)) o->position.y = g.height + 0.01f;
  o->frame = 0;
}

void fx_spawn_view_blast(int) {
  fx_record("view_blast");
  fx_scope scope;
  display_object *o = fx_create(blast_update, blast_free, blast_draw);
  if (!o) return;
  blast_work *w = fx_take_work<blast_work, 1>(o);
  if (!w) return;
  o->flags &= ~dobj_frustum_test;
  w->state = 0;
  w->distance = 55.0f;
  // Zero keeps blast_draw from drawing until state 1 has begun to raise it.
  w->fill_a = 0;
  w->fill_r = 255;
  w->fill_g = 128;
  w->fill_b = 48;
  w->flash_a = 0;
  w->flash_r = w->flash_g = w->flash_b = 255;
  w->angle_jitter = 0.0006f;
  w->pos_jitter = 0.08f;
  o->frame = 0;
  fx_links_get().set_afterimage(160);
}

void fx_spawn_shock_shell(const vec3 *pos, const vec3 *vel) {
  fx_scope scope;
  if (!pos || !vel) {
    fx_bad_argument("shock shell without a point");
    return;
  }
  display_object *o = fx_create(shell_update, nullptr, shell_draw);
  if (!o) return;
  shell_work *w = fx_take_work<shell_work, 0>(o);
  if (!w) return;
  o->flags &= ~dobj_frustum_test;
  o->position = *pos;
  w->vel = *vel;
  m3d_angles a{};
  // A second point one step along the velocity gives the shell its facing.
  const vec3 to = add(*pos, *vel);
  m3d_look_angles(pos, &to, &a);
  o->rotation = {a.pitch, a.yaw, a.roll};
  o->scale = {8, 5, 8};
  o->color = 0xFFFFFFFF;
  o->model = mdl_no_model;
  o->frame = 0;
}

void fx_spawn_water_blast(const vec3 *pos, const vec3 *dir, int row) {
  fx_record("water_blast", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0, static_cast<float>(row));
  fx_scope scope;
  if (!pos) {
    fx_bad_argument("water blast without a point");
    return;
  }
  if (row < 0 || row > 2) {
    fx_bad_argument("water blast row");
    return;
  }
  display_object *o = fx_create(water_update, nullptr, water_draw, fx_list_effects);
  if (!o) return;
  water_work *w = fx_take_work<water_work, 0>(o);
  if (!w) return;
  o->position = *pos;
  w->a = w->r = w->g = w->b = 255;
  w->half_width = kWater[row][0];
  w->half_height = kWater[row][1];
  o->bias = w->half_width;
  w->cell = 46;
  o->frame = 0;
  // These extras depend on the column: if its object or work could not be had, the function has
  // already returned.
  for (int i = 0; i < 2; i++)
    fx_spawn_surface_hit(pos->x + fx_frand_signed(0.3f), pos->y, pos->z + fx_frand_signed(0.3f), 0x10006);
  fx_spawn_ground_decal(pos, dir, 1);
  fx_play_graded_sound(pos, 7);
}

// Keeps no object of its own: it starts the parts once and they run independently. The type picks
// just the impact, 10 for type 0 and 15 for type 1.
void fx_spawn_explosion(const vec3 *pos, const vec3 *, int type) {
  fx_record("explosion", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0, static_cast<float>(type));
  fx_scope scope;
  if (!pos) {
    fx_bad_argument("explosion without a point");
    return;
  }
  if (type < 0 || type > 1) {
    fx_bad_argument("explosion type");
    return;
  }
  fx_spawn_glow(pos, 0);
  fx_spawn_impact(pos->x, pos->y, pos->z, type == 0 ? 10 : 15);
  ground_hit g{};
  const bool ground = ground_below(*pos, &g);
  for (int i = 0; i < 2; i++)
    fx_spawn_surface_hit(pos->x + fx_frand_signed(0.3f), pos->y, pos->z + fx_frand_signed(0.3f),
                         (ground ? g.material : 0u) | 0x10000u);
  // Surface hits appear even in the air, with material 0, but a scorch mark needs ground to lie
  // on.
  if (ground) {
    const vec3 at{pos->x, g.height, pos->z};
    fx_spawn_scorch(&at, 2.5f + fx_frand() * 1.1f);
  }
}

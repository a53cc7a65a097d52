// Enemy tracers: straight streaks that strike the scenery where their ray first meets something,
// or throw dust on the lens close to the camera.
#include "enemy/enemy.h"

#include "effect/fx.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/fxbatch.h"
#include "gfx/m3d.h"
#include "gfx/model_table.h"
#include "gfx/render_state.h"
#include "gfx/xform.h"
#include "stage/area_progress.h"
#include "stage/enemy_set.h"
#include "stage/hit.h"
#include "stage/prop.h"

#include <cmath>

namespace {

// Flies a straight streak whose end is settled at launch: one ray cast gives the point it will
// meet and the number of frames to get there, and the update then just moves it and counts down.
// On arrival it calls the strike function stored by the spawner, or else plays the common effects.
// All of this sits in the display object's work record, which must be initialised before update or
// draw can do anything.
struct tracer_record {
  uint8_t heavy, hit;
  int16_t unseen;
  float speed;
  vec3 velocity;
  int32_t frames;
  vec3 hit_point;
  tracer_strike_fn strike;  // null: the common strike
};
constexpr int kTracerWork = 0;

tracer_record *tracer_of(display_object *d) {
  return d ? dlist_work_as<tracer_record, kTracerWork>(d->work) : nullptr;
}

void face_velocity(display_object *d, const tracer_record *r) {
  m3d_angles a;
  m3d_vec_to_angles(&r->velocity, &a);
  d->rotation = {a.pitch, a.yaw, a.roll};
}

// Leaves the roll at zero, unlike face_velocity, and sets the world transform, so it has to come
// directly before the model draw it is meant for.
void draw_along(display_object *d, const tracer_record *r, const vec3 &s) {
  m3d_angles a;
  m3d_vec_to_angles(&r->velocity, &a);
  const vec3 rot{a.pitch, a.yaw, 0.0f};
  matrix44 m;
  g_math.pose_zxy(&m, &d->position, &rot);
  g_math.scale(&m, &s);
  if (g_gfx_device) g_gfx_device->set_transform(d3d_ts_world, xf_to_device(m));
}

}  // namespace

void tracer_fire(int heavy, const vec3 *start, const vec3 *direction, float speed) {
  if (actor_get_ceasefire()) return;
  tracer_spawn(heavy, start, direction, speed, nullptr);
}

void tracer_spawn(int heavy, const vec3 *start, const vec3 *direction, float speed, tracer_strike_fn strike) {
  display_object *d = dlist_create_object(tracer_update, nullptr, tracer_draw);
  if (!d) return;
  tracer_init(start, d, heavy, direction, speed);
  if (!d->header) return;  // refused and freed
  // Stored after tracer_init because that call resets the strike to null.
  if (tracer_record *r = tracer_of(d)) r->strike = strike;
}

void tracer_init(const vec3 *start, display_object *d, int heavy, const vec3 *direction, float speed) {
  if (!d) return;
  if (!d->work) d->work = dlist_alloc_work(kTracerWork);
  tracer_record *r = tracer_of(d);
  // Written as a negated comparison so that a NaN speed is refused along with zero and negative
  // ones; the frame count below divides by it.
  if (!r || !start || !direction || !(speed > 0.0f)) {
    dlist_free_object(d);
    return;
  }
  d->model = mdl_find_model("CMN", heavy ? "ZL_TANKB" : "ZL_NORMALBE4");
  d->position = *start;
  d->rotation = {0, 0, 0};
  d->bias = 5.0f;
  d->scale = {0.06f, 0.06f, 1.0f};
  dlist_set_list(d, dlist_id_effects);
  r->heavy = heavy ? 1 : 0;
  r->speed = speed;
  r->velocity = {direction->x * speed, direction->y * speed, direction->z * speed};
  r->unseen = 0;
  r->strike = nullptr;
  // The ray runs 200 times the vector it is given.
  const vec3 ray{direction->x * 50.0f, direction->y * 50.0f, direction->z * 50.0f};
  vec3 point{};
  if (hit_ray_cast(start, &ray, &point)) {
    // Rounded down: 100 units at speed 1.5 gives 66 frames. This matches the real flight only when
    // the direction has unit length, since the velocity is direction times speed.
    r->frames = static_cast<int32_t>(m3d_distance(start, &point) / speed);
    r->hit = 1;
    r->hit_point = point;
  } else {
    r->hit = 0;
    // With nothing in the way the streak flies 30 updates and ends without a strike.
    r->frames = 30;
  }
}

int32_t tracer_update(display_object *d) {
  tracer_record *r = tracer_of(d);
  if (!r || actor_stage_progress().boss_down) return 1;
  // Being drawn in either of the two flagged views resets the count; the sixth undrawn update in a
  // row ends the streak.
  r->unseen = (d->flags & (dobj_drawn_s0 | dobj_drawn_s1)) ? 0 : static_cast<int16_t>(r->unseen + 1);
  if (r->unseen > 5) return 1;
  d->position = {d->position.x + r->velocity.x, d->position.y + r->velocity.y, d->position.z + r->velocity.z};
  face_velocity(d, r);
  if (--r->frames > 0) return 0;
  if (!r->hit) return 1;
  pose c;
  gfx_get_camera_pose(&c, camera_id{0});
  const float dx = r->hit_point.x - c.pos.x, dz = r->hit_point.z - c.pos.z;
  if (r->strike) {
    r->strike(r->hit_point, std::sqrt(dx * dx + dz * dz));
    return 1;
  }
  // Bit 1 is set on two area frames out of four (2, 3, 6, 7 and so on), which thins out effects
  // and sounds. The prop trigger below does not depend on it.
  const bool bit1 = (actor_stage_progress().area_frame & 2) != 0;
  if (dx * dx + dz * dz < 1.0f && bit1) {
    fx_spawn_lens_dust(1);
  } else {
    prop_trigger_hit_near(&r->hit_point);
    if (bit1) {
      fx_spawn_impact(r->hit_point.x, r->hit_point.y, r->hit_point.z, 22);
      fx_play_graded_sound(&r->hit_point, 10);
    }
  }
  return 1;
}

void tracer_draw(display_object *d) {
  const tracer_record *r = tracer_of(d);
  if (!r || d->model == mdl_no_model) return;
  if (r->heavy) {
    draw_along(d, r, {1.0f, 1.0f, 1.0f});
    mdl_draw(d->model);
    return;
  }
  // The light kind is a billboard plus a faint model at half scale, 0.03 across and 0.5 along with
  // the values from tracer_init.
  fxbatch_billboard(&d->position, d->rotation.z, d->scale.x, d->scale.y, 0xFFFFFFFFu, 45, 6);
  draw_along(d, r, {d->scale.x * 0.5f, d->scale.y * 0.5f, d->scale.z * 0.5f});
  gfx_push_lighting();
  gfx_disable_lighting();
  mdl_draw_tinted(d->model, 1.0f, 1.0f, 1.0f, 40.0f / 255.0f, 0);
  gfx_pop_lighting();
}

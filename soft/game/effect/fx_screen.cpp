// Effects on the whole picture: the alarm flash with its rotating beams and red pulses, the fog
// white-out, the flare shot's light and the glow of a stage lamp with its light cone.
#include "effect/fx_local.h"

#include "gfx/camera.h"
#include "gfx/m3d.h"

#include <cmath>
#include <cstdlib>

namespace {

// Alarm flash: the beam angle in rotation.y, the frame counter counts the steps.
struct alarm_work {
  // One pulse takes 34 updates: one to start the fade in, 16 of waiting, one to start the restore
  // and 16 more of waiting. The pulse count rises at the end of each.
  int32_t state, pulses, frames_left;
};
int32_t alarm_update(display_object *o) {
  alarm_work *w = fx_work<alarm_work, 0>(o);
  if (!w) return 1;
  // About 23.5 degrees per update, so a full turn takes a little over 15 updates; wrapping keeps
  // the angle bounded.
  o->rotation.y = fx_wrap_2pi(o->rotation.y + 0.41f);
  switch (w->state) {
    case 0:
      fx_env(fx_env_fade_clear_color, 15, 0x907A0000);
      fx_env(fx_env_fade_fog_color, 15, 0x307A0000);
      // The counter restarts for the wait in state 1, which lasts 16 updates, one more than the 15
      // handed to the fades.
      o->frame = 0;
      w->state = 1;
      break;
    case 1:
      if (++o->frame > 15) w->state = 2;
      break;
    case 2:
      fx_env(fx_env_restore_fog_color, 15);
      fx_env(fx_env_restore_clear_color, 15);
      o->frame = 0;
      w->state = 3;
      break;
    default:
      if (++o->frame >= 16) {
        o->frame = 0;
        w->state = 0;
        w->pulses++;
      }
      break;
  }
  // Tested before the decrement: 10 frames end on the 11th update, and zero or a negative count
  // ends on the first.
  return w->frames_left-- <= 0 ? 1 : 0;
}
void alarm_draw(display_object *o) {
  const fx_links &l = fx_links_get();
  // Reading the current clear colour makes both the overlay and the beams follow the fades that
  // the update started.
  const uint32_t c = l.get_clear_color();
  // Each screen's picture is 640 units wide, so screen 1 starts at x 640.
  const float x = 640.0f * fx_current_screen();
  l.fill_rect(x, 0, x + 640, 480, c, 0, 2);
  // Without the beam model the flash still works, as the tinted rectangle alone.
  if (o->model == mdl_no_model) return;
  pose cam;
  gfx_get_active_camera_pose(&cam);
  const float beam = o->rotation.y;
  // The beams widen with the angle between camera yaw and beam: a difference of 1 radian gives 52,
  // none gives 30.
  const float w = std::fabs(cam.rot.y - beam) * 22 + 30;
  const vec3 scale{w, std::fabs(std::sin(cam.rot.x)) * 10 + w, w};
  const float k = 1.0f / 255;
  l.overlay_states(1);
  for (int i = 0; i < 2; i++) {
    // The second beam is half a turn from the first, each 50 units from the camera at camera
    // height.
    const float a = beam + fx_pi * static_cast<float>(i);
    const vec3 at{cam.pos.x + 50 * std::sin(a), cam.pos.y, cam.pos.z + 50 * std::cos(a)};
    matrix44 m;
    g_math.pose_zxy(&m, &at, &cam.rot);
    g_math.scale(&m, &scale);
    fx_set_world(&m);
    l.model_draw_tinted(o->model, ((c >> 16) & 255) * k, ((c >> 8) & 255) * k, (c & 255) * k, (c >> 24) * k, 2);
  }
  // Pairs with the call before the loop; leaving it out would carry the overlay states into later
  // drawing.
  l.overlay_states(0);
}
void alarm_free(display_object *) {
  // The lifetime can run out in the middle of a pulse, so the colours are given back here whatever
  // state was reached.
  fx_env(fx_env_restore_fog_color, 15);
  fx_env(fx_env_restore_clear_color, 15);
  fx_env(fx_env_restore_diffuse, 15);
  fx_env(fx_env_restore_ambient, 15);
}

// Fog white-out: the frame counter is the step counter (60 at spawn).
int32_t whiteout_update(display_object *o) {
  // State and counter live in the object itself, so the spawn has to set both before the first
  // update. The whole run is 124 updates: 1, 60, 1 and 61 in states 0 to 3, then one that ends it.
  int32_t &state = o->type;
  int32_t &t = o->frame;
  switch (state) {
    case 0:
      // The counter doubles as the fade length, so the 60 set at spawn is also the wait in state
      // 1.
      fx_env(fx_env_fade_clear_color, t, 0xFFFFFFFF);
      fx_env(fx_env_fade_fog_color, t, 0xFFFFFFFF);
      fx_env(fx_env_fade_fog_range, t, 0, 0, 0.1f, 0.9f);
      fx_env(fx_env_set_fog_mode, 3);
      state = 1;
      return 0;
    case 1:
      if (--t <= 0) {
        // State 3 counts upwards from this zero, for 61 updates, which outlasts the 50 given to
        // the fade out.
        t = 0;
        state = 2;
      }
      return 0;
    case 2:
      fx_env(fx_env_fade_clear_color, 50, 0);
      fx_env(fx_env_fade_fog_color, 50, 0);
      state = 3;
      return 0;
    case 3:
      if (++t > 60) state = 4;
      return 0;
    default:
      return 1;
  }
}
void whiteout_free(display_object *) {
  fx_env(fx_env_restore_fog_color, 2);
  fx_env(fx_env_restore_clear_color, 2);
  // The fog range and mode set in state 0 stay in force until this point; the last fades change
  // colours only.
  fx_env(fx_env_restore_fog_range, 2);
  fx_env(fx_env_restore_fog_mode, 0);
}

// Flare light: the night flag in the type.
struct flare_light_work {
  uint8_t alpha, state;
  int32_t hold, blend;
  // Holds the fog end distance when the saved mode is 3 and the density otherwise, so the two
  // fields must be read together.
  float saved_fog;
  int32_t saved_mode;
  uint8_t fog_back;  // the night fog has been set back
};
void flare_fog_back(flare_light_work *w) {
  // Both the end of the hold and the free callback come here; the flag makes the second call do
  // nothing.
  if (w->fog_back) return;
  w->fog_back = 1;
  const fx_links &l = fx_links_get();
  if (w->saved_mode == 3) l.set_fog_end(w->saved_fog);
  else l.set_fog_density(w->saved_fog);
}
int32_t flare_light_update(display_object *o) {
  flare_light_work *w = fx_work<flare_light_work, 0>(o);
  if (!w) return 1;
  int32_t end = 0;
  switch (w->state) {
    case 0: w->alpha = 176; w->state = 1; break;
    case 1: w->alpha = 144; w->state = 2; break;
    case 2: w->alpha = 96; w->state = 3; break;
    case 3:
      // The frame counts from spawn, not from the start of this state. States 0 to 2 use up frames
      // 0 to 2, so a hold of 3 or less ends on the fourth update.
      if (o->frame >= w->hold) {
        fx_links_get().clear_sight_block();
        if (o->type) flare_fog_back(w);
        w->alpha = 144;
        w->blend = 6;
        w->state = 4;
      }
      break;
    default:
      // Clamped at zero instead of wrapping. From 144 the alpha goes 107, 70, 33, and the third
      // step ends the effect.
      w->alpha = static_cast<uint8_t>(w->alpha < 37 ? 0 : w->alpha - 37);
      end = w->alpha < 37;
      break;
  }
  if (o->frame < INT32_MAX) o->frame++;
  return end;
}
void flare_light_draw(display_object *o) {
  const flare_light_work *w = fx_work<flare_light_work, 0>(o);
  if (!w) return;
  // Odd frames are 8 brighter, which gives a flicker; the highest alpha is 176 + 8 = 184.
  const uint32_t a = (w->alpha + ((o->frame & 1) ? 8u : 0u)) & 0xFF;
  const float x = 640.0f * fx_current_screen();
  fx_links_get().fill_rect(x, 0, x + 640, 480, a << 24 | 0xFFEEDD, 0, w->blend);
}
void flare_light_free(display_object *o) {
  flare_light_work *w = fx_work<flare_light_work, 0>(o);
  if (!o->type) return;
  // An object removed during its hold has not yet put the fog back, so it is done here before the
  // scene mode is reset.
  if (w) flare_fog_back(w);
  fx_links_get().set_scene_mode(fx_links_get().stage_id(), 1);
}

// Lamp glow.
int32_t lamp_update(display_object *o) {
  if (o->frame < INT32_MAX) o->frame++;
  // The glow does not end by itself; the spawn returns the object so that its caller can manage
  // it.
  return 0;
}
void lamp_draw(display_object *o) {
  const fx_links &l = fx_links_get();
  pose cam;
  gfx_get_active_camera_pose(&cam);
  const m3d_angles ang{cam.rot.x, cam.rot.y, cam.rot.z};
  vec3 d;
  m3d_angles_to_dir(&ang, &d);
  // Shifts the glow half a unit from the lamp along the direction built from the camera's angles.
  const vec3 glow{o->position.x + 0.5f * d.x, o->position.y + 0.5f * d.y, o->position.z + 0.5f * d.z};
  const uint32_t c = (o->frame & 1) ? 0xD0FFFFFFu : 0xC0FFFFFFu;
  l.billboard(&glow, 0, 2.0f, 2.0f, c, 22, 2);
  const vec3 top{o->position.x, o->position.y + 0.6f, o->position.z};
  // The cone is pitched a quarter turn and takes the camera's yaw, so it turns with the view.
  const vec3 rot{fx_pi / 2, cam.rot.y, 0};
  l.fan(&top, &rot, 3.0f, 3.3f, c, 0, 2);
}

// Final countdown: the mode in the type; the tint and the filter are held every frame, since
// tinted model draws put the scene mode's tint back.
struct countdown_work {
  int32_t frames;
};
constexpr uint8_t kCountdownTint[3] = {255, 128, 48};
constexpr uint32_t kCountdownAfterimage = 160;
void countdown_hold() {
  const fx_links &l = fx_links_get();
  // The spawn calls this as well, so the tint and filter apply before the first update.
  l.set_scene_tint(kCountdownTint[0], kCountdownTint[1], kCountdownTint[2], 255);
  l.set_afterimage(kCountdownAfterimage);
}
int32_t countdown_update(display_object *o) {
  countdown_work *w = fx_work<countdown_work, 0>(o);
  if (!w) return 1;
  countdown_hold();
  if (w->frames < INT32_MAX) w->frames++;
  return 0;
}
void countdown_free(display_object *o) {
  if (!o->work) return;  // never started: nothing to give back
  const fx_links &l = fx_links_get();
  l.restore_scene_tint();
  l.set_afterimage(255);  // one more frame, then off
}

}  // namespace

display_object *fx_spawn_white_flash(int frames, int) {
  fx_record("white_flash", static_cast<float>(frames));
  fx_scope scope;
  display_object *o = fx_create(alarm_update, alarm_free, alarm_draw, fx_list_flash);
  if (!o) return nullptr;
  alarm_work *w = fx_take_work<alarm_work, 0>(o);
  if (!w) return nullptr;
  o->flags &= ~dobj_frustum_test;
  o->rotation = {0, fx_frand() * fx_two_pi, 0};
  o->model = fx_links_get().find_model("CMN", "ZL_FLASH02");
  w->state = 0;
  w->pulses = 0;
  w->frames_left = frames;
  o->frame = 0;
  return o;
}

void fx_spawn_fog_whiteout(int) {
  fx_record("fog_whiteout");
  fx_scope scope;
  display_object *o = fx_create(whiteout_update, whiteout_free, nullptr);
  if (!o) return;
  o->frame = 60;
  o->type = 0;
}

void fx_spawn_flare_light(int frames, int mode) {
  fx_record("flare_light", static_cast<float>(frames), static_cast<float>(mode));
  fx_scope scope;
  display_object *o = fx_create(flare_light_update, flare_light_free, flare_light_draw);
  if (!o) return;
  flare_light_work *w = fx_take_work<flare_light_work, 0>(o);
  if (!w) return;
  const fx_links &l = fx_links_get();
  o->flags &= ~dobj_frustum_test;
  w->alpha = 96;
  w->state = 0;
  // The absolute value of INT32_MIN does not fit in an int, so that input is replaced by the
  // longest hold.
  w->hold = frames == INT32_MIN ? INT32_MAX : std::abs(frames);
  w->blend = 2;
  // Marked as already restored until a fog value has been saved, so daytime flares and early exits
  // do not write fog.
  w->fog_back = 1;
  o->frame = 0;
  o->type = l.night() == 1 ? 1 : 0;
  if (!o->type) return;
  l.set_scene_mode(l.stage_id(), mode == 1 ? 2 : 0);
  uint32_t colour;
  float start, end, density;
  int32_t table;
  l.get_fog(&colour, &start, &end, &density, &table);
  // The table value decides which fog quantity is saved and changed, and must be kept to undo the
  // same one later.
  w->saved_mode = table;
  w->fog_back = 0;
  if (table == 3) {
    w->saved_fog = end;
    // Brings the fog closer: an end of 200 becomes 100. Other modes get a slightly higher density
    // instead.
    l.set_fog_end(end * 0.5f);
  } else {
    w->saved_fog = density;
    l.set_fog_density(density + 0.003f);
  }
}

display_object *fx_spawn_lamp_glow(display_object *, float x, float y, float z, int) {
  fx_record("lamp_glow", x, y, z);
  fx_scope scope;
  display_object *o = fx_create(lamp_update, nullptr, lamp_draw);
  if (!o) return nullptr;
  o->flags &= ~dobj_frustum_test;
  o->position = {x, y, z};
  o->frame = 0;
  return o;
}

void fx_final_countdown_start(int mode) {
  fx_record("final_countdown", static_cast<float>(mode));
  fx_scope scope;
  display_object *o = fx_create(countdown_update, countdown_free, nullptr);
  if (!o) return;
  countdown_work *w = fx_take_work<countdown_work, 0>(o);
  if (!w) return;
  o->flags &= ~dobj_frustum_test;
  o->type = mode;
  // Packs the tint as opaque ARGB, which comes to 0xFFFF8030.
  o->color = 0xFF000000u | kCountdownTint[0] << 16 | kCountdownTint[1] << 8 | kCountdownTint[2];
  o->frame = 0;
  countdown_hold();
}

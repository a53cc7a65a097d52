// The stage's scene set-up at stage start and the scripts that follow the camera path.
#include "effect/fx.h"
#include "game/campath.h"
#include "game/stage_links.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/post.h"
#include "stage/prop.h"
#include "stage/stage_info.h"

namespace {
// Resets the shared effect and prop state at stage start, spawns the stage's own effects and, for
// some stages, creates a display object whose update function is a script. The scripts read the
// current camera path and index and react to them. Three of the four keep their place in a step
// number, held with their effect handle in this struct in the object's work block; the field of
// view script works from the path and phase frames alone.
struct script_state {
  int32_t step, counter, mode, started;
  display_object *handle;
};
script_state *script_of(display_object *o) { return o ? dlist_work_as<script_state, 0>(o->work) : nullptr; }

display_object *g_last_script = nullptr;

display_object *script_object(dlist_update_fn update) {
  display_object *o = dlist_create_object(update, nullptr, nullptr);
  g_last_script = o;
  if (!o) return nullptr;
  o->work = dlist_alloc_work(0);
  if (!o->work) {
    dlist_free_object(o);
    return nullptr;
  }
  return o;
}
void marker(int16_t *path, int16_t *index) { campath_get_progress(0, path, index); }

// Stage 6: the ambient light level follows the path's markers 1, 5, 6, 9.
int32_t light_script(display_object *o) {
  script_state *s = script_of(o);
  if (!s || !game_stage_running()) return 0;
  static const int16_t paths[4] = {1, 5, 6, 9};
  static const uint8_t levels[4] = {0, 160, 0, 160};
  int16_t path = 0, index = 0;
  marker(&path, &index);
  // Only the next path in the list is waited for, and the list wraps after the last. The set-up
  // starts the light at level 160, so path 1 sets 0, path 5 sets 160, path 6 sets 0 and path 9
  // sets 160 again.
  if (index == 0 && path == paths[s->step]) {
    fx_set_ambient_colour(s->handle, levels[s->step], 255, 255, 255);
    s->step = (s->step + 1) % 4;
  }
  return 0;
}

// Stage 7: environment records and the alarm light by the camera's markers.
int32_t environment_script(display_object *o) {
  script_state *s = script_of(o);
  if (!s) return 0;
  int16_t path = -1, index = -1;
  if (game_stage_running()) {
    marker(&path, &index);
    if (path == 2 && campath_get_phase_frames() > 30) s->mode = 0;
  }
  post_set_reflection_mode(s->mode);
  // started lets this jump happen once, from whatever step is current.
  if (path == 22 && index == 0 && !s->started) {
    s->started = 1;
    s->step = 11;
  }
  auto at = [&](int p) { return path == p && index == 0; };
  switch (s->step) {
  case 0: if (at(5)) s->step = 1; break;
  // stage_env_apply sets a scene mode itself at its end, so the explicit call has to follow it.
  case 1: stage_env_apply(6, 2, nullptr); post_set_scene_mode(6, 1); s->step = 2; break;
  case 2: if (at(6)) s->step = 3; else if (at(8)) s->step = 7; break;
  case 3: s->handle = fx_spawn_white_flash(65535, 0); s->step = 4; break;
  case 4: if (at(9) || path == 10) s->step = 5; break;
  case 5: dlist_free_object(s->handle); s->handle = nullptr; s->step = 7; break;
  case 7: stage_env_apply(6, 1, nullptr); post_set_scene_mode(6, 0); s->step = 8; break;
  case 11: stage_env_apply(6, 3, nullptr); dlist_free_object(s->handle); s->handle = nullptr; s->step = 12; break;
  case 12: s->step = 0; break;
  // Step 8 lands here and idles until path 22 sends the script to step 11.
  default: break;
  }
  return 0;
}

// Stage 8: the field of view by the camera's path and phase frames.
int32_t fov_script(display_object *) {
  if (!game_stage_running()) return 0;
  int16_t path = -1, index = -1;
  marker(&path, &index);
  float deg = 0;
  if (path == 0) {
    const int f = campath_get_phase_frames();
    deg = f <= 100 ? 35.0f : f <= 130 ? 13.0f : 32.0f;
  } else if (path == 2) {
    deg = 23.0f;
  } else if (path == 3) {
    deg = 25.0f;
  }
  // 0 stands for no change, so other paths keep the last angle set.
  if (deg != 0)
    for (int sc = 0; sc < 2; ++sc) gfx_set_screen_fov(deg * 3.14159265f / 180.0f, static_cast<screen_id>(sc));
  return 0;
}

// Stage 9: two binoculars views while the HUD is hidden.
int32_t binoculars_script(display_object *o) {
  script_state *s = script_of(o);
  if (!s) return 0;
  int16_t path = -1, index = -1;
  marker(&path, &index);
  auto at = [&](int p) { return path == p && index == 0; };
  // Runs one timed view, adding one count per update. The first opens at count 24, zooms at 93 and
  // 133 and ends at 187, or earlier as soon as the HUD shows. started guards the later calls,
  // because the view can end before it was opened.
  auto view = [&](const int (&frames)[4], int next) {
    const int c = s->counter++;
    if (c == frames[0]) s->handle = fx_spawn_binoculars(2.0f, 0), s->started = 1;
    else if (c == frames[1] && s->started) fx_binoculars_set_zoom(s->handle, 4.0f);
    else if (c == frames[2] && s->started) fx_binoculars_set_zoom(s->handle, 18.0f);
    if (c >= frames[3] || !hud_is_hidden()) {
      if (s->started) fx_binoculars_close(s->handle);
      s->started = 0, s->handle = nullptr;
      s->step = next;
    }
  };
  static const int first[4] = {24, 93, 133, 187}, second[4] = {0, 35, 70, 206};
  switch (s->step) {
  case 0: if (at(5)) s->step = 1, s->counter = 0; break;
  case 1:
  case 2: view(first, 3); break;
  case 3: if (at(6)) s->step = 7; break;
  case 7: if (at(9)) s->step = 8, s->counter = 0; break;
  case 8:
  case 9: view(second, 10); break;
  case 10: break;
  default: s->step = 0; break;
  }
  return 0;
}
}  // namespace

void stage_scene_setup(int stage) {
  // The resets come before the spawns below, which would otherwise be subject to them.
  fx_ambient_reset();
  fx_ambient_fade_reset();
  prop_crusher_reset();
  prop_trigger_reset();
  fx_spawn_debris_rain();
  fx_surface_feedback_reset();
  post_set_reflection_mode(0);
  switch (stage) {
  case 0:
    fx_spawn_ambient(0xFAAEA981, 0);
    break;
  case 3:
    fx_spawn_camera_particles(250, 0);
    fx_spawn_ambient(0xFFE8F1FB, 1);
    break;
  case 4:
    fx_spawn_camera_particles(500, 0);
    break;
  case 6:
    if (display_object *o = script_object(light_script)) {
      script_state *s = script_of(o);
      s->handle = fx_spawn_ambient(0xFFFFFFFF, 3);
      fx_set_ambient_colour(s->handle, 160, 255, 255, 255);
    }
    break;
  case 7:
    // The script sends this mode at every update, in place of the 0 set above, until path 2 is
    // past 30 phase frames.
    if (display_object *o = script_object(environment_script)) script_of(o)->mode = 2;
    break;
  case 8:
    script_object(fov_script);
    break;
  case 9:
    fx_spawn_lens_flare(3);
    script_object(binoculars_script);
    break;
  case 14:
    prop_wall_rows_clear();
    break;
  default:
    break;
  }
}

display_object *stage_scene_script() { return g_last_script; }

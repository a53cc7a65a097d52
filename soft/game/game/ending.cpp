// The ending: scope view, staff roll, picture cues, soldier scenes and the closing fade.
#include "game/ending.h"

#include "core/sound.h"
#include "game/screens.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/load.h"
#include "gfx/m3d.h"
#include "gfx/math.h"
#include "gfx/matrix_stack.h"
#include "gfx/model_files.h"
#include "gfx/model_table.h"
#include "gfx/motion.h"
#include "gfx/obj_draw.h"
#include "gfx/object.h"
#include "gfx/prim2d.h"
#include "gfx/text.h"
#include "platform/crt/rand.h"
#include "game/attract.h"

namespace {
// Plays the ending as a sequence of steps in g_end, which ending_run advances once a frame.
// ending_prepare resets the scene and requests the END pack; the run then waits for END and DEMO
// behind a scope mask, opens the mask, scrolls the staff roll, holds and fades its last rows, and
// fades to black. During the roll, ending_cues shows the pictures by frame number and swaps the
// soldier scenes behind them. The soldiers and the rising camera are display objects that read
// g_end.stop and g_end.camera_rising to know when to finish.
constexpr float kDegPerRad = 57.29578f;

// Indexed by staff_row::role. Entry 0 is an empty title, for a further name under the same role;
// entry 1 is null and must not be printed, which is why ending_roll handles role 1 apart.
const char *const kRoles[kStaffRoles] = {
    "", nullptr, "ZUDOV Staff Sergeant", "DOZIDI Sergeant", "DOZORO Corporal", "ZIRIDA Corporal", "POO Sergeant",
    "ZIVIVI Sergeant", "ZIZEDIZI Corporal", "System Voice", "Project Director", "Game Director", "Sub Director",
    "Chief Designer", "Background Graphic Designer", "Motion Creator", "Character Designer",
    "Information Designer", "Movie Creator", "Chief Programmer", "Game Programmer", "Tool Programmer",
    "System Programmer", "Network Programmer", "Visual Effect programmer", "Sound Director", "Music",
    "Sound Designer", "Sound Programmer", "Mechanical Engineering Manager", "Chief Mechanical Engineer",
    "Mechanical Engineer", "Hardware Manager", "Chief Hardware Engineer", "Hardware Engineer", "Network Manager",
    "Network Engineer", "Web Contents", "Product Design Manager", "Title Designer", "Cabinet Artwork Design",
    "Manual", "Translation", "Special Thanks", "Producer", "Exective Producer",
};

// The roll: role / advance per row; the names are placeholders of the roll's data.
#define LINE(text, role, adv) {1, adv, text, 2, 0, role}
// Headings take role 1, so they are centred and no title is looked up for them.
#define HEAD(text, adv) {0, adv, text, 2, 0, 1}
// The advances add up to 5800 pixels. The last row is the logo with advance 0, so that sum is also
// the logo's distance from the top of the roll. Changing an advance moves the logo's resting place
// and the length of the roll.
const staff_row kStaff[kStaffRows] = {
    HEAD("HALBERN  STAFFS", 80),
    LINE("STAFF 01", 2, 35), LINE("STAFF 02", 3, 35), LINE("STAFF 03", 4, 35), LINE("STAFF 04", 5, 35),
    LINE("STAFF 05", 6, 35), LINE("STAFF 06", 7, 35), LINE("STAFF 07", 8, 80), LINE("STAFF 08", 9, 230),
    LINE("STAFF 09", 10, 80), LINE("STAFF 10", 11, 80), LINE("STAFF 11", 11, 230), LINE("STAFF 12", 13, 80),
    LINE("STAFF 13", 16, 80), LINE("STAFF 14", 14, 35), LINE("STAFF 15", 0, 35), LINE("STAFF 16", 0, 35),
    LINE("STAFF 17", 0, 80), LINE("STAFF 18", 15, 35), LINE("STAFF 19", 0, 35), LINE("STAFF 20", 0, 80),
    LINE("STAFF 21", 17, 80), LINE("STAFF 22", 18, 230), LINE("STAFF 23", 19, 80), LINE("STAFF 24", 22, 35),
    LINE("STAFF 25", 20, 35), LINE("STAFF 26", 0, 35), LINE("STAFF 27", 0, 35), LINE("STAFF 28", 23, 35),
    LINE("STAFF 29", 24, 35), LINE("STAFF 30", 21, 230), LINE("STAFF 31", 25, 80), LINE("STAFF 32", 26, 35),
    LINE("STAFF 33", 27, 35), LINE("STAFF 34", 28, 230), LINE("STAFF 35", 29, 80), LINE("STAFF 36", 30, 35),
    LINE("STAFF 37", 31, 35), LINE("STAFF 38", 0, 35), LINE("STAFF 39", 0, 230), LINE("STAFF 40", 32, 80),
    LINE("STAFF 41", 33, 35), LINE("STAFF 42", 34, 35), LINE("STAFF 43", 0, 35), LINE("STAFF 44", 0, 230),
    LINE("STAFF 45", 35, 35), LINE("STAFF 46", 36, 35), LINE("STAFF 47", 0, 230), LINE("STAFF 48", 37, 35),
    LINE("STAFF 49", 0, 35), LINE("STAFF 50", 0, 230), LINE("STAFF 51", 38, 35), LINE("STAFF 52", 39, 35),
    LINE("STAFF 53", 40, 80), LINE("STAFF 54", 41, 80), LINE("STAFF 55", 42, 230),
    HEAD("Special Thanks", 80),
    LINE("STAFF 57", 1, 35), LINE("STAFF 58", 1, 35), LINE("STAFF 59", 1, 35), LINE("STAFF 60", 1, 35),
    LINE("STAFF 61", 1, 35), LINE("STAFF 62", 1, 230), LINE("STAFF 63", 44, 230), LINE("STAFF 64", 45, 500),
    {1, 0, "", 2, 1, 1},
};
#undef LINE
#undef HEAD

// The start and end are counted in roll_frames, not in screen frames since the ending began.
struct cue_def {
  int start, end;
  float x, y;
  const char *picture;
};
// The last cue must fade out before the roll stops, since roll_frames stands still afterwards. It
// ends at 1410 and the roll runs for 1511 frames.
constexpr cue_def kCues[kEndingCues] = {{60, 250, 640, 240, "ZL_HBEND01"},
                                        {350, 540, 640, 240, "ZL_HBEND02"},
                                        {640, 830, 640, 240, "ZL_HBEND03"},
                                        {930, 1120, 640, 240, "ZL_HBEND04"},
                                        {1220, 1410, 640, 240, "ZL_HBEND05"}};
// Chosen by variant, then by cue; the values are rows of kSoldiers.
constexpr int kSceneRows[2][kEndingCues] = {{1, 11, 12, 10, 9}, {0, 11, 2, 10, 4}};

// The rotation is in radians and the velocity is added once per update. loop and root are passed
// on to the motion calls, and gun decides whether guns are attached.
struct soldier_def {
  vec3 position, rotation, velocity;
  uint8_t gun, loop, root;
  const char *motion;
};
const soldier_def kSoldiers[kEndingSoldierRows] = {
    {{1, 0, 0}, {}, {}, 0, 1, 0, "Demo_running"},
    {{}, {}, {}, 1, 1, 0, "run_m_O"},
    {{}, {}, {}, 1, 1, 0, "dush_m_O"},
    {{}, {}, {}, 0, 1, 0, "Demo_push_up_smart"},
    {{}, {}, {}, 0, 1, 0, "Demo_tired_b"},
    {{}, {}, {}, 0, 0, 0, "Demo_kiwotuke_a"},
    {{}, {}, {}, 0, 0, 0, "Demo_kiwotuke_b"},
    {{}, {}, {}, 0, 0, 0, "Demo_kiwotuke_c"},
    {{}, {}, {}, 0, 0, 0, "Demo_kiwotuke_d"},
    {{}, {}, {}, 0, 0, 0, "Demo_turn_r_salute"},
    {{}, {0, -0.8f, 0}, {}, 0, 1, 0, "Demo_pushup_tired"},
    {{}, {0, 1.6f, 0}, {}, 1, 1, 0, "Demo_run_caution"},
    {{2, 0, 0}, {0, 0.3f, 0}, {}, 1, 0, 0, "hold_m_u_O"},
};

// ending_start clears the whole state, so a field that needs another starting value has to be set
// there.
struct ending_state {
  int step, variant, cue, cue_phase, cue_alpha, roll_frames;
  float roll_speed, roll_pos, logo_scale;
  int roll_alpha, final_counter, mask_alpha, delay, fade_alpha;
  pose camera;
  float rise_speed;
  int stop;
  int width;
  // Raised by ending_soldier and lowered by soldier_free, whereas scene_soldiers keeps the number
  // the last scene placed.
  int soldiers;  // alive
  int scene_soldiers, scene_frame;
  int camera_rising;
} g_end{};

// Lives in the display object's work area and owns the model. object stays null until the start
// delay has run out, and is null again once the model is deleted.
struct soldier_work {
  model_object *object;
  int32_t row, gun, variation, lod, delay, switched;
};

// Both cameras share one pose and differ only in the lens values given to them elsewhere. Setting
// them each frame carries the rise made by camera_update to the screen.
void set_cameras() {
  gfx_set_camera_pose(&g_end.camera, camera_id{0});
  gfx_set_camera_pose(&g_end.camera, camera_id{8});
}

// Creates the model late, moves it and returns 1 when the soldier is finished, either on the stop
// flag or because no model could be made.
int32_t soldier_update(display_object *d) {
  soldier_work *w = dlist_work_as<soldier_work, 0>(d->work);
  if (!w) return 1;
  // Tested before the delay, so a soldier still waiting to appear is ended as well.
  if (g_end.stop) {
    if (w->object) obj_delete(w->object);
    // Cleared so that soldier_free does not delete the same model a second time.
    w->object = nullptr;
    return 1;
  }
  const soldier_def &r = kSoldiers[w->row];
  // The delay is 0 to 4 updates, so soldiers placed in the same frame do not all start their
  // motion together.
  if (w->delay > 0) {
    --w->delay;
    return 0;
  }
  if (!w->object) {
    model_object *o = obj_create_by_type("PLAYER01");
    if (!o) return 1;
    w->object = o;
    motion_play(o, r.motion);
    motion_set_cur_loop(o, r.loop);
    if (r.root) motion_set_cur_root_trans(o, 1);
    if (w->gun) obj_attach_guns(o, -1, 0);
    if (w->variation) obj_set_variation(o, w->variation);
    if (w->row == 10) motion_set_cur_frame(o, 75);
    if (w->row == 12) motion_set_cur_speed(o, 0.4f);
    // A negative value leaves the level of detail unfixed, as the large group in
    // ending_spawn_soldiers asks for.
    if (w->lod >= 0) obj_set_fixed_lod(o, w->lod);
  }
  d->position.x += r.velocity.x;
  d->position.y += r.velocity.y;
  d->position.z += r.velocity.z;
  obj_set_pos_rot(w->object, d->position.x, d->position.y, d->position.z, d->rotation.x * kDegPerRad,
                  d->rotation.y * kDegPerRad, d->rotation.z * kDegPerRad);
  // Row 12 does not loop its first motion, so the end can be seen; it then turns to a looping
  // shooting motion. switched keeps that motion from being started again.
  if (w->row == 12 && !w->switched && motion_cur_is_end(w->object)) {
    w->switched = 1;
    motion_play(w->object, "shoot_m_u_O");
    motion_set_cur_loop(w->object, 1);
  }
  return 0;
}

void soldier_draw(display_object *d) {
  soldier_work *w = dlist_work_as<soldier_work, 0>(d->work);
  if (w && w->object) obj_draw(w->object);
}

void soldier_free(display_object *d) {
  soldier_work *w = dlist_work_as<soldier_work, 0>(d->work);
  if (w && w->object) obj_delete(w->object);
  if (w) w->object = nullptr;
  // The floor at 0 is needed because ending_start clears the count on its own.
  if (g_end.soldiers > 0) --g_end.soldiers;
}

// Raises the camera by a step that shrinks by 1% per update. From 0.03 the steps add up to at most
// about 2.97, so a camera starting at 0.5 levels off near 3.47.
int32_t camera_update(display_object *) {
  if (!g_end.camera_rising) return 1;
  m3d_angles a{};
  const vec3 target{0, 1, -5};
  // The angle is taken before the move, so the pitch follows the height one update behind.
  m3d_look_angles(&g_end.camera.pos, &target, &a);
  g_end.rise_speed *= 0.99f;
  g_end.camera.pos.y += g_end.rise_speed;
  g_end.camera.rot.x = -a.pitch;
  return 0;
}

// Sums the advances of the first rows, which gives the offset of row number upto from the top of
// the roll.
float total_height(int upto) {
  float y = 0;
  for (int i = 0; i < upto; ++i) y += static_cast<float>(kStaff[i].advance);
  return y;
}
}  // namespace

const staff_row *ending_staff_row(int row) { return row >= 0 && row < kStaffRows ? &kStaff[row] : nullptr; }
const char *ending_role_title(int role) { return role >= 0 && role < kStaffRoles ? kRoles[role] : nullptr; }

// Stops at the first listed stage whose status is neither 1 nor 3. Stages 10 and 11 are not in the
// list, so their status has no effect.
int ending_choose_variant() {
  static constexpr int kRoute[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14};
  for (int s : kRoute) {
    const int st = area_status_get(s);
    if (st != 1 && st != 3) return 1;
  }
  return 0;
}

ending_view ending_get_view() {
  return {g_end.step,       g_end.variant,     g_end.cue,        g_end.cue_phase,  g_end.cue_alpha,
          g_end.roll_frames, g_end.roll_alpha, g_end.final_counter, g_end.mask_alpha, g_end.soldiers,
          g_end.scene_soldiers, g_end.scene_frame, g_end.roll_pos,   g_end.logo_scale,  g_end.camera.pos.y};
}

void ending_prepare() {
  mtx_stack_reset();
  load_reset_objects();
  dlist_init();
  gfx_init_cameras();
  // Comes after the camera reset because it sets the lenses, and before the music below because it
  // stops whatever is playing.
  ending_start(0);
  const int pack = mdl_find_pack("END");
  if (pack >= 0) mdl_request_load(pack);
  snd_play_bgm(2);
}

// Clears everything and can begin at a later step; starting at 3, for example, goes straight to
// the roll without the mask.
void ending_start(int step) {
  g_end = ending_state{};
  g_end.step = step;
  g_end.variant = ending_choose_variant();
  g_end.width = gfx_get_total_width();
  g_end.roll_speed = 4;
  g_end.logo_scale = 0.7f;
  g_end.roll_alpha = 255;
  g_end.camera.pos = {0, 1, 9};
  gfx_set_camera_lens(19, 0, camera_id{0});
  gfx_set_camera_lens(19, 2.0f, camera_id{8});
  snd_stop_bgm();
  g_end.stop = 0;
}

void ending_release() {
  const int pack = mdl_find_pack("END");
  // The unload is requested only when the pack exists and has a row.
  if (pack >= 0 && mdl_get_pack_row(pack) >= 0) mdl_request_unload(pack);
  load_reset_objects();
  dlist_init();
  gfx_init_cameras();
  snd_stop_bgm();
  // Tells a camera_update that might still run to finish.
  g_end.camera_rising = 0;
  g_end.soldiers = 0;
}

// Mode 0 darkens, mode 2 clears, and another mode just draws the alpha reached. From 255, mode 2
// takes 21 steps of 12 down to 3, and the 22nd call sets 0 and returns 1.
int ending_mask(int mode) {
  int done = 0;
  if (mode == 0) g_end.mask_alpha = g_end.mask_alpha + 12 > 255 ? 255 : g_end.mask_alpha + 12;
  if (mode == 2) {
    if (g_end.mask_alpha <= 12) {
      g_end.mask_alpha = 0;
      done = 1;
    } else {
      g_end.mask_alpha -= 12;
    }
  }
  const uint32_t a = static_cast<uint32_t>(g_end.mask_alpha);
  // The screen width is asked for directly when ending_start has not stored one yet.
  const float w = static_cast<float>(g_end.width ? g_end.width : gfx_get_total_width());
  prim2d_fill_rect(0, 0, w, 480, a << 24, 0, 0, 0, 6);
  attract_scope_view(w / 2, a << 24 | 0xFFFFFFu, a << 24);
  return done;
}

// Draws the rows in view, then works out the end of the phase. Mode 3 scrolls before drawing; mode
// 4 keeps the roll still, then fades it, with its changes showing on the next call.
int ending_roll(int mode) {
  if (mode == 3) g_end.roll_pos -= g_end.roll_speed;
  const float cx = static_cast<float>(g_end.width ? g_end.width : gfx_get_total_width()) / 2;
  const uint32_t colour = static_cast<uint32_t>(g_end.roll_alpha) << 24 | 0xFFFFFFu;
  const uint32_t shadow = static_cast<uint32_t>(g_end.roll_alpha) << 24;
  float y = 480 + g_end.roll_pos;
  for (const staff_row &r : kStaff) {
    const float row_y = y;
    // Advanced before the skip below, so rows out of view still take up their space.
    y += static_cast<float>(r.advance);
    // The margin of 110 pixels above and below the 480-line screen keeps rows drawn while they are
    // partly visible.
    if (row_y < -110 || row_y > 590) continue;
    const int iy = static_cast<int>(row_y);
    if (r.logo) {
      const float s = g_end.logo_scale;
      prim2d_queue_model_scaled(cx, row_y, 0, mdl_find_model("DEMO", "ZL_LOGO01"), colour, s, s, s, 6);
      continue;
    }
    const float sy = r.style == 0 ? 1.0f : 0.8f;
    auto print = [&](uint32_t flags, int x, float sx, float scale_y, const char *text) {
      // The shadow goes first, 2 pixels right and down, so that the text lies over it.
      text_print_scaled(7, flags, shadow, x + 2, iy + 2, sx, scale_y, "%s", text);
      text_print_scaled(7, flags, colour, x, iy, sx, scale_y, "%s", text);
    };
    if (r.role == 1) {
      print(text_align_hcentre | text_align_vcentre, static_cast<int>(cx), 0.5f, sy, r.text);
    } else {
      // Title and name stand 50 pixels to either side of the centre line, the title aligned to its
      // right end.
      print(text_align_right | text_align_vcentre, static_cast<int>(cx) - 50, 0.5f, 1.0f, kRoles[r.role]);
      print(text_align_vcentre, static_cast<int>(cx) + 50, 0.5f, sy, r.text);
    }
  }
  if (mode == 3) return g_end.roll_pos + total_height(kStaffRows) < -240 ? 1 : 0;
  if (mode == 4) {
    if (g_end.final_counter < 121) {
      ++g_end.final_counter;
      if (g_end.variant == 0 && g_end.final_counter == 119) {
        snd_play_se(132);
        // Jumps the counter to its end, so variant 0 starts fading on the next call while variant
        // 1 holds for two more.
        g_end.final_counter = 121;
      }
      return 0;
    }
    const int was = g_end.roll_alpha;
    // Loses 11 per call: from 255 it reaches 2 after 23 calls, and the 24th sets 0 and returns 1.
    g_end.roll_alpha = was - 11 < 0 ? 0 : was - 11;
    // In variant 0 the logo also climbs 10 pixels a call and grows by 1.6 times, from 0.7 to 1.12
    // after the first; variant 1 only fades.
    if (g_end.variant == 0) {
      g_end.roll_pos -= 10;
      g_end.logo_scale *= 1.6f;
    }
    return was < 11 ? 1 : 0;
  }
  return 0;
}

void ending_cues() {
  // Guards the table access below, since cue is set to kEndingCues once the last picture is over.
  if (g_end.cue >= kEndingCues) return;
  const cue_def &c = kCues[g_end.cue];
  const model_handle h = mdl_find_model("END", c.picture);
  auto draw = [&] {
    prim2d_queue_model_scaled(c.x, c.y, 100, h, static_cast<uint32_t>(g_end.cue_alpha) << 24 | 0xA0A0A0u, 1, 1, 1, 6);
  };
  switch (g_end.cue_phase) {
    case 0:
      if (g_end.roll_frames < c.start) break;
      g_end.cue_alpha = 0;
      g_end.cue_phase = 1;
      [[fallthrough]];
    case 1:
      g_end.cue_alpha = g_end.cue_alpha + 12 > 255 ? 255 : g_end.cue_alpha + 12;
      draw();
      // The stop flag is up for two roll frames, so the old soldiers see it in their updates. It
      // must be lowered before the new scene is placed, or the new soldiers would end as well. For
      // the first cue that means stop at 238, then go and spawn at 240, with the picture still at
      // full strength. The equality tests rely on roll_frames rising by exactly 1 per call.
      if (g_end.roll_frames == c.end - 12) ending_soldiers_stop();
      if (g_end.roll_frames == c.end - 10) {
        ending_soldiers_go();
        ending_spawn_soldiers(g_end.cue, g_end.variant);
      }
      if (g_end.roll_frames >= c.end) g_end.cue_phase = 2;
      break;
    case 2:
      g_end.cue_alpha -= 12;
      draw();
      // Stopping below 13 keeps the next subtraction of 12 from going negative: 255 falls to 15,
      // then 3, and ends there.
      if (g_end.cue_alpha < 13) {
        g_end.cue_alpha = 0;
        g_end.cue_phase = 3;
      }
      break;
    default:
      if (g_end.cue < kEndingCues - 1) {
        ++g_end.cue;
        g_end.cue_phase = 0;
      } else {
        g_end.cue = kEndingCues;  // the cues rest
      }
      break;
  }
}

void ending_soldiers_stop() { g_end.stop = 1; }
void ending_soldiers_go() { g_end.stop = 0; }

void ending_spawn_soldiers(int cue, int variant) {
  if (cue < 0 || cue >= kEndingCues) return;
  const int row = kSceneRows[variant ? 1 : 0][cue];
  g_end.scene_frame = g_end.roll_frames;
  g_end.scene_soldiers = 0;
  // The last scene of variant 0 is a block of 9 by 6, up to 54 soldiers, from x -4.8 to 4.8 and z
  // -10 to 0. They share one quarter turn instead of the row's own rotation, and the camera begins
  // to rise.
  if (cue == 4 && variant == 0) {
    gfx_set_camera_lens(21, -1, camera_id{0});
    gfx_set_camera_lens(21, 1, camera_id{8});
    ending_camera_start();
    const vec3 rot{0, 1.5708f, 0};
    for (int i = -4; i <= 4; ++i)
      for (int j = -5; j <= 0; ++j) {
        const vec3 pos{1.2f * static_cast<float>(i), 0, 2.0f * static_cast<float>(j)};
        // Only soldiers that could be created are counted, so scene_soldiers can be below 54.
        if (ending_soldier(&pos, &rot, row, 0, crt_rand() & 3, -1)) ++g_end.scene_soldiers;
      }
    return;
  }
  const soldier_def &s = kSoldiers[row];
  if (ending_soldier(&s.position, &s.rotation, row, s.gun, 0, 0)) ++g_end.scene_soldiers;
}

// Returns null for a bad row or when no object or work area is available. The model itself is made
// later by soldier_update, so a returned object does not yet have one.
display_object *ending_soldier(const vec3 *position, const vec3 *rotation, int row, int gun, int variation,
                               int fixed_lod) {
  if (row < 0 || row >= kEndingSoldierRows) return nullptr;
  display_object *d = dlist_create_object(soldier_update, soldier_free, soldier_draw);
  if (!d) return nullptr;
  d->work = dlist_alloc_work(0);
  soldier_work *w = dlist_work_as<soldier_work, 0>(d->work);
  if (!w) {
    // Without a work area the object could not hold its state, so it is given back at once.
    dlist_free_object(d);
    return nullptr;
  }
  dlist_set_list(d, dlist_id_no_fog);
  d->bias = 2;
  d->position = *position;
  d->rotation = *rotation;
  *w = soldier_work{nullptr, row, gun, variation, fixed_lod, crt_rand() % 5, 0};
  ++g_end.soldiers;
  return d;
}

void ending_camera_start() {
  display_object *d = dlist_create_object(camera_update, nullptr, nullptr);
  if (!d) return;
  d->flags &= ~static_cast<uint32_t>(dobj_active);
  // Lowered from the height of 1 set by ending_start, so the rise begins close to the ground.
  g_end.camera.pos.y = 0.5f;
  g_end.rise_speed = 0.03f;
  g_end.camera_rising = 1;
}

int ending_run() {
  set_cameras();
  // Steps 0 and 1 wait for the packs, 2 opens the mask, 3 scrolls, 4 holds and fades the last
  // rows, 5 fades to black, and 6 is finished.
  switch (g_end.step) {
    case 0:
      if (mdl_is_load_done()) {
        const int demo = mdl_find_pack("DEMO");
        // DEMO is requested only after END has loaded; it holds the logo drawn at the end of the
        // roll.
        if (demo >= 0) mdl_request_load(demo);
        g_end.step = 1;
      }
      ending_mask(0);
      break;
    case 1:
      if (mdl_is_load_done()) {
        g_end.step = 2;
        const vec3 origin{0, 0, 0};
        // Picks one of rows 5 to 8 at random. This soldier is already in place when the mask opens
        // and stays until the first cue raises the stop flag.
        ending_soldier(&origin, &origin, 5 + (crt_rand() & 3), 0, 0, 0);
        snd_stop_bgm();
        snd_play_bgm(g_end.variant == 0 ? 1 : 6);
      }
      ending_mask(1);
      break;
    case 2:
      if (ending_mask(2)) g_end.step = 3;
      break;
    case 3:
      ending_cues();
      if (ending_roll(3)) g_end.step = 4;
      // Counted after the cues have run, so they see frame 0 first.
      ++g_end.roll_frames;
      break;
    case 4:
      ending_cues();
      if (ending_roll(4)) {
        g_end.step = 5;
        g_end.delay = g_end.fade_alpha = 0;
        snd_play_bgm(-2);
      }
      break;
    case 5:
      // The fade starts on the 21st frame of this step and adds 16 per frame. Its 16th frame finds
      // 240, which is above 238, draws full black and ends the step.
      if (++g_end.delay > 20) {
        const int was = g_end.fade_alpha;
        g_end.fade_alpha = was + 16 > 255 ? 255 : was + 16;
        prim2d_fill_rect(0, 0, static_cast<float>(g_end.width), 480, static_cast<uint32_t>(g_end.fade_alpha) << 24, 0,
                         0, 1, 6);
        if (was > 238) {
          dlist_init();
          // The clear colour turns black as well, so the screen stays dark once the rectangle is
          // no longer drawn.
          gfx_set_clear_color(0xFF000000u);
          g_end.step = 6;
        }
      }
      break;
    default:
      return 1;
  }
  // On the frame that finishes the fade, the objects and the filter are left alone; the next call
  // returns 1.
  if (g_end.step == 6) return 0;
  obj_update_all();
  gfx_request_frame_filter(12, g_end.variant);
  return 0;
}

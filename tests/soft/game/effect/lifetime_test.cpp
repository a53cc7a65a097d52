// Lifetime: every spawner at random points for 3000 frames, then 400 quiet ones: objects, work
// blocks and impact slots all back to where they started.
#include "fx_fixture.h"

namespace {

// Runs 3400 frames of the effect system and compares the pools at the end with counts taken before
// the first spawn. Each of the first 3000 frames draws one spawner at random with random
// arguments, while scene mode and stage keep changing and the object lists are reset once on the
// way. Objects that do not end by themselves are removed from time to time and once more at the
// end. After that, objects, work blocks, impact slots and the effects' own counters must be back
// at their starting values.
TEST_F(fx_test, ThousandsOfEffectsLeaveEveryPoolAsItWas) {
  int work_start[3];
  for (int k = 0; k < 3; k++) work_start[k] = dlist_work_free_count(k);
  const int objects_start = live_objects();
  // Compared at the end: all arguments drawn below must be ones the spawners accept, or the count
  // rises.
  const int refused_start = fx_bad_argument_count();
  matrix44 joint{};
  for (int i = 0; i < 4; i++) joint.m[i][i] = 1;
  // A fixed seed makes the sequence repeat, so a failure can be reproduced.
  rnd_seed(7);
  // Maps 0..2000 to -range..range in steps of a thousandth of the range: for a range of 30, a draw
  // of 500 gives (0.5 - 1) * 30 = -15.
  auto r = [](float range) { return (static_cast<float>(rnd_below(2001)) / 1000.0f - 1.0f) * range; };
  int peak = 0;
  display_object *binocs = nullptr;
  for (int f = 0; f < 3400; f++) {
    g_fx.frame = f;
    // Scene mode flips every 500 frames and the stage every 700, so effects also live through a
    // change of either and meet the stage 7 rule that clears decals.
    g_fx.scene_mode = (f / 500) & 1;
    g_fx.stage = (f / 700) % 2 ? 7 : 1;
    // A puff can live for 300 frames, so the 400 without spawning outlast even one made in the
    // last busy frame.
    if (f < 3000) {
      const vec3 p{r(30), r(5), r(30)}, d{r(1), r(1), r(1)};
      // Only x and z follow the point; the joint stays at height 0.
      joint.m[3][0] = p.x;
      joint.m[3][2] = p.z;
      // Values 14 and 15 both reach the default branch, so the long-lived effects there get two
      // chances in sixteen.
      switch (rnd_below(16)) {
        case 0: fx_spawn_impact(p.x, p.y, p.z, rnd_below(23)); break;
        case 1: fx_spawn_surface_hit(p.x, p.y, p.z, static_cast<uint32_t>(rnd_below(32)) | (rnd_below(2) << 17)); break;
        case 2: fx_spawn_debris(p.x, p.y, p.z, rnd_below(2) ? &d : nullptr, rnd_below(2) ? 5 : -1, rnd_below(10)); break;
        case 3: fx_spawn_puff(p.x, p.y, p.z, d.x * 0.1f, d.y * 0.1f, d.z * 0.1f, 1, rnd_below(28)); break;
        case 4: fx_spawn_smoke_puff(&p, &d, rnd_below(3), 0); break;
        case 5: fx_spawn_muzzle_flash(&p, &d, rnd_below(7)); break;
        case 6: fx_spawn_casing(&p, &d, 0, rnd_below(4)); break;
        case 7: fx_spawn_gunfire(&joint, rnd_below(100), rnd_below(8)); break;
        case 8: fx_shake_screen(rnd_below(2) ? &p : nullptr, rnd_below(4), 1); break;
        // The modulo tests keep the heavy effects rare: this one needs both the draw of case 9 and
        // a frame divisible by 200.
        case 9: if (f % 200 == 0) fx_spawn_fov_kick(15, 0); break;
        case 10: fx_emitter_spray(p.x, p.y, p.z, f, rnd_below(3)); break;
        case 11:
          switch (rnd_below(8)) {
            case 0: fx_spawn_dust_puff(p.x, p.y, p.z, rnd_below(6)); break;
            case 1: fx_spawn_cloud_puff(&p, 0x808080, rnd_below(2)); break;
            case 2: fx_spawn_streak(&p, rnd_below(2) ? &d : nullptr, 1, rnd_below(8)); break;
            case 3: fx_spawn_spark_piece(&p, &d, rnd_below(3)); break;
            case 4: fx_spawn_heat_haze(&p, rnd_below(2)); break;
            case 5: fx_spawn_glow(&p, 0); break;
            case 6: fx_spawn_explosion(&p, nullptr, rnd_below(2)); break;
            default: fx_spawn_water_blast(&p, rnd_below(2) ? &d : nullptr, rnd_below(3)); break;
          }
          break;
        case 12:
          switch (rnd_below(6)) {
            case 0: if (f % 150 == 0) fx_spawn_scripted_explosion(&p, nullptr, 0); break;
            case 1: if (f % 300 == 0) fx_spawn_view_blast(0); break;
            case 2: if (f % 400 == 0) fx_spawn_fire_field(&p, 0); break;
            case 3: fx_spawn_scorch(&p, 2); break;
            case 4: if (f % 100 == 0) fx_spawn_white_flash(40, 0); break;
            default: if (f % 200 == 0) fx_spawn_flare_light(rnd_below(20) - 10, rnd_below(2)); break;
          }
          break;
        case 13:
          switch (rnd_below(6)) {
            case 0: fx_spawn_ground_dust(&p, rnd_below(3), rnd_below(4)); break;
            case 1: fx_spawn_joint_spray(&p, nullptr, rnd_below(2) ? &joint : nullptr, rnd_below(17), rnd_below(5)); break;
            case 2: fx_spawn_ground_decal(&p, rnd_below(2) ? &d : nullptr, rnd_below(6)); break;
            case 3: fx_spawn_debris_burst(&p, rnd_below(2) ? &d : nullptr, rnd_below(3)); break;
            // This can come up before any debris rain has been spawned, so adding a piece must
            // also work without one.
            case 4: fx_debris_rain_add(&p, &d, nullptr, rnd_below(4)); break;
            default: if (f % 90 == 0) fx_spawn_lens_dust(rnd_below(3)); break;
          }
          break;
        default:
          switch (rnd_below(8)) {
            case 0: if (f % 250 == 0) fx_spawn_ambient(0xFFFFFF, rnd_below(5)); break;
            case 1: if (f % 250 == 0) fx_spawn_ambient_fade(30, 0x80000000); break;
            case 2: if (f % 500 == 0) fx_spawn_camera_particles(rnd_below(600), rnd_below(2)); break;
            case 3: if (f % 300 == 0) fx_spawn_flare(p.x, p.y, p.z, rnd_below(4)); break;
            case 4: if (f % 300 == 0) fx_flame_start(); break;
            case 5: fx_flame_set_mode(rnd_below(3)); fx_flame_set_firing(rnd_below(2)); break;
            case 6: if (f % 500 == 0) fx_spawn_debris_rain(); break;
            default: if (f % 700 == 0) fx_spawn_lamp_glow(nullptr, p.x, p.y, p.z, 0); break;
          }
          break;
      }
      // A binoculars view opened, zoomed and closed by its handle, which the removals below and the
      // reset mid-run may have ended first.
      if (f % 800 == 100) binocs = fx_spawn_binoculars(2.0f, 0);
      if (f % 800 == 300) fx_binoculars_set_zoom(binocs, 18.0f);
      if (f % 800 == 500) fx_binoculars_close(binocs);
      // The long-lived ones end as their callers would end them.
      if (f % 600 == 599) {
        fx_flame_stop();
        // Takes only objects with a free callback or without an update; the others have to end on
        // their own.
        for (display_object *o : objects())
          if (o->free || o->update == nullptr) fx_remove(o);
      }
      // Slots and counters held by objects that vanish here must be given back too, or the final
      // checks fail.
      if (f == 1500) dlist_init();  // the lists reset mid-run
    }
    frame(f % 7 == 0);
    if (live_objects() > peak) peak = live_objects();
  }
  fx_flame_stop();
  for (display_object *o : objects()) fx_remove(o);  // emitters, fields, flares and lamps live on
  for (int f = 0; f < 60; f++) frame(false);
  // Shows that the run really loaded the pools; with few objects alive the checks below would
  // prove little.
  EXPECT_GT(peak - objects_start, 100);
  EXPECT_EQ(fx_ambient_count(), 0);
  EXPECT_EQ(fx_ambient_fade_active(), 0);
  EXPECT_EQ(fx_camera_particle_count(), 0);
  EXPECT_EQ(fx_debris_rain_live(), 0);
  EXPECT_EQ(live_objects(), objects_start);
  for (int k = 0; k < 3; k++) EXPECT_EQ(dlist_work_free_count(k), work_start[k]) << "kind " << k;
  EXPECT_EQ(fx_impact_slots_in_use(), 0);
  EXPECT_EQ(fx_bad_argument_count(), refused_start);
}

}  // namespace

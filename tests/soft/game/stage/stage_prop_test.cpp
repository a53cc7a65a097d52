// Props on the kit's scenery with a scripted camera path, the shared registries, debris and the
// scene scripts.
#include "stage_fixture.h"

#include "effect/fx.h"
#include "game/campath.h"
#include "game/caption.h"
#include "game/player.h"
#include "game/stage_links.h"
#include "tests/soft/game/game/flow_setters.h"
#include "gfx/camera.h"
#include "gfx/post.h"
#include "stage/actor.h"
#include "stage/prop.h"
#include "stage/stage_info.h"
#include "stage/stage_table.h"

#include <cmath>
#include <cstring>

namespace {
// Counts the recorded effect calls of exactly this name since the log was last cleared. Tests
// clear it between scenes, or the counts would add up.
int calls(const char *name) {
  int n = 0;
  for (int i = 0; i < fx_call_count(); ++i) n += std::strcmp(fx_call_at(i)->name, name) == 0;
  return n;
}
// Searches from the newest call backwards, so a repeated effect yields its latest arguments.
// Returns null if the effect was not called.
const fx_call *last_call(const char *name) {
  for (int i = fx_call_count() - 1; i >= 0; --i)
    if (std::strcmp(fx_call_at(i)->name, name) == 0) return fx_call_at(i);
  return nullptr;
}
// Puts the scripted camera at a path and marker without running a camera path; doors and scene
// scripts take their cues from this state.
void marker(int path, int index) {
  campath_script_state()->path_id = static_cast<int16_t>(path);
  campath_script_state()->marker_index = static_cast<int16_t>(index);
}

// Adds to the map fixture a cleared run state and empty registries and effect log, so that no hit,
// crusher point or call from an earlier test leaks in. Tests place a stage's scenery and then step
// single props by hand.
class stage_prop : public stage_map {
protected:
  void SetUp() override {
    stage_map::SetUp();
    *game_get_run_state() = run_state{};
    game_get_run_state()->stage_running = 1;
    marker(0, 1);
    prop_trigger_reset();
    prop_crusher_reset();
    fx_calls_clear();
  }
  // Places a stage by its table index, counted from 0: 2 is S3, 3 is S4 and 14 is S15. The pack
  // must be one of those the fixture loaded.
  void place(int stage) {
    stage_map_data m;
    const std::string key = stage_get_record(stage)->map_key;
    const std::vector<uint8_t> file = kit_map_file(kit_stage_map(key));
    ASSERT_EQ(stage_map_parse(file.data(), file.size(), -1, &m, nullptr), 1);
    stage_map_place(*stage_get_record(stage)->prop_table, pack(key.c_str()), m);
  }
  // Runs one frame of a prop. A result of 1 asks the list to remove the object; nothing is removed
  // here, since the list itself does not run. A prop without an update counts as 0.
  static int32_t step(display_object *o) { return o->update ? o->update(o) : 0; }
};
}  // namespace

TEST(stage_registries, trigger_ring) {
  prop_trigger_reset();
  for (int i = 0; i < 10; ++i) {
    const vec3 p = {static_cast<float>(i), 0, 0};
    EXPECT_EQ(prop_trigger_add(&p, 1.0f, 0), i);
  }
  const vec3 far = {100, 100, 100};
  EXPECT_EQ(prop_trigger_add(&far, 4.0f, 2), 0);  // the eleventh overwrites slot 0
  EXPECT_EQ(prop_trigger_count(), 10);
  const vec3 above = {-50, 101, 70};  // kind 2: any horizontal distance, height within 2
  // Slot 0 was added with 4.0, the square of the reach, hence the height limit of 2. Here the
  // height differs by 1, so the point hits although it is far away sideways.
  prop_trigger_hit_near(&above);
  EXPECT_EQ(prop_trigger_take_hit(0), 1);
  // Taking a hit clears it, so one hit is reported once.
  EXPECT_EQ(prop_trigger_take_hit(0), 0);
  const vec3 edge = {4, 1, 0};  // squared distance 1 from slot 4: equal does not hit
  prop_trigger_hit_near(&edge);
  EXPECT_EQ(prop_trigger_take_hit(4), 0);
  const vec3 near = {4, 0.5f, 0};
  // Squared distance 0.25 is below slot 4's limit of 1.
  prop_trigger_hit_near(&near);
  EXPECT_EQ(prop_trigger_take_hit(4), 1);
  EXPECT_EQ(prop_trigger_take_hit(10), 0);
  EXPECT_EQ(prop_trigger_take_hit(-1), 0);
}

TEST(stage_registries, crusher_points) {
  prop_crusher_reset();
  const vec3 p0 = {1, 2, 3}, p1 = {2, 2, 3}, r = {0.1f, 0.2f, 0};
  prop_crusher_set(&p0, &r, 0);
  prop_crusher_set(&p1, nullptr, 0);  // a null rotation keeps the position just set
  vec3 pos{}, rot{}, mv{};
  // The movement is the difference between the last two positions, 2 - 1 = 1 on x. The rotation
  // reads 0, not the 0.2 set before, because the second call passed none.
  EXPECT_EQ(prop_crusher_get(&pos, &rot, &mv, 0), 1);
  EXPECT_EQ(pos.x, 2.0f);
  EXPECT_EQ(rot.y, 0.0f);
  EXPECT_EQ(mv.x, 1.0f);
  // After the frame reset a slot reads as unset until it is set again.
  prop_crusher_frame_reset();
  EXPECT_EQ(prop_crusher_get(nullptr, nullptr, nullptr, 0), 0);
  // Slots run from 0 to 3; setting or reading outside that range has no effect and returns
  // nothing.
  prop_crusher_set(&p0, &r, 4);
  prop_crusher_set(&p0, &r, -1);
  EXPECT_EQ(prop_crusher_get(nullptr, nullptr, nullptr, 5), 0);
  EXPECT_EQ(prop_crusher_get(nullptr, nullptr, nullptr, -1), 0);
  prop_crusher_set(&p0, &r, 1);
  vec3 push{};
  int slot = -1;
  const vec3 q = {1, 2, 7};  // 4 away: within the fixed 5.0 of slots 1-3
  // The 1.0 passed in would be too short for a distance of 4, so the hit shows that slot 1 uses
  // its fixed range.
  EXPECT_EQ(prop_crusher_near(&q, &pos, &push, 1.0f, &rot, &slot), 1);
  EXPECT_EQ(slot, 1);
  const float speed = std::sqrt(push.x * push.x + push.y * push.y + push.z * push.z);
  EXPECT_GE(speed, 0.39f);
  EXPECT_LT(speed, 0.4051f);
}

TEST_F(stage_prop, drum_counts_a_hit_once_per_shake_then_blasts) {
  place(2);
  display_object *drum = by_name("ZL_DRUME");
  ASSERT_NE(drum, nullptr);
  // The shooter and weapon stored with the hit must reach the blast's victims, which is checked at
  // the end.
  drum->hit.hit_prev = 1;
  drum->hit.record.shooter = 2;
  drum->hit.record.weapon = 4;
  // An enemy beside the drum and one out of the blast's reach.
  auto enemy = [&] {
    actor *a = actor_alloc();
    a->used = 1;
    a->category = cat_er;
    a->state = st_main;
    a->display = dlist_create_object(nullptr, nullptr, nullptr);
    a->display->position = drum->position;
    return a;
  };
  actor *near = enemy(), *far = enemy();
  // The two distances lie on either side of the blast radius: 3.0 is inside 3.2, 3.3 is outside.
  near->display->position.x += 3.0f;
  far->display->position.x += 3.3f;
  EXPECT_EQ(step(drum), 0);
  EXPECT_EQ(step(drum), 0);  // shot again while shaking: not counted
  EXPECT_EQ(prop_state_of(drum)->hits, 1);
  drum->hit.hit_prev = 0;
  // Six steps without a hit let the shake run out, so that the next hit counts as the second one
  // and sets off the blast.
  for (int i = 0; i < 6; ++i) step(drum);
  drum->hit.hit_prev = 1;
  // Counted after the enemies' display objects were made, so they do not disturb the difference.
  // The drum stays in the list as well, because its step is called directly.
  const size_t before = placed().size();
  EXPECT_EQ(step(drum), 1);  // removed by the list
  ASSERT_NE(last_call("impact"), nullptr);
  EXPECT_EQ(last_call("impact")->a[3], 6.0f);
  EXPECT_EQ(placed().size(), before + 3);  // two debris pieces and the impact
  // The blast of radius 3.2 by the drum's shooter and weapon.
  const hit_record &r = near->display->hit.record;
  EXPECT_EQ(near->display->hit.hit_now, 1);
  EXPECT_EQ(r.blast, 1);
  EXPECT_EQ(r.shot_type, 1);
  EXPECT_EQ(r.shooter, 2);
  EXPECT_EQ(r.weapon, 4);
  EXPECT_NEAR(r.shot.x, 3.0f, 1e-5);
  EXPECT_EQ(far->display->hit.record.blast, 0);
}

TEST_F(stage_prop, sliding_door_moves_23_times_and_swinging_door_bounces_once) {
  place(2);
  display_object *door = by_name("ZL_TOBIRAR");
  ASSERT_NE(door, nullptr);
  const vec3 start = door->position;
  step(door);
  EXPECT_EQ(door->position.x, start.x);
  marker(3, 0);
  // More steps than the door has moves: after 23 moves of 0.12, 2.76 in all, it has to stand
  // still.
  for (int i = 0; i < 30; ++i) step(door);
  const float moved = std::hypot(door->position.x - start.x, door->position.z - start.z);
  EXPECT_NEAR(moved, 23 * 0.12f, 1e-3);
  EXPECT_EQ(prop_state_of(door)->counter, 0);
  marker(4, 0);  // past path 3: closes and stops
  for (int i = 0; i < 30; ++i) step(door);
  EXPECT_NEAR(std::hypot(door->position.x - start.x, door->position.z - start.z), 0.0f, 1e-3);
  // With its update cleared the door is finished, and later markers cannot open it again.
  EXPECT_EQ(door->update, nullptr);

  flow_set_stage(3, 0);  // the door's caption belongs to its own stage
  place(3);
  display_object *under = by_name("ZL_UNDERDOOR", "S4");
  ASSERT_NE(under, nullptr);
  marker(11, 0);
  int bounces = 0;
  float prev = 0;
  bool rising = true;
  for (int i = 0; i < 400; ++i) {
    step(under);
    const float a = prop_state_of(under)->angle;
    // A bounce is counted when the angle first drops after rising. The flag keeps the rest of the
    // same descent from counting again, and equal angles change nothing.
    if (rising && a < prev) ++bounces, rising = false;
    if (!rising && a > prev) rising = true;
    prev = a;
  }
  int row = -1;
  EXPECT_TRUE(caption_current(&row, nullptr));
  EXPECT_EQ(row, 44);
  EXPECT_EQ(calls("afterimage"), 1);
  EXPECT_LE(prop_state_of(under)->angle, 3.1f);
  EXPECT_EQ(bounces, 1);
  EXPECT_EQ(prop_state_of(under)->state, 5);
}

TEST_F(stage_prop, walls_pieces_and_pole) {
  place(14);
  EXPECT_EQ(by_name("ZL_KOWAREA2", "S15"), nullptr);  // removed at load
  display_object *a1 = by_name("ZL_KABEA1", "S15"), *a2 = by_name("ZL_KABEA2", "S15"), *a3 = by_name("ZL_KABEA3", "S15");
  display_object *b2 = by_name("ZL_KABEB2", "S15");
  ASSERT_TRUE(a1 && a2 && a3 && b2);
  EXPECT_TRUE(a1->flags & dobj_active);
  EXPECT_FALSE(a2->flags & dobj_active);
  EXPECT_FALSE(a3->flags & dobj_active);
  // Dropping row 0 swaps the A walls on their next step: the whole one is hidden, the broken ones
  // appear. The third lasts for a single step and then turns into debris.
  prop_wall_row_drop(0);
  for (display_object *o : {a1, a2, a3, b2}) step(o);
  EXPECT_FALSE(a1->flags & dobj_active);
  EXPECT_TRUE(a2->flags & dobj_active);
  EXPECT_TRUE(a3->flags & dobj_active);
  EXPECT_FALSE(b2->flags & dobj_active);  // row B still stands
  step(a3);
  EXPECT_FALSE(a3->flags & dobj_active);
  EXPECT_EQ(calls("debris"), 1);

  display_object *pole = by_name("ZL_DENN4", "S15");
  ASSERT_NE(pole, nullptr);
  const float base = pole->rotation.z;
  // The pole stands still until the topple is started. A hundred steps are enough to finish the
  // fall, which stops at 1.56 radians, just short of a quarter turn.
  step(pole);
  EXPECT_EQ(pole->rotation.z, base);
  prop_pole_topple_start();
  for (int i = 0; i < 100; ++i) step(pole);
  EXPECT_EQ(prop_pole_state(), 2);
  EXPECT_NEAR(pole->rotation.z, base + 1.56f, 1e-5);

  display_object *piece = by_name("ZL_KOWAREA1", "S15");
  ASSERT_NE(piece, nullptr);
  // The order matters: a hit marks only triggers already registered, and the piece picks up the
  // mark on its following step.
  step(piece);  // registers its trigger
  prop_trigger_hit_near(&piece->position);
  const float y = piece->position.y;
  step(piece);
  EXPECT_EQ(piece->hit.hittable, 0);
  EXPECT_NEAR(piece->position.y, y - 0.585f, 1e-5);
}

TEST_F(stage_prop, debris_bounces_to_rest_and_fall_pieces_come_to_rest) {
  const vec3 at = {0, 1, 10};
  display_object *d = prop_debris_spawn(&at, model("S3", "ZLS0_DRUME"), 0);
  ASSERT_NE(d, nullptr);
  const float vy = prop_state_of(d)->velocity.y;
  // The upward speed varies between 0.65 and 1 times 0.31, that is from 0.2015 up to but not
  // including 0.31.
  EXPECT_GE(vy, 0.31f * 0.65f);
  EXPECT_LT(vy, 0.31f);
  // The limit turns a piece that never settles into a failed check instead of an endless loop.
  int frames = 0;
  while (frames < 500 && (prop_state_of(d)->velocity.y != 0 || frames == 0)) step(d), ++frames;
  EXPECT_LT(frames, 500);
  EXPECT_GE(d->position.y, 1.0f - 0.05f);
  EXPECT_GE(calls("dust_puff"), 1);

  const vec3 v = {0.1f, 0, 0.05f}, start = {2, 3, 12};
  display_object *f = prop_debris_fall(&v, &start, model("S3", "ZL_GROUND"), 0.53f, 1.0f);
  ASSERT_NE(f, nullptr);
  // No frame is drawn in this test, so the flag is set by hand.
  f->in_view = 1;
  int seen7 = 0;
  for (int i = 0; i < 400 && !seen7; ++i) {
    step(f);
    seen7 = prop_state_of(f)->state == 7;
  }
  EXPECT_TRUE(seen7);
  EXPECT_GE(calls("puff"), 2);
  // A moved crusher point within 5.5 bursts the piece.
  prop_crusher_set(&f->position, nullptr, 0);
  // The burst asks for the piece's removal. The debris count runs from the set-up of the test, not
  // from this step.
  EXPECT_EQ(step(f), 1);
  EXPECT_EQ(calls("debris"), 5);
}

TEST_F(stage_prop, scene_scripts) {
  // Stage 8: the field of view by path and phase frames.
  stage_scene_setup(8);
  display_object *script = stage_scene_script();
  marker(0, 0);
  // Frames 130 and 131 sit on either side of a cut: the view jumps from 13 to 32 degrees within
  // one frame.
  const int phases[3] = {100, 130, 131};
  const float fovs[3] = {35, 13, 32};
  for (int i = 0; i < 3; ++i) {
    game_get_run_state()->phase_move = phases[i];
    step(script);
    // The script's field of view shows in the camera once the screen's camera has been set up
    // again.
    gfx_setup_screen_camera(camera_of_screen(screen_id{0}));
    camera c;
    gfx_get_camera(&c, camera_of_screen(screen_id{0}));
    EXPECT_NEAR(c.fov, fovs[i] * 3.14159265f / 180, 1e-4) << phases[i];
  }

  // Stage 9: binoculars from frame 24 with zooms at 93 and 133 while the HUD is hidden.
  dlist_init();
  fx_calls_clear();
  stage_scene_setup(9);
  script = stage_scene_script();
  game_get_run_state()->hud_hidden = 1;
  marker(5, 0);
  // 140 steps run past all three cues, so an effect repeated every frame would show in the counts.
  for (int i = 0; i < 140; ++i) step(script);
  EXPECT_EQ(calls("binoculars"), 1);
  EXPECT_EQ(calls("binoculars_zoom"), 2);
  EXPECT_EQ(last_call("binoculars_zoom")->a[0], 18.0f);
  game_get_run_state()->hud_hidden = 0;
  step(script);
  EXPECT_EQ(calls("binoculars_close"), 1);
  EXPECT_EQ(calls("lens_flare"), 1);

  // Stage 7: record 2 at marker (5, 0), the alarm at (6, 0); the reflection mode 0 on path 2.
  dlist_init();
  stage_scene_setup(7);
  script = stage_scene_script();
  step(script);
  // The camera still stands at (5, 0) from the scene before.
  EXPECT_EQ(post_get_reflection_mode(), 2);
  marker(5, 0);
  step(script);
  step(script);
  // Scene set-up counts stages from 1 and the record table from 0, so stage 7 reads row 6.
  EXPECT_EQ(stage_env_in_force()->filter_word, stage_info_get(6, 2)->filter_word);
  marker(6, 0);
  step(script);
  step(script);
  EXPECT_EQ(last_call("white_flash")->a[0], 65535.0f);
  marker(2, 1);
  game_get_run_state()->phase_move = 31;
  step(script);
  EXPECT_EQ(post_get_reflection_mode(), 0);

  // Stage 6: the ambient level 0 at path 1, 160 at path 5. The set-up forgets a running smoke
  // screen and makes the debris field the stage's scripts add to.
  dlist_init();
  fx_calls_clear();
  fx_spawn_ambient_fade(500, 0xFFFFFFFFu);
  ASSERT_EQ(fx_ambient_fade_active(), 1);
  stage_scene_setup(6);
  EXPECT_EQ(fx_ambient_fade_active(), 0);
  const vec3 from{0, 5, 10}, to{0, 0, 10};
  fx_debris_rain_add(&from, &to, nullptr, 0);
  // Pieces can only be live if the set-up has made the field before this add.
  EXPECT_GT(fx_debris_rain_live(), 0);
  script = stage_scene_script();
  // The level is already sent by the set-up, before the script has taken a step.
  EXPECT_EQ(last_call("ambient_colour")->a[0], 160.0f);
  marker(1, 0);
  step(script);
  EXPECT_EQ(last_call("ambient_colour")->a[0], 0.0f);
  marker(5, 0);
  step(script);
  EXPECT_EQ(last_call("ambient_colour")->a[0], 160.0f);
}

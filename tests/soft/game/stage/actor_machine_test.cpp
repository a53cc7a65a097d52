// The actor pass: states and their fall-throughs, hits, kills, the walk, hold and freeze.
#include "actor_fixture.h"
#include "stage/actor_debug.h"
#include "stage/boss_parts.h"

#include <cmath>
#include <vector>

namespace {
// Runs whole frames with actor_frame() over actors spawned by the fixture, then reads what the
// pass left in their state, flags, kill record, links and the players' statistics. Small handlers
// are hung on the actors' hooks and report back through g_main_calls and g_order. These globals
// outlive a test, so a test that reads one has to clear it first. The last tests call helpers
// directly (angles, lookups by id, the progress view) and need no frame for most of that.
int g_main_calls;
void count_main(actor *) { ++g_main_calls; }
std::vector<int> g_order;
// Stores the slot, so g_order ends up as the order in which the walk called the handlers.
void note_order(actor *a) { g_order.push_back(a->slot); }
}  // namespace

using actor_machine = actor_test;

// INIT and WAIT fall through when they have no handler, so a single frame must both reach MAIN and
// call its handler; a stop at either state would leave the count at 0.
TEST_F(actor_machine, null_init_and_wait_run_main_in_the_first_frame) {
  actor *a = spawn_plain();
  a->on_main = count_main;
  g_main_calls = 0;
  actor_frame();
  EXPECT_EQ(a->state, st_main);
  EXPECT_EQ(g_main_calls, 1);
  EXPECT_TRUE(visible(a));
  EXPECT_TRUE(a->flags & af_shootable);
}

TEST_F(actor_machine, null_dead_reaches_delete_and_then_the_actor_is_not_stepped) {
  actor *a = spawn_plain();
  a->on_main = count_main;
  actor_frame();
  // The kill is only recorded here; the state changes when the next frame sees the record.
  actor_set_shot_kill(a, 0);
  actor_frame();  // kill seen: DEAD, its null handler sets DELETE
  EXPECT_EQ(a->state, st_delete);
  EXPECT_TRUE(a->dead_seen);
  actor_frame();  // DELETE: marked, hidden
  EXPECT_TRUE(a->deleted);
  EXPECT_FALSE(visible(a));
  // A pre-hook is used because a deleted actor would not reach its main handler anyway. A count of
  // 0 here shows that the actor is skipped as a whole.
  a->pre_hook = count_main;
  g_main_calls = 0;
  actor_frame();
  EXPECT_EQ(g_main_calls, 0);
}

TEST_F(actor_machine, a_handler_that_stays_keeps_the_state) {
  actor *a = spawn(cat_er, 1);  // soldier: setup sets WAIT, default wait with TIMER 0 -> MAIN
  actor_frame();
  EXPECT_EQ(a->state, st_main);
  // The first frame only shows arrival in MAIN. The second shows that the handler does not push
  // the actor on to DEAD, as a null one would.
  actor_frame();
  EXPECT_EQ(a->state, st_main);
}

TEST_F(actor_machine, cooldown_passes_only_blast_hits) {
  player_set_count_playing(4);
  struct hit_case {
    int weapon;
    bool loses_hp;
  };
  // Weapons 9, 10 and 13 to 15 get through a running cooldown; 11 lies between them and does not,
  // so the rule is not a plain range.
  const hit_case cases[] = {{0, false}, {3, false}, {9, true}, {10, true}, {13, true},
                            {14, true}, {15, true}, {11, false}};
  for (const hit_case &c : cases) {
    SCOPED_TRACE(c.weapon);
    // Each weapon starts from an empty pool, so no hit points or cooldown carry over from the case
    // before.
    actor_reset_all();
    actor *a = spawn_plain();
    a->on_main = count_main;
    actor_frame();
    a->hit_points = 10;
    parts_hit_cooldown_start(a);  // four players: 5 frames
    ASSERT_EQ(a->hit_cooldown, 5);
    shoot(a, 1, c.weapon);
    actor_frame();
    EXPECT_EQ(a->hit_points < 10, c.loses_hp);
    // A hit that gets through leaves the cooldown at its full 5, while a refused one leaves it
    // counted down by the frame, 5 to 4.
    EXPECT_EQ(a->hit_cooldown, c.loses_hp ? 5 : 4);
  }
}

TEST_F(actor_machine, a_shot_kill_records_player_and_goes_dead) {
  actor *a = spawn_plain();
  a->on_main = count_main;
  actor_frame();
  shoot(a, 2, 0);
  actor_frame();
  EXPECT_EQ(kill_cause(a->kill_record), kill_shot);
  EXPECT_EQ(kill_player(a->kill_record), 2);
  // The mask holds two flags, and the check passes when either is set.
  EXPECT_TRUE(a->flags & (af_hit | af_lost_hp));
  EXPECT_FALSE(a->flags & af_shootable);
  EXPECT_EQ(stats_get(2, 6), 1);  // a counted hit
}

TEST_F(actor_machine, blast_octants_by_direction) {
  struct oct_case {
    float ax, az;
    int octant;
  };
  // Octants are steps of 45 degrees from +z towards +x, seen from the blast point at the origin:
  // (7, 7) is at 45 degrees and gives 1, (10, 0) at 90 gives 2, (-10, 0) at 270 gives 6.
  const oct_case cases[] = {{0, 10, 0}, {10, 0, 2}, {0, -10, 4}, {-10, 0, 6}, {7, 7, 1}};
  for (const oct_case &c : cases) {
    // A zeroed actor outside the pool is enough, since the octant comes from its world_pos and the
    // point passed in.
    actor a{};
    a.world_pos = vec3{c.ax, 0, c.az};
    actor_set_blast_kill(&a, 3, 0, 0, 0);
    EXPECT_EQ(kill_cause(a.kill_record), kill_blast);
    EXPECT_EQ(kill_player(a.kill_record), 3);
    EXPECT_EQ(kill_octant(a.kill_record), c.octant) << c.ax << "," << c.az;
  }
}

TEST_F(actor_machine, a_blast_hit_kills_at_the_object_minus_the_shot_vector) {
  actor *a = spawn_plain();
  a->on_main = count_main;
  actor_frame();
  a->display->position = vec3{0, 0, 0};
  // The centre is position minus vector, 0 - (-5) = 5. From there the actor lies at (-5, 0), which
  // is 270 degrees and so octant 6.
  shoot(a, 1, 9, 1, vec3{-5, 0, 0});  // blast centre at x = +5: the actor is west of it
  actor_frame();
  EXPECT_EQ(kill_cause(a->kill_record), kill_blast);
  EXPECT_EQ(kill_octant(a->kill_record), 6);
}

TEST_F(actor_machine, blast_kill_category_takes_riders_and_those_in_the_radius) {
  actor *lead = spawn(cat_eo, 7);
  actor *rider = spawn(cat_er, 0);
  actor *near = spawn(cat_er, 0);
  actor *far = spawn(cat_er, 0);
  actor *other = spawn(cat_pr, 0);
  actor_attach(rider, lead);
  // Ten times the radius away, so only its link to the leader can explain its death.
  rider->world_pos = vec3{100, 0, 0};
  far->world_pos = vec3{20, 0, 0};
  near->world_pos = vec3{0, 0, 0};  // on the point itself
  // Player 1 sets off a blast at the origin with radius 10. The actor at 20 is out of reach, and
  // the cat_pr one is spared by its category. The one exactly on the point has no direction from
  // it and must still die.
  actor_blast_kill_category(lead, cat_er, 1, 0, 0, 0, 10);
  EXPECT_TRUE(actor_is_killed(rider));
  EXPECT_TRUE(actor_is_killed(near));
  EXPECT_FALSE(actor_is_killed(far));
  EXPECT_FALSE(actor_is_killed(other));
}

TEST_F(actor_machine, man1_killed_by_player_2_scores_and_counts_a_soldier) {
  actor *a = spawn_plain();
  ASSERT_TRUE(kill_class_lookup("man1", &a->kill_class, &a->score));
  EXPECT_EQ(a->kill_class, 1);
  EXPECT_EQ(a->score, 500);
  a->on_main = count_main;
  actor_frame();
  actor_set_shot_kill(a, 2);
  actor_frame();
  EXPECT_EQ(stats_get_score(2), 500);
  EXPECT_EQ(stats_get(2, 7), 1);
  // Neither variable is given a value, so the 0 read from cls below has to be written by the
  // failed lookup.
  int16_t cls;
  int32_t score;
  EXPECT_FALSE(kill_class_lookup("man", &cls, &score));  // exact names only
  EXPECT_EQ(cls, 0);
  EXPECT_FALSE(kill_class_lookup(nullptr, &cls, &score));
}

TEST_F(actor_machine, kills_of_non_counting_categories_give_nothing) {
  actor *a = spawn(cat_pr, 0);
  // The same class and score that earn 500 for man1, so the category alone is what keeps the
  // statistics at 0.
  a->kill_class = 1;
  a->score = 500;
  actor_set_shot_kill(a, 1);
  actor_count_kill(a);
  EXPECT_EQ(stats_get_score(1), 0);
  EXPECT_EQ(stats_get(1, 7), 0);
}

TEST_F(actor_machine, the_walk_steps_riders_after_leaders) {
  actor *r1 = spawn_plain();  // slot 0 rides slot 2
  actor *r2 = spawn_plain();  // slot 1 rides slot 0
  actor *lead = spawn_plain();
  actor_attach(r1, lead);
  actor_attach(r2, r1);
  for (actor *a : {r1, r2, lead}) a->on_main = note_order;
  g_order.clear();
  actor_frame();
  // Plain slot order would give 0, 1, 2. The leader in slot 2 goes first, then its rider 0, then
  // that rider's own rider 1, so a rider finds its leader already stepped.
  EXPECT_EQ(g_order, (std::vector<int>{2, 0, 1}));
}

namespace {
actor *g_spawned;
// Claims a slot from inside the walk. The null check limits it to one actor, so the test must
// clear g_spawned before the frame.
void spawn_later(actor *a) {
  if (!g_spawned) {
    g_spawned = actor_alloc();
    g_spawned->used = 1;
    g_spawned->category = cat_er;
  }
  (void)a;
}
}  // namespace

TEST_F(actor_machine, a_new_root_in_a_later_slot_is_stepped_the_same_frame) {
  actor *a = spawn_plain();
  a->on_main = spawn_later;
  g_spawned = nullptr;
  actor_frame();
  ASSERT_NE(g_spawned, nullptr);
  // The state stays at DEAD: its null handler would have set DELETE, so it has not run yet in this
  // frame.
  EXPECT_EQ(g_spawned->state, st_dead);  // INIT, WAIT, MAIN (null: DEAD) in this frame
}

TEST_F(actor_machine, delete_unlinks_so_no_rider_dangles) {
  actor *lead = spawn_plain();
  actor *r1 = spawn_plain();
  actor *r2 = spawn_plain();
  actor_attach(r1, lead);
  actor_attach(r2, lead);
  actor_area()->area_marker = 1;
  lead->spawn_area = 0;  // the leader is in an old area, its riders in the current one
  r1->spawn_area = r2->spawn_area = 1;
  // With the marker at 1, the leader from area 0 goes and its riders stay.
  actor_delete_other_areas();
  EXPECT_FALSE(lead->used);
  EXPECT_EQ(r1->leader, nullptr);
  EXPECT_EQ(r2->leader, nullptr);
  // The link between the two riders must be cut as well, since they no longer share a leader's
  // list.
  EXPECT_EQ(r1->next_sibling, nullptr);
  for (actor *a : {r1, r2}) a->on_main = note_order;
  g_order.clear();
  actor_frame();
  // Both riders are roots now and are walked in slot order; one still tied to the freed leader
  // would be missing here.
  EXPECT_EQ(g_order, (std::vector<int>{1, 2}));
}

TEST_F(actor_machine, delete_tree_on_the_second_of_three_riders) {
  actor *lead = spawn_plain();
  actor *r[3];
  for (actor *&x : r) {
    x = spawn_plain();
    actor_attach(x, lead);
  }
  // The delete takes r[1] and the sibling linked behind it, r[2]. r[0] comes earlier in the list,
  // so it stays and becomes its end.
  actor_delete_tree(r[1]);
  EXPECT_TRUE(r[0]->used);
  EXPECT_FALSE(r[1]->used);
  EXPECT_FALSE(r[2]->used);
  EXPECT_EQ(lead->first_rider, r[0]);
  EXPECT_EQ(r[0]->next_sibling, nullptr);
}

TEST_F(actor_machine, attach_refuses_a_loop) {
  actor *a = spawn_plain();
  actor *b = spawn_plain();
  actor_attach(b, a);
  // b already rides a, so this would close a ring in which neither is a root for the walk to start
  // from. The call leaves both links as they were.
  actor_attach(a, b);
  EXPECT_EQ(a->leader, nullptr);
  EXPECT_EQ(b->leader, a);
}

TEST_F(actor_machine, the_pool_is_full_at_128) {
  for (int i = 0; i < actor_count; ++i) ASSERT_NE(spawn(cat_er, 0, false), nullptr);
  EXPECT_EQ(actor_alloc(), nullptr);
  EXPECT_EQ(actor_used_count(), actor_count);
  // With the pool full, slot 5 becomes the only free one, so the next allocation must return it.
  actor_delete(actor_get(5));
  actor *again = actor_alloc();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->slot, 5);
  actor_reset_all();
  EXPECT_EQ(actor_used_count(), 0);
}

TEST_F(actor_machine, a_hold_stops_58_frames_while_the_pressure_runs) {
  actor *a = spawn_plain();
  a->on_main = count_main;
  actor_frame();
  g_main_calls = 0;
  actor_hold_start();
  EXPECT_TRUE(campath_is_frozen());
  int stopped = 0;
  // 59 frames for 58 stopped ones: exactly one gets through to main, and by then the hold has
  // ended and the camera path is released.
  for (int i = 0; i < 59; ++i) {
    int before = g_main_calls;
    actor_frame();
    if (g_main_calls == before) ++stopped;
  }
  EXPECT_EQ(stopped, 58);
  EXPECT_FALSE(actor_hold_active());
  EXPECT_FALSE(campath_is_frozen());
}

TEST_F(actor_machine, frozen_the_stage_script_still_runs) {
  actor *a = spawn_plain();
  a->on_main = count_main;
  g_main_calls = 0;
  actor_freeze();
  debug_set_overlay(1);  // the overlay runs in the stage-script step
  // Slot 5 holds no actor. The overlay moving to the slot in use is the proof that its step ran
  // while the actors stood still.
  debug_set_overlay_slot(5);
  actor_frame();
  EXPECT_EQ(debug_overlay_slot(), a->slot);
  debug_overlay_off();
  actor_frame();
  EXPECT_EQ(g_main_calls, 0);
  EXPECT_EQ(a->state, st_init);
  // Two frozen frames left the actor in INIT, so the first free frame takes it through to MAIN and
  // calls the handler once.
  actor_unfreeze();
  actor_frame();
  EXPECT_EQ(g_main_calls, 1);
}

TEST_F(actor_machine, nothing_runs_without_players_or_under_the_training_panel) {
  actor *a = spawn_plain();
  player_set_count_playing(0);
  actor_frame();
  EXPECT_EQ(a->state, st_init);
  // A player is needed here, or the empty game would still explain the stop and the panel would go
  // untested.
  player_set_count_playing(1);
  hud_set_training_panel(1);
  actor_frame();
  EXPECT_EQ(a->state, st_init);
}

TEST_F(actor_machine, riders_take_their_pose_in_the_leaders_frame) {
  actor *lead = spawn_plain();
  actor *r = spawn_plain();
  actor_attach(r, lead);
  lead->base = pose{{10, 0, 0}, {0, 90, 0}};
  r->base = pose{{0, 0, -2}, {0, 0, 0}};
  // The leader goes first, because the rider's pose is built on the leader's world pose.
  actor_pose_update(lead);
  actor_pose_update(r);
  EXPECT_NEAR(lead->world_rot.y, 90, 1e-3);
  EXPECT_NEAR(r->world_rot.y, 90, 1e-3);
  // -z turned 90 degrees about y, from the leader's position.
  EXPECT_NEAR(std::abs(r->world_pos.x - 10), 2, 1e-3);
  EXPECT_NEAR(r->world_pos.z, 0, 1e-3);
  EXPECT_EQ(r->display->position.x, r->world_pos.x);
}

TEST_F(actor_machine, angle_diff_wraps_both_values) {
  struct diff_case {
    float a, b, diff, a_after, b_after;
  };
  // The difference is a - b after both are wrapped: 350 becomes -10, and -10 - 10 = -20. Infinity
  // and NaN count as 0.
  const diff_case cases[] = {
      {350, 10, -20, -10, 10}, {10, 350, 20, 10, -10}, {720, -90, 90, 0, 270 - 360},
      {INFINITY, 45, -45, 0, 45}, {NAN, 0, 0, 0, 0},
  };
  for (const diff_case &c : cases) {
    // Copies, because the function writes the wrapped angles back through its pointers.
    float a = c.a, b = c.b;
    EXPECT_FLOAT_EQ(actor_angle_diff(&a, &b), c.diff) << c.a << " " << c.b;
    EXPECT_FLOAT_EQ(a, c.a_after);
    EXPECT_FLOAT_EQ(b, c.b_after);
  }
}

TEST_F(actor_machine, heading_from_point_to_point) {
  EXPECT_NEAR(actor_heading_deg(0, 1, 0, 0), 0, 0.01);
  EXPECT_NEAR(actor_heading_deg(1, 0, 0, 0), 90, 0.01);
  // Straight back reads as -180, not +180, so a caller comparing headings has to expect the
  // negative end.
  EXPECT_NEAR(actor_heading_deg(0, -1, 0, 0), -180, 0.01);
}

TEST_F(actor_machine, set_state_restarts_step_and_substep) {
  actor *a = spawn_plain();
  actor_set_step(a, 3);
  actor_set_substep(a, 2);
  // Set to a non-zero value so that the zeros checked below can only come from the calls.
  a->step_frames = a->sub_step_frames = a->state_frames = 9;
  actor_next_step(a);
  EXPECT_EQ(a->step, 4);
  EXPECT_EQ(a->prev_step, 3);
  EXPECT_EQ(a->sub_step, 0);
  EXPECT_EQ(a->prev_sub_step, 2);
  EXPECT_EQ(a->step_frames, 0);
  actor_set_state(a, st_main);
  EXPECT_EQ(a->step, 0);
  EXPECT_EQ(a->state_frames, 0);
}

TEST_F(actor_machine, lookups_by_id) {
  actor *waiting = spawn(cat_er, 0);
  actor *running = spawn(cat_er, 0);
  waiting->placement.id = running->placement.id = 6;
  waiting->state = st_wait;
  running->state = st_main;
  // Both carry id 6 and the waiting one sits in the earlier slot, yet the running one is returned.
  EXPECT_EQ(actor_find_by_id(6), running);
  EXPECT_EQ(actor_find_by_id(7), nullptr);
  // Serves only as a pattern: the search is narrowed to actors with the same spawn_path_id.
  actor like{};
  like.spawn_path_id = 2;
  running->spawn_path_id = 2;
  EXPECT_EQ(actor_find_by_id_here(6, &like), running);
  EXPECT_EQ(actor_find_dead_by_id(6, &like), nullptr);
  // The actor is still in MAIN, so the dead lookup goes by this flag and not by the state.
  running->dead_seen = 1;
  EXPECT_EQ(actor_find_dead_by_id(6, &like), running);
}


TEST_F(actor_machine, angles_wrap_into_their_ranges) {
  EXPECT_FLOAT_EQ(actor_angle_wrap180(190), -170);  // a pitch carried past 180
  EXPECT_FLOAT_EQ(actor_angle_wrap180(180), 180);
  EXPECT_FLOAT_EQ(actor_angle_wrap180(-190), 170);
  EXPECT_FLOAT_EQ(actor_angle_wrap360(-30), 330);
  // Taking away 360 at a time would never change a float this large, so the wrap has to use a
  // remainder.
  EXPECT_FLOAT_EQ(actor_angle_wrap360(1e30f), std::fmod(1e30f, 360.0f));
  EXPECT_FLOAT_EQ(actor_angle_wrap180(INFINITY), 0);
}

TEST_F(actor_machine, under_cease_fire_kills_count_nothing) {
  actor *a = spawn_plain();
  kill_class_lookup("man1", &a->kill_class, &a->score);
  a->on_main = count_main;
  actor_frame();
  actor_set_ceasefire();
  shoot(a, 2, 0);
  actor_frame();
  EXPECT_TRUE(actor_is_killed(a));  // the kill itself still happens
  // At least DEAD, because a null dead handler may already have moved it on to DELETE.
  EXPECT_GE(a->state, st_dead);
  EXPECT_EQ(stats_get_score(2), 0);
  EXPECT_EQ(stats_get(2, 7), 0);
  EXPECT_EQ(stats_get(2, 6), 0);
  actor_stage_start();  // the area-progress reset ends it
  actor *b = spawn_plain();
  kill_class_lookup("man1", &b->kill_class, &b->score);
  actor_set_shot_kill(b, 2);
  actor_frame();
  // Exactly one kill's worth: the first man1 added nothing, and this one counts again.
  EXPECT_EQ(stats_get_score(2), 500);
}

TEST_F(actor_machine, the_progress_view_reads_the_area_block) {
  actor_area()->area_marker = 4;
  actor_set_boss_phase(1);
  campath_script_state()->distance = 1.5f;  // 150 hundredths: within 200
  stage_progress p = actor_stage_progress();
  EXPECT_EQ(p.cur_area, 4);
  EXPECT_EQ(p.boss_down, 1);
  EXPECT_EQ(p.marker_distance, 0);
  campath_script_state()->distance = 30.0f;
  EXPECT_EQ(actor_stage_progress().marker_distance, 3000);
  actor_enemy_set_load();
  EXPECT_EQ(actor_stage_progress().cur_path, -1);
}

// Test rig for the soldiers: a scripted motion player in place of the model objects' program
// player (frames per motion name, codes and end checks as the steps say, a scripted root, every
// start recorded with its mirror and blend), and soldiers made as the group spawn makes them.
#pragma once
#include "enemy/enemy.h"
#include "enemy/soldier_local.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/play_links.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/math.h"
#include "gfx/matrix_stack.h"
#include "stage/actor.h"
#include "stage/actor_kinds.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// Stands in for the motion player through static hooks that share one instance. The query hooks
// are given just a model, which they ignore, so they answer for the script that was last started
// or stepped. A query about one actor is therefore valid only until another actor's script is
// started or stepped.
struct scripted_player {
  struct run {
    const motion_step *table = nullptr;
    int step = 0, phase = 0, frame = 0;
    int32_t user = -1;
  };
  struct start_rec {
    actor *who;
    std::string motion;
    int mirror, blend;
  };
  // Keyed by the address of the script inside its actor. A new start on the same script overwrites
  // the old run, so each script has at most one run.
  std::map<const motion_script *, run> runs;
  std::vector<start_rec> starts;
  std::map<std::string, int> frames;  // frame count by motion name; 30 when not listed
  const motion_script *current = nullptr;
  vec3 root_step{0, 0, 0};  // what the root track adds to the actor's position per query

  static scripted_player &get() {
    static scripted_player p;
    return p;
  }
  int count_of(const char *m) const {
    auto it = frames.find(m ? m : "");
    return it == frames.end() ? 30 : it->second;
  }
  // A script lies in its actor's own storage, so comparing addresses across the actor table finds
  // the owner. The result is null for a script that is in no actor.
  static actor *owner(const motion_script *p) {
    for (int i = 0; i < actor_count; ++i)
      if (reinterpret_cast<const motion_script *>(actor_get(i)->script.bytes) == p) return actor_get(i);
    return nullptr;
  }
  run *cur() {
    auto it = runs.find(current);
    return it == runs.end() ? nullptr : &it->second;
  }
  // The last program started on an actor ("" when none).
  std::string last_start(const actor *a) const {
    // Searched from the newest record back, because starts holds the programs of all actors in the
    // order they began.
    for (auto it = starts.rbegin(); it != starts.rend(); ++it)
      if (it->who == a) return it->motion;
    return "";
  }
  int starts_of(const actor *a, const std::string &m) const {
    int n = 0;
    for (const start_rec &s : starts) n += s.who == a && s.motion == m;
    return n;
  }

  // Leaves the run in phase 0 at row 0, so the row's start frame is not loaded until the first
  // step. A null table is still recorded, with an empty name and mirror 0, and every later step on
  // it returns -1.
  static void start(model_object *, motion_script *p, const motion_step *t, int32_t user, int blend) {
    scripted_player &g = get();
    p->active = 1;
    p->table = t;
    g.runs[p] = run{t, 0, 0, 0, user};
    g.current = p;
    g.starts.push_back({owner(p), t && t[0].motion ? t[0].motion : "", t ? t[0].mirror_mode : 0, blend});
  }
  // Returns 0 while a row plays, the row's result on the call that ends it, and -1 once there is
  // no row left. With start frame 0 and the default 30 frames, calls 1 to 29 return 0 and call 30
  // returns the result.
  static int step(model_object *, motion_script *p) {
    scripted_player &g = get();
    g.current = p;
    run *r = g.cur();
    if (!r || !r->table) return -1;
    const motion_step &s = r->table[r->step];
    if (r->phase == 0) {
      // The table ends at a row without a motion. The phase stays 0, so further calls keep
      // returning -1.
      if (!s.motion) return -1;
      r->frame = s.start_frame;
      r->phase = 1;
    }
    // An end frame of 0 means the motion's last frame, which is 29 for a count of 30.
    const int end = s.end_frame ? s.end_frame : g.count_of(s.motion) - 1;
    // Asked on each call, including the one that enters the row, so a row can end without
    // advancing a frame.
    const bool done = s.done && s.done(r->user) != 0;
    if (r->frame >= end || done) {
      // A next of 0 or more jumps to that row, which allows loops back to row 0; a negative one
      // falls through to the following row. The frame is left as it was until the next call enters
      // the new row.
      r->step = s.next >= 0 ? s.next : r->step + 1;
      r->phase = 0;
      return s.result;
    }
    ++r->frame;
    return 0;
  }
  static int cur_frame(model_object *) {
    run *r = get().cur();
    return r ? r->frame : 0;
  }
  static int cur_frame_count(model_object *) {
    run *r = get().cur();
    return r && r->table ? get().count_of(r->table[r->step].motion) : 0;
  }
  static void set_cur_frame(model_object *, int f) {
    if (run *r = get().cur()) r->frame = f;
  }
  static void set_root(model_object *, int) {}
  // Gives the actor's present position plus root_step and stores nothing, so movement adds up only
  // if the caller writes the result back. Without an owner the output is left untouched.
  static void model_pos(model_object *, vec3 *out) {
    scripted_player &g = get();
    actor *a = owner(g.current);
    if (!a) return;
    *out = vec3{a->base.pos.x + g.root_step.x, a->base.pos.y + g.root_step.y, a->base.pos.z + g.root_step.z};
  }
};

class soldier_test : public ::testing::Test {
protected:
  static constexpr int kMaxPoints = 8;
  path_point points[kMaxPoints]{};

  void SetUp() override {
    mtx_init_dispatch();
    mtx_stack_reset();
    rnd_seed(4321);
    dlist_init();
    actor_reset_all();
    actor_unfreeze();
    player_set_count_playing(1);
    game_get_flow()->stage_id = 1;
    soldier_fire_sound_reset();
    scripted_player &p = scripted_player::get();
    // The instance outlives each test, so it is replaced whole to drop the runs, starts and frame
    // counts of the test before.
    p = scripted_player{};
    // Static, so the table is still there after the set-up returns.
    static const soldier_motion_links kLinks = {
        scripted_player::start,          scripted_player::step,     scripted_player::cur_frame,
        scripted_player::cur_frame_count, scripted_player::set_cur_frame, scripted_player::set_root,
        scripted_player::model_pos,
    };
    soldier_set_motion_links(&kLinks);
    *campath_script_state() = campath_state{0, 0, 0.0f, 0, {}, nullptr, 0, 0};
    pose cam{};
    gfx_set_camera_pose(&cam, camera_id{0});
    set_path({{0, 0, 20}, {0, 0, 10}, {0, 0, 5}});
  }
  void TearDown() override {
    soldier_set_motion_links(nullptr);
    actor_reset_all();
    dlist_init();
  }

  // Call this before spawn, which copies the point count and the first position into the actor.
  // The coordinates are shared by all soldiers of the test. Points past the eighth are dropped.
  void set_path(std::initializer_list<vec3> pts) {
    int i = 0;
    for (const vec3 &v : pts) {
      points[i] = path_point{};
      points[i].x = v.x;
      points[i].y = v.y;
      points[i].z = v.z;
      if (++i == kMaxPoints) break;
    }
    n_points = i;
  }
  int n_points = 0;

  // A soldier of a kind row at path point 0, INIT not yet run.
  actor *spawn(int row, int move = 0, int category = cat_er) {
    actor *a = actor_alloc();
    if (!a) return nullptr;
    a->used = 1;
    a->category = static_cast<uint8_t>(category);
    a->placement.category = static_cast<uint8_t>(category);
    a->placement.act_no = static_cast<uint8_t>(row);
    a->placement.move = static_cast<uint8_t>(move);
    a->placement.delete_cond = del_notdel;
    a->placement.path_count = static_cast<uint16_t>(n_points);
    a->path_points = points;
    a->hit_points = 1;
    a->base.pos = vec3{points[0].x, points[0].y, points[0].z};
    a->display = dlist_create_object(nullptr, nullptr, nullptr);
    actor_kind_install(a, row);
    return a;
  }
  // Runs the actor's INIT (setup) and WAIT until it reaches MAIN; false when it never does.
  static bool to_main(actor *a) {
    // Four steps are the bound, so a soldier deleted during INIT gives false instead of looping
    // for ever. The call that enters MAIN may already have run the first MAIN frame.
    for (int i = 0; i < 4 && a->state != st_main; ++i) actor_step(a);
    return a->state == st_main;
  }
  static void frames(actor *a, int n) {
    // Stops early when the actor is freed, so a dead slot is not stepped.
    for (int i = 0; i < n && a->used; ++i) actor_step(a);
  }
  static ai_slot *slot(actor *a) { return soldier_slot(a); }
  static scripted_player &player() { return scripted_player::get(); }
};

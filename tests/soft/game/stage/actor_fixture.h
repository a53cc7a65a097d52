// Test helpers for the actors: a reset pool, display objects from the real lists, and actors
// made the way the group spawn makes them.
#pragma once
#include "effect/fx.h"
#include "enemy/enemy.h"
#include "game/campath.h"
#include "game/play_links.h"
#include "gfx/dlist.h"
#include "gfx/math.h"
#include "gfx/matrix_stack.h"
#include "stage/actor.h"
#include "stage/actor_kinds.h"
#include "stage/area_progress.h"

#include <gtest/gtest.h>

class actor_test : public ::testing::Test {
protected:
  void SetUp() override {
    mtx_init_dispatch();
    mtx_stack_reset();
    rnd_seed(12345);
    dlist_init();
    actor_reset_all();
    actor_hold_clear();
    actor_unfreeze();
    player_set_count_playing(1);
    hud_set_training_panel(0);
    game_flags_clear();
    stats_clear_all();
    fx_calls_clear();
    *campath_script_state() = campath_state{0, 0, 0.0f, 0, {}, nullptr, 0, 0};
  }
  void TearDown() override {
    actor_reset_all();
    dlist_init();
  }

  // A used actor of a category and kind row, with a display object and hit points 1.
  static actor *spawn(int category, int row, bool display = true) {
    actor *a = actor_alloc();
    if (!a) return nullptr;
    a->used = 1;
    a->category = static_cast<uint8_t>(category);
    a->placement.category = static_cast<uint8_t>(category);
    a->placement.act_no = static_cast<uint8_t>(row);
    a->placement.delete_cond = del_notdel;  // the cull leaves framework cases alone
    a->hit_points = 1;
    if (display) a->display = dlist_create_object(nullptr, nullptr, nullptr);
    actor_kind_install(a, row);
    return a;
  }
  // An actor whose five handlers are all null (the machine's default steps).
  static actor *spawn_plain() {
    actor *a = spawn(cat_er, 0);
    a->on_init = a->on_wait = a->on_main = a->on_dead = a->on_delete = nullptr;
    return a;
  }
  // Marks a display-object hit from the previous frame.
  static void shoot(actor *a, int player, int weapon, int blast = 0, vec3 shot = {0, 0, 0}) {
    a->display->hit.hit_prev = 1;
    a->display->hit.record.shooter = static_cast<uint8_t>(player);
    a->display->hit.record.weapon = static_cast<uint8_t>(weapon);
    a->display->hit.record.blast = static_cast<uint8_t>(blast);
    a->display->hit.record.shot = shot;
  }
  static bool visible(const actor *a) { return a->display && (a->display->flags & dobj_active); }
};

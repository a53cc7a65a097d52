// A small rig for the players' frame: default settings, the recording sound library, the
// cameras, an empty display list and actor pool, and the slots with one player playing.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/main_loop.h"
#include "core/settings.h"
#include "core/sound.h"
#include "effect/fx.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/math.h"
#include "platform/sound/sound_record.h"
#include "stage/actor.h"
#include "stage/area_progress.h"
#include "stage/hit.h"
#include "stage/projectile.h"
#include "stage/stage_table.h"

struct player_rig : ::testing::Test {
  void SetUp() override {
    sys_reset_for_tests();
    cfg_fill_defaults(cfg_get_block());
    sound_record_reset();
    snd_set_links(nullptr);
    snd_apply_settings();
    mtx_init_dispatch();
    gfx_init_cameras();
    dlist_init();
    hit_event_pool_reset();
    proj_pool_reset();
    actor_reset_all();
    area_progress_reset();
    player_clear_slots();
    stats_clear_all();
    for (int i = 0; i < kPlayers; ++i) *player_get_slot(i) = player_slot{};
    game_get_flow()->route_pos = 0;
    stage_order_select();
    game_get_flow()->stage_id = 2;
    player_begin_stage();
    player_set_count_playing(1);
    // The stage start hides the HUD (and with it the players' guns) until two HUD frames have
    // seen the cease-fire off.
    hud_frame();
    hud_frame();
    fx_calls_clear();
    sound_record_clear();
  }
  static int fx_count(const char *name) {
    int n = 0;
    for (int i = 0; i < fx_call_count(); ++i)
      if (std::string(fx_call_at(i)->name) == name) ++n;
    return n;
  }
  static int sounds(long id) {
    int n = 0;
    for (const sound_call &c : sound_record_calls())
      if (c.op == "PlayAudioSub" && c.a == id) ++n;
    return n;
  }
};

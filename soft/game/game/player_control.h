// One stage frame of the players: the camera, each gun's aim, sight, weapon choice, reload and
// fire with auto-aim, the hits the players take, the stage clock and its limits; the gun read and
// the players' sight windows.
#pragma once
#include "gfx/math.h"

struct screen_effect;

// 0 the stage goes on, 1 the stage has ended (stage_cleared tells how), 3 no slot is active.
int player_run_stage_frame();
// The four guns and their switches into the slots (every frame of the game flow from top state 2).
void player_read_guns();

void player_frame_all();
void player_gun_frame(int i);
void player_update_hits(int i);
void player_push_aim_history(int i);
int player_should_fire(int i);
int player_weapon_ready(int i);  // counts the frame since the last shot
void player_tune_auto_aim();
void player_set_auto_aim(int radius, float pull);
// Pulls a sight point toward the nearest enemy aim joint on screen 0: 1 when it moved.
int player_apply_auto_aim(int x, int y, int *out_x, int *out_y);
// The pull toward the nearest of the screen points within 80 pixels and the radius: 1 when moved.
struct aim_point {
  int x, y;
};
int player_pull_toward(int x, int y, const aim_point *points, int count, int radius, float pull, int *out_x, int *out_y);
void player_aim_angles(float x, float y, float *out_pitch, float *out_yaw);
void player_aim_ray(const pose *shot_pose, float x, float y, vec3 *out_direction);
int player_in_scope_view(int i);
int player_sniper_hud_on(int i);
int player_night_sight_on(int i);
// Screen 0's x for a sight x of the two-screen space (the screen gap's offset applied).
int player_sight_screen_x(int x);

void sight_window_create(int i);
void sight_window_init(screen_effect *view, int i);
int sight_window_update(screen_effect *view);
void sight_window_draw(screen_effect *view);

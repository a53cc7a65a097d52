// The HUD's drawing helpers and the state its panel files share.
#pragma once
#include "gfx/model_files.h"

#include <cstdint>

namespace hud {
constexpr float kDepth = 6.0f;  // the panels' default layer

// A picture by pack and name; mdl_no_model when the pack lacks it (logged once with its name).
model_handle pic(const char *pack, const char *name);
// The picture drawn at (x, y) with depth `depth`; a missing picture draws nothing.
void draw(const char *pack, const char *name, float x, float y, uint32_t argb, float scale = 1.0f,
          float depth = kDepth);
void draw_xy(const char *pack, const char *name, float x, float y, uint32_t argb, float sx, float sy,
             float depth = kDepth);
void draw_rot(const char *pack, const char *name, float x, float y, uint32_t argb, float scale, float rz,
              float depth = kDepth);
// The language's common package and the language's form of a picture name ("U" suffix outside
// Japanese).
const char *common();
const char *lang_name(const char *base, char *out, int size);
int centre();           // half the total width
int lane_x(int player);
uint32_t with_alpha(uint32_t rgb, int alpha);  // alpha clamped to 0..255
int clamp_alpha(int a);
int rnd_pm(int amplitude);  // -amplitude..amplitude
// The black bar with the player's name, his insignia's name and a message, and the "}" sweep
// growing over it (the injury and boss-defeated panels).
void name_bar(int player, int y, const char *message, const char *japanese_glyphs, int frame, int alpha);

// Flying pictures: a breaking heart, spent cases, a gained heart.
void fly_heart_break(float x, float y);
void fly_shell(float x, float y, const char *pack, const char *name);
void fly_heart_gain(float x, float y, uint32_t colour);
void fly_reset();
void fly_frame();
int fly_count();  // pieces in flight

// Event panels (hud_events.cpp), run by the frame.
void events_game_reset();
void events_stage_reset();
void events_stage_panels();  // step 1 of the frame
void events_popups();        // step 2
void events_slot(int player);  // the boss-defeated panel of a playing slot
}  // namespace hud

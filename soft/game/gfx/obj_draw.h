// Model object drawing (level of detail, matrix palette, joint models, weapons, attachments) and
// the weapon table.
#pragma once
#include "gfx/object.h"

#include <cstdint>

constexpr int obj_gun_rows = 16;
extern const char *const obj_gun_models[obj_gun_rows];  // models of the pack "GUNS"

void obj_draw(model_object *o);
void obj_draw_tinted(model_object *o, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void obj_draw_ex(model_object *o, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int tint);
int obj_select_lod(const model_object *o);
// Left and right rows of the gun table, -1 (or any row outside 0..15) for an empty hand.
void obj_attach_guns(model_object *o, int left, int right);
void obj_set_identity_world();  // the four vertex-blend world matrices of the current device
// Hands the palette (one matrix per joint) to the renderer.
void obj_set_palette(const matrix44 *palette, int count);

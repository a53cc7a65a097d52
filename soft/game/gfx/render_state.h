// Fog and light records shared by the screens, and each screen's render-state stacks.
#pragma once
#include "gfx/math.h"
#include "platform/d3d/d3d.h"

#include <cstdint>

struct fog_record {
  int32_t enabled;
  uint32_t color;
  float start, end, density;
  int32_t table_mode;
};

struct light_slot {
  uint8_t in_use;
  d3d_light light;
  uint32_t diffuse, ambient, specular;  // the ARGB values last given to a colour setter
};

constexpr int gfx_light_slots = 8;
constexpr int gfx_state_levels = 6;

// Fog: every setter stores into the record and applies it to every screen's device.
void gfx_init_fog();  // defaults, applied to the current screen's device only
void gfx_set_fog_enable(int32_t enable);
void gfx_set_fog_color_range(uint32_t color, float start, float end);
void gfx_set_fog_color(uint32_t color);
void gfx_set_fog_start(float start);
void gfx_set_fog_end(float end);
void gfx_set_fog_density(float density);
void gfx_set_fog_mode(int32_t table_mode);
void gfx_set_fog_params(uint32_t color, float start, float end, float density, int32_t table_mode);
void gfx_get_fog_params(uint32_t *color, float *start, float *end, float *density, int32_t *table_mode);
const fog_record *gfx_get_fog();
// Puts a kept record back and applies it in full to every screen (after a device reset).
void gfx_restore_fog(const fog_record &fog);

// Lights.
void gfx_reset_lights();
uint8_t gfx_add_light(uint32_t diffuse, uint32_t specular, uint32_t ambient, vec3 direction);  // 0xFF: full
void gfx_apply_lights();
d3d_light *gfx_get_light(int slot);
const light_slot *gfx_get_light_slot(int slot);
void gfx_set_light_colors(int8_t slot, uint32_t diffuse, uint32_t specular, uint32_t ambient);
void gfx_set_light_diffuse(int8_t slot, uint32_t argb);
void gfx_set_light_ambient(int8_t slot, uint32_t argb);
void gfx_set_light_specular(int8_t slot, uint32_t argb);
void gfx_set_light_direction(int8_t slot, const vec3 *direction);
void gfx_get_light_colors(int8_t slot, uint32_t *diffuse, uint32_t *ambient, uint32_t *specular);
void gfx_set_ambient(uint32_t argb);
void gfx_set_mip_lod_bias(uint32_t value);

// State stacks of the current screen, six levels each. A push beyond six or a pop at zero is
// dropped and counted (and asserts in debug builds).
int gfx_create_state_blocks();  // 1 ok
void gfx_delete_state_blocks();
void gfx_push_states();
void gfx_pop_states();
void gfx_push_cull_mode();
void gfx_pop_cull_mode();
void gfx_push_src_blend();
void gfx_pop_src_blend();
void gfx_push_dest_blend();
void gfx_pop_dest_blend();
void gfx_push_zenable();
void gfx_pop_zenable();
void gfx_push_zfunc();
void gfx_pop_zfunc();
void gfx_push_lighting();
void gfx_pop_lighting();
int gfx_state_stack_overflows();  // pushes and pops dropped since start

void gfx_set_cull_cw();
void gfx_set_cull_none();
void gfx_set_src_blend(uint32_t blend);
void gfx_set_dest_blend(uint32_t blend);
void gfx_set_zenable(uint32_t value);
void gfx_set_zfunc(uint32_t func);
void gfx_disable_lighting();

// Stage environment files: eight environment records per stage, read for every stage when the
// renderer starts; applying one sets lights, fog, clear colour, lenses and level-of-detail
// distances at once, and fades move single values to new targets over a number of frames.
//
// File "stageinfo\stage_info_<map key>.sef": exactly 8 records of 144 bytes (little-endian):
//   0 f32 x3 level-of-detail distances; 20 light 0 diffuse, 24 ambient, 28 specular (ARGB);
//   32 f32 x3 light 0 direction (all 0: (-1, -1, -1)); 44 f32 fog start, 48 fog end; 52 fog RGB;
//   56 f32 field of view (degrees, 0 keeps the current one); 60 f32 mip-map bias; 64 global
//   ambient ARGB; 68 clear RGB; 72 f32 fog density; 76 fog table mode - 1 (0..2); 77 scene-filter
//   grey level; 80 scene-filter parameter word; 84 f32 far clip distance. Other bytes unused.
#pragma once
#include "gfx/math.h"

#include <cstddef>
#include <cstdint>

constexpr int stage_env_records = 8;
constexpr size_t stage_env_record_bytes = 144;
constexpr size_t stage_env_file_bytes = stage_env_records * stage_env_record_bytes;

struct stage_env {
  float lod[3];
  uint32_t diffuse, ambient, specular;
  vec3 direction;
  float fog_start, fog_end;
  uint32_t fog_color;
  float fov, mip_bias;
  uint32_t global_ambient, clear_color;
  float fog_density;
  uint8_t fog_mode, grey_level;
  uint32_t filter_word;
  float far_clip;
};

// The record used for a missing or damaged file.
const stage_env &stage_env_default();
// Decodes a file image: 1 when it is exactly eight records, else 0 and the defaults. Fog modes
// above 2 become 2; non-finite floats take the default's value.
int stage_env_parse(const uint8_t *bytes, size_t size, stage_env out[stage_env_records]);

int stage_info_load(int stage);  // 1 read, 0 missing or damaged file (the defaults, logged)
void stage_info_load_all();      // stages 0..19
stage_env *stage_info_get(int stage, int index);  // null outside 0..19 / 0..7 (logged)

// The environment block in force: its first four floats are the edge filter's parameters
// (the parameter word as a float, then the grey level three times). Null while none is applied.
const float *stage_env_get_state();
const stage_env *stage_env_in_force();

// Applies `record`, or record `index` of the stage when null. A stage or index outside the
// tables applies nothing (logged).
void stage_env_apply(int stage, int index, const stage_env *record);
void stage_env_update();  // steps the transitions, once per frame

void stage_env_fade_diffuse(uint32_t argb, int frames);
void stage_env_fade_ambient(uint32_t argb, int frames);
void stage_env_fade_specular(uint32_t argb, int frames);
void stage_env_fade_direction(const vec3 *direction, int frames);
void stage_env_fade_fog_color(uint32_t rgb, int frames);
void stage_env_fade_fog_range(float start, float end, float density, int frames);
void stage_env_fade_clear_color(uint32_t rgb, int frames);
void stage_env_set_fog_mode(int table_mode);  // pushed at the next update
void stage_env_restore_diffuse(int frames);
void stage_env_restore_ambient(int frames);
void stage_env_restore_fog_color(int frames);
void stage_env_restore_fog_range(int frames);
void stage_env_restore_clear_color(int frames);
void stage_env_restore_fog_mode();
int stage_env_fades_active();  // transitions still running (tests, benchmarks)

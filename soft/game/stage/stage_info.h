// Stage environment files: read for every stage when the renderer starts.
#pragma once

void stage_info_load_all();  // stages 0..19
void stage_env_update();  // steps the environment transitions, once per frame
// The environment block in force: its first four floats are the edge filter's parameters
// (the parameter word as a float, then the grey level three times). Null while none is loaded.
const float *stage_env_get_state();
// Environment transitions (minimal: applied at once; restores leave the renderer as it is).
#include <cstdint>
void stage_env_fade_fog_color(uint32_t rgb, int frames);
void stage_env_fade_clear_color(uint32_t rgb, int frames);
void stage_env_restore_fog_color(int frames);
void stage_env_restore_fog_range(int frames);
void stage_env_restore_clear_color(int frames);
void stage_env_fade_fog_range(float start, float end, float density, int frames);
void stage_env_set_fog_mode(int table_mode);
void stage_env_restore_diffuse(int frames);
void stage_env_restore_ambient(int frames);
void stage_env_restore_fog_mode();

// Stage environment files (the stage map work fills the readers).
#include "stage/stage_info.h"

void stage_info_load_all() {}
void stage_env_update() {}
const float *stage_env_get_state() { return nullptr; }

#include "gfx/display.h"
#include "gfx/render_state.h"
void stage_env_fade_fog_color(uint32_t rgb, int) { gfx_set_fog_color(rgb); }
void stage_env_fade_clear_color(uint32_t rgb, int) { gfx_set_clear_color(rgb); }
void stage_env_restore_fog_color(int) {}
void stage_env_restore_fog_range(int) {}
void stage_env_restore_clear_color(int) { gfx_set_clear_color(0); }
void stage_env_fade_fog_range(float start, float end, float density, int) {
  gfx_set_fog_start(start);
  gfx_set_fog_end(end);
  gfx_set_fog_density(density);
}
void stage_env_set_fog_mode(int table_mode) { gfx_set_fog_mode(table_mode); }
void stage_env_restore_diffuse(int) {}
void stage_env_restore_ambient(int) {}
void stage_env_restore_fog_mode() {}

// Model index and tables until the model work lands: nothing is loaded, every look-up gives 0.
#include "gfx/model_files.h"
#include "gfx/model_table.h"
#include "gfx/display.h"

void mdl_init_name_index() {}
int mdl_is_name_index_ready() { return 1; }
model_handle mdl_find_model(const char *, const char *) { return 0; }
void mdl_init_tables() {}
void mdl_release_textures() {}
void mdl_start_boot_packs() {}
int mdl_load_boot_packs_step() { return 1; }
void mdl_loader_hold() {}
void mdl_loader_resume() {}
void mdl_rebuild_loaded_packs() {}
// Draws nothing; the renderer's trace shows what would be drawn.
void mdl_draw_tinted(model_handle handle, float r, float g, float b, float a, int) {
  gfx_trace("mdl_draw_tinted %d %.3f %.3f %.3f %.3f", handle, r, g, b, a);
}
void mdl_reset_stage_cache() {}
model_handle mdl_lookup_model(const char *, const char *) { return 0; }
d3d_texture *mdl_get_texture(model_handle, int) { return nullptr; }
uint32_t mdl_get_model_flags(model_handle) { return 0; }
void mdl_draw_simple(model_handle) {}
void mdl_draw(model_handle) {}
void mdl_reset_draw_cache(int, int) {}
void mdl_set_shader_variant(int) {}

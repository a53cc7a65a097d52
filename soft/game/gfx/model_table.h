// Model tables and the background model loader.
#pragma once
#include "gfx/model_files.h"
#include "platform/d3d/d3d.h"

#include <cstdint>

class worker_thread;

void mdl_set_resident_mark();
int mdl_loader_thread(worker_thread *self);  // entry of "MODELLOAD"

void mdl_init_tables();       // current screen
void mdl_release_textures();  // current screen's model textures
void mdl_start_boot_packs();
int mdl_load_boot_packs_step();  // 1 when every boot pack is loaded
// Device reset: the loader creates nothing between hold and resume; afterwards every pack that
// was loaded (resident and stage) is built again on every screen.
void mdl_loader_hold();
void mdl_loader_resume();
void mdl_rebuild_loaded_packs();
// Draws a rigid model in a flat colour (r, g, b, a 0..1) with the current world matrix; `alt`
// selects the alternative draw.
void mdl_draw_tinted(model_handle handle, float r, float g, float b, float a, int alt);
void mdl_reset_stage_cache();  // the current screen's stage cache and material index are unset

d3d_texture *mdl_get_texture(model_handle h, int screen);
uint32_t mdl_get_model_flags(model_handle h);  // the model header's flags word; 0 when not loaded

// Drawing on the current screen with the world transform already set.
void mdl_draw_simple(model_handle h);
void mdl_draw(model_handle h);
void mdl_reset_draw_cache(int mode, int parameter);
void mdl_set_shader_variant(int flag);

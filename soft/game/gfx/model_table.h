// Model tables, the background model loader ("MODELLOAD") and model drawing.
//
// Tables change on the loader thread only (or on the main thread while the loader is held);
// the main thread draws a pack once its load completed and not after it asked for its unload.
#pragma once
#include "gfx/math.h"
#include "gfx/model_files.h"
#include "platform/d3d/d3d.h"

#include <cstdint>

class worker_thread;

// One loaded model. The header is the file's 20 bytes (skinned byte at 6, flags word at 16).
struct model_record {
  uint32_t unused0;
  int32_t draw_start;  // word index into the draw-list area
  uint32_t unused1;
  int32_t matrix_base;  // index into the matrix palette area
  int32_t matrix_count;
  int32_t texture_key;  // pack index * 256 + the last stage-0 texture id
  float radius_sq, radius;
  float bound[4];  // centre x, y, z and squared radius (opcode 16)
  float bound_radius;
  uint8_t header[20];
  int32_t vertex_stride;  // 52, 60 or 64; 0 without vertices
  uint32_t vertex_format;
  bool skinned() const { return header[6] != 0; }
  uint32_t flags() const {
    return header[16] | (uint32_t)header[17] << 8 | (uint32_t)header[18] << 16 | (uint32_t)header[19] << 24;
  }
};

struct mdl_pack_info {
  int32_t first_model, model_count, first_texture, texture_count, loaded_row, texture_bytes;
};

// Loading.
void mdl_init_tables();       // start-up only (screen 0): empties every table and releases everything
void mdl_release_textures();  // the current screen's vertex buffers and textures; the tables stay
// Releases the buffers and textures the loader let go of (unloads, failed loads) on one screen or
// (-1) every screen; the renderer calls it once a frame is drawn, since draws queued before an
// unload still point into the freed slots until then.
void mdl_release_retired(int screen);
void mdl_request_load(int pack);
void mdl_request_unload(int pack);
int mdl_is_load_done();    // 1 when the last load request completed (loaded, failed or refused)
int mdl_is_queue_empty();  // 1 when the loader has taken every request
int mdl_load_pack_wait(int pack);  // 1 loaded, 0 failed; blocks (yielding) until then
void mdl_start_boot_packs();
int mdl_load_boot_packs_step();  // 1 when every boot pack has completed
void mdl_set_resident_mark();
void mdl_unload_from_row(int row);
void mdl_unload_nonresident();
int mdl_count_loaded_packs();
void mdl_create_load_lock();
void mdl_destroy_load_lock();
void mdl_reset_queue();
int mdl_loader_thread(worker_thread *self);  // entry of "MODELLOAD"
void mdl_loader_step();                      // one step of the loader (the thread's loop body)
int mdl_loader_busy();
// Device reset: hold returns once the loader is between steps and keeps it there until resume;
// rebuild creates every loaded pack's buffers and textures again on the current screen.
void mdl_loader_hold();
void mdl_loader_resume();
void mdl_rebuild_loaded_packs();

// Accessors.
int mdl_handle_pack(model_handle h);
const model_record *mdl_get_model(model_handle h);  // null unless its pack is loaded and the id valid
const model_record *mdl_get_model_bounds(model_handle h, float *radius_sq, float *radius);
uint32_t mdl_get_model_flags(model_handle h);  // the model header's flags word; 0 when not loaded
d3d_texture *mdl_get_texture(model_handle h, int screen);
int mdl_get_texture_slot(model_handle h, int screen);  // -1 when not loaded
int mdl_get_loaded_pack_id(int row);                   // -1 for a free row
int mdl_get_pack_row(int pack);                        // -1 when not loaded
const mdl_pack_info *mdl_get_loaded_pack(int pack);    // null for an index outside 0..255
int mdl_get_pack_tex_bytes(int pack);
const uint8_t *mdl_get_pack_data(int pack);  // the pack's hit file, null without one
int mdl_get_pack_data_size(int pack);
// Counters for tests and diagnostics: draw words, models, texture slots, materials, hit bytes,
// matrices.
void mdl_get_counters(int32_t out[6]);

// Drawing on the current screen with the world transform already set.
void mdl_draw_simple(model_handle h);
void mdl_draw(model_handle h);
void mdl_draw_tinted(model_handle h, float r, float g, float b, float a, int alternative);
void mdl_draw_reflective(model_handle h);
void mdl_draw_colored(model_handle h, int r, int g, int b, int a, int type);
void mdl_reset_stage_cache();
void mdl_reset_material_cache();
void mdl_reset_draw_cache(int mode, int parameter);
void mdl_set_matrix_palette(const matrix44 *matrices, int count);
void mdl_set_shader_variant(int flag);

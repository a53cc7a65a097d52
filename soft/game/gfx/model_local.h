// Shared private part of the model files, tables, loader and drawing.
#pragma once
#include "gfx/display.h"
#include "gfx/model_table.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Allocation counters, in this order everywhere (rows, the resident mark).
enum mdl_counter : int { mc_words, mc_models, mc_textures, mc_materials, mc_hit, mc_matrices, mc_count };

struct mdl_row {
  std::atomic<int32_t> pack{-1};  // -1: free
  int32_t start[mc_count];
  int32_t used[mc_count];  // what the pack took of each table
};

// How a texture slot's image is created (kept so that a reset screen gets it back).
struct mdl_kept_texture {
  std::vector<uint8_t> image;  // the file image (decoded when it was stored compressed)
  uint32_t format = 0, levels = 0, pool = 0;
  bool wanted = false;  // the slot was filled on load (a failed creation leaves it empty)
};

struct mdl_tables {
  mdl_tables() {
    for (int i = 0; i < mdl_max_packs; i++) {
      packs[i] = mdl_pack_info{0, 0, 0, 0, -1, 0};
      visible[i].store(-1);
    }
  }
  mdl_pack_info packs[mdl_max_packs];
  std::atomic<int32_t> visible[mdl_max_packs];  // loaded row while drawable, else -1
  mdl_row rows[mdl_max_packs];
  int32_t counters[mc_count];
  int32_t mark_rows;
  int32_t mark[mc_count];
  model_record models[mdl_max_models];
  uint16_t words[mdl_max_draw_words];
  d3d_material materials[mdl_max_materials];
  matrix44 palette[mdl_max_matrices];
  uint8_t hit[mdl_max_hit_bytes];
  d3d_vertex_buffer *vb[gfx_max_screens][mdl_slots];
  d3d_texture *tex[gfx_max_screens][mdl_slots];
  std::vector<uint8_t> kept_vertices[mdl_slots];  // by model record
  mdl_kept_texture kept_textures[mdl_slots];      // by texture slot
};

mdl_tables &mdl_tab();

// The devices the loader creates on: the screens in use with a device.
int mdl_screen_count();
d3d_device *mdl_screen_device(int screen);

// Creates model record i's vertex buffer (texture slot i's texture) on one screen from the kept
// data. 1 created, 0 nothing to create or left empty, -1 fatal raised.
int mdl_create_vertex_buffer(int screen, int record);
int mdl_create_texture(int screen, int slot);
// Empties the slots from `first_model` / `first_texture` up, on one screen or (-1) every screen;
// `forget` also drops the kept data. Their buffers and textures are released by
// mdl_release_retired.
void mdl_release_slots(int screen, int first_model, int first_texture, bool forget);

// 1 when the pack's model index was read (the reader loads no pack without one).
int mdl_has_model_index(const char *pack);
// The reader's state for a new job.
void mdl_reader_reset();
// A bad pack file: logs the file and the field, raises 5-1020-0004 (once per pack) and returns -1.
int mdl_bad_file(const char *file, const char *field);
// The host path of a data file in folder `dir` ("model", "hit").
std::string mdl_data_path(const char *dir, const char *name);
// Logs a text once per run (fallbacks of the draws and the reader).
void mdl_log_once(const char *key, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Little-endian field reads of a buffer whose bounds the caller checked.
inline uint32_t mdl_u32(const uint8_t *p) {
  return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline uint16_t mdl_u16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline float mdl_f32(const uint8_t *p) {
  const uint32_t v = mdl_u32(p);
  float f;
  __builtin_memcpy(&f, &v, 4);
  return f;
}

// Model files and the pack list: the name index that "MODELNAME" builds, the look-ups on it, and
// the pack reader that the model loader runs step by step.
//
// Files (all little-endian unless noted; offsets count from the start of their file; names are
// NUL-terminated inside the file):
//   "model\packlist.bin": 16-byte header (-, pack count N <= 256, size, table offset); N entries of
//     20 bytes: offsets of the pack name, texture file name, model file name, a further name and a
//     further file name (0 = none).
//   Name lists: the model (or texture) file's name with its last three characters replaced by
//     "lst": 20-byte header (-, entry count, size, i16 search step, i16 search position, table
//     offset); entries of 12 bytes (name hash, id, name offset), sorted by hash.
//   Model file: 24-byte header (-, model count, size <= 2,097,408, -, -, table offset); model table
//     of 12-byte entries (-, -, block offset). A block: the 20-byte model header, eight counts
//     (materials, positions, normals, coordinates, colours, weights, matrices, output vertices),
//     the arrays, then the draw list of 16-bit words up to opcode 9. Header flags: 0x20000 no fog,
//     0x80000 no culling, 0x200000 vertex colours feed the material, 0x4000000 toon,
//     0x2000000 / 0x8000000 skinned layout with matrix indices, 0x10000000 joint follower.
//     Opcode 12 carries one 32-bit matrix-index value (high word first) per position.
//   Texture file: 24-byte header (-, count T, -, -, -, table offset); 24-byte entries (-, -,
//     storage 0 stored / 2 Slide, stored size, format index in bits 15-17, data offset). Slide data
//     starts with the decoded and compressed sizes, big-endian.
//   Hit file "hit\<pack>_hit.bin": 16-byte header (-, entry count, -, table offset); 24-byte
//     entries (handle, block offset, triangle count, ...); blocks of a 28-byte header and 88-byte
//     triangles.
#pragma once
#include <cstddef>
#include <cstdint>

// Pack index in bits 24-31, model (or texture) id in bits 0-23.
using model_handle = uint32_t;
constexpr model_handle mdl_no_model = 0xFFFFFFFFu;

// Limits of the files and of the tables they fill.
constexpr int mdl_max_packs = 256;
constexpr int mdl_max_models = 2047;
constexpr uint32_t mdl_max_model_file = 2097408;
constexpr int mdl_max_draw_words = 131072;
constexpr int mdl_max_matrices = 20480;
constexpr int mdl_max_materials = 8192;
constexpr int mdl_max_hit_bytes = 1572864;
constexpr int mdl_slots = 2048;  // vertex-buffer and texture slots per screen
constexpr int mdl_max_positions = 3000, mdl_max_normals = 3000, mdl_max_coords = 4500;
constexpr int mdl_max_colors = 128, mdl_max_weights = 7000;
constexpr uint32_t mdl_max_staged_bytes = 1049376;

constexpr uint32_t mdl_flag_no_fog = 0x20000, mdl_flag_no_cull = 0x80000, mdl_flag_vertex_color = 0x200000;
constexpr uint32_t mdl_flag_toon = 0x4000000, mdl_flag_matrix_index = 0x2000000 | 0x8000000;
constexpr uint32_t mdl_flag_follower = 0x10000000;

// Name index ("MODELNAME", built once at start-up).
void mdl_init_name_index();   // empties the index and starts the thread
void mdl_start_name_index();  // starts the thread only
class worker_thread;
int mdl_name_index_thread(worker_thread *self);
int mdl_build_name_index_step();  // 1 when done
int mdl_is_name_index_ready();    // 1 when ready

int mdl_get_pack_count();
int mdl_find_pack(const char *pack);         // index or -1
const char *mdl_get_pack_name(int index);    // null outside 0 .. N-1
const char *mdl_get_texture_file_name(const char *pack);
const char *mdl_get_model_file_name(const char *pack);
const char *mdl_get_extra_file_name(const char *pack);
int mdl_count_indexed_models(const char *pack);  // entries of the model index
int mdl_count_pack_models(const char *pack);     // entries of the texture list
const char *mdl_get_model_name(int pack, int id);          // by id in the texture list
const char *mdl_get_indexed_model_name(int pack, int id);  // by id in the model index
// The model's handle, or the fallback ("ZL_NOMODEL" of "CMN") when the pack or name is unknown.
model_handle mdl_find_model(const char *pack, const char *name);
model_handle mdl_lookup_model(const char *pack, const char *name);  // texture list; 0 when absent
// Binary search of a name list (the pack's model index: kind 0, texture list: kind 1) for a hash:
// the entry's position or -1.
int mdl_find_crc_index(int pack, int kind, uint32_t hash);
// The boot packs by language: "CMN", "GCMN", "JGCMN" (language 6) or "UGCMN", "FZT".
const char *const *mdl_get_boot_pack_list(int *count);

// The pack reader: one step per call on the loader thread with the claimed loaded-pack row.
// 1 done, 0 not yet, -1 failed (fatal 5-1020-0004 raised, file and field logged).
int mdl_read_pack_step(const char *pack, int row);

// Helpers: the real length of a data file (-1 when it cannot be opened as a regular file), and
// the whole file into `buffer` when it holds at most `capacity` bytes (the byte count, or -1).
long mdl_get_file_size(const char *path);
long mdl_read_whole_file(const char *path, void *buffer, size_t capacity);

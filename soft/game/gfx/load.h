// Data loading into the load arena: the enemy-set list, type groups, motion types, motion data
// and model types, read by per-frame step machines ("MAIN LOOP" thread).
//
// Files (little-endian; offsets from the start of their file; names NUL-terminated in the file):
//   "eset\eset_pack.bin" (into the 16 KiB set buffer): u32 set count N; N entries of 16 bytes
//     (u32 item count M, -, offset of a cell holding the name offset, offset of M item-name offsets).
//   "model\typepack.bin": u32 group count; 12-byte entries (u32 type count C, name offset, offset of
//     C type-name offsets).
//   "anime\anime_type.bin": -, i16 type count N at 4; N blocks (i16 J, i16 K, then (4 + K) arrays of
//     J i16: depths, mirror tables 1-3, K masks); then the type names, the joint names of every
//     type in order, and each type's K mask names.
//   "anime\adata_type_<T>.bin": -, i16 motion count M at 4, -; M blocks of a 28-byte header, the
//     joint->rotation, rotation->position, null-id and null-joint tables, G bytes of padding and
//     F key frames of W = 1 + 3P + 3J + 6N 32-bit words; then M motion names.
//   Model type file (named by the pack list; "model"): motion-type-name offset, i8 J, i8 A, i16 L,
//     i16 nulls, i16 hit parts, offsets of the level (20 bytes each), attachment (40), null (32) and
//     hit-part (40) tables.
// Every offset, count and name is checked before use; a bad file raises fatal 5-1020-0004 and the
// loader stops, naming the file and the field in the log. A file that cannot be opened or read, or
// a path over 200 characters, raises 5-1000-0000.
#pragma once
#include "gfx/math.h"
#include "gfx/model_files.h"

#include <cstddef>
#include <cstdint>

constexpr size_t load_arena_bytes = 6815744;
constexpr size_t load_set_buffer_bytes = 16384;
constexpr int load_max_channels = 1000, load_max_anime_types = 20, load_max_model_types = 120;
constexpr int load_max_joint_defs = 4000, load_max_motions = 500;
constexpr int load_max_depth = 18;
constexpr int load_max_key_frames = 2047;
constexpr int load_path_limit = 200;

// A little-endian signed 16-bit array inside a loaded file.
struct le16_table {
  const uint8_t *p = nullptr;
  int16_t operator[](int i) const { return static_cast<int16_t>(p[2 * i] | p[2 * i + 1] << 8); }
  explicit operator bool() const { return p != nullptr; }
};

struct joint_channel {
  const char *name;
  int16_t global_index;
  int16_t depth;
};

struct anime_type {
  const char *name;
  int16_t index, joint_count, mask_count, reserved;
  int16_t model_types, motions;  // counters
  le16_table depth;
  le16_table mirror[3];  // mirror modes 1..3
  le16_table masks;      // mask k at + k * J entries
  const char **mask_names;  // K names
  joint_channel *first_channel;
};

struct motion_data {
  anime_type *type;
  const char *name;
  int16_t index, type_index;
  int16_t kept[3];  // header offsets 12, 16, 10
  int16_t pos_tracks, joints, rate, flags, frames, words, null_tracks, base_step;
  le16_table rot_track, pos_track, null_ids, null_joints;
  const uint8_t *keys;  // frames * words 32-bit words
};

// The model type file's entries as read (rest positions, handles filled at load).
struct mt_joint_entry {
  const char *model_name;  // null: none
  model_handle model;
  vec3 rest;
};
struct mt_level {
  const char *pack;
  const char *body_name;
  model_handle body;
  mt_joint_entry *joints;  // J entries
};
struct mt_attachment {
  const char *pack, *model_name;
  uint8_t level_mask;
  int8_t joint;
  int16_t code;
  model_handle model;
  vec3 position, rotation;
};
struct mt_null {
  const char *name;
  vec3 position, rotation;
  int32_t joint;
};
struct mt_hit_part {
  vec3 position, rotation, size;
  int8_t joint;
  uint8_t shape;  // 1 sphere, other box
  int16_t surface_kind;
};
struct model_type_file {
  const char *anime_name;
  int8_t joints, attachment_count;
  int16_t level_count, null_count, hit_count;
  mt_level *levels;
  mt_attachment *attachments;
  mt_null *nulls;
  mt_hit_part *hits;
};

struct joint_def {
  model_handle model;
  int32_t depth;
  joint_channel *channel;
  mt_joint_entry *entry;
};

struct model_type {
  int16_t level_count, joint_count, index, type_index;
  uint8_t variation_mask;
  int16_t attachment_masks[5][5];  // [group][level]: bit set of the digits present
  joint_def *joints;  // level-major, L rows of J
  anime_type *anime;
  model_type_file *file;
  const char *name;  // the level-0 pack name
};

// Resets and step machines.
void load_reset_arena();
int load_run_step();  // 1 when the whole load is done, else 0
void load_reset_objects();
void load_reset_objects2();
int load_stage_eset(int stage, int kind);
int load_common_eset(int hold);
int load_eset_set(const char *set_name);
struct model_object;
model_object *load_eset_create_object(int n);
model_handle load_eset_model_id(int n);
void load_reload_eset_pack();
int load_demo_type_missing();
int load_failed();  // 1 once a fatal data error stopped the loader

// Look-ups.
model_type *model_type_find(const char *name);
anime_type *anime_type_find(const char *name);
motion_data *motion_find_in(const anime_type *type, const char *name);
int model_type_count();
model_type *model_type_get(int index);
int anime_type_count();
anime_type *anime_type_get(int index);
int motion_data_count();
motion_data *motion_data_get(int index);

// The current enemy set (after load_eset_set found it).
int load_eset_item_count();
const char *load_eset_item_name(int n);
int load_eset_set_count();
const char *load_eset_set_name(int n);

// The readers, one per format, over a whole file already in memory. Each returns 1, or 0 after
// raising the data fatal with the file name and the failing field. The arena ones add records to
// the loaded tables and keep pointers into `data`, which must stay (the arena copy does).
int load_parse_eset_pack(const char *file, const uint8_t *data, size_t size);
int load_parse_typepack(const char *file, const uint8_t *data, size_t size);
int load_parse_anime_types(const char *file, const uint8_t *data, size_t size);
int load_parse_motions(const char *file, const uint8_t *data, size_t size);
int load_parse_model_type(const char *file, const uint8_t *data, size_t size);
// Copies bytes into the arena (4-byte rounded): the copy, or null when it does not fit.
uint8_t *load_arena_copy(const void *data, size_t size);
size_t load_arena_used();
// Logs what was loaded and the frames taken (the end of load_run_step).
int load_frames_taken();

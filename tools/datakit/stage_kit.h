// The kit's stage data: the scenery pack of every map key (in the pack list), the placement files
// "model/map_<key>.bin" and the environment files "stageinfo/stage_info_<key>.sef", written field by
// field from the layouts, and their broken variants for tests.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The map keys in the order their packs are listed.
const std::vector<std::string> &kit_stage_keys();
// The model names of a key's pack, in model-id order.
std::vector<std::string> kit_stage_model_names(const std::string &key);

// A placement file of level-of-detail groups and placements.
struct kit_map_lod {
  int16_t model;   // negative: none
  int16_t extra;   // extra words after the record
};
struct kit_map_placement {
  int16_t group;
  int16_t rot[3];
  float pos[3];
  uint8_t flags;  // bit 0: on the ground
  int16_t object_group;
};
struct kit_map {
  std::vector<std::vector<kit_map_lod>> groups;
  std::vector<kit_map_placement> placements;
};
std::vector<uint8_t> kit_map_file(const kit_map &m);
kit_map kit_stage_map(const std::string &key);  // every placed model of the key's pack

// One environment record as the kit writes it (144 bytes).
struct kit_env {
  float lod[3];
  uint32_t diffuse, ambient, specular;
  float dir[3];
  float fog_start, fog_end;
  uint32_t fog_color;
  float fov, bias;
  uint32_t global_ambient, clear_color;
  float fog_density;
  uint8_t fog_mode, grey;
  uint32_t filter_word;
  float far_clip;
};
kit_env kit_stage_env(const std::string &key, int record);
std::vector<uint8_t> kit_env_file(const std::vector<kit_env> &records);

// Broken placement files (each from the S3 file): name and the field the loader names.
struct kit_map_broken {
  const char *name;
  const char *field;
};
const std::vector<kit_map_broken> &kit_map_broken_variants();
std::vector<uint8_t> kit_map_broken_file(const char *name);

// Writes data/model/map_*.bin and data/stageinfo/*.sef for every key.
bool kit_write_stage_tree(const std::filesystem::path &data_dir);

// The kit's character data: enemy-set list, type groups, motion types, motion data and model type
// files, written field by field from the file layouts, apart from the game's readers. Tests build
// their fixtures (and broken variants) with the same writers.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using kit_v3 = std::array<float, 3>;

struct kit_anime_type {
  std::string name;
  std::vector<std::string> joints;
  std::vector<int16_t> depth;
  std::array<std::vector<int16_t>, 3> mirror;  // modes 1..3
  std::vector<std::pair<std::string, std::vector<int16_t>>> masks;
};
std::vector<uint8_t> kit_anime_type_file(const std::vector<kit_anime_type> &types);

struct kit_motion {
  std::string name;
  int16_t type_index = 0;
  int16_t joints = 0;
  int16_t frames = 0;
  int16_t rate = 30;
  int16_t flags = 0;  // bit 0 loops
  int16_t pos_tracks = 0;
  int16_t padding = 0;
  std::vector<int16_t> rot_track, pos_track;  // joints entries each
  std::vector<int16_t> null_ids, null_joints;
  std::vector<uint32_t> words;  // frames * W, floats as bits
  int16_t words_per_frame() const {
    return static_cast<int16_t>(1 + 3 * pos_tracks + 3 * joints + 6 * static_cast<int>(null_ids.size()));
  }
  // The word index of part k (0 frame word; then positions, rotations, nulls) of frame f.
  void set_frame_word(int f, uint32_t w) { words[static_cast<size_t>(f) * words_per_frame()] = w; }
  void set_pos(int f, int track, kit_v3 v);
  void set_rot(int f, int track, kit_v3 v);
  void set_null(int f, int track, kit_v3 pos, kit_v3 rot);
  void resize() { words.assign(static_cast<size_t>(frames) * words_per_frame(), 0); }
};
std::vector<uint8_t> kit_motion_file(const std::vector<kit_motion> &motions);

struct kit_mt_joint {
  std::string model;  // "" none
  kit_v3 rest{};
};
struct kit_mt_level {
  std::string pack, body;  // body "" none
  std::vector<kit_mt_joint> joints;
};
struct kit_mt_attachment {
  std::string pack, model;
  uint8_t level_mask = 1;
  int8_t joint = -1;
  int16_t code = -1;
  kit_v3 position{}, rotation{};
};
struct kit_mt_null {
  std::string name;
  kit_v3 position{}, rotation{};
  int32_t joint = -1;
};
struct kit_mt_hit {
  kit_v3 position{}, rotation{}, size{};
  int8_t joint = 0;
  uint8_t shape = 1;
  int16_t surface = 0;
};
struct kit_model_type {
  std::string anime;
  int8_t joints = 0;
  std::vector<kit_mt_level> levels;
  std::vector<kit_mt_attachment> attachments;
  std::vector<kit_mt_null> nulls;
  std::vector<kit_mt_hit> hits;
};
std::vector<uint8_t> kit_model_type_file(const kit_model_type &t);

using kit_name_groups = std::vector<std::pair<std::string, std::vector<std::string>>>;
std::vector<uint8_t> kit_eset_pack(const kit_name_groups &sets);
std::vector<uint8_t> kit_typepack(const kit_name_groups &groups);

// The data set's contents.
// "HUMAN" (14 joints), "BEAST" (3), and the actor figures "MAN" (7), "CAR" (2) and "WALKER" (10).
std::vector<kit_anime_type> kit_default_anime_types();
std::vector<kit_motion> kit_default_motions(int type_index);
// The human type's motions with every soldier program motion added (tests and benches; the data
// set's boot parses one motion a frame, so its stages carry the plain human motions).
std::vector<kit_motion> kit_soldier_motions_all();
struct kit_type_entry {
  std::string name;  // model type name = level-0 pack = pack name
  kit_model_type type;
  bool skinned;
};
std::vector<kit_type_entry> kit_default_model_types();
std::string kit_type_file_name(const std::string &pack);  // "<pack>_type.bin"
kit_name_groups kit_default_esets();
kit_name_groups kit_default_typepack();
// Models each character pack needs (pack name, model name, skinned).
struct kit_character_model {
  std::string pack, model;
  bool skinned, follower;
};
std::vector<kit_character_model> kit_character_models();

// The data set's model packs: the model kit's packs, the character packs (their models, a texture
// and the model type file as the pack list's further file) and the 16 weapon models in "GUNS".
struct kit_pack;
std::vector<kit_pack> kit_game_packs();

// Writes the enemy sets, type groups, motion types, motion data and model type files under
// `data_dir`; false on a write failure.
bool kit_write_anime_files(const std::filesystem::path &data_dir);

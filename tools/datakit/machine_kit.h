// The machines of the late stages: the escorted tank, the two walking robots (toe and quad gait,
// their own motion types with walk cycles carrying root tracks), and the train cars of pack "S2".
#pragma once
#include <string>
#include <vector>

#include "tools/datakit/anime_kit.h"

struct kit_pack;

// The motion types "ROBO" (toe robot and tank) and "QROBO" (quad robot).
std::vector<kit_anime_type> kit_machine_anime_types();
// The motions of `type_name` at `type_index`; false when the type is not a machine's.
bool kit_machine_motions(const std::string &type_name, int type_index, std::vector<kit_motion> *out);
// "ptank1", "robo1", "robo2" and their broken "B" types.
void kit_machine_model_types(std::vector<kit_type_entry> *out);
// Half extents of a machine pack's joint boxes (null: not a machine part) and its colour.
const kit_v3 *kit_machine_part_size(const std::string &pack, const std::string &model);
uint32_t kit_machine_colour(const std::string &pack);
// The machines' items of an enemy set's model list, appended to `items`.
void kit_machine_eset_items(const std::string &set, std::vector<std::string> *items);
// The train cars "ZL_TRAINA".."ZL_TRAINC" in pack "S2".
void kit_machine_packs(std::vector<kit_pack> *packs);
// The model entry of `item` in the enemy set `set` (kit_default_esets); -1 when absent.
int kit_eset_entry(const std::string &set, const std::string &item);

constexpr const char *kit_tank_type = "ptank1";
constexpr const char *kit_toe_robot_type = "robo1";
constexpr const char *kit_quad_robot_type = "robo2";

// The stage table and the stage order.
#pragma once
#include <cstdint>

int32_t stage_order_light_mode(int32_t pos);  // light mode of the stage-order entry; 0 outside the list

// One stage row (the fields the loaders read so far).
struct stage_def {
  const char *id_text;
  const char *map_key;
  const char *demo_type_pack;  // enemy type pack of the attract demo
  const char *type_pack;       // enemy type pack of play
};
constexpr int stage_count = 20;
const stage_def *stage_get_record(int stage);  // rows 0..19; any other value gives row 0

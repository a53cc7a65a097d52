// The stage table (20 rows), the stage order of a game (the default list or an event list), the
// per-stage marks, the emergency rules and the developer's stage picker.
#pragma once
#include <cstdint>

struct prop_handler;

// One stage row. The prop table cell holds the address of the stage's prop handler table (an
// empty table is one all-zero entry).
struct stage_def {
  const char *id_text;
  const char *title;
  const char *map_key;
  const prop_handler *const *prop_table;
  const char *demo_enemy_set;
  const char *demo_path;
  const char *demo_type_pack;  // enemy type pack of the attract demo
  const char *enemy_set;
  const char *type_pack;  // enemy type pack of play
  const char *path_file;
  int32_t par_time, time_limit, hud_delay;  // frames
  int32_t promotion_step, promotion_increase;
};
constexpr int stage_count = 20;

const stage_def *stage_get_record(int stage);  // rows 0..19; any other value gives row 0
int stage_get_count(int *out);                 // 20, also stored through out when given
const char *stage_get_id_name(int stage);
int stage_debug_select();  // one frame of the developer picker; the selected stage id

// Stage-order entries (8 bytes in the build's tables).
struct stage_order_entry {
  uint8_t stage;  // 255 ends a list
  uint8_t unused;
  int8_t light_mode;  // 0 normal, 1 night tint
  int8_t emergency;   // 0 regular, 1 emergency mission, 2 special emergency mission
  int32_t bgm;
};
static_assert(sizeof(stage_order_entry) == 8);

constexpr int stage_event_count = 12;
int stage_event_mode_on();  // EVENT MODE (game option byte 5) 1..12; a larger value counts as OFF
int stage_event_index();    // the option value minus 1 (-1 while OFF)
const char *stage_event_name(int value);  // 1..12; "" for any other value

void stage_order_select();  // at the start of a new game
int stage_order_count();
int stage_order_stage(int pos);  // -1 outside the current order
int32_t stage_order_bgm(int pos);
int32_t stage_order_emergency(int pos);
int32_t stage_order_light_mode(int32_t pos);  // light mode of the stage-order entry; 0 outside the list

int stage_emergency_flag();  // marks of the current stage id
int stage_light_mode();
int stage_emergency_allowed();  // 1 when the stage now due (the current stage id) may be played

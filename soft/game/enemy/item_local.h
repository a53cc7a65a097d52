// The item's records and the drop state, for the item code and its tests.
#pragma once
#include <cstdint>

struct actor;

constexpr int item_kinds = 24;
constexpr int item_display_work = 1;

// The actor's kind work area.
struct item_record {
  int16_t kind;
  int32_t frames;
  float base_height;
  actor *leader;
  float angle;  // degrees
  int32_t dead_frames;
};
// The display object's work block: the actor's own block, its owner first as the framework keeps it.
struct item_display {
  actor *owner;
  float draw_scale, height_scale, spin_angle;
};

const char *item_kind_name(int kind);  // "?" outside the table
int item_kind_id(int kind);            // the id handed to the player; -1 outside the table
int item_drop_locked();
void item_drop_reset();

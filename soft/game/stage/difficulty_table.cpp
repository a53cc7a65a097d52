// The difficulty table with its factory rows.
#include "stage/difficulty.h"

#include <atomic>

namespace {
constexpr int32_t kFactory[kDiffRows][kDiffColumns] = {
    /*0 BASE_LEVEL*/ {150, 150, 160, 165, 175, 175, 175, 175},
    /*1 LEVEL_UP*/ {80, 100, 140, 150, 150, 180, 190, 200},
    /*2 LEVEL_DOWN*/ {110, 110, 110, 110, 110, 110, 110, 110},
    /*3 ACCURATE*/ {60, 80, 100, 140, 150, 155, 160, 165},
    /*4 PLAYER_RATE*/ {100, 100, 100, 100, 100, 100, 100, 100},
    /*5 BOSS_LEVEL*/ {60, 80, 90, 100, 110, 120, 130, 140},
    /*6 BULLET_SPD*/ {120, 120, 120, 120, 120, 125, 125, 125},
    /*7 ATTACK*/ {100, 100, 100, 100, 100, 100, 100, 100},
    /*8 BLENBY*/ {140, 130, 120, 110, 110, 100, 100, 100},
};

struct table {
  std::atomic<int32_t> v[kDiffRows][kDiffColumns];
  table() { diff_fill(); }
  void diff_fill() {
    for (int r = 0; r < kDiffRows; ++r)
      for (int c = 0; c < kDiffColumns; ++c) v[r][c].store(kFactory[r][c], std::memory_order_relaxed);
  }
};
table &tbl() {
  static table t;
  return t;
}
bool in_range(int row, int column) { return row >= 0 && row < kDiffRows && column >= 0 && column < kDiffColumns; }
}  // namespace

int32_t diff_table_value(int row, int column) {
  if (!in_range(row, column)) return 100;
  return tbl().v[row][column].load(std::memory_order_relaxed);
}

void diff_table_set(int row, int column, int32_t value) {
  if (in_range(row, column)) tbl().v[row][column].store(value, std::memory_order_relaxed);
}

void diff_table_reset() { tbl().diff_fill(); }

// The local ranking's row record and its factory rows.
#pragma once
#include <cstdint>

// One ranking row, 12 bytes in the settings block: five name codes (255 ends the name), new-entry
// mark, factory flag, reserved byte, then the little-endian u32 score (compared unsigned).
struct ranking_row {
  uint8_t name[5];
  uint8_t new_mark;
  uint8_t factory;
  uint8_t reserved;
  uint32_t score;
};
constexpr int kRankingRows = 20;
constexpr int kRankingRowSize = 12;

// Factory row i (0..19) in the language in force: score 57300 - 10 i, the Japanese name codes
// 54 34 39 in region "J" (language 6), else the Latin 14 23 4 11. An i outside 0..19 gives row 19.
ranking_row ranking_default_row(int i);
// A row to and from its 12 stored bytes.
void ranking_row_store(const ranking_row &row, uint8_t *out12);
ranking_row ranking_row_fetch(const uint8_t *in12);

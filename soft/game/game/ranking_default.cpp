// Factory rows of the local ranking.
#include "game/ranking_default.h"

#include "core/settings.h"

ranking_row ranking_default_row(int i) {
  if (i < 0) i = 0;
  if (i >= kRankingRows) i = kRankingRows - 1;
  static constexpr uint8_t kJapanese[5] = {54, 34, 39, 255, 255};
  static constexpr uint8_t kLatin[5] = {14, 23, 4, 11, 255};
  const uint8_t *name = cfg_get_language() == 6 ? kJapanese : kLatin;
  ranking_row r{};
  for (int k = 0; k < 5; ++k) r.name[k] = name[k];
  r.new_mark = 0;
  r.factory = 1;
  r.reserved = 0;
  r.score = 57300u - 10u * static_cast<uint32_t>(i);
  return r;
}

void ranking_row_store(const ranking_row &row, uint8_t *out) {
  for (int k = 0; k < 5; ++k) out[k] = row.name[k];
  out[5] = row.new_mark;
  out[6] = row.factory;
  out[7] = row.reserved;
  for (int k = 0; k < 4; ++k) out[8 + k] = static_cast<uint8_t>(row.score >> (8 * k));
}

ranking_row ranking_row_fetch(const uint8_t *in) {
  ranking_row r{};
  for (int k = 0; k < 5; ++k) r.name[k] = in[k];
  r.new_mark = in[5];
  r.factory = in[6];
  r.reserved = in[7];
  r.score = 0;
  for (int k = 0; k < 4; ++k) r.score |= static_cast<uint32_t>(in[8 + k]) << (8 * k);
  return r;
}

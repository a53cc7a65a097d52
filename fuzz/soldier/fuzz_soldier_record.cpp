// Fuzzer: arbitrary bytes as a card's data area, a 152-byte online record, a numbering answer and
// a 1728-byte national ranking: the card read with its defaults, the online record decoded and
// merged, the display name, the write back, and the ranking board's rows and counts.
#include <cstdint>
#include <cstring>

#include "core/region.h"
#include "core/settings.h"
#include "game/player.h"
#include "game/rankboard.h"
#include "game/soldier.h"
#include "io/card_data.h"
#include "io/card_ops.h"
#include "net/requests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = false;
  if (!ready) {
    cfg_fill_defaults(cfg_get_block());
    machine_set_region(0);
    carddata_init();
    carddata_select_layout(4);
    cardrw_ops_init();
    ready = true;
  }
  uint8_t area[kCardDataSize] = {}, online[kSoldierTotalsBytes] = {}, number[18] = {};
  static uint8_t ranking[kNationalRankBytes];
  size_t at = 0;
  auto take = [&](uint8_t *dst, size_t n) {
    const size_t k = at < size ? std::min(n, size - at) : 0;
    std::memset(dst, 0, n);
    if (k) std::memcpy(dst, data + at, k);
    at += k;
  };
  take(area, sizeof area);
  take(online, sizeof online);
  take(number, sizeof number);
  take(ranking, sizeof ranking);

  const int p = size ? data[0] & 3 : 0;
  player_slot *s = player_get_slot(p);
  *s = player_slot{};
  s->state = kSlotPlaying;
  soldier_clear(p);
  soldier_totals_clear(p);
  carddata_copy_in(soldier_card_slot(p), area);
  soldier_read_card(p);
  soldier_new_card_defaults(p);
  soldier_totals t{};
  soldier_totals_decode(online, &t);
  *soldier_totals_get(p) = t;
  soldier_totals_merge(p);
  uint8_t back[kSoldierTotalsBytes];
  soldier_upload_record(p, back);
  std::memcpy(soldier_get(p)->card_id, number, 16);
  (void)soldier_has_number(soldier_get(p));
  const char *name = player_name_text(p);
  if (std::strlen(name) >= 64) __builtin_trap();
  soldier_write_card(p);
  soldier_write_identity(p);

  for (int i = 0; i < kNationalRankRows; ++i) {
    const national_rank_row r = rankboard_row(ranking, i);
    if (std::strlen(r.name) >= sizeof r.name || std::strlen(r.location) >= sizeof r.location) __builtin_trap();
    (void)net_get_prefecture_name(r.flag);
  }
  if (rankboard_count(ranking, 0) > kNationalLuteMax || rankboard_count(ranking, 1) > 15) __builtin_trap();
  return 0;
}

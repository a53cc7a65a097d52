// Fuzzer: arbitrary bytes as a card image read from a card: header and block decoding, the
// acceptance checks' fields, and every named field of the decoded data area.
#include <cstdint>
#include <cstring>

#include "io/card_data.h"

namespace {

const char *const kNames[] = {
    "soldier.local_ver", "soldier.name0", "soldier.sex", "soldier.age", "soldier.area", "soldier.rank",
    "soldier.total_score", "soldier.rsvd", "soldier.card_id15", "soldier.medal31", "unit_check.data57",
    "unit_check.data0", "soldier.nothing",
};

bool g_ready = false;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!g_ready) {
    carddata_init();
    carddata_select_layout(4);
    carddata_register_unit_check();
    g_ready = true;
  }
  uint8_t img[kCardImageSize] = {};
  std::memcpy(img, data, size < sizeof img ? size : sizeof img);
  card_header h;
  if (!card_header_decode(img, &h)) return 0;
  uint8_t block[kCardBlockSize] = {};
  if (h.data_area_use && !card_block_decode(img + kCardHeaderSize, block)) return 0;
  carddata_copy_in(0, block + 2);
  volatile uint64_t sum = static_cast<uint64_t>(h.area + h.ver + h.gcode[0] + h.gcode[2]);
  for (const char *n : kNames) sum = sum + carddata_get_field(0, n);
  char text[6];
  carddata_code_to_text(text, carddata_get_field(0, "soldier.rsvd"));
  // Re-encoding the decoded header gives back the bytes it came from.
  uint8_t again[kCardHeaderSize];
  card_header_encode(again, h.iduse, h.data_area_use, h.data_exist, h.exhibition, h.death, h.area, h.gcode, h.ver);
  if (h.every_true && !h.location_fix && std::memcmp(again, img, kCardHeaderSize) != 0) __builtin_trap();
  return 0;
}

// MAGC DBG's card pages over an arbitrary card image and data area: the dump of the 65 bytes and
// RECOGNIZE's soldier lines, every text into a recorder.
#include <cstdint>
#include <cstring>

#include "io/card_data.h"
#include "testmode/dev_tools.h"
#include "testmode/test_mode_local.h"

namespace {
size_t g_chars = 0;
void cell(int, int, uint32_t, const char *t) { g_chars += std::strlen(t); }
void text_at(int, uint32_t, uint32_t, int, int, const char *t) { g_chars += std::strlen(t); }
void dx(int, int, uint32_t, uint32_t, const char *t) { g_chars += std::strlen(t); }
void fill(float, float, float, float, uint32_t, int, int) {}
void outline(int, int, int, int, uint32_t, int) {}
const test_draw_links kDrawing = {cell, text_at, dx, fill, outline};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    carddata_init();
    carddata_select_layout(4);
    test_set_draw_links(&kDrawing);
    return true;
  }();
  (void)ready;
  uint8_t image[kCardImageSize] = {};
  std::memcpy(image, data, size < sizeof image ? size : sizeof image);
  uint8_t area[kCardDataSize] = {};
  if (size > sizeof image) {
    const size_t rest = size - sizeof image;
    std::memcpy(area, data + sizeof image, rest < sizeof area ? rest : sizeof area);
  }
  const int slot = size ? data[0] & 3 : 0;
  carddata_copy_in(slot, area);
  dev_card_dump_image(image, 1, 11);
  const std::string lines = dev_card_soldier_text(slot);
  return lines.empty() ? 1 : 0;
}

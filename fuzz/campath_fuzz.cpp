// Fuzzes the camera-path loader. The input either is the file ("RAW" first) or edits the kit's
// stage-7 file: a 16-bit length cut, then (16-bit offset, byte) patches. A file the loader takes
// is then ridden: both path players on every path it holds, advancing, evaluating and finding
// markers to the end.
#include "fuzz/kit_patch.h"
#include "game/campath.h"
#include "tools/datakit/campath_kit.h"

#include <vector>

namespace {
const std::vector<uint8_t> &good_file() {
  static const std::vector<uint8_t> b = kit_campath_file(kit_stage_campath(7, false));
  return b;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::vector<uint8_t> b = fuzz_patched_input(good_file(), data, size);
  if (!campath_load_bytes("fuzz.pat", b.data(), b.size(), 255)) return 0;
  for (int p = 0; p < 64; ++p) {
    if (!campath_get_path(p)) continue;
    for (int i = 0; i < kPathPlayers; ++i) {
      campath_start(i, p, 0);
      campath_select_branch(i, p & 3);
      for (int step = 0; step < 60; ++step) {
        pose at, marker;
        int32_t d = 0, adv = 0;
        campath_eval(i, campath_get_position(i), &at);
        campath_next_marker(i, &marker, &d, &adv);
        if (campath_advance(i, 150 + 400 * (step & 3))) break;
      }
    }
  }
  return 0;
}

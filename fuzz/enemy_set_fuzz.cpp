// Fuzzes the enemy-set loader. The input either is the file ("RAW" first) or edits the kit's
// shooting-range file: a 16-bit length cut, then (16-bit offset, byte) patches. Model entries are
// checked against a list of 16, more than any stage's list holds. A file the loader takes is then
// played: the camera visits every marker of every path, spawning and culling.
#include "core/fatal.h"
#include "fuzz/kit_patch.h"
#include "game/campath.h"
#include "game/play_links.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/math.h"
#include "stage/actor.h"
#include "stage/enemy_set.h"
#include "tools/datakit/eset_kit.h"

#include <cstring>
#include <vector>

namespace {
const std::vector<uint8_t> &good_file() {
  static const std::vector<uint8_t> b = kit_enm_file(kit_s3_enm());
  return b;
}

std::vector<uint8_t> input_file(const uint8_t *data, size_t size) { return fuzz_patched_input(good_file(), data, size); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool once = [] {
    mtx_init_dispatch();
    gfx_init_cameras();
    return true;
  }();
  (void)once;
  fatal_reset_for_tests();
  dlist_init();
  actor_reset_all();
  player_set_count_playing(1 + (size & 3));
  const std::vector<uint8_t> b = input_file(data, size);
  if (!enm_load_bytes_items("fuzz.enm", b.data(), b.size(), 16)) return 0;
  actor_area()->path_id = actor_area()->marker_index = -1;
  campath_state *s = campath_script_state();
  for (int p = 0; p < enm_path_count() && p < 64; ++p)
    for (int m = 0; m <= enm_group_count(p) && m < 64; ++m) {
      s->path_id = static_cast<int16_t>(p);
      s->marker_index = static_cast<int16_t>(m);
      s->distance = static_cast<float>(m & 1);
      actor_area_sync();
      actor_area_sync();
    }
  actor_reset_all();
  return 0;
}

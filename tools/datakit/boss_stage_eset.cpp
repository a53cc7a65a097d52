// Stage 1's enemy set: the four-legged boss on every path of its arena it returns on.
#include "tools/datakit/eset_kit.h"

namespace {
constexpr float kArenaX = -130.0f, kArenaY = -6.0f, kArenaZ = -152.0f;
constexpr uint8_t kQuadEntry = 6;  // "S2A_enemy": quad1 after the six common items
constexpr int kPaths = 12;
}  // namespace

// The boss (object row 2 on quad1) at the arena's centre facing the camera, one placement on each
// of paths 1..11 at the path's first marker.
kit_enm kit_s2a_enm() {
  kit_enm e;
  e.path_sets = {{kArenaX, kArenaY, kArenaZ, 0, 180, 0}};
  // The approach: an effect slot without behaviour (nothing to clear, so the camera rides on).
  kit_placement board = kit_object_placement(70, kc_ef, 1, 0, 0, 2, 0, 0);
  kit_enm_add_group(e, 0, {board});
  for (int p = 1; p < kPaths; ++p) {
    kit_placement boss = kit_object_placement(static_cast<uint8_t>(80 + p), kc_eo, 2, kQuadEntry, 0, 2, 0, 0);
    kit_enm_add_group(e, p, {boss});
  }
  e.paths.resize(kPaths);
  return e;
}

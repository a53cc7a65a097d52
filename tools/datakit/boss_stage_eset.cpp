// Stage 1's enemy set: the four-legged boss on every path of its arena it returns on; stage 2's
// walker boss.
#include "tools/datakit/campath_kit.h"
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

// Stage 2's walker on the camera route's second path (area 11, the first the script's timeline
// lets the camera leave while the boss stands): one that only shows itself (MOVE 1, gone at the
// next marker) and the boss (MOVE 0) on three points across the route ahead, which its
// choreographies step between.
void kit_s3_boss_groups(kit_enm &e) {
  const uint32_t points = static_cast<uint32_t>(e.points.size());
  for (const float x : {0.0f, 4.0f, -4.0f}) {
    kit_path_point p;
    p.x = x, p.y = 0, p.z = x == 0 ? 30.0f : 32.0f;
    e.points.push_back(p);
  }
  kit_placement show = kit_object_placement(91, kc_eo, 1, ke_walk2, 1, 0, kit_enm_add_points(e, 1, 8, 0, 40, 0), 1);
  show.delete_cond = 2;
  const kit_placement boss = kit_object_placement(90, kc_eo, 1, ke_walk2, 0, 0, points, 3);
  kit_enm_add_group(e, kit_campath_route_first + 1, {show, boss});
}

// Stage 5's defence: nothing on the approach (path 0); at the line (path 1) a gate that holds the
// camera until the area is clear and two soldiers walking up from the bridge's far end, whose
// routes end just short of the camera: one that gets there breaks through.
kit_enm kit_s6a_enm() {
  kit_enm e;
  std::vector<kit_placement> line = {kit_gate_placement(e, 1, -4)};
  for (int i = 0; i < 2; ++i) {  // the soldier family that runs in, attacks and runs on to its last point
    kit_placement s;
    s.identity = s.id = static_cast<uint8_t>(20 + i);
    s.category = kc_er;
    s.model_entry = ke_enemy00;
    s.act_no = 0;
    s.byte22 = 2;
    s.dir_flags = 0x0F;
    s.delete_cond = 3;
    s.path_count = 6;
    s.first_point = kit_enm_add_points(e, 6, i ? 2.0f : -2.0f, 0, 14.0f + 2.0f * static_cast<float>(i), -3.5f);
    line.push_back(s);
  }
  // Every path of the set has its first group; only the line's holds anyone.
  for (int p = 0; p < 8; ++p) kit_enm_add_group(e, p, p == 1 ? line : std::vector<kit_placement>{});
  return e;
}

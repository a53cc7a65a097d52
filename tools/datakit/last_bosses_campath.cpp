// Camera paths of stage ids 12 and 14 from their shared area layout.
#include "tools/datakit/campath_kit.h"
#include "tools/datakit/last_bosses_kit.h"

bool kit_last_boss_campath(int stage_id, kit_campath *out) {
  const std::vector<kit_boss_path> &layout = kit_last_boss_paths(stage_id);
  if (layout.empty()) return false;
  kit_campath c;
  for (const kit_boss_path &bp : layout) {
    if (c.paths.size() <= static_cast<size_t>(bp.path)) c.paths.resize(static_cast<size_t>(bp.path) + 1);
    // An area is the stretch before its marker (the marker the camera heads for).
    uint32_t keys = kit_boss_first_marker;
    std::vector<uint32_t> markers;
    for (const kit_area_span &s : bp.areas) keys += s.keys, markers.push_back(keys);
    keys += kit_boss_first_marker;
    kit_path p = kit_campath_line(bp.path, static_cast<int>(keys) + 1, kit_last_boss_x(stage_id), kit_last_boss_camera_y(stage_id), 0.0f,
                                  kit_boss_key_z * static_cast<float>(keys), 0.0f, markers);
    p.marker_byte7.clear();
    for (const kit_area_span &s : bp.areas) p.marker_byte7.push_back(s.area);
    for (int i = 0; i < 2; ++i) {
      p.branch_count[i] = static_cast<uint32_t>(bp.branches.size());
      for (size_t t = 0; t < bp.branches.size() && t < 4; ++t) p.branches[i][t] = static_cast<uint32_t>(bp.branches[t]);
    }
    c.paths[static_cast<size_t>(bp.path)] = p;
  }
  // Paths the layout leaves out: one marker of their own number, no branch.
  for (size_t i = 0; i < c.paths.size(); ++i)
    if (c.paths[i].keys.empty())
      c.paths[i] = kit_campath_line(static_cast<int>(i), 40, kit_last_boss_x(stage_id), kit_last_boss_camera_y(stage_id), 0.0f, 0.8f, 0.0f, {30});
  const uint32_t start = static_cast<uint32_t>(layout.front().path);
  c.starts = {start, start};
  *out = c;
  return true;
}

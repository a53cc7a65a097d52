// The play camera paths of stage id 13 (paths 0..17, starting at 9: the target figure's route) and
// stage id 9 (paths 0..41, starting at 30: the mission target's paths, with the ending paths 40
// and 41). Every path is a short area line; the areas follow each other by their branches.
#include "tools/datakit/campath_kit.h"

kit_campath kit_figure_campath(int stage_id) {
  const bool figure = stage_id == 13;
  const int first = figure ? 9 : 30, last = figure ? 17 : 39, total = figure ? 18 : 42;
  kit_campath c;
  for (int p = 0; p < total; ++p) {
    kit_path path = kit_campath_line(p, 40, 0.5f * static_cast<float>(p % 3) - 0.5f, 1.6f, 8.0f, 10.0f, 0.0f, {30});
    if (p >= first && p < last)
      for (int i = 0; i < 2; ++i) {
        path.branch_count[i] = 1;
        path.branches[i][0] = static_cast<uint32_t>(p + 1);
      }
    c.paths.push_back(path);
  }
  c.starts = {static_cast<uint32_t>(first), static_cast<uint32_t>(first)};
  return c;
}

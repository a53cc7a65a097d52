// Writer "stage": data/model/map_<key>.bin and data/stageinfo/stage_info_<key>.sef.
#include "tools/datakit/datakit.h"
#include "tools/datakit/stage_kit.h"

namespace {
int write_stages(const datakit_context &ctx) { return kit_write_stage_tree(ctx.data_dir()) ? 0 : -1; }
}  // namespace
DATAKIT_WRITER("stage", write_stages);

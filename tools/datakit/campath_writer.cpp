// Registers the camera-path file writer.
#include "tools/datakit/campath_kit.h"
#include "tools/datakit/datakit.h"

namespace {
int write_campaths(const datakit_context &ctx) { return kit_write_campath_files(ctx.data_dir()) ? 0 : -1; }
}  // namespace
DATAKIT_WRITER("campath", write_campaths);

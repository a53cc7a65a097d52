// Registers the enemy-set file writer.
#include "tools/datakit/datakit.h"
#include "tools/datakit/eset_kit.h"

namespace {
int write_enm(const datakit_context &ctx) { return kit_write_enm_files(ctx.data_dir()) ? 0 : -1; }
}  // namespace
DATAKIT_WRITER("eset", write_enm);

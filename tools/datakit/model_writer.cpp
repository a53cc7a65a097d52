// Writer "model": data/model (pack list, name lists, model and texture files) and data/hit.
#include "tools/datakit/datakit.h"
#include "tools/datakit/model_kit.h"

namespace {
int write_models(const datakit_context &ctx) { return kit_write_model_tree(ctx.data_dir(), kit_model_packs()) ? 0 : -1; }
}  // namespace

DATAKIT_WRITER("model", write_models);

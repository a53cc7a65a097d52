// The kit's writer of the post filters' textures in data/shader.
#include "tools/datakit/datakit.h"
#include "tools/datakit/filter_textures.h"

namespace {
int write_filters(const datakit_context &ctx) { return dk_write_filter_textures(ctx.data_dir() / "shader"); }
}  // namespace
DATAKIT_WRITER("filter", write_filters);

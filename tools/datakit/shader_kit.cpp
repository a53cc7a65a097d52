// The kit's writer of data/shader.
#include "tools/datakit/datakit.h"
#include "tools/datakit/shader_textures.h"

namespace {
int write_shader(const datakit_context &ctx) { return dk_write_shader_textures(ctx.data_dir() / "shader"); }
}  // namespace

DATAKIT_WRITER("shader", write_shader);

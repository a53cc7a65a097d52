// data/shader/"44_32x48.dds": the bitmap font texture as uncompressed A8R8G8B8.
#include "tools/datakit/datakit.h"
#include "tools/datakit/font_texture.h"

namespace {

int write_font(const datakit_context &ctx) {
  dk_image img;
  if (!dk_font_texture(&img)) return -1;
  return dk_write_dds(ctx.data_dir() / "shader" / "44_32x48.dds", img, dk_dds_format::a8r8g8b8) ? 0 : -1;
}

}  // namespace

DATAKIT_WRITER("font", write_font);

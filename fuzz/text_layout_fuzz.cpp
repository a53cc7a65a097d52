// Strings from cards, the shop name or the online service through every text path: positioned
// text in each glyph set, size mode, scale sign and alignment, cursor text, the font-object layer
// and strings rendered into a texture, on recording devices.
#include "core/ini.h"
#include "gfx/display.h"
#include "gfx/text.h"
#include "gfx/text_sysfont.h"
#include "platform/d3d/direct3d.h"
#include "platform/d3d/recording.h"
#include "tools/datakit/image_write.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

d3d_object *make_recording() { return d3d_create_recording_object(2, d3d_default_caps(), 0); }

d3d_texture *g_target;

bool start() {
  // A blank font texture, so that the queues are drawn as well.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "text_layout_fuzz_data";
  dk_write_dds(dir / "shader" / text_font_file, dk_image(64, 64, 0xFFFFFFFF), dk_dds_format::a8r8g8b8);
  setenv("HB_DESIGN_LOCAL_DIR", dir.c_str(), 1);
  static const char ini[] = "NR_SCREEN 2\nDEVELOP_MODE 1\n";
  ini_load_text(ini, static_cast<int>(sizeof ini - 1));
  sys_read_develop_mode();
  d3d_set_object_factory(make_recording);
  for (int i = 0; i < 20; i++) {
    const int r = gfx_init_step();
    if (r == 1) break;
    if (r < 0) return false;
  }
  gfx_select_screen(&g_gfx_device, 0);
  if (!text_get_font_texture(0) || !text_get_font_texture(1)) return false;
  g_gfx_device->create_texture(64, 32, 1, 0, d3d_fmt_a8r8g8b8, d3d_pool_managed, &g_target);
  text_create_dxfont(16, 16, 3, 0, 1);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool ready = start();
  if (!ready || size < 8) return 0;
  const int set = data[0] % 8;  // 7 is no glyph set
  const int mode = data[1] % 16;
  const float sx = (data[2] & 1) ? -1.0f : 1.0f + static_cast<float>(data[2] >> 4);
  const float sy = (data[2] & 2) ? -0.5f : 1.0f;
  const uint32_t flags = static_cast<uint32_t>(set) | static_cast<uint32_t>(data[3] & 0xF) << 16;
  const int x = (data[4] | data[5] << 8) % 1500 - 100, y = data[6] * 2 - 20;
  const uint32_t rtt_flags = (data[7] & 3) | static_cast<uint32_t>(data[7] & 0x30) << 13;
  const std::string text(reinterpret_cast<const char *>(data + 8), size - 8);  // may hold NULs

  text_print_scaled(mode, flags, 0xFFFFFFFF, x, y, sx, sy, "%s", text.c_str());
  text_print_at(mode, flags, 0xFF00FF00, x, y, "%s", text.c_str());
  text_set_font(set);
  text_locate(data[4] % 170, data[6] % 40);
  text_printf("%s", text.c_str());
  text_dxfont_printf(x, y, 0xFFFFFFFF, flags, 0, "%s", text.c_str());
  const int origin[2] = {data[4] % 64 - 8, data[5] % 32 - 8};
  d3d_texture *slot = g_target;
  text_render_to_texture(8 + data[1] % 24, data[0] % 5, rtt_flags, 0xFF8040, origin, data[3] % 4, &slot, 0, 0,
                         data[7] >> 6, "%s", text.c_str());
  for (int s = 0; s < 2; s++) {
    gfx_select_screen(&g_gfx_device, s);
    text_flush();
    text_draw_dxfont_queue();
    d3d_recording_log(g_gfx_device).clear();
  }
  gfx_select_screen(&g_gfx_device, 0);
  text_clear();
  text_reset_state();
  return 0;
}

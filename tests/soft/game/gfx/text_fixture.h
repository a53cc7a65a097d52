// Test helpers for the 2D queue and text: the renderer on recording devices or GL with the data
// kit's font texture in a data folder of the test's own.
#pragma once
#include "render_fixture.h"

#include "core/ini.h"
#include "gfx/prim2d.h"
#include "gfx/text.h"
#include "tools/datakit/font_texture.h"

#include <cstdlib>
#include <filesystem>
#include <string>

// The data folder holding data/shader/"44_32x48.dds", written once per test program.
inline const std::filesystem::path &text_data_dir() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path d = std::filesystem::current_path() / "text_data";
    dk_image img;
    if (dk_font_texture(&img)) dk_write_dds(d / "shader" / text_font_file, img, dk_dds_format::a8r8g8b8);
    return d;
  }();
  return dir;
}

class text_test : public renderer_test {
protected:
  // Starts the renderer with the font in place; `screens` 1 or 2.
  bool start_text(bool recording, int screens = 2, bool with_font = true) {
    const std::string ini = "NR_SCREEN " + std::to_string(screens) + "\nDEVELOP_MODE 1\n";
    const std::filesystem::path dir = with_font ? text_data_dir() : std::filesystem::current_path() / "no_data";
    setenv("HB_DESIGN_LOCAL_DIR", dir.c_str(), 1);
    set_ini(ini);
    sys_read_develop_mode();
    return start(recording, ini);
  }
  void TearDown() override {
    text_clear();
    prim2d_clear_model_queue();
    renderer_test::TearDown();
    unsetenv("HB_DESIGN_LOCAL_DIR");
    sys_read_develop_mode();
  }
  // The top-left corner of glyph i of a screen's queue.
  static text_vertex glyph(int screen, int i) { return text_get_queue(screen, nullptr)[i * 6]; }
  static int glyphs(int screen) {
    int n = 0;
    text_get_queue(screen, &n);
    return n;
  }
};

// Test helpers of the shader set: the renderer started on a data folder of its own that holds the
// kit's shader textures.
#pragma once
#include "core/ini.h"
#include "gfx/shader.h"
#include "render_fixture.h"
#include "tools/datakit/shader_textures.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;

class shader_rec : public renderer_test {
protected:
  void SetUp() override {
    data_ = fs::current_path() / ("shader_data_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(data_);
    ASSERT_EQ(dk_write_shader_textures(data_ / "shader"), 0);
    setenv("HB_DESIGN_LOCAL_DIR", data_.c_str(), 1);
  }
  void TearDown() override {
    renderer_test::TearDown();
    sys_read_develop_mode();
    unsetenv("HB_DESIGN_LOCAL_DIR");
    fs::remove_all(data_);
  }
  // Starts the renderer on recording devices with the data folder of this test.
  void start_on_data(bool recording = true) {
    set_ini("DEVELOP_MODE 1\n");
    sys_read_develop_mode();
    ASSERT_TRUE(start(recording, "NR_SCREEN 2\nDEVELOP_MODE 1\n"));
  }
  void select(int s) {
    d3d_device *d = nullptr;
    gfx_select_screen(&d, s);
    g_gfx_device = d;
  }
  std::array<float, 4> reg(int s, int r) {
    std::array<float, 4> v{};
    device(s)->get_vertex_shader_constant(static_cast<uint32_t>(r), v.data(), 1);
    return v;
  }
  size_t count(int s, const std::string &line) { return (size_t)std::count(log(s).begin(), log(s).end(), line); }
  std::set<int> usable() {
    std::set<int> u;
    for (int t = shader_technique_first; t <= shader_technique_last; t++)
      if (shader_technique_usable(t)) u.insert(t);
    return u;
  }
  fs::path data_;
};


// Developer menu 2's pages on recording devices: TEXFORM's walk over formats, pools and sizes,
// MAKETEX's bitmap read back by the test's own reader, SIMD CHECK's loop count.
#include "render_fixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/camera.h"
#include "gfx/display.h"
#include "platform/os/drives.h"
#include "testmode/dev_tools.h"
#include "tests/soft/game/testmode/testmode_rig.h"

namespace {

// Calls the pages' init, run and exit functions directly and judges them by what they leave
// behind: calls in a device's log, text caught by the rig, or a file on disk. Work done at render
// time reaches the log only after gfx_render_frame, so those tests render before they look. The
// SIMD page needs just the service-mode rig, while the viewers join that rig to a started
// renderer. Loop count, drive map and screen offsets live outside the fixtures, so tests that
// change them set them again at their end.
class DevBench : public renderer_test {
 protected:
  void SetUp() override { ASSERT_TRUE(start(true, "NR_SCREEN 1\n")); }
  // An unknown caption fails the test but still returns entry 0, since a reference must refer to
  // something; the caller then goes on with the wrong page and the failure already recorded.
  const dev_menu_entry &page(const char *caption) {
    for (const dev_menu_entry &e : kDevBenchPage)
      if (std::string(e.caption) == caption) return e;
    ADD_FAILURE() << caption;
    return kDevBenchPage[0];
  }
  // Counts from the start of the log, so callers take the difference between two calls. The blank
  // that ends the prefix keeps out longer call names that begin the same way.
  int creates() {
    int n = 0;
    for (const std::string &l : log(0)) n += l.rfind("create_texture ", 0) == 0;
    return n;
  }
};

// The top byte is widened to unsigned before its shift, because 128 or more shifted by 24 as an
// int would reach the sign bit. Bytes 36 00 03 00 give 0x30036 = 196662. There is no bounds check,
// so callers assert the size first.
uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
std::vector<uint8_t> slurp(const std::filesystem::path &p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Each frame one combination: sizes 16..1024 in the default pool, then the managed pool, then
// the next format; a refused combination creates nothing more and the walk goes on; after the
// 36th format nothing is created.
TEST_F(DevBench, TexformWalksEveryFormatPoolAndSize) {
  const dev_menu_entry &t = page("TEXFORM");
  t.init();
  int format = -1, pool = -1, size = -1;
  struct step {
    int format, pool, size;
  };
  std::vector<step> seen;
  d3d_recording_refuse(device(0), "create_texture", 1);  // the very first combination
  // The position is read before the render, because rendering is what moves the walk on. Fourteen
  // frames cover two pools of seven sizes for format 0.
  for (int frame = 0; frame < 14 && dev_texform_position(&format, &pool, &size); frame++) {
    seen.push_back({format, pool, size});
    const int before = creates();
    gfx_render_frame();
    const int made = creates() - before;
    // The refused call is logged too, hence a count of one and not zero; an accepted combination
    // makes eight textures.
    if (frame == 0) EXPECT_EQ(made, 1) << "refused: nothing more is tried";
    else EXPECT_EQ(made, 8) << "R8G8B8 " << size;
  }
  const std::vector<std::pair<int, int>> want = {{0, 16}, {0, 32}, {0, 64}, {0, 128}, {0, 256}, {0, 512}, {0, 1024},
                                                 {1, 16}, {1, 32}, {1, 64}, {1, 128}, {1, 256}, {1, 512}, {1, 1024}};
  ASSERT_EQ(seen.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(seen[i].format, 0);
    EXPECT_EQ(seen[i].pool, want[i].first) << i;
    EXPECT_EQ(seen[i].size, want[i].second) << i;
  }
  dev_texform_position(&format, &pool, &size);
  EXPECT_EQ(format, 1);
  // The whole walk is 36 * 14 = 504 frames and 14 are already done, so this bound is generous and
  // still ends the loop if the walk never reports its end.
  for (int frame = 0; frame < 36 * 14 && dev_texform_position(nullptr, nullptr, nullptr); frame++) gfx_render_frame();
  EXPECT_EQ(dev_texform_position(&format, nullptr, nullptr), 0);
  EXPECT_EQ(format, 36);
  const int before = creates();
  gfx_render_frame();
  EXPECT_EQ(creates(), before) << "nothing after the 36th format";
  t.exit();
}

TEST_F(DevBench, MaketexWritesA256By256BitmapThroughTheDriveMap) {
  const std::filesystem::path d = std::filesystem::absolute("drive_d_maketex");
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  setenv("HB_DRIVES", ("D=" + d.string()).c_str(), 1);
  os_drives_reload();
  const dev_menu_entry &m = page("MAKETEX");
  m.init();
  EXPECT_EQ(m.run(), 1);
  m.exit();
  const std::vector<uint8_t> b = slurp(d / "maketex.bmp");
  // 54 header bytes plus 256 * 256 * 3 = 196608 pixel bytes. A row of 768 bytes is already a
  // multiple of four, so there is no padding.
  ASSERT_EQ(b.size(), 196662u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(le32(b, 2), 196662u);
  EXPECT_EQ(le32(b, 10), 54u);
  EXPECT_EQ(le32(b, 14), 40u);
  EXPECT_EQ(le32(b, 18), 256u);
  EXPECT_EQ(le32(b, 22), 256u);
  EXPECT_EQ(b[28], 24);
  EXPECT_EQ(le32(b, 38), 11800u);
  size_t zero = 0;
  // Samples the first of each pixel's three bytes. Seven eighths of 65536 would be 57344, so the
  // limit of 49152 leaves room for the pattern to vary.
  for (size_t i = 54; i < b.size(); i += 3) zero += b[i] == 0;
  EXPECT_GT(zero, 65536u * 3 / 4) << "about seven in eight pixels are black";
  unsetenv("HB_DRIVES");
  os_drives_reload();
  // Unmapped drive: skipped.
  m.init();
  // The result is 1 here as well, so it doesn't tell whether a file was written.
  EXPECT_EQ(m.run(), 1);
  m.exit();
}

TEST(DevBitmap, OddWidthRowsArePaddedAndBottomUp) {
  const int w = 3, h = 2;
  const uint8_t argb[2][12] = {{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}, {10, 11, 12, 0, 13, 14, 15, 0, 16, 17, 18, 0}};
  const std::string path = std::filesystem::absolute("odd.bmp").string();
  ASSERT_EQ(dev_write_bmp24(path.c_str(), w, h, &argb[0][0], 12), 1);
  const std::vector<uint8_t> b = slurp(path);
  // Three pixels take 9 bytes and are padded to 12, so two rows and the header make 54 + 24 = 78.
  ASSERT_EQ(b.size(), 54u + 2 * 12);
  EXPECT_EQ(le32(b, 2), 78u);
  EXPECT_EQ(le32(b, 18), 3u);
  const std::vector<uint8_t> rows(b.begin() + 54, b.end());
  // The second source row comes first, each pixel loses its fourth byte, and three zeros fill up
  // each row.
  const std::vector<uint8_t> want = {10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
  EXPECT_EQ(rows, want);
  EXPECT_EQ(dev_write_bmp24("", w, h, nullptr, 0), 0);
}

class DevSimd : public TestModeRig {};
TEST_F(DevSimd, TheLoopCountFollowsTheTriggersAndMayGoNegative) {
  const dev_menu_entry &s = kDevBenchPage[0];
  dev_bench_set_loop_count(1000);
  s.init();
  // Each held frame takes off 1000: from 1000 to 0, -1000 and -2000, with no stop at zero.
  rig.hold("P1T", 3);
  for (int i = 0; i < 3; i++) rig.step_with(s.run);
  EXPECT_EQ(dev_bench_loop_count(), -2000);
  rig.step_with(s.run);
  EXPECT_NE(rig.find("   -2000 :    0 msec (   0 msec) "), nullptr) << rig.all_text();
  EXPECT_TRUE(rig.shows("CPU_ID"));
  rig.hold("P1T", 1);
  rig.hold("P2T", 1);  // both held: no change
  rig.step_with(s.run);
  EXPECT_EQ(dev_bench_loop_count(), -2000);
  dev_bench_set_loop_count(20000);
}

// The small viewers on recording devices, their texts recorded by the service-mode rig.
class DevViewers : public renderer_test {
 protected:
  tm_rig rig;
  // Kept apart from SetUp because each test picks its number of screens through the ini text.
  void begin(const std::string &ini) {
    ASSERT_TRUE(start(true, ini));
    tm_rig::current = &rig;
    test_set_input_links(&tm_rig_links::kInputs);
    test_set_draw_links(&tm_rig_links::kDrawing);
  }
  // The links and the current pointer lead to a rig that is a member of this fixture, so they are
  // cleared before it is destroyed.
  void TearDown() override {
    test_set_input_links(nullptr);
    test_set_draw_links(nullptr);
    tm_rig::current = nullptr;
    renderer_test::TearDown();
  }
};

TEST_F(DevViewers, ScreenSlideAppliesClampedOffsetsToBothScreens) {
  begin("NR_SCREEN 2\n");
  dev_screen_slide_init();
  // Offsets are limited to the range of a signed byte: 300 becomes 127, and -200 below becomes
  // -128.
  dev_screen_slide_set(1, 300);
  rig.step_with(dev_screen_slide_run);
  EXPECT_EQ(gfx_get_screen_x_offset(1), 127);
  EXPECT_EQ(rig.find_cell(110, 15)->text, "Monitor 2\n [127]");
  EXPECT_EQ(rig.find_cell(110, 15)->color, 0xFFFFFF00u);
  EXPECT_EQ(rig.find_cell(30, 15)->color, kTmWhite);
  dev_screen_slide_set(0, -200);
  rig.step_with(dev_screen_slide_run);
  EXPECT_EQ(gfx_get_screen_x_offset(0), -128);
  rig.press("P3S");
  EXPECT_EQ(rig.step_with(dev_screen_slide_run), 1);
  // Both offsets go back to zero and one more frame runs, so a later test doesn't start with
  // shifted screens.
  dev_screen_slide_set(0, 0);
  dev_screen_slide_set(1, 0);
  rig.step_with(dev_screen_slide_run);
  dev_screen_slide_exit();
}

TEST_F(DevViewers, ScreenSlideOnOneScreenListsMonitorOneOnly) {
  begin("NR_SCREEN 1\n");
  dev_screen_slide_init();
  rig.step_with(dev_screen_slide_run);
  EXPECT_NE(rig.find_cell(30, 15), nullptr);
  EXPECT_EQ(rig.find_cell(110, 15), nullptr);
}

TEST_F(DevViewers, ShaderReloadReleasesThenCreatesOnEveryScreen) {
  begin("NR_SCREEN 2\n");
  // Clearing the logs here leaves out the shaders created during start-up.
  log(0).clear();
  log(1).clear();
  dev_shader_reload();
  for (int s = 0; s < 2; s++) {
    const std::vector<std::string> &l = log(s);
    // Both are positions in the log: the earliest create and the latest release. If the release
    // comes first, no shader was released after creation had begun.
    size_t first_create = l.size(), last_release = 0, creates = 0;
    for (size_t i = 0; i < l.size(); i++) {
      if (l[i].rfind("create_vertex_shader", 0) == 0 || l[i].rfind("create_pixel_shader", 0) == 0) {
        first_create = std::min(first_create, i);
        creates++;
      }
      if (l[i].rfind("delete_vertex_shader", 0) == 0 || l[i].rfind("delete_pixel_shader", 0) == 0) last_release = i;
    }
    EXPECT_GT(creates, 40u) << "screen " << s;
    EXPECT_LT(last_release, first_create) << "screen " << s;
  }
  EXPECT_EQ(kDevViewerPage[8].run(), 1) << "back to the menu in the next frame";
}

TEST_F(DevViewers, TheEffectCheckerOrbitsItsObject) {
  begin("NR_SCREEN 2\n");
  dev_effect_checker_init();
  gfx_render_frame();
  pose p{};
  gfx_get_camera_pose(&p, camera_id{0});
  // With cos 90 = 0, sin 90 = 1 and d = 6, the two terms are 6 * (0 - 1) = -6 and 6 * (0 + 1) = 6.
  EXPECT_NEAR(p.pos.x, -6, 1e-4);  // angle 0 + 90 degrees: d (cos - sin), d (cos + sin)
  EXPECT_NEAR(p.pos.y, 6, 1e-4);
  EXPECT_NEAR(p.pos.z, 6, 1e-4);
  rig.step_with(dev_effect_checker_run);
  EXPECT_TRUE(rig.shows("EFFECT NR  #0\n"));
  dev_clear_scene();
}

TEST_F(DevViewers, TheCapsPageListsTheDeviceCapabilities) {
  begin("NR_SCREEN 1\n");
  rig.step_with(dev_caps_checker_run);
  d3d_caps c{};
  // The expected lines are built from the device's own answer, so they follow whatever the
  // recording device reports.
  device(0)->get_caps(&c);
  char vs[64];
  std::snprintf(vs, sizeof vs, "VertexShader    [%u.%u]", c.vertex_shader_version >> 8, c.vertex_shader_version & 0xFF);
  EXPECT_EQ(rig.find_cell(15, 4)->text, "--- CAPTION ---");
  EXPECT_EQ(rig.find_cell(15, 6)->text, vs);
  EXPECT_EQ(rig.find_cell(15, 10)->text, "FORMAT A4R4G4B4 [TRUE]");
  EXPECT_EQ(rig.find_cell(15, 12)->text, "Max VertexShaderConst[" + std::to_string(c.max_vertex_shader_const) + "]");
  EXPECT_EQ(rig.find_cell(15, 12)->color, 0xFFFFFF00u);
}

}  // namespace

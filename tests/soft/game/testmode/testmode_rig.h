// A rig for the service mode: inputs scripted by frame, every text and 2D call of a frame
// recorded, the live settings set up from the data kit's images, and the settings files written
// to drives of the test's own.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/region.h"
#include "core/settings.h"
#include "core/task.h"
#include "platform/os/drives.h"
#include "testmode/test_mode.h"
#include "testmode/test_mode_local.h"
#include "tools/datakit/settings_image.h"

struct tm_drawn {
  char kind;  // 'c' cell text, 't' positioned text, 'd' system-font text, 'f' fill, 'o' outline
  int x, y;   // cells for 'c', pixels otherwise
  uint32_t color;
  std::string text;
  int mode = 0;
  uint32_t flags = 0;
  float x2 = 0, y2 = 0;
};

class tm_rig {
 public:
  // Names: P1S P1T P2S P2T P3S P3T P4S P4T (START and trigger), TEST, SERV, OPT1..OPT4, and keys
  // by virtual-key number as "K<n>".
  void press(const std::string &name) { presses_.insert(name); }
  void hold(const std::string &name, int frames) { holds_[name] = frames; }
  void release(const std::string &name) { holds_.erase(name); }

  // One frame of the test mode as GAMEMAIN runs it; its result.
  int32_t step() {
    begin_frame();
    int32_t r = test_mode_step(&node);
    if (r < 0) node.step = 0;  // what GAMEMAIN does
    end_frame();
    return r;
  }
  // One frame of a routine (a screen's run) with the same inputs and recording.
  template <typename F>
  auto step_with(F f) {
    begin_frame();
    auto r = f();
    end_frame();
    return r;
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) step();
  }

  const std::vector<tm_drawn> &drawn() const { return drawn_; }
  const tm_drawn *find(const std::string &text) const {
    for (const tm_drawn &d : drawn_)
      if (d.text == text) return &d;
    return nullptr;
  }
  const tm_drawn *find_cell(int column, int row) const {
    for (const tm_drawn &d : drawn_)
      if (d.kind == 'c' && d.x == column && d.y == row) return &d;
    return nullptr;
  }
  bool shows(const std::string &text) const { return find(text) != nullptr; }
  std::string all_text() const {
    std::string s;
    for (const tm_drawn &d : drawn_) s += d.text + "|";
    return s;
  }

  static tm_rig *current;
  task_node node{};
  std::set<std::string> now_, before_;
  std::vector<tm_drawn> drawn_;

 private:
  void begin_frame() {
    now_.clear();
    for (const std::string &p : presses_) now_.insert(p);
    for (auto &[name, left] : holds_)
      if (left > 0) now_.insert(name);
    drawn_.clear();
  }
  void end_frame() {
    presses_.clear();
    for (auto it = holds_.begin(); it != holds_.end();) {
      if (--it->second <= 0) it = holds_.erase(it);
      else ++it;
    }
    before_ = now_;
  }
  std::set<std::string> presses_;
  std::map<std::string, int> holds_;
};
inline tm_rig *tm_rig::current = nullptr;

namespace tm_rig_links {
inline bool down(const std::string &n) { return tm_rig::current->now_.count(n) != 0; }
inline bool edge(const std::string &n) { return down(n) && !tm_rig::current->before_.count(n); }
inline std::string sw_name(int sw) { return std::string("P") + static_cast<char>('1' + sw / 2) + (sw % 2 ? "T" : "S"); }
inline int switch_pressed(int sw) { return edge(sw_name(sw)); }
inline int switch_down(int sw) { return down(sw_name(sw)); }
inline int test_pressed() { return edge("TEST"); }
inline int test_down() { return down("TEST"); }
inline int service_pressed() { return edge("SERV"); }
inline int service_down() { return down("SERV"); }
inline int opt_pressed(int p) { return edge("OPT" + std::to_string(p + 1)); }
inline int key_pressed(int vk) { return edge("K" + std::to_string(vk)); }
inline int key_down(int vk) { return down("K" + std::to_string(vk)); }
inline void cell(int c, int r, uint32_t color, const char *t) { tm_rig::current->drawn_.push_back({'c', c, r, color, t}); }
inline void text_at(int mode, uint32_t flags, uint32_t color, int x, int y, const char *t) {
  tm_rig::current->drawn_.push_back({'t', x, y, color, t, mode, flags});
}
inline void dx(int x, int y, uint32_t color, uint32_t flags, const char *t) {
  tm_rig::current->drawn_.push_back({'d', x, y, color, t, 0, flags});
}
inline void fill(float x1, float y1, float x2, float y2, uint32_t color, int layer, int blend) {
  tm_rig::current->drawn_.push_back(
      {'f', static_cast<int>(x1), static_cast<int>(y1), color, "", layer, static_cast<uint32_t>(blend), x2, y2});
}
inline void outline(int x, int y, int w, int h, uint32_t color, int layer) {
  tm_rig::current->drawn_.push_back({'o', x, y, color, "", layer, 0, static_cast<float>(w), static_cast<float>(h)});
}
inline const test_input_links kInputs = {switch_pressed, switch_down, test_pressed, test_down, service_pressed,
                                         service_down,   opt_pressed, key_pressed,  key_down,  key_down};
inline const test_draw_links kDrawing = {cell, text_at, dx, fill, outline};
}  // namespace tm_rig_links

// A fixture: region, the live block from a data-kit image (variant), drives of its own.
class TestModeRig : public ::testing::Test {
 protected:
  tm_rig rig;
  std::filesystem::path drive;

  void SetUp() override {
    tm_rig::current = &rig;
    test_set_input_links(&tm_rig_links::kInputs);
    test_set_draw_links(&tm_rig_links::kDrawing);
    drive = std::filesystem::absolute("drive_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(drive);
    std::filesystem::create_directories(drive / "J42");
    setenv("HB_DRIVES", ("C=" + drive.string()).c_str(), 1);
    os_drives_reload();
    setup('J', "good");
  }
  void TearDown() override {
    test_set_input_links(nullptr);
    test_set_draw_links(nullptr);
    tm_rig::current = nullptr;
  }
  // Region letter, settings variant ("good", "defaults" or a set-up variant), online switch.
  void setup(char region, const std::string &variant, bool online = false) {
    machine_region_reset_for_tests();
    machine_set_region(static_cast<int>(std::string("JAUEK").find(region)));
    dk_settings_options o;
    o.region = region;
    o.fully_set_up = variant != "defaults";
    o.online = online;
    std::vector<uint8_t> image = dk_settings_image(o);
    dk_settings_apply_variant(image, variant);
    std::memcpy(cfg_get_block()->bytes, image.data(), kCfgSize);
    test_reset_for_tests();
    rig.node = task_node{};
  }
  std::vector<uint8_t> file(int n) const {
    std::ifstream f(dk_settings_copy_path({drive}, n), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }
  int saves_written() const {
    int w = 0;
    test_get_save_counts(&w, nullptr);
    return w;
  }
  int saves_failed() const {
    int f = 0;
    test_get_save_counts(nullptr, &f);
    return f;
  }
  uint8_t live(int off) const { return cfg_get_block()->bytes[off]; }
  // Runs the menu to the main menu frame (past any notices) and returns its view.
  test_menu_view to_menu() {
    for (int i = 0; i < 8 && test_get_menu_view().state != 3; ++i) {
      if (rig.shows("PRESS TEST BUTTON = MAIN MENU")) rig.press("TEST");
      rig.step();
    }
    rig.step();  // the first menu frame draws nothing
    return test_get_menu_view();
  }
  // Moves the menu cursor to an entry and opens it.
  void open(int entry) {
    for (int i = 0; i < 30 && test_get_menu_view().cursor != entry; ++i) {
      rig.press("P1T");
      rig.step();
      rig.step();
    }
    ASSERT_EQ(test_get_menu_view().cursor, entry);
    rig.press("P1S");
    rig.step();
    rig.step();  // the screen's first frame
  }
  // Moves a screen's cursor (next item) until `caption` is drawn red, at most n presses.
  bool cursor_to(const std::string &caption, int n = 30) {
    for (int i = 0; i < n; ++i) {
      const tm_drawn *d = rig.find(caption);
      if (d && d->color == kTmRed) return true;
      rig.press("P1T");
      rig.step();
      rig.step();
    }
    const tm_drawn *d = rig.find(caption);
    return d && d->color == kTmRed;
  }
  // Runs until the menu is back in state 3 (at most n frames).
  void until_menu(int n = 200) {
    for (int i = 0; i < n && test_get_menu_view().state != 3; ++i) rig.step();
  }
};

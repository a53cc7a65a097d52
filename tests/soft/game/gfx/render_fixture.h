// Test helpers: the renderer started through its start-up machine on recording devices or on the
// GL backend (Mesa, headless), and read-back helpers.
#pragma once
#include "core/ini.h"
#include "core/thread_table.h"
#include "gfx/display.h"
#include "platform/d3d/direct3d.h"
#include "platform/d3d/recording.h"
#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

inline int g_test_adapters = 2;
inline d3d_caps g_test_caps = d3d_default_caps();
inline uint32_t g_test_failing_kinds = 0;
inline d3d_object *make_recording_object() {
  return d3d_create_recording_object(g_test_adapters, g_test_caps, g_test_failing_kinds);
}

// Puts the INI text in place (an empty text clears the table).
inline void set_ini(const std::string &text) { ini_load_text(text.c_str(), static_cast<int>(text.size())); }

class renderer_test : public ::testing::Test {
protected:
  // Starts the renderer; true when the start-up machine completed.
  bool start(bool recording, const std::string &ini = "NR_SCREEN 2\n") {
    set_ini(ini);
    d3d_set_object_factory(recording ? make_recording_object : nullptr);
    // The name index is built on its own thread: on a loaded machine that takes a while.
    for (int i = 0; i < 20000; i++) {
      int r = gfx_init_step();
      if (r == 1) return started_ = true;
      if (r < 0) return false;
      if (i >= 20) os_sleep_ms(1);
    }
    return false;
  }
  void TearDown() override {
    gfx_set_trace_hook(nullptr);
    gfx_clear_frame_callbacks();
    gfx_shutdown();
    join_index_thread();
    d3d_set_object_factory(nullptr);
    g_test_adapters = 2;
    g_test_caps = d3d_default_caps();
    g_test_failing_kinds = 0;
    set_ini("");
  }
  // The "MODELNAME" thread that start-up begins ends by itself once the index is built; its slot
  // is reaped here (up to 20 s).
  static void join_index_thread() {
    for (int i = 0; i < 20000; i++) {
      thread_join_all_done();
      thread_reap();
      bool running = false;
      for (int k = 0; k < kThreadSlots; k++) {
        worker_thread *w = thread_slot(k);
        if (w && std::string(w->name) == "MODELNAME") running = true;
      }
      if (!running) return;
      os_sleep_ms(1);
    }
  }
  d3d_device *device(int s) { return gfx_get_display()->screen[s].device; }
  std::vector<std::string> &log(int s) { return d3d_recording_log(device(s)); }
  uint32_t rs(int s, uint32_t state) {
    uint32_t v = 0;
    device(s)->get_render_state(state, &v);
    return v;
  }
  // The presented image of screen s as RGBA bytes.
  std::vector<uint8_t> front(int s) {
    std::vector<uint8_t> px;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(device(s)->read_front_buffer(&px, &w, &h), d3d_ok);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    return px;
  }
  static uint32_t rgb_at(const std::vector<uint8_t> &px, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 4;
    return (uint32_t)px[i] << 16 | (uint32_t)px[i + 1] << 8 | px[i + 2];
  }
  bool started_ = false;
};

// The lines of a device log from `from` on that start with one of `keep`.
inline std::vector<std::string> log_lines(const std::vector<std::string> &log, size_t from,
                                          std::initializer_list<const char *> keep) {
  std::vector<std::string> out;
  for (size_t i = from; i < log.size(); i++)
    for (const char *k : keep)
      if (log[i].rfind(k, 0) == 0) {
        out.push_back(log[i]);
        break;
      }
  return out;
}

// Channels within a tolerance (RGB).
inline ::testing::AssertionResult near_rgb(uint32_t got, uint32_t want, int tol = 6) {
  for (int s = 0; s < 24; s += 8) {
    int a = (int)((got >> s) & 255), b = (int)((want >> s) & 255);
    if (std::abs(a - b) > tol)
      return ::testing::AssertionFailure() << std::hex << "got 0x" << got << " want 0x" << want;
  }
  return ::testing::AssertionSuccess();
}

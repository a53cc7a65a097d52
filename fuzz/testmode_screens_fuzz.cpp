// The service mode's screens over an arbitrary settings block, region and input script: the menu
// and every settings screen for 200 frames each, the shop-name entry among them, and the display,
// network and ROM checks.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/region.h"
#include "core/settings.h"
#include "core/task.h"
#include "platform/os/drives.h"
#include "testmode/test_checks.h"
#include "testmode/test_mode.h"
#include "testmode/test_mode_local.h"

namespace {
const uint8_t *g_script = nullptr;
size_t g_script_len = 0;
int g_frame = 0;

uint8_t bits(int frame) { return frame >= 0 && g_script_len ? g_script[static_cast<size_t>(frame) % g_script_len] : 0; }
// Bit k of a frame's byte is one input: P1 START, P1 trigger, P2 START, P2 trigger, TEST, SERVICE,
// the P1 option button and (bit 7) a key chosen by the frame.
bool down(int frame, int k) { return (bits(frame) >> k) & 1; }
bool edge(int k) { return down(g_frame, k) && !down(g_frame - 1, k); }
int sw_bit(int sw) { return sw < 4 ? sw : sw % 4; }
int switch_pressed(int sw) { return edge(sw_bit(sw)); }
int switch_down(int sw) { return down(g_frame, sw_bit(sw)); }
int test_pressed() { return edge(4); }
int test_down() { return down(g_frame, 4); }
int service_pressed() { return edge(5); }
int service_down() { return down(g_frame, 5); }
int opt_pressed(int p) { return p == 0 ? edge(6) : edge(7); }
constexpr int kKeys[8] = {0x20, 0x25, 0x26, 0x27, 0x28, 0xA1, 0xA2, 0xA3};
int key_pressed(int vk) { return edge(7) && kKeys[(g_frame / 3) % 8] == vk; }
int key_down(int vk) { return down(g_frame, 7) && kKeys[(g_frame / 3) % 8] == vk; }
void cell(int, int, uint32_t, const char *t) { (void)std::strlen(t); }
void text_at(int, uint32_t, uint32_t, int, int, const char *t) { (void)std::strlen(t); }
void dx(int, int, uint32_t, uint32_t, const char *t) { (void)std::strlen(t); }
void fill(float, float, float, float, uint32_t, int, int) {}
void outline(int, int, int, int, uint32_t, int) {}
const test_input_links kInputs = {switch_pressed, switch_down, test_pressed, test_down, service_pressed,
                                  service_down,   opt_pressed, key_pressed,  key_down,  key_down};
const test_draw_links kDrawing = {cell, text_at, dx, fill, outline};

struct screen {
  void (*init)();
  int32_t (*run)();
};
const screen kScreens[] = {
    {sound_options_init, sound_options_run}, {game_options_init, game_options_run},
    {coin_options_init, coin_options_run},   {ranking_data_init, ranking_data_run},
    {bookkeeping_init, bookkeeping_run},     {clock_init, clock_run},
    {all_factory_init, all_factory_run},     {color_check_init, color_check_run},
    {video_board_check_init, video_board_check_run}, {network_options_init, network_options_run},
    {rom_check_init, rom_check_run},
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = false;
  if (!ready) {
    setenv("HB_DRIVES", "none", 1);  // no drive: every save fails at once
    os_drives_reload();
    test_set_input_links(&kInputs);
    test_set_draw_links(&kDrawing);
    ready = true;
  }
  if (size < 2) return 0;
  machine_region_reset_for_tests();
  machine_set_region(data[0] % 5);
  const uint8_t flags = data[1];
  data += 2;
  size -= 2;
  settings_block &b = *cfg_get_block();
  const size_t block = size < static_cast<size_t>(kCfgSize) ? size : static_cast<size_t>(kCfgSize);
  std::memset(b.bytes, 0, kCfgSize);
  std::memcpy(b.bytes, data, block);
  g_script = data + block;
  g_script_len = size - block;
  if (g_script_len == 0) {
    g_script = data;
    g_script_len = block;
  }
  test_reset_for_tests();
  if (flags & 1) test_set_check_mode();
  test_set_reboot_needed((flags >> 1) & 3);
  task_node node{};
  g_frame = 0;
  for (int i = 0; i < 200; ++i, ++g_frame) {
    if (test_mode_step(&node) < 0) node.step = 0;
  }
  uint8_t options[kCfgGameOptionsSize];
  std::memcpy(options, b.bytes + kCfgGameOptions, sizeof options);
  shopname_entry_start(options);
  for (int i = 0; i < 200; ++i, ++g_frame)
    if (shopname_entry_step() != 0) shopname_entry_start(options);
  for (const screen &s : kScreens) {
    s.init();
    for (int i = 0; i < 200; ++i, ++g_frame)
      if (s.run() != 0) s.init();
  }
  // ROM CHECK's worker ends before the next input (its screen waits for it, nothing pressed).
  g_script_len = 0;
  for (int i = 0; i < 1000000 && !rom_check_is_finished(); ++i) rom_check_run();
  return 0;
}

// NETWORK OPTIONS: the online switch, FACTORY SETTINGS, the saves, the NETWORK CHECK page of the
// stored settings, and whether the online service was started at this boot.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/settings.h"
#include "testmode/test_checks.h"
#include "testmode/test_mode.h"
#include "testmode/test_mode_local.h"

namespace {
std::atomic<int> g_online_booted{0};

enum { kItemSwitch, kItemClients, kItemCheck, kItemFactory, kItemSave, kItemExit, kItems };
constexpr uint32_t kUnavailable = 0x08, kShowsSwitch = 0x10;

// The online switch is the only byte this screen edits: the online client keeps the others
// current while the test mode runs (it posts them), so a save writes byte 0 alone.
struct netopt_screen {
  test_editor_state st;
  int32_t netcheck_open;
  uint8_t def, saved, edited;
  int32_t factory_applied;
  int32_t save_result;
  int32_t closing;  // 1 saving, 2 the NO MODIFICATION message
};
netopt_screen g;

bool unavailable(uint32_t flags) {
  return (flags & kUnavailable) && ((g.edited & 0xFF) == 0 || !test_get_online_booted());
}

int32_t switch_handler(int32_t);
int32_t check_handler(int32_t);
int32_t factory_handler(int32_t);
int32_t save_handler(int32_t);
int32_t exit_handler(int32_t);

test_item g_items[kItems] = {
    {kShowsSwitch, "LUDNET", switch_handler, 0, 0},
    {kTiHidden, "NUMBER OF CLIENTS", switch_handler, 0, 0},
    {kUnavailable, "NETWORK CHECK", check_handler, 0, 0},
    {kTiGap, "FACTORY SETTINGS", factory_handler, 0, 0},
    {0, "SAVE AND EXIT", save_handler, 0, 0},
    {0, "EXIT", exit_handler, 0, 0},
};
bool shown(const test_item &it, int) { return !unavailable(it.flags); }
const test_editor kEditor = {&g.st, g_items, kItems, nullptr, nullptr, nullptr, 0, 0, "NETWORK OPTIONS", shown};

int32_t switch_handler(int32_t) {
  if (tm_execute() || tm_value_down() || tm_in().key_pressed(kVkSpace)) g.edited ^= 1;
  return 0;
}
int32_t factory_handler(int32_t) {
  if (tm_execute()) {
    g.edited = g.def;
    g.factory_applied = 1;
  }
  return 0;
}

// The save's 60 frames; 1 when the screen is to close.
int32_t save_frames() {
  g.st.busy = 1;
  if (g.st.frames++ == 0) {
    if (g.factory_applied) test_clear_online_booted();
    cfg_get_block()->bytes[kCfgNetworkOptions] = g.edited;
    g.save_result = tm_save_settings("NETWORK OPTIONS");
  }
  if (g.st.frames < 60) {
    if (g.save_result) test_msg_now_saving();
    else test_msg_save_failed();
    return 0;
  }
  g.st.frames = 0;
  g.st.busy = 0;
  return 1;
}
int32_t save_handler(int32_t) {
  if (g.closing == 1) return save_frames();
  if (tm_execute()) g.closing = 1;
  return 0;
}
int32_t exit_handler(int32_t) {
  if (g.closing == 1) return save_frames();
  if (g.closing == 2) {
    g.st.busy = 1;
    test_msg_no_modification();
    return ++g.st.frames >= 60 ? 1 : 0;
  }
  if (g.st.sub_state == 0) {
    if (!tm_execute()) return 0;
    if (g.edited == g.saved) return 1;
    g.st.sub_state = 1;
    g.st.choice = 0;
    return 0;
  }
  g.st.busy = 1;
  test_prompt_save_changes(g.st.choice);
  if (tm_yes_no_toggle()) g.st.choice ^= 1;
  else if (tm_execute()) {
    g.st.frames = 0;
    g.closing = g.st.choice ? 1 : 2;
  }
  return 0;
}

// ---- NETWORK CHECK: the stored settings (the targets' replies need the keep-alive monitor) ----

void netcheck_page() {
  const uint8_t *n = cfg_get_block()->bytes + kCfgNetworkOptions;
  tm_cell(31, 1, kTmWhite, "NETWORK OPTIONS");
  tm_cell(31, 2, kTmWhite, " NETWORK CHECK");
  static const char *const kLabels[14] = {"STATUS",      "GAME TO ROUTER", "GAME TO CENTER", "GAME TO SERVER", " ",
                                          "IP ADDRESS",  "SUBNET MASK",    "DEFAULT ROUTER", "DOMAIN NAME",    "DNS SERVER",
                                          " ",           "DHCP SERVER",    "NTP SERVER",     "MAC ADDRESS"};
  for (int i = 0; i < 14; ++i) tm_cell(21, 10 + i, kTmWhite, "%s", kLabels[i]);
  tm_cell(24, 6, kTmWhite, "GAME   ROUTER   CENTER   SERVER");
  for (int col : {28, 37, 46}) tm_cell(col, 6, kTmWhite, "---");
  tm_cell(42, 10, kTmWhite, "-");
  for (int i = 0; i < 3; ++i) tm_cell(42, 11 + i, kTmWhite, "0/0 (  -%%)");
  // Stored texts are bounded by their fields whatever the bytes hold.
  static const int kText[8] = {4, 20, 36, 52, 116, 132, 148, 164};
  for (int i = 0; i < 8; ++i) {
    const char *t = reinterpret_cast<const char *>(n + kText[i]);
    if (kText[i] == 52) tm_cell(42, 15 + i, kTmWhite, "%.63s", t);
    else tm_cell(42, 15 + i, kTmWhite, "%.15s", t);
  }
  const uint8_t *m = n + 180;
  tm_cell(42, 23, kTmWhite, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  test_draw_help(0, 3);
}

int32_t check_handler(int32_t) {
  if (!g.netcheck_open) {
    g.st.busy = 0;
    if (tm_execute()) g.netcheck_open = 1;
    return 0;
  }
  g.st.busy = 1;
  netcheck_page();
  if (tm_execute()) {
    g.netcheck_open = 0;
    g.st.busy = 0;
  }
  return 0;
}

void draw_value(const test_item &it, int, int row) {
  if (!(it.flags & kShowsSwitch)) return;
  const int v = g.edited;
  tm_cell(37, row, tm_value_colour(v == g.def), "%s", v == 0 ? "OFF" : v == 1 ? "ON" : "UNKNOWN");
}
}  // namespace

void network_options_init() {
  std::memset(&g, 0, sizeof g);
  g.def = test_get_factory_block()->bytes[kCfgNetworkOptions];
  g.saved = g.edited = cfg_get_block()->bytes[kCfgNetworkOptions];
}

int32_t network_options_run() {
  if (g.st.state > 0 && !g.netcheck_open) {
    tm_title("  NETWORK OPTIONS  ");
    // Unavailable items are drawn grey in their place.
    int row = 5;
    for (int i = 0; i < kItems; ++i) {
      test_item &it = g_items[i];
      if (it.flags & kTiHidden) continue;
      if (it.flags & kTiGap) ++row;
      it.row = row;
      tm_cell(7, row, i == g.st.cursor ? kTmRed : unavailable(it.flags) ? kTmGrey : kTmWhite, "%s", it.caption);
      draw_value(it, i, row);
      ++row;
    }
    test_draw_help(0, 1);
  }
  if (g.st.state == 0) {
    tm_first_frame(kEditor);
    g.st.last_cursor = g.st.cursor;
    return 0;
  }
  if (g.st.state == 2) return 1;
  if (!g.st.busy) tm_move_cursor(kEditor);
  tm_run_handler(kEditor);
  return 0;
}

void test_set_online_booted() { g_online_booted.store(1); }
int test_get_online_booted() { return g_online_booted.load(); }
void test_clear_online_booted() { g_online_booted.store(0); }

// NETWORK OPTIONS: the online switch, FACTORY SETTINGS, the saves, the NETWORK CHECK page (pings
// to the router, the centre and the game server through the keep-alive monitor, and the stored
// settings), and whether the online service was started at this boot.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/settings.h"
#include "net/keepalive.h"
#include "platform/os/clock.h"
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

// ---- NETWORK CHECK: the keep-alive targets' replies and the stored settings ----

constexpr int kHoldFrames = 90, kFinishTimeoutMs = 10000;

struct netcheck_page_state {
  int step;  // 1 start, 2 show, 3 finish, 4 close
  int shown_mask;
  int hold;
  int counter;
  int marquee;
  int frame;
  keepalive_node *nodes[kKeepaliveTargets];
  uint32_t finish_start_ms;
};
netcheck_page_state pg;

bool page_holds_nodes() { return pg.nodes[0] || pg.nodes[1] || pg.nodes[2]; }

void page_start() {
  keepalive_node *held[kKeepaliveTargets];
  std::memcpy(held, pg.nodes, sizeof held);
  std::memset(&pg, 0, sizeof pg);
  std::memcpy(pg.nodes, held, sizeof held);
  for (int t = 0; t < kKeepaliveTargets; ++t)
    if (!pg.nodes[t]) pg.nodes[t] = keepalive_add_target(t, 1, 1, 0);
  keepalive_resume();
  pg.step = 2;
}

// The shown mask: a full answer shows at once; anything less holds the last shown mask for the
// first 90 frames of the run.
void update_shown_mask() {
  const int live = keepalive_get_reply_mask();
  if (live == 7) {
    pg.counter = 0;
    pg.hold = 0;
    pg.shown_mask = 7;
    return;
  }
  pg.hold = 1;
  if (++pg.counter > kHoldFrames) {
    pg.shown_mask = live;
    pg.hold = 0;
  }
}

void update_marquee(bool server_pinged) {
  if (pg.marquee == 0) {
    if (server_pinged) pg.marquee = 1;
  } else if (!pg.hold && (pg.frame & 1)) {
    pg.marquee *= 2;
    if (pg.marquee > 512) pg.marquee = 1;
  }
  ++pg.frame;
}

void draw_page() {
  const uint8_t *n = cfg_get_block()->bytes + kCfgNetworkOptions;
  tm_cell(31, 1, kTmWhite, "NETWORK OPTIONS");
  tm_cell(31, 2, kTmWhite, " NETWORK CHECK");
  static const char *const kLabels[14] = {"STATUS",      "GAME TO ROUTER", "GAME TO CENTER", "GAME TO SERVER", " ",
                                          "IP ADDRESS",  "SUBNET MASK",    "DEFAULT ROUTER", "DOMAIN NAME",    "DNS SERVER",
                                          " ",           "DHCP SERVER",    "NTP SERVER",     "MAC ADDRESS"};
  for (int i = 0; i < 14; ++i) tm_cell(21, 10 + i, kTmWhite, "%s", kLabels[i]);
  tm_cell(24, 6, kTmWhite, "GAME   ROUTER   CENTER   SERVER");
  static const int kGaps[kKeepaliveTargets] = {28, 37, 46};
  for (int t = 0; t < kKeepaliveTargets; ++t) {
    char chain[4] = "---";
    if (pg.shown_mask & (1 << t))
      for (int k = 0; k < 3; ++k) chain[k] = (pg.marquee >> (3 * t + k)) & 1 ? '>' : '-';
    tm_cell(kGaps[t], 6, kTmWhite, "%s", chain);
  }
  // Stored texts are bounded by their fields whatever the bytes hold.
  static const int kText[8] = {4, 20, 36, 52, 116, 132, 148, 164};
  for (int i = 0; i < 8; ++i) {
    const char *t = reinterpret_cast<const char *>(n + kText[i]);
    if (kText[i] == 52) tm_cell(42, 15 + i, kTmWhite, "%.63s", t);
    else tm_cell(42, 15 + i, kTmWhite, "%.15s", t);
  }
  const uint8_t *m = n + 180;
  tm_cell(42, 23, kTmWhite, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  for (int t = 0; t < kKeepaliveTargets; ++t) {
    const int sent = pg.nodes[t] ? keepalive_get_sent(t) : 0;
    const int replies = pg.nodes[t] ? keepalive_get_replies(t) : 0;
    if (sent <= 0) {
      tm_cell(42, 11 + t, kTmWhite, "0/0 (  -%%)");
      continue;
    }
    const int answered = replies < sent ? replies : sent;
    tm_cell(42, 11 + t, kTmWhite, "%d/%d (%3.0f%%)", answered, sent, 100.0 * answered / sent);
  }
  if (pg.marquee != 0) {
    if (pg.shown_mask & 4) tm_cell(42, 10, kTmGreen, "CONNECTED");
    else tm_cell(42, 10, kTmRed, "NOT CONNECTED");
  } else {
    tm_cell(42, 10, kTmWhite, "-");
  }
  test_draw_help(0, 3);
}

// The finish, a frame at a time: the targets go once the monitor is idle, or are forgotten after
// the time-out (the next visit takes them up again, so none is added twice). true when done.
bool page_finish() {
  if (!page_holds_nodes()) return true;
  if (keepalive_is_idle()) {
    for (int t : {1, 0, 2})
      if (pg.nodes[t]) keepalive_remove_target(t);
    std::memset(pg.nodes, 0, sizeof pg.nodes);
    return true;
  }
  if (os_ms() - pg.finish_start_ms < static_cast<uint32_t>(kFinishTimeoutMs)) return false;
  sys_log("NETWORK CHECK: the keep-alive monitor stayed busy; its targets are left to it\n");
  return true;
}

int32_t check_handler(int32_t) {
  if (!g.netcheck_open) {
    g.st.busy = 0;
    if (tm_execute()) {
      g.netcheck_open = 1;
      pg.step = 1;
    }
    return 0;
  }
  g.st.busy = 1;
  if (pg.step <= 2) {
    if (pg.step == 1) page_start();
    update_shown_mask();
    update_marquee(pg.nodes[2] && keepalive_get_sent(2) > 0);
  }
  draw_page();
  if (pg.step <= 2) {
    if (!tm_execute()) return 0;
    keepalive_request_suspend();
    pg.finish_start_ms = os_ms();
    pg.step = 3;
  }
  if (!page_finish()) return 0;  // looked at again next frame: the finish never holds one
  g.netcheck_open = 0;
  g.st.busy = 0;
  g.st.sub_state = 0;
  pg.step = 0;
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

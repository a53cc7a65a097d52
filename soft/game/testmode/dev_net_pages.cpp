// The LAN and online-service pages of developer menu 6. The menu lists them without a selection,
// so only a developer build that starts one runs it; each page ends on P3 START.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/sema.h"
#include "core/thread_table.h"
#include "net/keepalive.h"
#include "net/lan.h"
#include "net/net_report.h"
#include "net/requests.h"
#include "net/update.h"
#include "testmode/dev_tools.h"
#include "testmode/test_mode_local.h"

namespace {

// Shows LAN and online-service state on small pages, each with an init that prepares its global
// state and a run that handles one frame. PING and RECV share g_ping and the same init. The
// request pages keep one bit per outstanding request in flags: a set bit means the request is
// polled each frame, and poll_flag clears it once the request ends. Pings go to a worker thread
// that receives its arguments through atomics, so the page keeps drawing meanwhile. The digit-key
// helpers and the ring used by these pages follow at the end.
constexpr uint32_t kYellow = 0xFFFFFF00u;
constexpr int kPingRepeats = 30;
// Indexed by the digit key: 2 selects 8 and 7 selects 128, which is also the size the page opens
// with.
constexpr int kPayload[10] = {0, 1, 8, 16, 32, 48, 64, 128, 256, 512};

int p3_start() { return tm_in().switch_pressed(4); }
int pressed(int sw) { return tm_in().switch_pressed(sw); }
// The result points into the argument itself, so it must refer to a variable that outlives the
// use, not to a temporary. The bytes come in memory order.
const uint8_t *bytes(const uint32_t &a) { return reinterpret_cast<const uint8_t *>(&a); }

// ---- IP CHECK ----
struct ip_page {
  bool has_line;
  dev_text_line line;
} g_ip;
void ip_init() {
  // Stays false when no local address is found; the page is then blank but still closes on START.
  g_ip.has_line = false;
  ipv4_address a{};
  if (!lan_get_local_ip(&a)) return;
  g_ip.has_line = true;
  g_ip.line = dev_text_line{};
  g_ip.line.set_position(10, 10);
  const uint8_t *b = bytes(a.address);
  g_ip.line.format("IP ADDRESS %d.%d.%d.%d\n", b[0], b[1], b[2], b[3]);
}
int32_t ip_run() {
  if (g_ip.has_line) g_ip.line.draw();
  return p3_start() ? 1 : 0;
}

// ---- PING CHECK and RECV CHECK ----
struct ping_page {
  lan_peer_record own, members[5];
  int count, target, size, repeats;
} g_ping;
// Shared between ping_run and ping_thread; busy is 1 from just before a thread starts until its
// ping has returned.
std::atomic<int> g_ping_busy{0}, g_ping_target{0}, g_ping_size{0};

// The member count, read under the member table's lock.
int member_count() {
  lan_member_table *t = lan_get_member_table();
  lan_member_lock();
  const int n = t ? t->member_count : 0;
  lan_member_unlock();
  // Clamped because member_refresh stores it as the row count, and stream_run uses that to index
  // arrays of kLanMembers.
  return n < 0 ? 0 : n > kLanMembers ? kLanMembers : n;
}

void members_init() {
  // Has to come first, or it would wipe what the calls below put into the page. It also sets
  // repeats to 0, so opening the page sends nothing until dev_ping_page_set_repeats is called.
  g_ping = ping_page{};
  lan_get_own_entry(&g_ping.own);
  lan_bind_members(g_ping.members, 5);
  g_ping.size = 128;
  g_ping.count = member_count();
}
int ping_thread(worker_thread *w) {
  lan_ping(g_ping_target.load(), g_ping_size.load());
  // Cleared only after lan_ping returns. The page may then start the next thread while this one is
  // still marking itself finished.
  g_ping_busy.store(0);
  thread_mark_finished(w);
  return 0;
}
// fmt must take six ints: the row, the node id and the four address bytes. Text beyond 127
// characters is cut.
std::string member_text(const char *fmt, int i) {
  char b[128];
  const uint8_t *a = bytes(g_ping.members[i].address);
  std::snprintf(b, sizeof b, fmt, i, g_ping.members[i].node_id, a[0], a[1], a[2], a[3]);
  return b;
}
int32_t ping_run() {
  ping_page &p = g_ping;
  // Targets run from 0 to count inclusive: with count 3, up from 3 gives 0 and down from 0 gives
  // 3.
  if (pressed(3)) p.target = p.target + 1 > p.count ? 0 : p.target + 1;
  if (pressed(1)) p.target = p.target - 1 < 0 ? p.count : p.target - 1;
  const int digit = dev_digit_down();
  if (digit >= 0) p.size = kPayload[digit];
  // One ping a thread, one thread at a time.
  if (p.repeats > 0 && !g_ping_busy.load()) {
    if (worker_thread *t = thread_create(ping_thread, "PING", 5)) {
      // The arguments and the busy flag are stored before the start. Setting busy afterwards could
      // overwrite the 0 of a thread that had already finished, and no further ping would go out.
      // If no thread can be created, repeats is untouched and the next frame tries again.
      g_ping_target.store(p.target);
      g_ping_size.store(p.size);
      g_ping_busy.store(1);
      t->start();
      p.repeats--;
    }
  }
  const uint8_t *own = bytes(p.own.address);
  tm_cell(15, 6, kTmRed, "Player :   id %d  :addr %d.%d.%d.%d \n", p.own.node_id, own[0], own[1], own[2], own[3]);
  for (int i = 0; i < 5; i++)
    tm_cell(15, 8 + i, i == p.target ? kTmRed : kTmWhite, "%s",
            member_text("Tank %d :   id %d  :addr %d.%d.%d.%d \n", i).c_str());
  tm_cell(25, 5, kYellow, "%d  Ping Packet Size [%3d] %d/%d\n", p.target, p.size, p.repeats, kPingRepeats);
  return p3_start() ? 1 : 0;
}
int32_t recv_run() {
  ping_page &p = g_ping;
  const uint8_t *own = bytes(p.own.address);
  tm_cell(15, 6, kTmRed, "Player :id %d :addr %d.%d.%d.%d \n", p.own.node_id, own[0], own[1], own[2], own[3]);
  for (int i = 0; i < 5; i++) {
    // The counters are looked up by address, so the member's address is wrapped in the type those
    // calls take.
    ipv4_address a{};
    a.address = p.members[i].address;
    const uint8_t *b = bytes(p.members[i].address);
    tm_cell(10, 8 + 3 * i, kTmWhite, "Tank %1d :id %d :addr %d.%d.%d.%3d :recv nr %4d\n", i, p.members[i].node_id, b[0],
            b[1], b[2], b[3], lan_get_recv_count(&a));
    tm_cell(10, 9 + 3 * i, kTmWhite, "\n                                   :delay   %4d\n", lan_get_delay(&a));
  }
  return p3_start() ? 1 : 0;
}

// ---- CHAT CHECK ----
int32_t chat_run() { return p3_start() ? 1 : 0; }

// ---- STREAM CHECK ----
struct stream_page {
  uint32_t own;
  int count, server, own_id, selected, send, frames;
  uint32_t address[kLanMembers];
  int id[kLanMembers], connected[kLanMembers];
} g_stream;
// Takes a fresh snapshot of the members; stream_run draws from this copy between refreshes.
void member_refresh() {
  stream_page &s = g_stream;
  s.count = member_count();
  s.server = lan_is_server();
  s.own_id = lan_get_own_id();
  for (int i = 0; i < s.count && i < kLanMembers; i++) {
    ipv4_address a{};
    s.address[i] = lan_get_member_ip(&a, i);
    s.id[i] = lan_find_id_by_ip(&a);
    // A server has a connection to each member, whereas a client has just the one to the server,
    // so on a client every row shows the same state.
    s.connected[i] = s.server ? lan_get_member_connected(i) : lan_get_server_connected();
  }
}
void stream_init() {
  g_stream = stream_page{};
  ipv4_address a{};
  g_stream.own = lan_get_own_ip(&a);
  member_refresh();
}
int32_t stream_run() {
  stream_page &s = g_stream;
  const int digit = dev_digit_pressed();
  if (digit >= 0) s.send = digit;
  // Keeps the modulo below from dividing by zero when there are no members.
  if (s.count > 0) {
    if (pressed(3)) s.selected = (s.selected + 1) % s.count;
    // Adding count - 1 steps back without going negative: with 4 members, 0 becomes 3 % 4 = 3.
    if (pressed(1)) s.selected = (s.selected + s.count - 1) % s.count;
  }
  // Frames count from 1, so the first refresh after the one in stream_init comes on the 120th
  // call.
  if (++s.frames % 120 == 0) member_refresh();
  const uint8_t *o = bytes(s.own);
  tm_cell(14, 5, kTmWhite, "MY IP %d.%d.%d.%d  id %d %s SEND DATA  %d\n", o[0], o[1], o[2], o[3], lan_get_own_id(),
          s.server ? "SERVER" : "CLIENT", s.send);
  for (int i = 0; i < s.count; i++) {
    const uint8_t *b = bytes(s.address[i]);
    tm_cell(14, 9 + 2 * i, i == s.selected ? kYellow : kTmWhite, "   IP %d.%d.%d.%d  id %d %s  %s  \n", b[0], b[1], b[2],
            b[3], s.id[i], s.server ? "CLIENT" : "SERVER", s.connected[i] ? "Connect" : "Disconnect");
  }
  return p3_start() ? 1 : 0;
}

// ---- POS CHECK ----
struct pos_page {
  int coins, service, mode, error, error_frames;
} g_pos;
void pos_init() { g_pos = pos_page{0, 0, 1, 0, 0}; }
int32_t pos_run() {
  pos_page &p = g_pos;
  const int digit = dev_digit_pressed();
  // 0 is a digit key but no coin count, so it is ignored along with -1 for no key.
  if (digit > 0) {
    // A further failure sets the counter back to 120, so the message stays up for 120 frames after
    // the last one.
    if (net_report_coin(digit) < 0) p.error = -1, p.error_frames = 120;
    p.coins += digit;
  }
  tm_cell(15, 8, kTmWhite,
          "C: coin\nS: service\nT: play<->free\n\nE: POS Start\n\n\nmode %d 1:nomal 2:free\n credit  %d\n coin  %d\n "
          "service  %d\n ",
          p.mode, p.coins + p.service, p.coins, p.service);
  if (p.error_frames > 0) {
    tm_cell(15, 12, kTmRed, "coin_consume error! %d\n", p.error);
    // Counted down after drawing, so the frame that clears the error still shows it.
    if (--p.error_frames == 0) p.error = 0;
  }
  return p3_start() ? 1 : 0;
}

// ---- RANK CHECK ----
struct rank_page {
  perso_rank_entry record;
  int flags;  // bit 0 get, 1 regist, 2 rank, 3 grade, 4 general, 5 numbering
  int prefecture;
  char numbering[64];
} g_rank;
void rank_init() {
  g_rank = rank_page{};
  // Copies sixteen '0' characters without a terminator.
  std::memcpy(g_rank.record.ci, "0000000000000000", 16);
  std::snprintf(g_rank.record.nm, sizeof g_rank.record.nm, "TEST");
  g_rank.record.sc = 100000;
  g_rank.record.kp = g_rank.record.kt = g_rank.record.kh = g_rank.record.kv = 10;
}
// A result of 1 means done and a negative one failed; both clear the bit. Anything else leaves it
// set, so the request is polled again next frame. With flags 5, bit 2 and result 1, flags becomes
// 1.
void poll_flag(int &flags, int bit, int r) {
  if (r == 1 || r < 0) flags &= ~(1 << bit);
}
int32_t rank_run() {
  rank_page &r = g_rank;
  int n = 0;
  if (r.flags & 1) poll_flag(r.flags, 0, req_persorank_get_poll(&n));
  if (r.flags & 2) poll_flag(r.flags, 1, req_persorank_regist_poll());
  if (r.flags & 4) poll_flag(r.flags, 2, req_persorank_rank_poll(&n));
  if (r.flags & 8) poll_flag(r.flags, 3, req_persorank_grade_poll(&n));
  if (r.flags & 16) poll_flag(r.flags, 4, req_persorank_general_poll());
  if (r.flags & 32) poll_flag(r.flags, 5, req_numbering_assign_poll());
  // Runs from 0 to 47 and wraps at both ends, giving 48 values.
  if (pressed(3)) r.prefecture = r.prefecture >= 47 ? 0 : r.prefecture + 1;
  if (pressed(1)) r.prefecture = r.prefecture <= 0 ? 47 : r.prefecture - 1;
  tm_cell(15, 8, kTmWhite, "R: ranking get\nW: ranking regist\n\n\nC: numbering\n  get numbering\n  %s\n\n\n", r.numbering);
  return p3_start() ? 1 : 0;
}

// ---- TARGET CHECK ----
struct target_page {
  stage_target_entry record;
  stage_target_row rows[3];
  int flags;  // bit 0 get, 1 regist, 2 locainfo, 3 events, 4 maintenance
  int count, wait;
  event_entry events[8];
} g_target;
void target_init() {
  g_target = target_page{};
  stage_target_entry &e = g_target.record;
  e.st = 1;
  e.rt = 2;
  e.v1 = 1000;
  e.v2 = 2000;
  e.v3 = 3000;
  e.v4 = 4000;
  e.unsent0 = 123;
  e.sk = 100;
  std::snprintf(e.name, sizeof e.name, "TEST");
}
int32_t target_run() {
  target_page &t = g_target;
  int n = 0;
  // While a get is outstanding the wait does not count down, so two gets never overlap.
  if (t.flags & 1) {
    const int r = req_stgtarget_get_poll(&n);
    poll_flag(t.flags, 0, r);
    // Success arms the next get: the countdown starts on the following frame and the request goes
    // out 40 frames after this one. A failed get leaves wait at 0, which ends the repetition, as
    // does a request that is refused.
    if (r == 1) t.wait = 40;
  } else if (t.wait > 0 && --t.wait == 0 && req_stgtarget_get(t.rows, 2, 0, 10, 1) >= 0) {
    // Counts the repeated gets that were accepted, not the answers received.
    t.count++;
    t.flags |= 1;
  }
  if (t.flags & 2) poll_flag(t.flags, 1, req_stgtarget_regist_poll());
  if (t.flags & 4) poll_flag(t.flags, 2, req_locainfo_regist_poll());
  if (t.flags & 8) poll_flag(t.flags, 3, req_eventschdl_get_poll(&n));
  if (t.flags & 16) poll_flag(t.flags, 4, req_servmainte_get_poll(&n));
  tm_cell(15, 8, kTmWhite, "R: target get   %d\n\n\n", t.count);
  return p3_start() ? 1 : 0;
}

// ---- USRDT CHECK ----
struct usrdt_page {
  uint8_t state[168];
  int flags;  // bit 0 write, 1 read
  int selected;
} g_usrdt;
void usrdt_init() { g_usrdt = usrdt_page{}; }
int32_t usrdt_run() {
  usrdt_page &u = g_usrdt;
  const int digit = dev_digit_pressed();
  // Digits 4 to 9 have no row and leave the selection alone.
  if (digit >= 0 && digit < 4) u.selected = digit;
  int codes[4] = {};
  if (u.flags & 1) poll_flag(u.flags, 0, req_userdata_write_poll());
  if (u.flags & 2) poll_flag(u.flags, 1, req_userdata_read_poll(codes));
  static const char *const kItems[4] = {"number", "max combo", "damage count", "friend num"};
  for (int i = 0; i < 4; i++) tm_cell(15, 8 + i, i == u.selected ? kTmRed : kTmWhite, "%s", kItems[i]);
  return p3_start() ? 1 : 0;
}

// ---- ONUP CHECK ----
int g_onup_state;
void onup_init() {
  upd_init();
  g_onup_state = 0;
}
int32_t onup_run() {
  // Latches: once status 2 has been seen the state stays 1, even if the status changes later.
  if (g_onup_state == 0 && upd_get_status() == 2) g_onup_state = 1;
  tm_cell(15, 8, kTmWhite, "ONUP %d %d\n", g_onup_state, upd_get_status());
  // The table entry has no exit callback, so the counterpart of upd_init is called here.
  if (p3_start()) {
    upd_cleanup();
    return 1;
  }
  return 0;
}

// ---- etc CHECK ----
dev_pop_ring *g_ring;
struct etc_page {
  dev_text_line line;
  int pops, checking;
} g_etc;
void etc_init() {
  g_etc = etc_page{};
  g_etc.line.set_position(15, 10);
  // Created on the first opening and kept afterwards, so values pushed earlier are still in the
  // ring when the page is reopened.
  if (!g_ring) g_ring = new dev_pop_ring();
}
int32_t etc_run() {
  int digit = dev_digit_pressed();
  if (digit >= 0) {
    // Folds 6 to 9 onto 1 to 4, so 7 pushes 2; 0 to 5 are pushed unchanged.
    if (digit >= 6) digit -= 5;
    g_ring->push(digit);
    g_etc.pops = 0;
  }
  if (g_etc.checking && gsrv_check_poll() != 0) g_etc.checking = 0;
  g_etc.line.format_draw("pop data is %d\n", g_etc.pops);
  if (p3_start()) {
    // A check still under way is finished before the page closes.
    if (g_etc.checking) gsrv_check_finish();
    g_etc.checking = 0;
    return 1;
  }
  return 0;
}

}  // namespace

// ---- digit keys ----
namespace {
// If several digits match, the lowest wins. No match gives -1, since 0 is itself a digit.
int digit_of(int (*test)(int)) {
  for (int d = 0; d <= 9; d++)
    if (test('0' + d) || test(0x60 + d)) return d;  // main row, numeric pad
  return -1;
}
}  // namespace
int dev_digit_down() {
  return digit_of([](int vk) { return tm_in().key_down(vk); });
}
int dev_digit_pressed() {
  return digit_of([](int vk) { return tm_in().key_pressed(vk); });
}

// ---- the ring ----
dev_pop_ring::dev_pop_ring() { sema_create(1, 1, "DEV POP RING", &lock_); }
dev_pop_ring::~dev_pop_ring() { sema_destroy(&lock_); }
bool dev_pop_ring::push(int32_t v) {
  sema_wait(&lock_, 0xFFFFFFFFu);
  bool stored = false;
  if (!full_) {
    values_[write_] = v;
    write_ = (write_ + 1) % kSize;
    // Equal indices could mean empty or full, so the flag tells them apart. After kSize pushes
    // with nothing taken out, write_ is back at read_ and the next push is refused with false.
    full_ = write_ == read_;
    stored = true;
  }
  sema_release(&lock_, 1, nullptr);
  return stored;
}

// Call this after the page has been opened, because members_init resets the count.
void dev_ping_page_set_repeats(int n) { g_ping.repeats = n; }

// No page here has an exit callback, so any cleanup has to happen in its run before it returns 1.
const dev_menu_entry kDevNetPage[kDevNetPages] = {
    {"IP CHECK", ip_init, ip_run, nullptr},          {"USRDT CHECK", usrdt_init, usrdt_run, nullptr},
    {"PING CHECK", members_init, ping_run, nullptr}, {"RECV CHECK", members_init, recv_run, nullptr},
    {"CHAT CHECK", nullptr, chat_run, nullptr},      {"STREAM CHECK", stream_init, stream_run, nullptr},
    {"POS CHECK", pos_init, pos_run, nullptr},       {"RANK   CHECK", rank_init, rank_run, nullptr},
    {"TARGET CHECK", target_init, target_run, nullptr}, {"ONUP CHECK", onup_init, onup_run, nullptr},
    {"etc CHECK", etc_init, etc_run, nullptr},
};

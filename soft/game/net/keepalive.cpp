// The keep-alive monitor, its ICMP echoes and the game-server check.
#include "net/keepalive.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "core/log.h"
#include "core/main_loop.h"
#include "core/sema.h"
#include "core/thread_table.h"
#include "net/client.h"
#include "net/net_local.h"
#include "net/netinfo.h"
#include "platform/os/clock.h"
#include "platform/os/icmp.h"

// ---- echoes ----
uint16_t keepalive_checksum(const uint8_t *data, int n) {
  // The Internet checksum: 16-bit words are added, carries are folded back in and the sum is
  // inverted. Folding must loop, since one pass can carry again: 0x1FFFF becomes 0x10000, then 1.
  // Words are read in host order and the result is stored the same way, so byte order cancels out.
  uint32_t sum = 0;
  for (int i = 0; i + 1 < n; i += 2) {
    uint16_t w;
    std::memcpy(&w, data + i, 2);
    sum += w;
  }
  // An odd last byte is padded with a zero byte after it.
  if (n & 1) {
    uint16_t w = 0;
    std::memcpy(&w, data + n - 1, 1);
    sum += w;
  }
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

void keepalive_build_echo(uint8_t out[kEchoLength], uint16_t sequence) {
  std::memset(out, 0, kEchoLength);
  // Type 8 is an ICMP echo request; the code and payload stay zero.
  out[0] = 8;
  const uint16_t id = kEchoId;
  std::memcpy(out + 4, &id, 2);
  std::memcpy(out + 6, &sequence, 2);
  // Must come last, with the checksum bytes still zero, because the sum covers the id and sequence
  // as well.
  const uint16_t sum = keepalive_checksum(out, kEchoLength);
  std::memcpy(out + 2, &sum, 2);
}

bool keepalive_reply_ok(const uint8_t *buf, int n, bool with_ip_header, uint16_t sequence) {
  // A raw socket delivers the IP header too, taken here as 20 bytes, that is, without options; its
  // byte 9 is the protocol, 1 for ICMP.
  const int at = with_ip_header ? 20 : 0;
  if (!buf || n < at + kEchoLength) return false;
  if (with_ip_header && buf[9] != 1) return false;
  const uint8_t *icmp = buf + at;
  if (icmp[0] != 0) return false;
  uint8_t copy[kEchoLength];
  std::memcpy(copy, icmp, kEchoLength);
  // The sender summed with this field zero, so it is cleared in a copy before recomputing.
  copy[2] = copy[3] = 0;
  uint16_t got, id, seq;
  std::memcpy(&got, icmp + 2, 2);
  std::memcpy(&id, icmp + 4, 2);
  std::memcpy(&seq, icmp + 6, 2);
  if (keepalive_checksum(copy, kEchoLength) != got) return false;
  // Compared only on a raw socket, because the system may replace the id on a datagram ICMP
  // socket. The sequence is checked in both cases.
  if (with_ip_header && id != kEchoId) return false;
  return seq == sequence;
}

void keepalive_ping_init(keepalive_ping *p) {
  // Kept when it exists, since keepalive_init runs this again on the same nodes.
  if (!p->lock) p->lock = sema_create(1, 1, "CLASS KEEPALIVE", nullptr);
  p->replied = 0, p->receiving = 0;
  p->sequence = 0, p->replies = 0, p->receives = 0;
  p->echo_length = kEchoLength;
}

void keepalive_ping_destroy(keepalive_ping *p) {
  if (p->socket) os_icmp_close(p->socket);
  p->socket = nullptr;
  if (p->lock) sema_destroy(p->lock);
  p->lock = nullptr;
}

int keepalive_ping_open(keepalive_ping *p, uint32_t address, int timeout_ms) {
  if (p->socket) os_icmp_close(p->socket);
  p->socket = os_icmp_open(timeout_ms);
  if (!p->socket) return -1;
  // A time-out of zero or less becomes 60 seconds for the receive loop.
  p->timeout_ms = timeout_ms > 0 ? timeout_ms : 60000;
  p->target = address;
  return 0;
}

namespace {
struct ping_guard {
  named_sema *s;
  explicit ping_guard(named_sema *lock) : s(lock) {
    if (s) sema_wait(s, kWaitInfinite);
  }
  ~ping_guard() {
    if (s) sema_release(s, 1, nullptr);
  }
};
}  // namespace

int keepalive_ping_send(keepalive_ping *p) {
  ping_guard g(p->lock);
  p->replied = 0;
  // The first echo has sequence 1, so the counter is also the number of echoes tried, failed sends
  // included. Only its low 16 bits go on the wire: 65536 is sent as 0.
  const int32_t seq = p->sequence.fetch_add(1) + 1;
  keepalive_build_echo(p->echo, static_cast<uint16_t>(seq));
  int n = os_icmp_send(p->socket, p->target, p->echo, p->echo_length);
  return n < 0 ? n : 0;
}

// Waits for the reply to the latest echo and gives its sequence, or -1. It runs on a receiver
// thread while the monitor goes on, and takes the ping's lock only to record a reply.
int keepalive_ping_receive(keepalive_ping *p) {
  const int old = os_icmp_recv_timeout(p->socket);
  os_icmp_set_recv_timeout(p->socket, p->timeout_ms);
  p->last_source = 0;
  p->receiving = 1;
  const uint16_t seq = static_cast<uint16_t>(p->sequence.load());
  const bool raw = os_icmp_is_raw(p->socket);
  // Other ICMP traffic must not keep a silent target's receive open past its time-out.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(p->timeout_ms);
  int result = -1, failures = 0;
  while (std::chrono::steady_clock::now() < deadline && failures < 100 && !sys_get_exit_request()) {
    uint32_t from = 0;
    int n = os_icmp_recv(p->socket, p->recv_buf, sizeof p->recv_buf, &from);
    p->receives.fetch_add(1);
    // Tested before the general error case: a time-out ends the wait, while other errors are
    // retried up to 100 times.
    if (n == kIcmpTimedOut) break;
    if (n < 0) {
      ++failures;
      continue;
    }
    p->last_source = from;
    if (from == p->target && keepalive_reply_ok(p->recv_buf, n, raw, seq)) {
      ping_guard g(p->lock);
      p->replies.fetch_add(1);
      p->replied = 1;
      result = seq;
      break;
    }
  }
  if (old > 0) os_icmp_set_recv_timeout(p->socket, old);
  // Cleared after the last use of the socket, because close_node and the monitor take 0 to mean
  // that the receiver is done with it.
  p->receiving = 0;
  return result;
}

// ---- the monitor ----
namespace {
// Each target has a fixed node, linked into the list at head while it is monitored. The named lock
// covers the list, masks, counts and targets; park_lock covers resume_pending and the waits on
// park_wake.
struct monitor {
  named_sema *lock = nullptr;  // "HALBERN_LUDNET3_KEEPALIVE"
  keepalive_node nodes[kKeepaliveNodes];
  keepalive_node *head = nullptr;
  int count = 0;
  int active_mask = 0, reply_mask = 0;
  int sent[kKeepaliveTargets] = {}, replies[kKeepaliveTargets] = {};
  std::atomic<uint8_t> suspend_request{0}, suspended{0};
  std::atomic<int> ready{0};
  worker_thread *network_thread = nullptr;
  std::atomic<worker_thread *> thread{nullptr};
  uint32_t targets[kKeepaliveTargets] = {};
  int32_t t1 = 0, t2 = 0, rt = 0;
  // Suspension: a resume is kept until the thread parks, so none is lost.
  std::mutex park_lock;
  std::condition_variable park_wake;
  bool resume_pending = false;
  std::atomic<int> cycle_ms{1000};
};
monitor &mon() {
  static monitor m;
  return m;
}

// Holds the monitor's lock for a scope, or nothing before keepalive_init has made it. The
// semaphore has a count of 1, so taking it twice on one thread would block forever.
struct mon_guard {
  named_sema *s;
  mon_guard() : s(mon().lock) {
    if (s) sema_wait(s, kWaitInfinite);
  }
  ~mon_guard() {
    if (s) sema_release(s, 1, nullptr);
  }
};

void close_node(keepalive_node *n) {
  n->active = 0;
  // Gives a running receiver up to 5000 waits of 1 ms before its socket is closed. The receiver
  // never takes the monitor's lock, so waiting here with it held cannot deadlock.
  for (int i = 0; i < 5000 && n->ping.receiving.load(); ++i) os_sleep_real_ms(1);
  if (n->ping.socket) os_icmp_close(n->ping.socket);
  n->ping.socket = nullptr;
  n->ping.sequence = 0, n->ping.replies = 0, n->ping.receives = 0, n->ping.replied = 0;
  n->receiver = nullptr;
  // Callers must read next before this call, or they lose the rest of the list.
  n->next = nullptr;
}

int receiver_entry(worker_thread *self, void *user) {
  keepalive_ping_receive(&static_cast<keepalive_node *>(user)->ping);
  thread_mark_finished(self);
  return 0;
}

// The caller holds the monitor's lock. Nodes already added keep the address they were opened with;
// new addresses count from the next add.
void load_targets_locked(monitor &m) {
  const network_info n = netinfo_get();
  m.targets[0] = n.addr[kNetKaPa].address;
  m.targets[1] = n.addr[kNetKaGa].address;
  m.targets[2] = n.addr[kNetKaHost].address;
  m.t1 = n.t1, m.t2 = n.t2, m.rt = n.rt;
}

// One round sends an echo to each active node, sleeps a cycle, publishes the results, waits for
// the receivers to end and then parks if asked.
int monitor_entry(worker_thread *self) {
  monitor &m = mon();
  if (!m.lock) {
    thread_mark_finished(self);
    return -1;
  }
  // The first round therefore ends parked until keepalive_resume.
  m.suspend_request = 1;
  while (!sys_get_exit_request()) {
    {
      mon_guard g;
      for (keepalive_node *n = m.head; n; n = n->next) {
        // A node whose send or thread fails keeps a null receiver, and so counts as not replied in
        // this round.
        n->receiver = nullptr;
        if (!n->active || keepalive_ping_send(&n->ping) != 0) continue;
        // Set before the thread starts; otherwise the wait below could see 0 and treat a receiver
        // that has not yet run as finished.
        n->ping.receiving = 1;
        worker_thread *r = thread_create_arg(receiver_entry, "KEEPALIVE RECVFROM", 5, n);
        if (!r) {
          n->ping.receiving = 0;
          continue;
        }
        n->receiver = r;
        r->start();
      }
    }
    if (!net_sleep_real(static_cast<uint32_t>(m.cycle_ms.load()))) break;
    {
      mon_guard g;
      for (keepalive_node *n = m.head; n; n = n->next) {
        const int bit = 1 << n->target;
        const bool replied = n->receiver && n->ping.replied.load();
        // Bit n stands for target n: replies from targets 0 and 2 give 5. A reply arriving after
        // this point misses the mask, but its count is picked up next round.
        m.reply_mask = replied ? (m.reply_mask | bit) : (m.reply_mask & ~bit);
        m.sent[n->target] = n->ping.sequence.load();
        m.replies[n->target] = n->ping.replies.load();
      }
    }
    // Keeps two receivers from sharing one socket in the next round, and ensures none is running
    // when the monitor parks. The lock is dropped between polls so other callers can get in.
    for (bool waiting = true; waiting && !sys_get_exit_request();) {
      waiting = false;
      {
        mon_guard g;
        for (keepalive_node *n = m.head; n; n = n->next) {
          if (n->receiver && n->ping.receiving.load()) waiting = true;
          else n->receiver = nullptr;
        }
      }
      if (waiting) os_sleep_real_ms(1);
    }
    if (m.ready.load() != 1) keepalive_init(m.network_thread);
    if (m.suspend_request.load()) {
      std::unique_lock<std::mutex> l(m.park_lock);
      m.suspended = 1;
      self->suspended.store(1);
      // Wakes finish_entry, which removes its target only once the monitor is parked.
      m.park_wake.notify_all();
      while (!m.resume_pending && !sys_get_exit_request()) m.park_wake.wait_for(l, std::chrono::milliseconds(50));
      m.resume_pending = false;
      self->suspended.store(0);
      m.suspended = 0;
      m.suspend_request = 0;
    }
    os_sleep_real_ms(0);
  }
  thread_mark_finished(self);
  return 0;
}
named_sema *server_check_lock();  // below, with the game-server check
}  // namespace

void keepalive_set_cycle_ms(int ms) { mon().cycle_ms = ms > 0 ? ms : 1000; }

// May be called again: it closes every node, empties the list and reloads the targets, but keeps
// the locks. It must run before keepalive_create_thread, as the monitor thread ends at once
// without its lock.
void keepalive_init(worker_thread *network_thread) {
  monitor &m = mon();
  if (!m.lock) m.lock = sema_create(1, 1, "HALBERN_LUDNET3_KEEPALIVE", nullptr);
  server_check_lock();
  if (!m.lock) {
    sys_log("keep-alive: the lock cannot be made\n");
    return;
  }
  mon_guard g;
  m.network_thread = network_thread;
  load_targets_locked(m);
  // next is saved first because close_node clears it.
  for (keepalive_node *n = m.head; n;) {
    keepalive_node *next = n->next;
    close_node(n);
    n = next;
  }
  m.head = nullptr;
  m.count = 0, m.active_mask = 0, m.reply_mask = 0;
  for (keepalive_node &n : m.nodes) {
    keepalive_ping_init(&n.ping);
    n.active = 0;
    n.receiver = nullptr;
  }
  m.ready = 1;
}

int keepalive_create_thread() {
  monitor &m = mon();
  if (m.thread.load()) return 0;
  worker_thread *t = thread_create(monitor_entry, "HBNET KEEPALIVE", 5);
  if (!t) return -1;
  m.thread = t;
  t->start();
  return 0;
}

void keepalive_load_targets() {
  mon_guard g;
  load_targets_locked(mon());
}

// A target already in the list is returned as it is, and the new times and value are ignored. Null
// means a bad target, no lock yet or no socket.
keepalive_node *keepalive_add_target(int target, int interval_s, int timeout_s, int value) {
  monitor &m = mon();
  if (target < 0 || target >= kKeepaliveTargets || !m.lock) return nullptr;
  mon_guard g;
  keepalive_node *n = &m.nodes[target];
  for (keepalive_node *i = m.head; i; i = i->next)
    if (i == n) return n;
  n->target = target;
  n->address = m.targets[target];
  if (keepalive_ping_open(&n->ping, n->address, timeout_s * 1000) != 0) {
    sys_log("keep-alive: no ICMP socket for target %d; not added\n", target);
    return nullptr;
  }
  n->ping.sequence = 0, n->ping.replies = 0, n->ping.receives = 0, n->ping.replied = 0;
  n->value = value;
  n->interval_ms = interval_s * 1000;
  n->timeout_ms = timeout_s * 1000;
  n->next = nullptr;
  keepalive_node **tail = &m.head;
  while (*tail) tail = &(*tail)->next;
  *tail = n;
  ++m.count;
  // Clears the published counts of an earlier run, which gsrv_check_poll would otherwise take for
  // the new check's.
  m.sent[target] = m.replies[target] = 0;
  n->active = 1;
  m.active_mask |= 1 << target;
  return n;
}

int keepalive_remove_target(int target) {
  monitor &m = mon();
  if (!m.lock) return 1;
  mon_guard g;
  if (!m.head) return 1;
  // p points at the link leading to the node, so the head needs no special case. A target not in
  // the list still gives 0; 1 means no lock or an empty list.
  for (keepalive_node **p = &m.head; *p; p = &(*p)->next) {
    keepalive_node *n = *p;
    if (n->target != target) continue;
    *p = n->next;
    close_node(n);
    --m.count;
    m.active_mask &= ~(1 << target);
    break;
  }
  return 0;
}

namespace {
int read_locked(const int *values, int target) {
  if (target < 0 || target >= kKeepaliveTargets) return 0;
  mon_guard g;
  return values[target];
}
}  // namespace

int keepalive_get_reply_mask() {
  mon_guard g;
  return mon().reply_mask & 7;
}
int keepalive_target_replied(int target) {
  if (target < 0 || target >= kKeepaliveTargets) return 0;
  // With mask 5, target 2 gives 1 and target 1 gives 0.
  return (keepalive_get_reply_mask() >> target) & 1;
}
int keepalive_get_sent(int target) { return read_locked(mon().sent, target); }
int keepalive_get_replies(int target) { return read_locked(mon().replies, target); }
bool keepalive_is_idle() { return mon().suspended.load() != 0; }
int keepalive_node_count() {
  mon_guard g;
  return mon().count;
}

void keepalive_resume() {
  monitor &m = mon();
  if (!m.thread.load()) return;
  std::lock_guard<std::mutex> l(m.park_lock);
  // Stays set if the monitor is not parked yet, so its next park ends at once.
  m.resume_pending = true;
  m.park_wake.notify_all();
}

// Takes effect at the end of the current round, after its receivers have ended.
void keepalive_request_suspend() { mon().suspend_request = 1; }

// ---- the game-server check ----
namespace {
// running lasts from a start until the finish thread is done; finishing admits one finish thread
// at a time. node and result are used under lock.
struct server_check {
  std::atomic<int> running{0};
  std::atomic<int> finishing{0};
  std::atomic<uint8_t> unreachable{0};
  named_sema *lock = nullptr;  // "HALBERN_GAME_SERVER_CHECK", set before the first running mark
  keepalive_node *node = nullptr;
  int result = 0;  // 0 undecided, 1 reachable, -1 unreachable
};
server_check &chk() {
  static server_check c;
  return c;
}
// The check's lock, made with the monitor's and kept for the run, so a poll never meets a lock
// being destroyed and the named locks in use stay the same from game to game.
named_sema *server_check_lock() {
  static named_sema *lock = sema_create(1, 1, "HALBERN_GAME_SERVER_CHECK", nullptr);
  return lock;
}

int finish_entry(worker_thread *self) {
  server_check &c = chk();
  monitor &m = mon();
  sema_wait(c.lock, kWaitInfinite);
  bool have = c.node != nullptr;
  sema_release(c.lock, 1, nullptr);
  if (have) {
    std::unique_lock<std::mutex> l(m.park_lock);
    bool idle = m.park_wake.wait_for(l, std::chrono::seconds(10), [&] { return m.suspended.load() != 0; });
    // Released first, since the removal takes the monitor's lock and the monitor needs park_lock
    // to leave its park.
    l.unlock();
    if (idle) keepalive_remove_target(2);
    else sys_log("game-server check: the monitor did not suspend within 10 s; target 2 stays\n");
  }
  sema_wait(c.lock, kWaitInfinite);
  c.node = nullptr;
  sema_release(c.lock, 1, nullptr);
  c.finishing.store(0);
  // Cleared after node and finishing, so gsrv_check_start is refused until the old check is fully
  // gone.
  c.running.exchange(0);
  thread_mark_finished(self);
  return 0;
}
}  // namespace

int gsrv_check_start() {
  server_check &c = chk();
  if (net_get_status(0) != 0 || c.running.load() || c.finishing.load()) return -501;
  named_sema *lock = server_check_lock();
  if (!lock || c.running.load()) return -501;
  c.lock = lock;
  // The exchange decides between two callers that both passed the tests above.
  if (c.running.exchange(1)) return -501;
  sema_wait(c.lock, kWaitInfinite);
  c.result = 0;
  c.node = keepalive_add_target(2, 1, 1, 0);
  const bool have = c.node != nullptr;
  sema_release(c.lock, 1, nullptr);
  if (!have) {
    c.running.exchange(0);  // nothing to check: polls give -1
    return 0;
  }
  keepalive_resume();
  return 0;
}

// Gives 0 while undecided, 1 reachable, -1 unreachable or no check. The poll that decides still
// returns 0; the next returns the result and starts the finish. Act on the first non-zero value,
// as polls after the finish give -1.
int gsrv_check_poll() {
  server_check &c = chk();
  if (!c.running.load() || !c.lock) return -1;
  sema_wait(c.lock, kWaitInfinite);
  const bool have = c.node != nullptr;
  int result = c.result;
  if (have && result == 0) {
    const int sent = keepalive_get_sent(2), replies = keepalive_get_replies(2);
    // Up to three echoes may go unanswered: sent 3 with no reply stays 0, sent 4 with none gives
    // -1. Any reply gives 1.
    if (sent < 0 || sent > 3) result = replies > 0 ? 1 : -1;
    else if (replies > 0) result = 1;
    c.result = result;
    sema_release(c.lock, 1, nullptr);
    return 0;
  }
  // Released before gsrv_check_finish, which takes the same lock.
  sema_release(c.lock, 1, nullptr);
  if (!have) return -1;
  c.unreachable = result < 0 ? 1 : 0;
  gsrv_check_finish();
  return result;
}

// Returns without waiting; the wait for the monitor to park is left to the finish thread.
void gsrv_check_finish() {
  server_check &c = chk();
  if (!c.running.load() || !c.lock || c.finishing.exchange(1)) return;
  sema_wait(c.lock, kWaitInfinite);
  const bool have = c.node != nullptr;
  sema_release(c.lock, 1, nullptr);
  if (!have) {
    c.finishing.store(0);
    return;
  }
  keepalive_request_suspend();
  worker_thread *t = thread_create(finish_entry, "GAMESERVER CHECK FINISH", 5);
  if (!t) {
    // Lets a later call try again, since running and node are unchanged.
    c.finishing.store(0);
    return;
  }
  t->start();
}

bool gsrv_server_unreachable() { return chk().unreachable.load() != 0; }

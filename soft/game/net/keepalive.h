// The keep-alive monitor: ICMP echoes once a second to up to three targets (the shop's router
// "pa", the centre "ga" and the game server, the host of the "keepalive" service URL), the replies
// counted per cycle; and the short game-server check of the game flow.
//
// Threads: "HBNET KEEPALIVE" runs the cycles, one "KEEPALIVE RECVFROM" per target and cycle
// receives, "GAMESERVER CHECK FINISH" ends a check. The node list and the cycle results are kept
// under "HALBERN_LUDNET3_KEEPALIVE"; each ping's counters are atomics beside its
// "CLASS KEEPALIVE" lock; the check's node under "HALBERN_GAME_SERVER_CHECK". All public calls
// may come from any thread.
#pragma once
#include <atomic>
#include <cstdint>

struct named_sema;
struct os_icmp;
class worker_thread;

constexpr int kKeepaliveNodes = 10;
constexpr int kKeepaliveTargets = 3;  // 0 pa, 1 ga, 2 the game server
constexpr int kEchoLength = 12;
constexpr uint16_t kEchoId = 3328;

// Internet checksum (RFC 1071) of n bytes: 16-bit words as they lie in memory, folded, complemented.
uint16_t keepalive_checksum(const uint8_t *data, int n);
// The 12-byte echo request with that sequence: type 8, code 0, checksum, id 3328 and the
// sequence in the host's byte order, four zero bytes.
void keepalive_build_echo(uint8_t out[kEchoLength], uint16_t sequence);
// Whether n received bytes are the reply to the echo of `sequence`: with the IP header (raw
// socket) at least 32 bytes, protocol 1 at byte 9, type 0 at byte 20, the checksum right, id 3328
// and the sequence; without it (ping socket) at least 12 bytes, type 0, checksum and sequence
// (the kernel chose the id). Shorter reads are refused unread.
bool keepalive_reply_ok(const uint8_t *buf, int n, bool with_ip_header, uint16_t sequence);

struct keepalive_ping {
  named_sema *lock = nullptr;  // "CLASS KEEPALIVE"
  std::atomic<uint8_t> replied{0};
  std::atomic<uint8_t> receiving{0};
  int32_t timeout_ms = 0;
  std::atomic<int32_t> sequence{0};  // echoes sent
  std::atomic<int32_t> replies{0};
  std::atomic<int32_t> receives{0};
  os_icmp *socket = nullptr;
  uint32_t target = 0;
  uint32_t last_source = 0;
  int32_t echo_length = kEchoLength;
  uint8_t echo[kEchoLength] = {};
  uint8_t recv_buf[32] = {};
};

struct keepalive_node {
  int32_t target = 0;
  int32_t interval_ms = 0;  // stored, not used
  int32_t timeout_ms = 0;
  int32_t value = 0;
  uint32_t address = 0;
  keepalive_ping ping;
  keepalive_node *next = nullptr;
  worker_thread *receiver = nullptr;
  std::atomic<uint8_t> active{0};
};

void keepalive_ping_init(keepalive_ping *p);
void keepalive_ping_destroy(keepalive_ping *p);
// Opens the ping's socket towards address (time-outs in ms, 0 for 60000). 0, or -1.
int keepalive_ping_open(keepalive_ping *p, uint32_t address, int timeout_ms);
int keepalive_ping_send(keepalive_ping *p);     // 0, or a negative value
int keepalive_ping_receive(keepalive_ping *p);  // the sequence answered, or -1 on time-out

// The monitor.
void keepalive_init(worker_thread *network_thread);
int keepalive_create_thread();  // 0 started, -1 not
void keepalive_load_targets();  // pa, ga, host, t1, t2, rt from the network information
keepalive_node *keepalive_add_target(int target, int interval_s, int timeout_s, int value);
int keepalive_remove_target(int target);  // 1 when the list is empty, else 0
int keepalive_get_reply_mask();
int keepalive_target_replied(int target);
int keepalive_get_sent(int target);
int keepalive_get_replies(int target);
bool keepalive_is_idle();  // the monitor is suspended
void keepalive_resume();
void keepalive_request_suspend();
int keepalive_node_count();  // nodes in the list

// The game-server check.
int gsrv_check_start();  // 0, or -501 (service not ready, a check running, no lock)
int gsrv_check_poll();   // 0 undecided, 1 reachable, -1 unreachable or no check
void gsrv_check_finish();
bool gsrv_server_unreachable();

// Tests: the cycle's length in ms (1000; real time).
void keepalive_set_cycle_ms(int ms);

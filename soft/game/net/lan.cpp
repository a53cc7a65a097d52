// The cabinet LAN link: member table, packets, pings and the "NETWORK" thread.
#include "net/lan.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "core/log.h"
#include "core/sema.h"
#include "core/thread_table.h"
#include "netpatch/crc16.h"
#include "platform/os/clock.h"
#include "platform/os/settings.h"
#include "platform/os/sockets.h"

namespace {

// Keeps one shared member table behind a named lock and sends pings from it over UDP. The table is
// built on first use; accessors hold its lock through table_guard, while the _unlocked helpers
// expect it held already. A ping to everyone copies the node ids under the lock, then looks each
// member up again, fills the packet and sends it with the lock released. Peer objects live outside
// the table in two global sets, and a ping needs the one named by the member's peer_index to
// exist. The network thread publishes whether the socket layer started.
std::atomic<int> g_lan_status{0};

std::mutex g_table_life;  // guards building and destroying the table, not its contents
// Null until first use and after a destroy; the release store publishes a finished table to the
// acquire load.
std::atomic<lan_member_table *> g_table{nullptr};

lan_server_set g_server;
lan_client_set g_client;
lan_object g_objects[2];

constexpr uint8_t kModelCode[3] = {'J', '4', '2'};

// The words the packet keeps in the sender's byte order are written little-endian.
void put_le16(uint8_t *p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// High byte first, for the length and CRC fields of the header: 480 (0x01E0) is written as 01 E0.
void put_be16(uint8_t *p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

lan_send_buffer *send_buffer_create() {
  lan_send_buffer *b = new (std::nothrow) lan_send_buffer;
  if (!b) return nullptr;
  b->lock = sema_create(1, 1, "HBNET_BUFFER", nullptr);
  return b;
}

void send_buffer_destroy(lan_send_buffer *b) {
  if (!b) return;
  sema_destroy(b->lock);
  delete b;
}

lan_member_table *table() { return lan_get_member_table(); }

// Holds the table's lock for one scope. The lock has a single count, so a thread that already
// holds it would wait for itself here; code under a guard must not call the public accessors.
struct table_guard {
  lan_member_table *t;
  table_guard() : t(table()) { sema_wait(t->lock, kWaitInfinite); }
  ~table_guard() { sema_release(t->lock, 1, nullptr); }
  table_guard(const table_guard &) = delete;
  table_guard &operator=(const table_guard &) = delete;
};

bool slot_ok(int slot) { return slot >= 0 && slot < kLanMembers; }

// Clamps the stored count to 0..10, so a loop over the slots stays inside the array whatever the
// field holds.
int member_count(const lan_member_table *t) {
  return t->member_count < 0 ? 0 : (t->member_count > kLanMembers ? kLanMembers : t->member_count);
}

// Under the lock.
int8_t find_id_unlocked(const lan_member_table *t, const ipv4_address *address) {
  if (!address) return -1;
  for (int i = 0; i < member_count(t); ++i)
    if (ipv4_equals(t->slots[i].address, address)) return t->slots[i].node_id;
  return -1;
}

// The member slot of a node id, or -1. Under the lock.
int slot_of_unlocked(const lan_member_table *t, int node_id) {
  if (node_id < 0 || node_id >= kLanMembers) return -1;
  int slot = t->slot_of_id[node_id];
  // The map entry is believed only if its slot is in use and carries the same id. With three
  // members an unset entry, 9, fails the first test; an outdated entry fails the second.
  if (slot >= member_count(t) || t->slots[slot].node_id != node_id) return -1;
  return slot;
}

// Goes from address to node id and from there through slot_of_id to the slot. The pointer leads
// into the table, so it is good only while the caller holds the lock.
const lan_member *member_by_address(const lan_member_table *t, const ipv4_address *address) {
  int8_t id = find_id_unlocked(t, address);
  if (id < 0 || id >= kLanMembers) return nullptr;
  int slot = t->slot_of_id[id];
  return slot_ok(slot) ? &t->slots[slot] : nullptr;
}

const lan_peer *peer_of(bool server, int index) {
  if (!slot_ok(index)) return nullptr;
  return server ? g_server.peers[index][0] : g_client.peers[index];
}

// Sends one ping of `size` payload bytes (cut to 0..464) to the member with that node id. Bytes
// sent, or -1 when nothing was sent.
int send_ping(bool server, int node_id, int size) {
  uint32_t to = 0;
  uint8_t packet[kLanMaxPacket];
  if (size < 0) size = 0;
  if (size > kLanMaxPayload) size = kLanMaxPayload;
  const int length = size + kLanHeaderSize;  // at most 480, the longest packet sent
  {
    table_guard g;
    int slot = slot_of_unlocked(g.t, node_id);
    if (slot < 0) return -1;
    const lan_member &m = g.t->slots[slot];
    // The peer object only has to exist; the destination itself comes from the member's address.
    if (!peer_of(server, m.peer_index) || !m.address) return -1;
    to = ipv4_get_u32(m.address);
    put_le16(packet + 8, 8);
    put_le16(packet + 10, 0);
    packet[12] = static_cast<uint8_t>(g.t->own_id);
    packet[13] = kLanMessagePing;
    put_le16(packet + 14, g.t->table_word);
    // The clock is stored under the own id, not the receiver's, so pinging several members leaves
    // the time of the last one.
    if (g.t->own_id >= 0 && g.t->own_id < kLanMembers) g.t->sent_ms[g.t->own_id] = os_ms();
  }
  std::memset(packet + kLanHeaderSize, 0x01, static_cast<size_t>(size));
  // Must come last: the CRC covers the words from byte 8 on and the payload, so a later change to
  // any of them would make it wrong.
  lan_packet_header(packet, length, 0);
  return os_udp_send(to, os_lan_port(), packet, length);
}

// The ids are copied first because send_ping takes the same lock. A member whose id has gone from
// the table in between is simply refused there.
void ping_members(int size) {
  int8_t ids[kLanMembers];
  int n = 0;
  bool server = false;
  {
    table_guard g;
    server = g.t->is_server != 0;
    n = member_count(g.t);
    for (int i = 0; i < n; ++i) ids[i] = g.t->slots[i].node_id;
  }
  for (int i = 0; i < n; ++i) send_ping(server, ids[i], size);
}

}  // namespace

// ---- member table

lan_member_table *lan_get_member_table() {
  lan_member_table *t = g_table.load(std::memory_order_acquire);
  if (t) return t;
  std::lock_guard<std::mutex> l(g_table_life);
  // Looks again under the mutex, as another thread may have built the table since the first load;
  // without this two tables could be made.
  t = g_table.load(std::memory_order_relaxed);
  if (!t) {
    t = new lan_member_table;
    for (uint16_t &s : t->slot_of_id) s = 9;
    t->lock = sema_create(1, 1, "HBNET_MEMBER", nullptr);
    g_table.store(t, std::memory_order_release);
  }
  return t;
}

void lan_member_table_init() { (void)lan_get_member_table(); }

void lan_member_table_destroy() {
  std::lock_guard<std::mutex> l(g_table_life);
  // The pointer is cleared before anything is freed, so the next use builds a new table. The
  // members' addresses and the peer objects are not freed here.
  lan_member_table *t = g_table.exchange(nullptr, std::memory_order_acq_rel);
  if (!t) return;
  send_buffer_destroy(t->send_buffer);
  sema_destroy(t->lock);
  delete t;
}

// Lock and unlock each fetch the table anew, so it must not be destroyed between the two calls.
void lan_member_lock() { sema_wait(table()->lock, kWaitInfinite); }
void lan_member_unlock() { sema_release(table()->lock, 1, nullptr); }

int8_t lan_find_id_by_ip(const ipv4_address *address) {
  table_guard g;
  return find_id_unlocked(g.t, address);
}

int8_t lan_get_member_id(int slot) {
  if (!slot_ok(slot)) return -1;
  table_guard g;
  return g.t->slots[slot].node_id;
}

uint32_t lan_get_member_ip(ipv4_address *out, int slot) {
  if (!slot_ok(slot)) return 0;
  table_guard g;
  const ipv4_address *a = g.t->slots[slot].address;
  if (!a) return 0;
  if (out) ipv4_set_u32(out, a->address);
  return a->address;
}

uint8_t lan_get_member_connected(int slot) {
  if (!slot_ok(slot)) return 0;
  table_guard g;
  return g.t->slots[slot].connected;
}

int32_t lan_get_recv_count(const ipv4_address *address) {
  table_guard g;
  const lan_member *m = member_by_address(g.t, address);
  return m ? m->recv_count : 0;
}

int32_t lan_get_delay(const ipv4_address *address) {
  table_guard g;
  const lan_member *m = member_by_address(g.t, address);
  return m ? m->delay : 0;
}

uint8_t lan_is_server() {
  table_guard g;
  return g.t->is_server;
}

uint8_t lan_get_server_connected() {
  table_guard g;
  return g.t->server_connected;
}

uint32_t lan_get_own_ip(ipv4_address *out) {
  table_guard g;
  uint32_t a = g.t->own_address ? g.t->own_address->address : 0;
  if (out) ipv4_set_u32(out, a);
  return a;
}

int8_t lan_get_own_id() {
  table_guard g;
  return g.t->own_id;
}

void lan_set_mode(int32_t mode) {
  table_guard g;
  g.t->mode = mode;
}

int lan_get_own_entry(lan_peer_record *record) {
  table_guard g;
  if (record && g.t->own_address && g.t->own_id >= 0) {
    record->node_id = g.t->own_id;
    record->address = g.t->own_address->address;
  }
  g.t->mode = 1;
  return 1;
}

// The new buffer is made before the lock is taken and the old one destroyed after it is released,
// which keeps allocation out of the locked part. The members keep pointers into records, so the
// array must outlive the binding; a null records unbinds everyone.
int lan_bind_members(lan_peer_record *records, int count) {
  lan_send_buffer *fresh = send_buffer_create();
  lan_send_buffer *old = nullptr;
  {
    table_guard g;
    for (int i = 0; i < member_count(g.t); ++i) {
      lan_member &m = g.t->slots[i];
      if (!records || i >= count) {
        m.peer_record = nullptr;
        continue;
      }
      records[i].node_id = m.node_id;
      records[i].address = ipv4_get_u32(m.address);
      m.peer_record = &records[i];
    }
    old = g.t->send_buffer;
    g.t->send_buffer = fresh;
  }
  send_buffer_destroy(old);
  return 1;
}

bool lan_get_local_ip(ipv4_address *out) {
  char name[256];
  uint32_t a = 0;
  // out is written only when both look-ups succeed.
  if (!os_host_name(name, sizeof name) || !os_host_ipv4(name, &a)) return false;
  if (out) ipv4_set_u32(out, a);
  return true;
}

// ---- pings and packets

int lan_ping(int node_id, int size) {
  // A negative id ignores size and uses the fixed one: 512 is cut to 464, which with the 16 header
  // bytes gives 480.
  if (node_id < 0) {
    ping_members(kLanPingAllSize);
    return 1;
  }
  send_ping(lan_is_server() != 0, node_id, size);
  return 1;
}

int lan_ping_all(int32_t argument) {
  {
    table_guard g;
    g.t->ping_argument = argument;
  }
  ping_members(kLanPingAllSize);
  return 1;
}

void lan_packet_header(uint8_t *packet, int length, uint8_t kind) {
  if (!packet || length < 8 || length > 0xFFFF) return;
  std::memcpy(packet, kModelCode, 3);
  packet[3] = kind;
  put_be16(packet + 4, static_cast<uint16_t>(length));
  // The CRC field is zeroed before the sum is taken, because the sum runs over it too; a receiver
  // has to zero it likewise to get the same value.
  put_be16(packet + 6, 0);
  put_be16(packet + 6, lan_crc16(0xFFFF, packet, length));
}

// The online-update library's CRC starts from the standard preset 0xFFFF. A reflected CRC-16 has
// shifted its preset out of the register after two bytes, so a preset P gives the CRC of the data
// with P ^ 0xFFFF xor-ed into its first two bytes (low byte first); after a single byte the high
// half of that difference is still in the register and is xor-ed into the result.
uint16_t lan_crc16(uint16_t initial, const uint8_t *data, int length) {
  // No data leaves the preset as it was, so only the final complement applies: 0xFFFF gives 0.
  if (!data || length <= 0) return static_cast<uint16_t>(~initial);
  if (initial == 0xFFFF) return netpatch_crc16_calc(data, static_cast<size_t>(length));
  // For a preset of 0 the difference is 0xFFFF, so both leading bytes are inverted. The work is
  // done on a copy because the caller's data is const.
  const uint16_t diff = static_cast<uint16_t>(initial ^ 0xFFFF);
  if (length == 1) {
    const uint8_t b = static_cast<uint8_t>(data[0] ^ (diff & 0xFF));
    return static_cast<uint16_t>(netpatch_crc16_calc(&b, 1) ^ (diff >> 8));
  }
  std::vector<uint8_t> copy(data, data + length);
  copy[0] ^= static_cast<uint8_t>(diff);
  copy[1] ^= static_cast<uint8_t>(diff >> 8);
  return netpatch_crc16_calc(copy.data(), copy.size());
}

// ---- the "NETWORK" thread

int lan_network_thread(worker_thread *self) {
  named_sema *status = sema_create(1, 1, "HBNET_STATUS", nullptr);
  const bool up = os_net_start();
  sema_wait(status, kWaitInfinite);
  g_lan_status.store(up ? 1 : 0, std::memory_order_release);
  sema_release(status, 1, nullptr);
  // Stops the socket layer only if the start succeeded; the status word keeps the result of the
  // start.
  if (up) os_net_stop();
  sema_destroy(status);
  if (os_setting_int("HB_TRACE_LAN", 0, 0, 1)) sys_log("LAN status %d\n", up ? 1 : 0);
  thread_mark_finished(self);
  return 0;
}

int lan_get_status() { return g_lan_status.load(std::memory_order_acquire); }

// ---- peer objects

bool lan_peer_is_set(const lan_peer *p) { return p && p->kind == 1; }

void lan_object_init() {
  for (lan_object &o : g_objects) o = lan_object{};
}
void lan_object_destroy() { lan_object_init(); }

void lan_server_init() {
  // Deletes the peers of an earlier set first, so a repeated init does not leak them.
  lan_server_destroy();
  g_server.head = lan_peer{1, 0, {}};
}

// Each pointer is nulled after its delete, so a second destroy does nothing and peer_of finds no
// peer. The head is left as it is.
void lan_server_destroy() {
  for (auto &row : g_server.peers)
    for (lan_peer *&p : row) {
      delete p;
      p = nullptr;
    }
}

void lan_client_init() {
  lan_client_destroy();
  g_client.head = lan_peer{1, 0, {}};
}

void lan_client_destroy() {
  for (lan_peer *&p : g_client.peers) {
    delete p;
    p = nullptr;
  }
  for (lan_peer *&p : g_client.extra) {
    delete p;
    p = nullptr;
  }
}

lan_server_set *lan_get_server() { return &g_server; }
lan_client_set *lan_get_client() { return &g_client; }

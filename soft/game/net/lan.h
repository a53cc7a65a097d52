// The cabinet LAN link: the member table of up to ten cabinets, its LAN packets and pings, and the
// "NETWORK" thread that starts and ends the socket layer. The link only sends: nothing receives
// and nothing adds members here, so on a cabinet the table stays empty and a ping sends nothing.
#pragma once
#include <cstdint>

#include "net/netinfo.h"

struct named_sema;
class worker_thread;

constexpr int kLanMembers = 10;
constexpr int kLanHeaderSize = 16;
constexpr int kLanMaxPayload = 464;
constexpr int kLanMaxPacket = kLanHeaderSize + kLanMaxPayload;  // 480
constexpr int kLanPingAllSize = 512;                             // asked by the every-member pings
constexpr uint8_t kLanMessagePing = 3;

// Filled for the caller by lan_bind_members (8 bytes).
struct lan_peer_record {
  int32_t node_id;
  uint32_t address;  // network order, as ipv4_address
};

// One slot of the member table.
struct lan_member {
  int8_t node_id = 0;
  int8_t peer_index = 0;                   // index of the member's peer object in the peer sets
  lan_peer_record *peer_record = nullptr;  // the caller's record bound by lan_bind_members
  int32_t recv_count = 0;                  // shown as "recv nr" by the LAN tests
  int32_t delay = 0;
  ipv4_address *address = nullptr;         // the member's address, owned by whoever adds it
  uint8_t connected = 0;
};

// A peer object: kind 0, or 1 for the peer sets (see lan_peer_is_set).
struct lan_peer {
  int32_t kind = 0;
  int32_t word = 0;
  ipv4_address address;
};
bool lan_peer_is_set(const lan_peer *p);

// The peer sets own the peer objects they point at (deleted with the set). A ping goes through the
// server set's row `peer_index` (its first column) or the client set's entry `peer_index`.
struct lan_server_set {
  lan_peer head{1, 0, {}};
  lan_peer *peers[kLanMembers][3] = {};
};
struct lan_client_set {
  lan_peer head{1, 0, {}};
  lan_peer *peers[kLanMembers] = {};
  lan_peer *extra[2] = {};
};
// The small LAN object; there are two of them and they hold nothing.
struct lan_object {
  int32_t unused = 0;
};

// The send buffer made when members are bound.
struct lan_send_buffer {
  named_sema *lock = nullptr;  // "HBNET_BUFFER"
  uint8_t flag = 0;
  uint8_t ring[1440] = {};
  int32_t read_pos = 0;        // offsets into ring
  int32_t write_pos = 0;
  int32_t end_mark = 1416;
};

struct lan_member_table {
  lan_member slots[kLanMembers];
  // The own entry.
  int8_t own_id = 0;
  int32_t mode = 0;
  ipv4_address *own_address = nullptr;
  uint16_t table_word = 0;  // copied into every packet header
  uint8_t is_server = 0;
  uint8_t server_connected = 0;
  int32_t member_count = 0;
  uint16_t slot_of_id[kLanMembers];  // node id -> slot; 9 until set
  named_sema *lock = nullptr;        // "HBNET_MEMBER": every read and write of the table
  uint32_t sent_ms[kLanMembers] = {};  // millisecond clock of the last ping, per sender's node id
  int32_t ping_argument = 0;           // what lan_ping_all was last given
  lan_send_buffer *send_buffer = nullptr;
};

// The global table, built on first use (so also by any accessor below); destroy gives back its
// locks and the send buffer, and the next use builds it afresh. Destroy only while no other thread
// uses the link.
void lan_member_table_init();
void lan_member_table_destroy();
lan_member_table *lan_get_member_table();

// Take (waiting without limit) and release "HBNET_MEMBER". Every accessor below takes it itself,
// so a holder calls none of them.
void lan_member_lock();
void lan_member_unlock();

// Node id of the member with that address, or -1.
int8_t lan_find_id_by_ip(const ipv4_address *address);
// Per slot 0..9: the node id (-1 outside), the address (copied into out when the member has one;
// 0 when none or outside), the connected byte (0 outside).
int8_t lan_get_member_id(int slot);
uint32_t lan_get_member_ip(ipv4_address *out, int slot);
uint8_t lan_get_member_connected(int slot);
// By the member's address: its receive count and delay; 0 for an address that is no member.
int32_t lan_get_recv_count(const ipv4_address *address);
int32_t lan_get_delay(const ipv4_address *address);
uint8_t lan_is_server();
uint8_t lan_get_server_connected();
// The own address (0 when unset; out gets it, or 0.0.0.0).
uint32_t lan_get_own_ip(ipv4_address *out);
int8_t lan_get_own_id();
void lan_set_mode(int32_t mode);
// Fills record with the own id and address when the address is set and the id not negative;
// sets the mode to 1. Returns 1.
int lan_get_own_entry(lan_peer_record *record);
// Fills records[i] (i < count) with member i's id and address and binds it to the member (a member
// beyond count is left unbound); then replaces the send buffer with a new one. Returns 1.
int lan_bind_members(lan_peer_record *records, int count);
// The first IPv4 address of this computer's host name; false when the name or its look-up fails.
bool lan_get_local_ip(ipv4_address *out);

// Pings: node id below 0 pings every member with 512 bytes (cut to 464), otherwise one ping of
// size bytes (cut to 0..464) goes to that member; sent through the server set when this cabinet is
// the server, else the client set. Returns 1 whether anything was sent or not.
int lan_ping(int node_id, int size);
// Stores the argument and pings each member with 512 bytes. Returns 1.
int lan_ping_all(int32_t argument);

// Writes the model code, kind, length and CRC (bytes 0-7) of the packet of `length` bytes (the
// CRC over all of them with bytes 6-7 zero). Nothing is written for a length below 8.
void lan_packet_header(uint8_t *packet, int length, uint8_t kind);
// CRC-16/X-25 (reflected 0x8408, final complement) from the register preset `initial` (0xFFFF for
// the standard CRC).
uint16_t lan_crc16(uint16_t initial, const uint8_t *data, int length);

int lan_network_thread(worker_thread *self);  // entry of "NETWORK"
int lan_get_status();                          // the thread's status word: 1 ready, 0 failed

// The global peer objects. They are plain records without named locks, ready before main; destroy
// deletes the peer objects a set holds (at exit, or between tests).
void lan_object_init();
void lan_object_destroy();
void lan_server_init();
void lan_server_destroy();
void lan_client_init();
void lan_client_destroy();
lan_server_set *lan_get_server();  // read and written under "HBNET_MEMBER"
lan_client_set *lan_get_client();

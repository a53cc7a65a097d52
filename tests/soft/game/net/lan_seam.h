// Test seam of the LAN link: nothing in the program adds members, so tests fill the table
// themselves, under the table's lock.
#pragma once
#include "net/lan.h"

struct lan_seam_member {
  int8_t node_id;
  ipv4_address *address;
  bool server_peer;  // a peer object in the server set's row
  bool client_peer;  // a peer object in the client set
  int32_t recv_count = 0;
  int32_t delay = 0;
};

// Appends a member in the next free slot; the peer sets own the peer objects it makes.
inline int lan_seam_add_member(const lan_seam_member &m) {
  lan_member_lock();
  lan_member_table *t = lan_get_member_table();
  const int slot = t->member_count++;
  lan_member &s = t->slots[slot];
  s.node_id = m.node_id;
  s.peer_index = static_cast<int8_t>(slot);
  s.address = m.address;
  s.recv_count = m.recv_count;
  s.delay = m.delay;
  t->slot_of_id[m.node_id] = static_cast<uint16_t>(slot);
  if (m.server_peer) lan_get_server()->peers[slot][0] = new lan_peer;
  if (m.client_peer) lan_get_client()->peers[slot] = new lan_peer;
  lan_member_unlock();
  return slot;
}

inline void lan_seam_set_own(int8_t own_id, ipv4_address *own_address, uint16_t table_word, uint8_t is_server) {
  lan_member_lock();
  lan_member_table *t = lan_get_member_table();
  t->own_id = own_id;
  t->own_address = own_address;
  t->table_word = table_word;
  t->is_server = is_server;
  lan_member_unlock();
}

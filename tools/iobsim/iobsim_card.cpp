// The simulated card units: packet lengths and answers of the unit opcodes, the card's moves
// (mouth, inside, out), image reads and writes, and the injected faults.
#include "tools/iobsim/iobsim_card.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "tools/iobsim/iobsim_local.h"

namespace {

uint8_t sum8(const uint8_t *p, size_t n) {
  unsigned s = 0;
  for (size_t i = 0; i < n; ++i) s += p[i];
  return static_cast<uint8_t>(s);
}

// Payload length of an opcode without its unit bits; -1 for one the units do not know.
int payload_of(int base) {
  switch (base) {
    case 0x00: case 0x01: case 0x10: case 0x11: case 0x12: case 0x18: case 0x1E: case 0x1F: return 1;
    case 0x14: case 0x15: return 2;
    case 0x16: return 129;
    default: return -1;
  }
}

// The card board index (0, 1) of bus node `node`, -1 when it is not one of the first two.
int board_of_node(iobsim &s, int node) {
  int board = 0;
  for (int i = 1; i < node && i <= static_cast<int>(s.nodes.size()); ++i)
    if (s.nodes[static_cast<size_t>(i - 1)].kind == kSimCard) ++board;
  return board < 2 ? board : -1;
}

void note(iobsim &s, int slot, const char *what) { s.log_line("card " + std::to_string(slot) + " " + what); }

void pull_out(sim_card_slot &c) {
  c.present = false;
  c.inside = false;
}

// Status byte: bit 7 card inside, bit 1 card in the mouth, bit 0 fault.
uint8_t status_byte(const sim_card_slot &c) {
  if (c.dead) return 0x01;
  return static_cast<uint8_t>((c.inside ? 0x80 : 0) | (c.present && !c.inside ? 0x02 : 0) | (c.fault ? 0x01 : 0));
}

// Carries out a command (its final answer); the answer's status.
uint8_t perform(iobsim &s, int slot, int base, const uint8_t *p) {
  sim_card_slot &c = s.cards.slots[slot];
  switch (base) {
    case 0x00:  // board reset: both units
      for (int u = 0; u < 2; ++u) {
        sim_card_slot &x = s.cards.slots[(slot & ~1) + u];
        x.armed = false;
        x.fault = false;
      }
      ++s.cards.board_resets[slot / 2];
      return 0;
    case 0x10:
      c.armed = false;
      c.fault = false;
      ++c.unit_resets;
      return 0;
    case 0x14:
      switch (p[1]) {
        case 0x00:  // take in
          if (c.present) c.inside = true;
          c.armed = false;
          return 0;
        case 0x01:  // open for a card
          ++c.accepts;
          if (c.present) c.inside = true;
          else c.armed = true;
          return 0;
        case 0x02:  // eject
          if (c.inside) {
            c.inside = false;
            ++c.ejects;
            note(s, slot, "ejected");
          }
          return 0;
        case 0x04:  // read into the unit's buffer
          if (!c.inside) return 2;
          std::memcpy(c.read_buffer, c.image, kSimCardImage);
          if (c.corrupt_reads > 0) {
            --c.corrupt_reads;
            c.read_buffer[20] ^= 0x01;
          }
          ++c.reads;
          return 0;
        case 0x05:  // write the transferred image
          if (!c.inside) return 2;
          std::memcpy(c.image, c.transfer, kSimCardImage);
          if (c.corrupt_writes > 0) {
            --c.corrupt_writes;
            c.image[30] ^= 0x5A;
          }
          ++c.writes;
          note(s, slot, "written");
          if (!c.save_path.empty()) {
            std::ofstream f(c.save_path, std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char *>(c.image), kSimCardImage);
          }
          return 0;
        default: return 2;
      }
    case 0x16:
      std::memcpy(c.transfer, p + 1, 128);
      if (c.remove_on_write) {
        c.remove_on_write = false;
        pull_out(c);
        note(s, slot, "removed");
      }
      return 0;
    case 0x1E:
      if (!c.inside) return 2;
      std::memcpy(c.image, c.transfer, 5);
      ++c.header_writes;
      note(s, slot, "header");
      return 0;
    default: return 0;
  }
}

bool has_poll(int base) { return base == 0x00 || base == 0x10 || base == 0x14 || base == 0x1E; }

}  // namespace

size_t iobsim_card_frame(iobsim &s, int node) {
  const std::vector<uint8_t> &r = s.bus_in;
  if (r.size() < 5) return 0;
  int base = r[3] & 0x3F, unit = r[3] >> 6;
  int payload = payload_of(base);
  size_t total = static_cast<size_t>(4 + (payload < 0 ? 1 : payload) + 1);
  if (r.size() < total) return 0;
  if (r[total - 1] != sum8(&r[1], total - 2)) return 1;  // damaged: wait for the next frame
  sim_node *n = s.node_at(node);
  int board = board_of_node(s, node);
  if (!n || n->mode != kModeRunning || payload < 0 || unit > 1 || board < 0) {
    s.send_bus(r.data(), total);  // the echo comes back, nobody answers
    return total;
  }
  int slot = board * 2 + unit;
  sim_card_slot &c = s.cards.slots[slot];
  const uint8_t *p = &r[4];
  s.cards.trace.emplace_back(slot, base);
  uint8_t a[130] = {};
  int len = base == 0x18 ? 130 : 2;
  if (base == 0x12) {
    a[1] = status_byte(c);
  } else if (base == 0x18) {
    std::memcpy(a + 2, c.read_buffer, 64);
    a[66] = c.read_buffer[64];
  } else if (base == 0x01 || base == 0x11 || base == 0x15 || base == 0x1F) {
    // A poll: busy while the count lasts, then the pending command completes.
    if (c.busy_left > 0) {
      --c.busy_left;
      a[1] = 1;
    } else if (c.pending >= 0) {
      int op = c.pending;
      c.pending = -1;
      const uint8_t arg[2] = {0x01, c.pending_motion};
      a[1] = perform(s, slot, op, arg);
    }
  } else if (c.dead || c.errors_next > 0) {
    if (!c.dead) --c.errors_next;
    a[1] = 2;
  } else if (c.busy_next > 0 && has_poll(base)) {
    c.busy_left = c.busy_next - 1;
    c.busy_next = 0;
    c.pending = base;
    c.pending_motion = base == 0x14 ? p[1] : 0;
    a[1] = 1;
  } else {
    a[1] = perform(s, slot, base, p);
  }
  s.answer(r.data(), total, a, len);
  return total;
}

bool iobsim_card_command(iobsim &s, std::istream &in, const std::string &line, std::string *error) {
  auto fail = [&](const char *what) {
    if (error) *error = std::string(what) + ": \"" + line + "\"";
    return false;
  };
  std::string what;
  int slot;
  if (!(in >> what >> slot) || slot < 0 || slot >= kSimCardSlots) return fail("card needs a command and a slot 0..3");
  sim_card_slot &c = s.cards.slots[slot];
  int v = 0;
  if (what == "insert" || what == "place" || what == "save") {
    std::string path;
    if (!(in >> path)) return fail("needs a path");
    if (what == "save") {
      c.save_path = path;
      return true;
    }
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (!f.is_open() && bytes.empty()) return fail("cannot read the card image");
    if (bytes.size() != kSimCardImage) return fail("a card image has 65 bytes");
    std::memcpy(c.image, bytes.data(), kSimCardImage);
    c.present = true;
    c.inside = what == "insert" && c.armed;
    c.armed = c.armed && !c.inside;
    note(s, slot, "inserted");
    return true;
  }
  if (what == "remove") {
    pull_out(c);
    note(s, slot, "removed");
    return true;
  }
  if (what == "remove_on_write") {
    c.remove_on_write = true;
    return true;
  }
  if (!(in >> v) || v < 0) return fail("needs a number");
  if (what == "busy") c.busy_next = v;
  else if (what == "error") c.errors_next = v;
  else if (what == "fault") c.fault = v != 0;
  else if (what == "dead") c.dead = v != 0;
  else if (what == "corrupt_writes") c.corrupt_writes = v;
  else if (what == "corrupt_reads") c.corrupt_reads = v;
  else return fail("unknown card command");
  return true;
}

bool iobsim_card_image(iobsim *s, int slot, uint8_t out[kSimCardImage]) {
  std::lock_guard<std::mutex> g(s->lock);
  if (slot < 0 || slot >= kSimCardSlots || !s->cards.slots[slot].present) return false;
  std::memcpy(out, s->cards.slots[slot].image, kSimCardImage);
  return true;
}

iobsim_card_info iobsim_card_state(iobsim *s, int slot) {
  std::lock_guard<std::mutex> g(s->lock);
  iobsim_card_info i;
  if (slot < 0 || slot >= kSimCardSlots) return i;
  const sim_card_slot &c = s->cards.slots[slot];
  i.present = c.present;
  i.inside = c.inside;
  i.armed = c.armed;
  i.writes = c.writes;
  i.header_writes = c.header_writes;
  i.reads = c.reads;
  i.ejects = c.ejects;
  i.accepts = c.accepts;
  i.unit_resets = c.unit_resets;
  i.board_resets = s->cards.board_resets[slot / 2];
  return i;
}

bool iobsim_card_insert(iobsim *s, int slot, const uint8_t *image, int size) {
  std::lock_guard<std::mutex> g(s->lock);
  if (slot < 0 || slot >= kSimCardSlots || size != kSimCardImage) return false;
  sim_card_slot &c = s->cards.slots[slot];
  std::memcpy(c.image, image, kSimCardImage);
  c.present = true;
  c.inside = c.armed;
  c.armed = false;
  note(*s, slot, "inserted");
  return true;
}

std::vector<std::pair<int, int>> iobsim_card_trace(iobsim *s) {
  std::lock_guard<std::mutex> g(s->lock);
  return s->cards.trace;
}

void iobsim_card_clear_trace(iobsim *s) {
  std::lock_guard<std::mutex> g(s->lock);
  s->cards.trace.clear();
}

// The simulated boards: frame parser of the bus, the nodes' bring-up, runtime and loader answers,
// the gun-sensor units, and the scenario commands.
#include "tools/iobsim/iobsim.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/os/clock.h"
#include "tools/iobsim/iobsim_local.h"

namespace {

uint8_t sum8(const uint8_t *p, size_t n) {
  unsigned s = 0;
  for (size_t i = 0; i < n; ++i) s += p[i];
  return static_cast<uint8_t>(s);
}

// Main board input bits: name -> (poll answer input byte, bit).
struct bit_def {
  const char *name;
  int byte, bit;
};
const bit_def kMainBits[] = {
    {"test", 1, 1},     {"coinsw0", 1, 0},  {"coinsw1", 3, 0},  {"service0", 0, 6}, {"service1", 2, 6},
    {"din0", 0, 7},     {"din1", 2, 7},     {"din2", 0, 5},     {"din3", 2, 5},     {"din4", 0, 4},
    {"din5", 2, 4},     {"din6", 0, 3},     {"din7", 2, 3},     {"din8", 0, 2},     {"din9", 2, 2},
    {"din10", 0, 1},    {"din11", 2, 1},    {"din12", 0, 0},    {"din13", 2, 0},    {"din14", 1, 7},
    {"din15", 3, 7},    {"din16", 1, 6},    {"din17", 3, 6},    {"extra0", 1, 5},   {"extra1", 3, 5},
    {"extra2", 1, 4},   {"extra3", 3, 4},
};

// Runtime payload and answer lengths by board kind and opcode.
struct op_def {
  int kind, opcode, payload, answer;
};
const op_def kOps[] = {
    {kSimMain, 0x00, 1, 2},  {kSimMain, 0x10, 2, 2}, {kSimMain, 0x11, 3, 2}, {kSimMain, 0x30, 3, 1},
    {kSimMain, 0x32, 5, 1},  {kSimMain, 0x40, 2, 1}, {kSimMain, 0x48, 1, 65}, {kSimMain, 0x28, 2, 66},
    {kSimGun, 0x00, 1, 2},   {kSimGun, 0x01, 1, 2},  {kSimGun, 0x40, 1, 2},  {kSimGun, 0x46, 1, 9},
    {kSimGun, 0x47, 2, 1},   {kSimGun, 0x49, 1, 17},
};

const op_def *find_op(int kind, int opcode) {
  for (const auto &o : kOps)
    if (o.kind == kind && o.opcode == opcode) return &o;
  return nullptr;
}

uint32_t type_of(int kind) {
  switch (kind) {
    case kSimMain: return 0x010000;
    case kSimGun: return 0x000601;
    case kSimCard: return 0x000201;
    default: return 0x000999;
  }
}

int kind_of_name(const std::string &n) {
  if (n == "main") return kSimMain;
  if (n == "gun") return kSimGun;
  if (n == "card") return kSimCard;
  if (n == "other") return kSimOther;
  return -1;
}

}  // namespace

// ---- bus ----

void iobsim::send_bus(const uint8_t *b, size_t n) {
  if (bus_silent) return;
  uint32_t due = os_ms() + static_cast<uint32_t>(reply_delay);
  for (size_t i = 0; i < n; ++i) bus_out.push_back({due, b[i]});
}

void iobsim::log_line(const std::string &line) {
  if (record_file.is_open()) {
    record_file << line << '\n';
    record_file.flush();
  }
}

sim_node *iobsim::node_at(int n) {
  if (n < 1 || n > static_cast<int>(nodes.size())) return nullptr;
  return &nodes[static_cast<size_t>(n - 1)];
}

sim_node *iobsim::node_of_kind(int kind) {
  for (auto &n : nodes)
    if (n.kind == kind) return &n;
  return nullptr;
}

void iobsim::reset_nodes() {
  for (auto &n : nodes) {
    if (n.mode == kModeBlockLoader && n.download_complete && !n.keep_version && n.image_len >= 1031) {
      std::memcpy(n.version, n.image.data() + 1028, 3);
    }
    n.mode = kModeIdle;
    n.download_complete = false;
  }
}

// Bring-up frames AA AA ...; returns the bytes used, 0 to wait for more.
size_t iobsim::bring_up_frame() {
  const std::vector<uint8_t> &r = bus_in;
  if (r.size() < 4) return 0;
  if (r[2] == 0xAA && r[3] == 0x55) {
    ++record.resets;
    reset_nodes();
    last_was_reset = true;
    send_bus(r.data(), 4);
    return 4;
  }
  if (r[2] == 0x00 && r[3] == 0x00) {
    send_bus(r.data(), 4);
    return 4;
  }
  if (r[2] == 0x00 && r[3] == 0x01) {
    if (r.size() < 7) return 0;
    if (r[6] != sum8(&r[1], 5)) return 1;
    ++record.enumerations;
    uint8_t a[7] = {0xAA, 0xAA, 0x00, 0x01, 0x01, 0, 0};
    a[5] = static_cast<uint8_t>(enum_count >= 0 ? enum_count : static_cast<int>(nodes.size()));
    a[6] = sum8(a + 1, 5);
    if (bad_bringup > 0) { --bad_bringup; a[6] ^= 0x55; }
    send_bus(a, 7);
    return 7;
  }
  if (r.size() < 5) return 0;
  if (r[4] != sum8(&r[1], 3)) return 1;
  sim_node *n = node_at(r[2]);
  if (!n) return 5;  // no such node: nothing answers
  uint8_t a[28] = {};
  std::memcpy(a, r.data(), 5);
  a[5] = 0xAA;
  a[6] = 0x01;
  switch (r[3]) {
    case 0x02: {
      ++record.node_infos;
      uint32_t t = type_of(n->kind);
      a[11] = static_cast<uint8_t>(t >> 24);
      a[12] = static_cast<uint8_t>(t >> 16);
      a[13] = static_cast<uint8_t>(t >> 8);
      a[14] = static_cast<uint8_t>(t);
      a[15] = 0x01;
      std::memcpy(a + 16, n->version, 3);
      a[19] = 0x78; a[20] = 0x56; a[21] = 0x34; a[22] = 0x12;
      a[27] = sum8(a + 7, 20);
      if (bad_bringup > 0) { --bad_bringup; a[27] ^= 0x55; }
      else if (bad_node_info > 0) { --bad_node_info; a[27] ^= 0x55; }
      send_bus(a, 28);
      return 5;
    }
    case 0x03: case 0x04:
      a[12] = sum8(a + 7, 5);
      send_bus(a, 13);
      if (r[3] == 0x03) {
        n->mode = kModeRunning;
        ++record.starts;
        if (run_epoch < 0) run_epoch = os_ms();
      } else {
        n->mode = n->kind == kSimMain ? kModeMainLoader : kModeBlockLoader;
        n->image.assign(65536, 0xFF);
        n->image_len = 0;
        n->blocks_seen.clear();
        n->main_sum = 0;
        n->main_stage = 0;
        n->download_complete = false;
      }
      return 5;
    default:
      return 5;
  }
}

void iobsim::answer(const uint8_t *echo, size_t echo_len, const uint8_t *data, int len) {
  std::vector<uint8_t> out(echo, echo + echo_len);
  out.push_back(0xAA);
  out.push_back(0x01);
  out.push_back(0x00);
  out.push_back(0x00);
  out.insert(out.end(), data, data + len);
  uint8_t cs = sum8(out.data() + echo_len + 1, static_cast<size_t>(3 + len));
  if (bad_runtime > 0) {
    --bad_runtime;
    cs ^= 0x5A;
  }
  out.push_back(cs);
  send_bus(out.data(), out.size());
}

// Runtime packets AA 00 n op payload cs.
size_t iobsim::runtime_frame() {
  const std::vector<uint8_t> &r = bus_in;
  if (r.size() < 5) return 0;
  sim_node *n = node_at(r[2]);
  if (n && n->kind == kSimCard) return iobsim_card_frame(*this, r[2]);
  int kind = n ? n->kind : kSimOther;
  const op_def *op = find_op(kind, r[3]);
  int payload = op ? op->payload : r[4] + 1;
  size_t total = static_cast<size_t>(4 + payload + 1);
  if (r.size() < total) return 0;
  if (r[total - 1] != sum8(&r[1], total - 2)) return 1;  // damaged: wait for the next frame
  if (!n || n->mode != kModeRunning || !op) {
    send_bus(r.data(), total);  // the echo comes back, nobody answers
    return total;
  }
  const uint8_t *p = &r[4];
  uint8_t a[80] = {};
  switch (kind * 256 + r[3]) {
    case kSimMain * 256 + 0x00: case kSimGun * 256 + 0x00: case kSimGun * 256 + 0x01:
      a[0] = 1;
      a[1] = 0;
      break;
    case kSimMain * 256 + 0x10:
      record.outputs.push_back(p[1]);
      log_line("output " + std::to_string(p[1]));
      a[0] = 0x10;
      break;
    case kSimMain * 256 + 0x32:
      for (int m = 0; m < 4; ++m) {
        record.meters[m] += p[1 + m];
        if (p[1 + m]) log_line("meter " + std::to_string(m) + " " + std::to_string(p[1 + m]));
      }
      break;
    case kSimMain * 256 + 0x48:
      std::memcpy(a + 1, ident, 64);
      break;
    case kSimMain * 256 + 0x28: {
      ++record.main_polls;
      uint8_t in[4] = {};
      for (const auto &b : kMainBits)
        if (switches[b.name]) in[b.byte] |= static_cast<uint8_t>(1 << b.bit);
      std::memcpy(a + 2, in, 4);
      a[6] = static_cast<uint8_t>(coin_counter >> 8);
      a[7] = static_cast<uint8_t>(coin_counter);
      break;
    }
    case kSimGun * 256 + 0x40:
      a[1] = static_cast<uint8_t>((dip[0] ? 1 : 0) | (dip[1] ? 2 : 0));
      break;
    case kSimGun * 256 + 0x46:
      std::memcpy(a + 1, "R58F0100", 8);
      break;
    case kSimGun * 256 + 0x47:
      record.lamps.push_back(p[1]);
      {
        char t[32];
        std::snprintf(t, sizeof t, "lamps 0x%02X", p[1]);
        log_line(t);
      }
      break;
    case kSimGun * 256 + 0x49: {
      ++record.gun_polls;
      uint8_t *d = a + 1;
      for (int g = 0; g < 4; ++g) {
        d[g] = static_cast<uint8_t>(gun_counts[0][g]);
        d[4 + g] = static_cast<uint8_t>(gun_counts[1][g]);
        d[8 + g] = static_cast<uint8_t>(gun_counts[2][g]);
      }
      for (int grp = 0; grp < 3; ++grp) {
        uint8_t bits = 0x0F;
        for (int g = 0; g < 4; ++g)
          if (gun_buttons[grp][g]) bits = static_cast<uint8_t>(bits & ~(1 << (3 - g)));
        d[12 + grp] = bits;
      }
      break;
    }
    default: break;
  }
  answer(r.data(), total, a, op->answer);
  return total;
}

// Block loader frames AA FF n ... of a card or gun board.
size_t iobsim::block_loader_frame(sim_node &n, int index) {
  const std::vector<uint8_t> &r = bus_in;
  int op = r[3];
  size_t total = op == 0x00 ? 263 : op == 0xFF ? 22 : 5;
  if (r.size() < total) return 0;
  if (r[total - 1] != sum8(&r[1], total - 2)) return 1;
  send_bus(r.data(), total);  // the ring brings the frame back
  uint8_t a[76] = {};
  std::memcpy(a, r.data(), 5);
  a[5] = 0xAA;
  a[6] = 0x01;
  switch (op) {
    case 0x00: {
      int count = r[6] | (r[7] << 8);
      int block = r[8] | (r[9] << 8);
      record.blocks_received.push_back(block);
      bool first = n.blocks_seen.insert(block).second;
      if (block < 512 && !(first && n.drop_blocks.count(block))) {
        std::memcpy(n.image.data() + block * 128, &r[10], 128);
        n.confirmed.insert(block);
      }
      n.block_count = count;
      return total;
    }
    case 0x01:
      a[11] = n.block_error ? 0x20 : 0x00;
      a[12] = sum8(a + 7, 5);
      send_bus(a + 5, 8);
      return total;
    case 0x02:
      for (int b : n.confirmed)
        if (b < 512) a[11 + b / 8] |= static_cast<uint8_t>(0x80 >> (b % 8));
      a[75] = sum8(a + 7, 68);
      send_bus(a + 5, 71);
      return total;
    case 0xFF: {
      uint8_t v[6] = {0x01, 'O', 'K', 0, 0, 0};
      v[5] = sum8(v + 1, 4);
      send_bus(v, 6);
      n.image_len = static_cast<size_t>(n.block_count) * 128;
      n.download_complete = true;
      ++record.downloads_done[index];
      log_line("download " + std::to_string(index) + " done");
      return total;
    }
    default: return total;
  }
}

// Main board loader frames, stuffed; answers are 7 bytes without an echo.
size_t iobsim::main_loader_frame(sim_node &n, int index) {
  const std::vector<uint8_t> &r = bus_in;
  // Unstuff as far as the bytes go.
  std::vector<uint8_t> f;
  size_t used = 0;
  f.push_back(r[0]);
  used = 1;
  size_t want = 5;
  while (f.size() < want) {
    if (used >= r.size()) return 0;
    uint8_t b = r[used];
    if (b == 0xA5) {
      if (used + 1 >= r.size()) return 0;
      f.push_back(static_cast<uint8_t>(~r[used + 1]));
      used += 2;
    } else if ((b & 0xF0) == 0xA0) {
      return 1;  // an unstuffed 0xAx inside a frame: out of step
    } else {
      f.push_back(b);
      ++used;
    }
    if (f.size() == 4) {
      int op = f[3];
      want = op == 0x10 ? 1029 : op == 0x12 ? 135 : 5;
    }
  }
  if (f[want - 1] != sum8(&f[1], want - 2)) return used;
  uint8_t a[7] = {0xAA, 0x01, 0, 0, 0, 0, 0};
  switch (f[3]) {
    case 0x10: n.main_stage = 1; break;
    case 0x11: break;
    case 0x12: {
      uint32_t top = static_cast<uint32_t>(f[4] << 8 | f[5]);
      record.main_tops.push_back(static_cast<int>(top));
      if (top >= 4096 && top - 4096 + 128 <= 28672) {
        std::memcpy(n.image.data() + (top - 4096), &f[6], 128);
        for (int i = 0; i < 128; ++i) n.main_sum += f[6 + i];
      }
      break;
    }
    case 0x02:
      a[4] = static_cast<uint8_t>(n.main_sum >> 8);
      a[5] = static_cast<uint8_t>(n.main_sum);
      if (!n.keep_version) std::memcpy(n.version, n.image.data() + 24, 3);
      ++record.downloads_done[index];
      log_line("download " + std::to_string(index) + " done");
      break;
    default: break;
  }
  a[6] = sum8(a + 1, 5);
  send_bus(a, 7);
  return used;
}

void iobsim::parse_bus() {
  for (;;) {
    if (bus_in.empty()) return;

    if (bus_silent) {
      bus_in.clear();
      return;
    }
    if (bus_in[0] != 0xAA) {
      // The checksum byte after a closing reset comes back like the frame.
      if (last_was_reset && bus_in[0] == 0xA9) send_bus(bus_in.data(), 1);
      if (bus_in[0] == 0) ++record.idle_zeros;
      last_was_reset = false;
      bus_in.erase(bus_in.begin());
      continue;
    }
    if (bus_in.size() < 2) return;
    size_t used = 0;
    if (bus_in[1] == 0xAA) {
      used = bring_up_frame();
      if (used && bus_in[2] != 0xAA) last_was_reset = false;
    } else {
      last_was_reset = false;
      if (bus_in[1] == 0x00) {
        used = runtime_frame();
      } else {
        // Loader frames: find the node in a loader mode that the frame addresses.
        int loader_node = -1;
        for (size_t i = 0; i < nodes.size(); ++i)
          if (nodes[i].mode == kModeBlockLoader || nodes[i].mode == kModeMainLoader) loader_node = static_cast<int>(i);
        if (loader_node < 0) {
          used = 1;
        } else if (nodes[static_cast<size_t>(loader_node)].mode == kModeMainLoader) {
          used = main_loader_frame(nodes[static_cast<size_t>(loader_node)], loader_node);
        } else if (bus_in[1] == 0xFF) {
          if (bus_in.size() < 4) return;
          used = block_loader_frame(nodes[static_cast<size_t>(loader_node)], loader_node);
        } else {
          used = 1;
        }
      }
    }
    if (used == 0) return;
    bus_in.erase(bus_in.begin(), bus_in.begin() + static_cast<long>(std::min(used, bus_in.size())));
  }
}

// ---- gun-sensor units ----

void iobsim::parse_sensor() {
  for (uint8_t req : sensor_in) {
    if (++record.sensor_requests == 1) log_line("sensor requests");
    int unit = req & 1;
    if (sensor_silent || unit >= sensor_units) continue;
    sim_unit &u = units[unit];
    std::vector<uint8_t> a;
    switch (req & 0xFE) {
      case 0x04: a = {u.info}; break;
      case 0x08: case 0x20: {
        a.resize(6);
        for (int g = 0; g < 2; ++g) {
          a[static_cast<size_t>(2 * g)] = u.x[g];
          a[static_cast<size_t>(2 * g + 1)] = u.y[g];
        }
        a[4] = static_cast<uint8_t>((u.offscreen[0] ? 0x80 : 0) | (u.offscreen[1] ? 0x40 : 0));
        a[5] = u.valid ? 'u' : 0;
        break;
      }
      case 0x0C: case 0x10: a = {0x00}; break;
      case 0x1C:
        a = {static_cast<uint8_t>(u.led[0]), static_cast<uint8_t>(u.led[0] >> 8),
             static_cast<uint8_t>(u.led[1]), static_cast<uint8_t>(u.led[1] >> 8), 0, 0};
        break;
      default: continue;
    }
    uint8_t cs = static_cast<uint8_t>(~sum8(a.data(), a.size()));
    if (sensor_bad > 0) {
      --sensor_bad;
      cs ^= 0xFF;
    }
    a.push_back(cs);
    uint32_t due = os_ms() + static_cast<uint32_t>(sensor_delay);
    for (uint8_t b : a) sensor_out.push_back({due, b});
  }
  sensor_in.clear();
}

// ---- scenario ----

void iobsim::run_due() {
  if (run_epoch < 0) return run_held();
  uint32_t el = os_ms() - static_cast<uint32_t>(run_epoch);
  while (!timed.empty() && timed.front().first <= el) {
    std::string line = timed.front().second;
    timed.pop_front();
    std::string err;
    if (!submit(line, &err)) std::fprintf(stderr, "iobsim: %s\n", err.c_str());
  }
  run_held();
}

namespace {
// "wait_polls N" / "wait_sensor N": the count the wait watches, and N; false for other lines.
bool wait_line(const std::string &line, std::string *what, int *n) {
  std::istringstream in(line);
  std::string cmd;
  if (!(in >> cmd) || (cmd != "wait_polls" && cmd != "wait_sensor")) return false;
  *what = cmd;
  if (!(in >> *n)) *n = -1;
  return true;
}
}  // namespace

// A wait holds every later line until the host has polled that often since the wait was reached:
// the lines then run in order, whatever time the host took.
bool iobsim::submit(const std::string &line, std::string *error) {
  std::string what;
  int n = 0;
  const bool wait = wait_line(line, &what, &n);
  if (wait && n < 0) {
    if (error) *error = "needs a count: \"" + line + "\"";
    return false;
  }
  if (!wait && held.empty()) return apply(line, error);
  held.push_back(line);
  run_held();
  return true;
}

void iobsim::run_held() {
  while (!held.empty()) {
    std::string what;
    int n = 0;
    if (wait_line(held.front(), &what, &n)) {
      const int count = what == "wait_polls" ? record.main_polls : record.sensor_requests;
      if (held_until < 0) held_until = count + n;
      if (count < held_until) return;
      held_until = -1;
      held.pop_front();
      continue;
    }
    const std::string line = held.front();
    held.pop_front();
    std::string err;
    if (!apply(line, &err)) std::fprintf(stderr, "iobsim: %s\n", err.c_str());
  }
}

bool iobsim::apply(const std::string &raw_line, std::string *error) {
  // Numbers may be written in hex ("0x2A5"): turn them into decimal before parsing.
  std::string line;
  {
    std::istringstream words(raw_line);
    std::string w;
    while (words >> w) {
      if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) w = std::to_string(std::strtol(w.c_str(), nullptr, 16));
      if (!line.empty()) line += ' ';
      line += w;
    }
  }
  std::istringstream in(line);
  std::string cmd;
  if (!(in >> cmd)) return true;
  auto fail = [&](const char *what) {
    if (error) *error = std::string(what) + ": \"" + line + "\"";
    return false;
  };
  auto set_switch = [&](const std::string &name, int v) {
    std::string n = name;
    if (n.rfind("start", 0) == 0 && n.size() == 6) n = "din" + std::to_string(2 * (n[5] - '0'));
    else if (n.rfind("trigger", 0) == 0 && n.size() == 8) n = "din" + std::to_string(2 * (n[7] - '0') + 1);
    for (const auto &b : kMainBits)
      if (n == b.name) {
        switches[n] = v;
        return true;
      }
    return false;
  };
  if (cmd == "at") {
    uint32_t ms;
    if (!(in >> ms)) return fail("at needs a time");
    std::string rest;
    std::getline(in, rest);
    auto it = std::upper_bound(timed.begin(), timed.end(), ms,
                               [](uint32_t t, const std::pair<uint32_t, std::string> &e) { return t < e.first; });
    timed.insert(it, {ms, rest});
    return true;
  }
  if (cmd == "nodes") {
    std::string k;
    std::vector<sim_node> list;
    while (in >> k) {
      int kind = kind_of_name(k);
      if (kind < 0) return fail("unknown node kind");
      sim_node n;
      n.kind = kind;
      std::memcpy(n.version, default_version(kind), 3);
      list.push_back(n);
    }
    nodes = list;
    return true;
  }
  if (cmd == "version" || cmd == "keep_version" || cmd == "block_error" || cmd == "drop_blocks") {
    std::string k;
    if (!(in >> k) || kind_of_name(k) < 0) return fail("needs a node kind");
    int kind = kind_of_name(k);
    int a = 0, b = 0, c = 0;
    char dot;
    if (cmd == "version" && !(in >> a >> dot >> b >> dot >> c)) return fail("version needs a.b.c");
    std::vector<int> blocks;
    int v;
    while (in >> v) blocks.push_back(v);
    for (auto &n : nodes) {
      if (n.kind != kind) continue;
      if (cmd == "version") {
        n.version[0] = static_cast<uint8_t>(a);
        n.version[1] = static_cast<uint8_t>(b);
        n.version[2] = static_cast<uint8_t>(c);
      } else if (cmd == "keep_version") {
        n.keep_version = true;
      } else if (cmd == "block_error") {
        n.block_error = true;
      } else {
        n.drop_blocks.insert(blocks.begin(), blocks.end());
      }
    }
    return true;
  }
  int v = 0;
  if (cmd == "reply_delay") { if (!(in >> reply_delay)) return fail("needs ms"); return true; }
  if (cmd == "sensor_delay") { if (!(in >> sensor_delay)) return fail("needs ms"); return true; }
  if (cmd == "enum_count") { if (!(in >> enum_count)) return fail("needs a count"); return true; }
  if (cmd == "silent") { if (!(in >> v)) return fail("needs 0 or 1"); bus_silent = v != 0; if (bus_silent) bus_out.clear(); return true; }
  if (cmd == "bad_checksum") { if (!(in >> bad_runtime)) return fail("needs a count"); return true; }
  if (cmd == "bad_bringup") { if (!(in >> bad_bringup)) return fail("needs a count"); return true; }
  if (cmd == "bad_node_info") { if (!(in >> bad_node_info)) return fail("needs a count"); return true; }
  if (cmd == "sensor_silent") { if (!(in >> v)) return fail("needs 0 or 1"); sensor_silent = v != 0; return true; }
  if (cmd == "sensor_bad_checksum") { if (!(in >> sensor_bad)) return fail("needs a count"); return true; }
  if (cmd == "sensor_units") { if (!(in >> sensor_units) || sensor_units < 0 || sensor_units > 2) return fail("needs 0..2"); return true; }
  if (cmd == "press" || cmd == "release" || cmd == "set") {
    std::string name;
    if (!(in >> name)) return fail("needs a switch");
    int val = cmd == "press" ? 1 : 0;
    if (cmd == "set" && !(in >> val)) return fail("needs a value");
    if (!set_switch(name, val)) return fail("unknown switch");
    return true;
  }
  if (cmd == "coin") {
    if (!(in >> v)) return fail("needs a count");
    coin_counter = static_cast<uint16_t>(coin_counter + v);
    return true;
  }
  if (cmd == "coin_counter") {
    if (!(in >> v)) return fail("needs a value");
    coin_counter = static_cast<uint16_t>(v);
    return true;
  }
  if (cmd == "gun_opt" || cmd == "gun_shoulder" || cmd == "gun_sense") {
    int g;
    if (!(in >> g >> v) || g < 0 || g > 3) return fail("needs a gun 0..3 and 0 or 1");
    int grp = cmd == "gun_opt" ? 0 : cmd == "gun_shoulder" ? 1 : 2;
    if (v && !gun_buttons[grp][g]) ++gun_counts[grp][g];
    gun_buttons[grp][g] = v != 0;
    return true;
  }
  if (cmd == "dip") {
    int i;
    if (!(in >> i >> v) || i < 1 || i > 2) return fail("needs 1 or 2 and a value");
    dip[i - 1] = v != 0;
    return true;
  }
  if (cmd == "gunpos" || cmd == "gun_offscreen" || cmd == "gun_led") {
    int g;
    if (!(in >> g) || g < 0 || g > 3) return fail("needs a gun 0..3");
    sim_unit &u = units[g / 2];
    if (cmd == "gunpos") {
      int x, y;
      if (!(in >> x >> y)) return fail("needs x and y");
      u.x[g & 1] = static_cast<uint8_t>(x);
      u.y[g & 1] = static_cast<uint8_t>(y);
    } else if (cmd == "gun_offscreen") {
      if (!(in >> v)) return fail("needs 0 or 1");
      u.offscreen[g & 1] = v != 0;
    } else {
      if (!(in >> v)) return fail("needs a word");
      u.led[g & 1] = static_cast<uint16_t>(v);
    }
    return true;
  }
  if (cmd == "sensor_valid" || cmd == "sensor_info") {
    int unit;
    if (!(in >> unit >> v) || unit < 0 || unit > 1) return fail("needs a unit 0..1 and a value");
    if (cmd == "sensor_valid") units[unit].valid = v != 0;
    else units[unit].info = static_cast<uint8_t>(v);
    return true;
  }
  if (cmd == "card") return iobsim_card_command(*this, in, line, error);
  return fail("unknown command");
}

const uint8_t *iobsim::default_version(int kind) {
  static const uint8_t v[4][3] = {{1, 0, 8}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  return v[kind];
}

iobsim::iobsim() {
  for (const char *k : {"card", "card", "gun", "main"}) {
    sim_node n;
    n.kind = kind_of_name(k);
    std::memcpy(n.version, default_version(n.kind), 3);
    nodes.push_back(n);
  }
  for (int i = 0; i < 64; ++i) ident[i] = static_cast<uint8_t>(i < 8 ? "HBSIM001"[i] : i);
}

// ---- public calls ----

iobsim *iobsim_create() { return new iobsim; }

void iobsim_destroy(iobsim *s) {
  if (!s) return;
  iobsim_pty_stop(s);
  delete s;
}

bool iobsim_load_scenario_text(iobsim *s, const std::string &text, std::string *error) {
  std::lock_guard<std::mutex> g(s->lock);
  std::istringstream in(text);
  std::string line;
  int no = 0;
  while (std::getline(in, line)) {
    ++no;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::string err;
    if (!s->submit(line, &err)) {
      if (error) *error = "line " + std::to_string(no) + ": " + err;
      return false;
    }
  }
  return true;
}

bool iobsim_load_scenario_file(iobsim *s, const std::string &path, std::string *error) {
  std::ifstream f(path);
  if (!f) {
    if (error) *error = "cannot read scenario \"" + path + "\"";
    return false;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  bool ok = iobsim_load_scenario_text(s, ss.str(), error);
  if (!ok && error) *error = path + ": " + *error;
  return ok;
}

bool iobsim_command(iobsim *s, const std::string &line, std::string *error) {
  std::lock_guard<std::mutex> g(s->lock);
  return s->submit(line, error);
}

void iobsim_bus_feed(iobsim *s, const uint8_t *b, int n) {
  std::lock_guard<std::mutex> g(s->lock);
  s->run_due();
  s->bus_in.insert(s->bus_in.end(), b, b + n);
  s->parse_bus();
  s->run_held();
}

static int take_due(std::deque<timed_byte> &q, uint8_t *b, int max) {
  uint32_t now = os_ms();
  int n = 0;
  while (n < max && !q.empty() && static_cast<int32_t>(now - q.front().due) >= 0) {
    b[n++] = q.front().byte;
    q.pop_front();
  }
  return n;
}

int iobsim_bus_take(iobsim *s, uint8_t *b, int max) {
  std::lock_guard<std::mutex> g(s->lock);
  s->run_due();
  return take_due(s->bus_out, b, max);
}

void iobsim_sensor_feed(iobsim *s, const uint8_t *b, int n) {
  std::lock_guard<std::mutex> g(s->lock);
  s->run_due();
  s->sensor_in.insert(s->sensor_in.end(), b, b + n);
  s->parse_sensor();
  s->run_held();
}

int iobsim_sensor_take(iobsim *s, uint8_t *b, int max) {
  std::lock_guard<std::mutex> g(s->lock);
  s->run_due();
  return take_due(s->sensor_out, b, max);
}

void iobsim_step(iobsim *s) {
  std::lock_guard<std::mutex> g(s->lock);
  s->run_due();
}

iobsim_record iobsim_get_record(iobsim *s) {
  std::lock_guard<std::mutex> g(s->lock);
  return s->record;
}

int64_t iobsim_run_epoch(iobsim *s) {
  std::lock_guard<std::mutex> g(s->lock);
  return s->run_epoch;
}

void iobsim_record_to(iobsim *s, const std::string &path) {
  std::lock_guard<std::mutex> g(s->lock);
  if (s->record_file.is_open()) s->record_file.close();
  if (!path.empty()) s->record_file.open(path, std::ios::app);
}

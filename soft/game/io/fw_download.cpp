// Board firmware: version comparison against the firmware files, the block loader of the card and
// gun boards and the main board's loader, run inside bus state 9.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"
#include "io/iobus_local.h"
#include "platform/os/file_commit.h"

namespace {

// One row per board type that can be updated: fw_compare_version looks the row up and reads three
// version bytes at version_offset, and a mismatch schedules the node. fw_prepare then takes the
// file name from the same row, and iobus_download_step drives the loader.
struct fw_file_desc {
  uint32_t board_type;
  const char *name;
  uint32_t version_offset;
};

// A type without a row is never scheduled, because fw_compare_version returns before it sets the
// node index. The main board's version at 4120 lies 24 bytes into the part its loader sends, which
// starts at 4096.
constexpr fw_file_desc kFiles[] = {
    {kBoardCardRw, "J42.bin", 1028},
    {kBoardGunIo, "R58F_1-0-0.bin", 1028},
    {kBoardMainIo, "qbio-20030929-v108.bin", 4120},
};
constexpr const char *kMainLoaderFile = "vardel-2134-c45.bin";
// File offset of the first byte sent to the main board and also the lowest block address, so
// fw.top - kMainOffset is the index into fw.buf.
constexpr uint32_t kMainOffset = 4096;
// 224 blocks of 128 bytes. With the offset added the highest block address is 32640, which fits
// the two address bytes of a block frame.
constexpr uint32_t kMainMax = 28672;

// The values sent at the end of a block download.
constexpr uint8_t kValueCardRw[16] = {0x4A, 0x34, 0x32, 0x00, 0x01, 0x00, 0x00, 0x00,
                                      0x5A, 0xA5, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
constexpr uint8_t kValueGunIo[16] = {0x52, 0x35, 0x38, 0x46, 0x01, 0x00, 0x00, 0x00,
                                     0x5A, 0xA5, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66};

const fw_file_desc *desc_of(uint32_t type) {
  for (const auto &d : kFiles)
    if (d.board_type == type) return &d;
  return nullptr;
}

// Reads up to max bytes at offset; the count read, or -1 when the file cannot be opened. *size
// gets the file's length.
std::string g_fw_dir;

// An offset at or past the end of the file gives 0, which callers can tell from the -1 of a file
// that did not open. size may be null, and it is not written when the open fails.
long read_file(const char *name, uint32_t offset, uint8_t *out, uint32_t max, long *size) {
  std::string path = g_fw_dir.empty() ? std::string(name) : g_fw_dir + "/" + name;
  FILE *f = os_fopen_regular(path.c_str(), "rb");
  if (!f) return -1;
  std::fseek(f, 0, SEEK_END);
  long len = std::ftell(f);
  if (size) *size = len;
  long n = 0;
  if (len > static_cast<long>(offset) && std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0)
    n = static_cast<long>(std::fread(out, 1, max, f));
  std::fclose(f);
  return n;
}

void status(int code) { boot_set_bios_status(g_bus->fw.node_index, code); }

// Block loader reply checks.
bool check_status(const bus_txn &, const uint8_t *r) { return r[12] == iobus_sum(r + 7, 5); }
// The sum covers bytes 7-74, which include the block bits that start at byte 11.
bool check_map(const bus_txn &, const uint8_t *r) { return r[75] == iobus_sum(r + 7, 68); }
bool check_value(const bus_txn &, const uint8_t *r) { return r[27] == iobus_sum(r + 23, 4); }
bool check_any(const bus_txn &, const uint8_t *) { return true; }
// Main board loader replies: 7 bytes, byte 6 the sum of bytes 1-5.
bool check_main(const bus_txn &, const uint8_t *r) { return r[6] == iobus_sum(r + 1, 5); }
bool check_main_loader(const bus_txn &t, const uint8_t *r) { return check_main(t, r) && r[5] == 0; }
bool check_main_final(const bus_txn &t, const uint8_t *r) {
  return check_main(t, r) && ((r[4] << 8) | r[5]) <= static_cast<int>(g_bus->fw.byte_sum & 0xFFFF);
}

// Fills only the four head bytes; the caller provides the room and writes any payload from byte 4
// on. n is the node index plus one.
void short_frame(uint8_t n, uint8_t op, uint8_t *f) {
  f[0] = 0xAA;
  f[1] = 0xFF;
  f[2] = n;
  f[3] = op;
}

// A repeated query: true while it may be asked again.
bool may_repeat(fw_state &fw) { return ++fw.repeats <= kRepeatLimit; }

// Every block sent or skipped: back to the first block, and on to the block-map query.
void to_map_query(fw_state &fw) {
  // pos must stay at 128 times block, so both are reset together. Clearing repeats gives the map
  // query its own allowance.
  fw.block = 0;
  fw.pos = 0;
  fw.repeats = 0;
  fw.sub = 6;
}

// Steps of the block loader (card and gun boards):
//  0 read the file, 50 ms; 1 build the frame of the current block; 2 skip confirmed blocks or send
//  3 the send and 100 ms; 4 status query; 5 next block or the map; 6 block-map query;
//  7 all confirmed -> 8 else resend from 1; 8-10 value frame; 11-12 closing reset;
//  13 success (the bring-up starts again); 14 failure (the bus halts).
int block_loader_step() {
  // Called again and again: 0 means still running, 1 success, -1 failure. A state that prepares a
  // transaction is followed by one that calls txn_run until it reports the end, and only then
  // reads the result.
  fw_state &fw = g_bus->fw;
  uint8_t n = static_cast<uint8_t>(fw.node_index + 1);
  uint8_t f[32];
  switch (fw.sub) {
    case 0: {
      std::memset(fw.buf, 0, sizeof fw.buf);
      long size = 0;
      long got = read_file(fw.file, 0, fw.buf, kFwBufferMax, &size);
      // An empty file has to fail here too. With no blocks the map loop would find nothing missing
      // and the download would go on to the value frame without having sent anything.
      if (got <= 0) {
        sys_log("IOB: firmware \"%s\" cannot be read\n", fw.file);
        fw.sub = 14;
        return 0;
      }
      fw.length = static_cast<uint32_t>(got);
      // Rounds up to whole blocks: 300 bytes give 3 blocks with 44 bytes in the last, 256 bytes
      // give 2 with a full last one.
      fw.block_count = static_cast<int>((fw.length + 127) / 128);
      fw.last_bytes = fw.length % 128 ? static_cast<int>(fw.length % 128) : 128;
      fw.block = 0;
      fw.pos = 0;
      std::memset(fw.confirmed, 0, sizeof fw.confirmed);
      fw.rounds = 0;
      bus_block(50);
      fw.sub = 1;
      return 0;
    }
    case 1: case 2: {
      // On the first pass nothing is confirmed, so every block is sent. On a resend round this
      // leaves only the blocks the map reported missing.
      while (fw.block < fw.block_count && fw.confirmed[fw.block]) {
        ++fw.block;
        fw.pos += 128;
      }
      // Reached when the last blocks are already confirmed and the skip loop runs off the end.
      if (fw.block >= fw.block_count) {
        to_map_query(fw);
        return 0;
      }
      uint8_t frame[262];
      short_frame(n, 0x00, frame);
      frame[4] = 0x19;
      frame[5] = 0x84;
      // Count and block number go low byte first, unlike the address in the main loader's frames.
      frame[6] = static_cast<uint8_t>(fw.block_count);
      frame[7] = static_cast<uint8_t>(fw.block_count >> 8);
      frame[8] = static_cast<uint8_t>(fw.block);
      frame[9] = static_cast<uint8_t>(fw.block >> 8);
      int take = fw.block == fw.block_count - 1 ? fw.last_bytes : 128;
      // Everything after the block's data stays 0xFF. A last block of 44 bytes fills frame bytes
      // 10-53 and leaves 54-261 as padding.
      std::memset(frame + 10, 0xFF, 252);
      std::memcpy(frame + 10, fw.buf + fw.pos, static_cast<size_t>(take));
      txn_setup(frame, 262, true, 0, 100, -1, 0, nullptr, false);
      fw.sub = 3;
      return 0;
    }
    // The result of the send is not looked at; the status query that follows tells whether the
    // board reports an error.
    case 3:
      if (!txn_run(100)) return 0;
      fw.repeats = 0;
      fw.sub = 4;
      return 0;
    case 4:
      short_frame(n, 0x01, f);
      txn_setup(f, 4, true, 13, 100, 3, 0, check_status, false);
      fw.sub = 41;
      return 0;
    case 41:
      if (!txn_run(0)) return 0;
      if (!txn_result()) {
        fw.sub = may_repeat(fw) ? 4 : 14;
        return 0;
      }
      // Either of these two bits marks an error. The flag is cleared only by fw_prepare, so it
      // ends this download at the next step.
      if (g_bus->txn.reply[11] & 0x60) fw.board_error = true;
      fw.sub = 5;
      [[fallthrough]];
    case 5:
      // A reported error is final: it does not go through the resend rounds, which are for blocks
      // missing from the map.
      if (fw.board_error) {
        sys_log("IOB: board reports a block error\n");
        fw.sub = 14;
        return 0;
      }
      ++fw.block;
      fw.pos += 128;
      if (fw.block < fw.block_count) fw.sub = 1;
      else to_map_query(fw);
      return 0;
    case 6:
      short_frame(n, 0x02, f);
      txn_setup(f, 4, true, 76, 100, 3, 0, check_map, false);
      fw.sub = 61;
      return 0;
    case 61: {
      if (!txn_run(0)) return 0;
      if (!txn_result()) {
        fw.sub = may_repeat(fw) ? 6 : 14;
        return 0;
      }
      const uint8_t *r = g_bus->txn.reply;
      fw.all_confirmed = true;
      for (int b = 0; b < fw.block_count; ++b) {
        // One bit per block, highest bit first: block 0 is bit 7 of reply byte 11, block 10 is bit
        // 5 of byte 12.
        fw.confirmed[b] = (r[11 + b / 8] >> (7 - b % 8)) & 1;
        if (!fw.confirmed[b]) fw.all_confirmed = false;
      }
      fw.sub = 7;
      [[fallthrough]];
    }
    case 7:
      if (fw.all_confirmed) {
        fw.sub = 8;
      } else if (++fw.rounds > kResendRounds) {
        sys_log("IOB: blocks still missing after %d rounds\n", kResendRounds);
        fw.sub = 14;
      } else {
        fw.block = 0;
        fw.pos = 0;
        fw.sub = 1;
      }
      return 0;
    case 8: {
      uint8_t v[21];
      short_frame(n, 0xFF, v);
      v[4] = 0x05;
      std::memcpy(v + 5, fw.value16, 16);
      txn_setup(v, 21, true, 28, 100, 3, 0, check_value, false);
      fw.sub = 9;
      return 0;
    }
    case 9: case 10:
      if (!txn_run(0)) return 0;
      // The value frame is not repeated from here; a failed transaction ends the download.
      fw.sub = txn_result() ? 11 : 14;
      return 0;
    case 11: {
      const uint8_t reset[] = {0xAA, 0xAA, 0xAA, 0x55};
      // check_any accepts any content, so only the transaction itself can fail this step.
      txn_setup(reset, 4, true, 5, 100, 3, 10000, check_any, false);
      fw.sub = 12;
      return 0;
    }
    case 12:
      if (!txn_run(0)) return 0;
      if (!txn_result()) sys_log("IOB: no answer to the closing reset\n");
      fw.sub = txn_result() ? 13 : 14;
      return 0;
    // fw.done stays false here, while the failure below and both endings of the main loader set
    // it.
    case 13: return 1;
    case 14: fw.done = true; return -1;
    default:
      sys_log("IOB: bad block loader step %d\n", fw.sub);
      fw.sub = 14;
      return 0;
  }
}

// Steps of the main board loader (every frame stuffed):
//  0-2 loader program; 3-4 loader check; 5 read the firmware; 6-7 blocks from the top down;
//  8-9 final check; 10 success; 11 failure (both halt the bus).
int main_loader_step() {
  fw_state &fw = g_bus->fw;
  uint8_t n = static_cast<uint8_t>(fw.node_index + 1);
  uint8_t f[140];
  switch (fw.sub) {
    case 0: {
      static uint8_t frame[1028];
      // The buffer is static and this state is entered again on a repeat, so it is cleared each
      // time. A loader file shorter than 1024 bytes is thereby padded with zeros.
      std::memset(frame, 0, sizeof frame);
      short_frame(n, 0x10, frame);
      if (read_file(kMainLoaderFile, 0, frame + 4, 1024, nullptr) < 0) {
        sys_log("IOB: loader \"%s\" missing\n", kMainLoaderFile);
        fw.sub = 11;
        return 0;
      }
      txn_setup(frame, 1028, true, 7, 100, 3, 0, check_main_loader, true);
      fw.sub = 1;
      return 0;
    }
    case 1: case 2:
      if (!txn_run(0)) return 0;
      if (txn_result()) {
        fw.repeats = 0;
        fw.sub = 3;
      } else {
        // A repeat goes back to state 0, which reads the loader file and builds the frame again.
        fw.sub = may_repeat(fw) ? 0 : 11;
      }
      return 0;
    case 3:
      short_frame(n, 0x11, f);
      txn_setup(f, 4, true, 7, 100, 3, 0, check_main, true);
      fw.sub = 4;
      return 0;
    case 4:
      if (!txn_run(0)) return 0;
      fw.sub = txn_result() ? 5 : (may_repeat(fw) ? 3 : 11);
      return 0;
    case 5: {
      std::memset(fw.buf, 0, kMainMax);
      long size = 0;
      // The first 4096 bytes of the file are never sent, and anything beyond kMainMax after them
      // is left out.
      long got = read_file(fw.file, kMainOffset, fw.buf, kMainMax, &size);
      if (got < 1) {  // missing, or nothing after offset 4096
        sys_log("IOB: firmware \"%s\" missing or empty\n", fw.file);
        fw.sub = 11;
        return 0;
      }
      fw.length = static_cast<uint32_t>(got);
      // Address of the last byte, rounded down to its block: 300 bytes end at 4395, so the first
      // block sent is at 4352, followed by 4224 and 4096. The cleared buffer pads that block with
      // zeros.
      fw.top = (fw.length + 4095) & ~127u;
      fw.byte_sum = 0;
      fw.sub = 6;
      return 0;
    }
    case 6: {
      short_frame(n, 0x12, f);
      f[4] = static_cast<uint8_t>(fw.top >> 8);
      f[5] = static_cast<uint8_t>(fw.top);
      std::memcpy(f + 6, fw.buf + (fw.top - kMainOffset), 128);
      // The sum includes the zero padding and is used by check_main_final. Each block is built
      // once, since a failed one ends the download; coming back here for the same block would add
      // it twice.
      for (int i = 0; i < 128; ++i) fw.byte_sum += f[6 + i];
      txn_setup(f, 134, true, 7, 100, 3, 0, check_main, true);
      fw.sub = 7;
      return 0;
    }
    case 7:
      if (!txn_run(0)) return 0;
      if (!txn_result()) {
        fw.sub = 11;
      } else if (fw.top > kMainOffset) {
        fw.top -= 128;
        fw.sub = 6;
      } else {
        fw.sub = 8;
      }
      return 0;
    case 8:
      short_frame(n, 0x02, f);
      txn_setup(f, 4, true, 7, 100, 3, 0, check_main_final, true);
      fw.sub = 9;
      return 0;
    case 9:
      if (!txn_run(0)) return 0;
      fw.sub = txn_result() ? 10 : 11;
      return 0;
    case 10: fw.done = true; return 1;
    case 11: fw.done = true; return -1;
    default:
      sys_log("IOB: bad main loader step %d\n", fw.sub);
      fw.sub = 11;
      return 0;
  }
}

}  // namespace

// A null or empty directory makes read_file use the bare file names.
void iobus_set_firmware_dir(const char *dir) { g_fw_dir = dir ? dir : ""; }

// Any difference in the three bytes asks for a download, whether the file is newer or older than
// the board.
void fw_compare_version(int node_index) {
  bus_context &b = *g_bus;
  iobus_node_record &rec = b.nodes[node_index];
  const fw_file_desc *d = desc_of(rec.board_type);
  if (!d) return;
  uint8_t v[3];
  long size = 0;
  long got = read_file(d->name, d->version_offset, v, 3, &size);
  if (got < 3) return;  // missing, or too short to hold its version: nothing to compare
  if (std::memcmp(v, rec.version, 3) == 0) return;
  // Set even when another node is already scheduled, so the record shows that this node still
  // differs.
  rec.download_needed = 1;
  if (b.fw.needed || b.halt) return;  // a later node waits for the next bring-up
  // Without this limit a board that keeps reporting another version than its file would be
  // downloaded again after every bring-up.
  if (b.downloads[node_index] >= kDownloadsPerNode) {
    sys_log("IOB: node %d still reports version %d.%d.%d after its download\n", node_index + 1,
            rec.version[0], rec.version[1], rec.version[2]);
    boot_set_bios_status(node_index, 11);
    b.halt = true;
    return;
  }
  b.fw.needed = true;
  b.fw.node_index = node_index;
  // The main board gets the second value as well, but main_loader_step does not use it.
  b.fw.value16 = rec.board_type == kBoardCardRw ? kValueCardRw : kValueGunIo;
}

// Needs fw.node_index from fw_compare_version, which sets it only for a board type with a row in
// kFiles; the lookup below relies on that.
void fw_prepare() {
  bus_context &b = *g_bus;
  fw_state &fw = b.fw;
  const iobus_node_record &rec = b.nodes[fw.node_index];
  fw.file = desc_of(rec.board_type)->name;
  fw.loader_kind = rec.board_type == kBoardMainIo ? 1 : 0;
  fw.sub = 0;
  fw.done = false;
  fw.board_error = false;
  fw.all_confirmed = false;
  fw.repeats = 0;
  fw.rounds = 0;
  // Counted at the start, so an attempt that fails uses up one of the node's downloads too.
  ++b.downloads[fw.node_index];
  status(5);
  fw.progress_start = bus_now();
  fw.progress_stage = 0;
  sys_log("IOB: downloading \"%s\" to node %d\n", fw.file, fw.node_index + 1);
}

// Returns 1 when the download has ended, well or badly, and 0 while it runs; the outcome is in the
// status code, 10 or 11.
int iobus_download_step() {
  fw_state &fw = g_bus->fw;
  int r = fw.loader_kind ? main_loader_step() : block_loader_step();
  if (r != 0) {
    status(r == 1 ? 10 : 11);
    sys_log("IOB: download %s\n", r == 1 ? "done" : "failed");
    return 1;
  }
  // The progress codes follow elapsed time, not the amount sent: 6 after 2 s, 7 after 4 s, 8 after
  // 8 s, 9 after 10 s. At 12 s the cycle restarts, and 9 stays until 6 is due again because stage
  // 0 is not reported.
  uint32_t el = bus_now() - fw.progress_start;
  int stage = 0;
  if (el >= 12000) {
    fw.progress_start = bus_now();
    stage = 0;
  } else if (el >= 10000) stage = 4;
  else if (el >= 8000) stage = 3;
  else if (el >= 4000) stage = 2;
  else if (el >= 2000) stage = 1;
  if (stage != fw.progress_stage) {
    fw.progress_stage = stage;
    if (stage) status(5 + stage);
  }
  return 0;
}

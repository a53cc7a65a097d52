// Card image read (header CRC-8, block CRC-16 with up to three reads) and write with read-back
// compare (up to five tries) over the unit commands.
#include "io/card_cache.h"

#include <cstring>

#include "core/log.h"
#include "io/card_units.h"

namespace {

constexpr int kRetryLimit = 3;       // reads or writes in a row that may end in a unit reset
constexpr int kBlockReadLimit = 2;   // block CRC failures before the read gives up (three reads)
constexpr int kCompareLimit = 4;     // compare failures that start the write again (five tries)

card_cache g_cache[kCardSlots];

bool slot_ok(int slot) { return slot >= 0 && slot < kCardSlots; }

void finish_read(card_cache &c, int valid) {
  c.valid = valid;
  c.read_state = 2;
}

// One queued write phase (0 header, 1 image, 2 read-back): 0 running, 1 go on, -1 the write
// ends unverified.
int write_phase(int slot, card_cache &c, int phase, int command, const uint8_t *source, uint8_t *target) {
  cardrw_arg arg;
  arg.retry_allowed = c.write_retries[phase] < kRetryLimit;
  arg.source = source;
  arg.target = target;
  int r = cardrw_command_step(slot, &c.write_ticket, &c.write_results[phase], command, &arg);
  if (r == 0) return 0;
  if (r == kCardrwDone) {
    c.write_retries[phase] = 0;
    return 1;
  }
  if (r == kCardrwResetDone) {
    ++c.write_retries[phase];
    return -1;
  }
  if (r == kCardrwFailed) return -1;  // the unit stopped: nothing more can be written
  return 1;                           // refused: the read-back decides
}

}  // namespace

void cardcache_init() {
  for (card_cache &c : g_cache) {
    c.read_state = 0;
    std::memset(c.image, 0, sizeof c.image);
    c.read_ticket = -1;
    c.read_result.store(0);
    c.valid = 0;
    c.block_failures = 0;
    c.read_retries = 0;
    c.has_header = 0;
    c.header = card_header{};
    c.write_state = 6;
    std::memset(c.write_image, 0, sizeof c.write_image);
    std::memset(c.readback, 0, sizeof c.readback);
    std::memset(c.gcode, 0, sizeof c.gcode);
    c.compare_failures = 0;
    c.mode = 0;
    c.write_ticket = -1;
    for (auto &r : c.write_results) r.store(0);
    for (int &r : c.write_retries) r = 0;
    c.write_result = 0;
    c.compare_failures_total = 0;
  }
}

const card_cache *cardcache_get(int slot) { return slot_ok(slot) ? &g_cache[slot] : nullptr; }

void cardcache_reset_read(int slot) {
  if (!slot_ok(slot)) return;
  card_cache &c = g_cache[slot];
  c.read_state = 0;
  c.read_ticket = -1;
  c.valid = 0;
  c.block_failures = 0;
  c.has_header = 0;
}

int cardcache_read_step(int slot) {
  if (!slot_ok(slot)) return 1;
  card_cache &c = g_cache[slot];
  for (;;) {
    switch (c.read_state) {
      case 0:
        std::memset(c.image, 0, 4);
        c.read_ticket = -1;
        c.read_state = 1;
        [[fallthrough]];
      case 1: {
        cardrw_arg arg;
        arg.retry_allowed = c.read_retries < kRetryLimit;
        arg.target = c.image;
        int r = cardrw_command_step(slot, &c.read_ticket, &c.read_result, kCardrwRead, &arg);
        if (r == 0) return 0;
        if (r == kCardrwDone) {
          c.read_retries = 0;
        } else {
          if (r == kCardrwResetDone) ++c.read_retries;
          finish_read(c, 0);  // refused (no card), reset or failed unit
          return 1;
        }
        card_header h;
        if (!card_header_decode(c.image, &h)) {
          c.has_header = 0;
          finish_read(c, 0);
          return 1;
        }
        c.header = h;
        c.has_header = 1;
        uint8_t block[kCardBlockSize] = {};
        if (h.data_area_use && !card_block_decode(c.image + kCardHeaderSize, block)) {
          if (c.block_failures++ < kBlockReadLimit) {
            c.read_state = 0;
            return 0;  // read again on the next frame
          }
          finish_read(c, 0);
          return 1;
        }
        carddata_copy_in(slot, block + 2);  // a card without data reads as zeros
        finish_read(c, 1);
        return 1;
      }
      case 2: return 1;
      default:
        sys_log("CARD: slot %d: bad read state %d\n", slot, c.read_state);
        finish_read(c, 0);
        return 1;
    }
  }
}

int cardcache_read_valid(int slot) { return slot_ok(slot) ? g_cache[slot].valid : 0; }

const card_header *cardcache_get_header(int slot) {
  if (!slot_ok(slot) || !g_cache[slot].has_header) return nullptr;
  return &g_cache[slot].header;
}

void cardcache_start_write(int slot, int mode, int iduse, int data_area_use, int data_exist, int exhibition,
                           int death, int area, const char *gcode) {
  if (!slot_ok(slot)) return;
  card_cache &c = g_cache[slot];
  card_header_encode(c.write_image, iduse, data_area_use, data_exist, exhibition, death, area, gcode, kCardVersion);
  uint8_t data[kCardDataSize];
  carddata_copy_out(slot, data);
  card_block_encode(c.write_image + kCardHeaderSize, data);
  std::memset(c.gcode, 0, sizeof c.gcode);
  if (gcode) std::strncpy(c.gcode, gcode, 3);
  c.compare_failures = 0;
  c.mode = mode;
  c.write_ticket = -1;
  c.write_result = 0;
  c.write_state = mode == kCardWriteCreate ? 0 : 2;
}

int cardcache_write_step(int slot) {
  if (!slot_ok(slot)) return 1;
  card_cache &c = g_cache[slot];
  for (;;) {
    int r;
    switch (c.write_state) {
      case 0:
      case 1:
        c.write_state = 1;
        r = write_phase(slot, c, 0, kCardrwWriteHeader, c.write_image, nullptr);
        if (r == 0) return 0;
        if (r < 0) break;
        c.write_state = 2;
        continue;
      case 2:
      case 3:
        c.write_state = 3;
        r = write_phase(slot, c, 1, kCardrwWrite, c.write_image, nullptr);
        if (r == 0) return 0;
        if (r < 0) break;
        c.write_state = 4;
        std::memset(c.readback, 0, 4);
        continue;
      case 4:
      case 5:
        c.write_state = 5;
        r = write_phase(slot, c, 2, kCardrwRead, nullptr, c.readback);
        if (r == 0) return 0;
        if (r < 0) break;
        if (!std::memcmp(c.readback, c.write_image, kCardImageSize)) {
          c.write_result = 1;
          c.write_state = 6;
          return 1;
        }
        ++c.compare_failures_total;
        if (c.compare_failures++ < kCompareLimit) {
          c.write_state = 0;  // header, image and read-back again
          return 0;
        }
        break;
      case 6: return 1;
      default:
        sys_log("CARD: slot %d: bad write state %d\n", slot, c.write_state);
        break;
    }
    c.write_result = 0;
    c.write_state = 6;
    return 1;
  }
}

int cardcache_write_ok(int slot) {
  return slot_ok(slot) && g_cache[slot].write_state == 6 && g_cache[slot].write_result == 1;
}

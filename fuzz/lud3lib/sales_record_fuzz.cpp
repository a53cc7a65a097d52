// Fuzzer: arbitrary copies of the saved sales record in the non-volatile memory (kept in memory
// here) as the sales machine opens them, with option word 5 set or clear; then machine events
// and coins. The machine never fails to open a readable record, and a coin thrown into a machine
// that keeps its counters is saved on top of the counter it had.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/lud3lib/memory_nvram.h"
#include "lud3lib/ludnet3.h"
#include "lud3lib/ludnet3_local.h"
#include "lud3lib/nvram_store.h"

namespace {

constexpr int kBlock = 128, kArea = 3;

uint32_t get32(const uint8_t *b) { return b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24; }

// The record as the store gives it now; false when it cannot be opened.
bool stored(std::vector<uint8_t> *out) {
  out->assign(kBlock, 0);
  nvram_store st{};
  const int saved_writes = g_writes;
  const bool ok = nvram_store_open(&st, out->data(), kBlock, 2, nullptr, 0, kArea) >= 0;
  g_writes = saved_writes;
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // One instance made once (never started), whose sales machine each input replaces.
  static ludnet3_instance *inst = [] {
    setenv("HB_LUDNET_KEY", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b", 1);
    ludnet3_init(nullptr, "", 0);
    static ludnet3_params p{};
    p.srcid = "FUZZ0001";
    p.model[0] = "J42", p.model[1] = "J", p.model[2] = "A", p.model[3] = "A";
    p.coin_slots = 2;
    p.article_kinds = 3;
    p.payment_kinds = 2;
    p.nvram_area = kArea;
    p.income_delay = 1;
    p.income_max = 2;
    ludnet3_instance *i = ludnet3_new(nullptr, &p);
    if (!i || !i->sales) std::abort();
    return i;
  }();
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  ++data;
  --size;
  memory_nvram_reset();
  // Two copies from the input; flag bits 1 and 2 seal them with a right CRC.
  for (int c = 0; c < 2; c++) {
    std::vector<uint8_t> b(kBlock, 0);
    const size_t take = size < size_t(kBlock) ? size : size_t(kBlock);
    std::memcpy(b.data(), data, take);
    data += take;
    size -= take;
    if (flags & (2 << c)) {
      const uint16_t crc = crc16_x25(b.data(), kBlock - 2);
      b[kBlock - 2] = uint8_t(crc);
      b[kBlock - 1] = uint8_t(crc >> 8);
    }
    g_area[{kArea, c}] = b;
  }
  ludnet3_option_set(5, (flags & 1) ? 1 : 0);
  std::vector<uint8_t> before;
  const bool readable = stored(&before);
  posevent_machine_free(inst->sales);
  inst->sales = posevent_machine_new(inst);
  if (!inst->sales) std::abort();
  sm_machine *m = inst->sales;
  // A readable record is used (or, with option word 5, replaced by a fresh one): the machine can
  // start.
  if (readable && posevent_machine_start(m) != 0) std::abort();

  // The rest of the input: events and coins.
  for (size_t i = 0; i + 1 < size && i < 32; i += 2) {
    const uint8_t op = data[i], arg = data[i + 1];
    if (op % 3 == 0) {
      posevent_machine_event(m, arg % 9);
    } else if (op % 3 == 1) {
      std::vector<uint8_t> pre;
      stored(&pre);
      const int writes = g_writes;
      const sale_article coin{1 + arg % 2, 1 + arg / 2};
      if (ludnet3_coin_throw(inst, &coin, 1) != 0) std::abort();
      std::vector<uint8_t> post;
      if (g_writes != writes && stored(&post)) {
        const int at = 28 + 4 * (coin.kind - 1);
        if (get32(&post[at]) != get32(&pre[at]) + uint32_t(coin.amount)) std::abort();
      }
    } else {
      const sale_article art{1 + arg % 3, 1};
      const sale_payment pay{1 + (arg >> 2) % 2, 100};
      ludnet3_coin_consume(inst, &art, 1, &pay, 1);
    }
  }
  return 0;
}

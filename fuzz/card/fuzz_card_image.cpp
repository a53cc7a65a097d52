// Fuzzer: arbitrary bytes as a card image read from a card: header and block decoding, the
// acceptance checks' fields and every named field of the decoded data area; then the same image
// on a card in a simulated unit, through the card operations: recognition, the soldier write-back
// with its read-back, the eject and the take.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/region.h"
#include "core/settings.h"
#include "io/card_cache.h"
#include "io/card_data.h"
#include "io/card_ops.h"
#include "io/input.h"
#include "io/iobus.h"
#include "tests/soft/game/io/io_harness.h"
#include "tools/datakit/io_firmware.h"
#include "tools/iobsim/iobsim_card.h"

namespace {

const char *const kNames[] = {
    "soldier.local_ver", "soldier.name0", "soldier.sex", "soldier.age", "soldier.area", "soldier.rank",
    "soldier.total_score", "soldier.rsvd", "soldier.card_id15", "soldier.medal31", "unit_check.data57",
    "unit_check.data0", "soldier.nothing",
};

void write_file(const std::string &name, const std::vector<uint8_t> &bytes) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The four boards of the simulator over the in-memory bus, brought up once.
io_rig *start_rig() {
  static const std::string dir = "/tmp/hb_fuzz_card_fw";
  mkdir(dir.c_str(), 0700);
  write_file(dir + "/J42.bin", firmware_block_image(4096, kFirmwareCardRw, 1));
  write_file(dir + "/R58F_1-0-0.bin", firmware_block_image(2048, kFirmwareGunIo, 2));
  write_file(dir + "/qbio-20030929-v108.bin", firmware_main_image(1024, kFirmwareMainIo));
  write_file(dir + "/vardel-2134-c45.bin", firmware_main_loader());
  iobus_set_firmware_dir(dir.c_str());
  machine_region_reset_for_tests();
  machine_set_region(0);
  cfg_get_block()->bytes[kCfgExhibition] = 0;
  auto *rig = new io_rig;
  rig_start_io(*rig);
  int bits = 0;
  if (!rig_run_until([] { return input_poll_bus_start() != 0; }, 90000) ||
      !rig_run_until([&] { bits = 0; return input_check_boards(&bits) == 1; }, 5000) || bits != 0) {
    std::fprintf(stderr, "fuzz_card_image: the simulated boards did not come up\n");
    __builtin_trap();
  }
  return rig;
}

// Steps op once per frame until it returns non-zero; the value, or 0 when frames ran out.
template <class F>
int run(F op, int frames) {
  for (int i = 0; i < frames; ++i) {
    if (int r = op()) return r;
    rig_frame();
  }
  return 0;
}

void decode_alone(const uint8_t *img) {
  card_header h;
  if (!card_header_decode(img, &h)) return;
  uint8_t block[kCardBlockSize] = {};
  if (h.data_area_use && !card_block_decode(img + kCardHeaderSize, block)) return;
  carddata_copy_in(0, block + 2);
  volatile uint64_t sum = static_cast<uint64_t>(h.area + h.ver + h.gcode[0] + h.gcode[2]);
  for (const char *n : kNames) sum = sum + carddata_get_field(0, n);
  char text[6];
  carddata_code_to_text(text, carddata_get_field(0, "soldier.rsvd"));
  // Re-encoding the decoded header gives back the bytes it came from.
  uint8_t again[kCardHeaderSize];
  card_header_encode(again, h.iduse, h.data_area_use, h.data_exist, h.exhibition, h.death, h.area, h.gcode, h.ver);
  if (h.every_true && !h.location_fix && std::memcmp(again, img, kCardHeaderSize) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static io_rig *rig = [] {
    carddata_init();
    carddata_select_layout(4);
    carddata_register_unit_check();
    return start_rig();
  }();
  uint8_t img[kCardImageSize] = {};
  std::memcpy(img, data, size < sizeof img ? size : sizeof img);
  decode_alone(img);

  // The byte after the image picks the slot and whether an accepted card is written back.
  const uint8_t ctl = size > kCardImageSize ? data[kCardImageSize] : 0;
  const int slot = ctl & 3;
  cardrw_clear_iduse_flags();
  cardrw_clear_death_flags();
  cardrw_reset_op(slot);
  bool inserted = false;
  const int recognised = run([&] {
    const int v = cardrw_recognize(slot);
    if (!inserted && cardrw_get_op_result(slot) == kCardOpWaiting) {
      iobsim_card_insert(rig->sim, slot, img, kCardImageSize);
      inserted = true;
    }
    return v == 1 || v == 2 ? v : 0;
  }, 400);
  const int kind = cardrw_get_op_result(slot);
  if (recognised == 1 && (kind == kCardOpNewCard || kind == kCardOpUsedCard) && (ctl & 4)) {
    carddata_set_field(slot, "soldier.rank", ctl >> 3);
    cardrw_reset_op(slot);
    if (run([&] { return cardrw_write_soldier(slot); }, 600) == 1 && cardcache_write_ok(slot)) {
      // A verified write left on the card what the cache wrote.
      uint8_t on_card[kCardImageSize];
      if (!iobsim_card_image(rig->sim, slot, on_card) ||
          std::memcmp(on_card, cardcache_get(slot)->write_image, kCardImageSize) != 0)
        __builtin_trap();
    }
  }
  // The card leaves: ejected when the operation holds it, then taken.
  if (recognised == 1) {
    cardrw_get_op(slot)->state = 6;
    run([&] { cardrw_recognize(slot); return cardrw_get_op_result(slot) == kCardOpEjecting ? 1 : 0; }, 200);
  }
  iobsim_command(rig->sim, "card remove " + std::to_string(slot), nullptr);
  cardrw_reset_op(slot);
  run([&] { return cardrw_recognize(slot) == 3 ? 1 : 0; }, 200);
  return 0;
}

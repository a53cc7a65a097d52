// Data kit writer: the boards' firmware files, beside the program (it opens them by name from
// its working directory).
#include "tools/datakit/datakit.h"
#include "tools/datakit/io_firmware.h"

namespace {

int write_firmware(const datakit_context &ctx) {
  auto bin = ctx.root / "bin";
  bool ok = datakit_write_file(bin / "J42.bin", firmware_block_image(24 * 1024, kFirmwareCardRw, 1)) &&
            datakit_write_file(bin / "R58F_1-0-0.bin", firmware_block_image(16 * 1024, kFirmwareGunIo, 2)) &&
            datakit_write_file(bin / "qbio-20030929-v108.bin", firmware_main_image(20 * 1024, kFirmwareMainIo)) &&
            datakit_write_file(bin / "vardel-2134-c45.bin", firmware_main_loader());
  return ok ? 0 : -1;
}

}  // namespace

DATAKIT_WRITER("io", write_firmware);

// HALBERN.INI: the program's developer switches for a desk run of the synthetic data set.
// DATAKIT_SCREENS=1 writes a one-screen INI ("NR_SCREEN 1").
#include <string>

#include "platform/os/settings.h"
#include "tools/datakit/datakit.h"

namespace {
int write_ini(const datakit_context &ctx) {
  const std::string screens = std::to_string(os_setting_int("DATAKIT_SCREENS", 2, 1, 2));
  const std::string text =
      "# Developer switches (decimal values; a missing key takes its built-in default)\n"
      "FULLSCREEN 0\n"
      "NR_SCREEN " + screens + "\n"
      "# No cabinet boards on a desk: run without the I/O bus\n"
      "NOT_USE_IOB 1\n"
      "LOG_ON 1\n"
      "LOG_SERIAL_ON 0\n"
      "LOG_FILE_ON 1\n";
  return datakit_write_text(ctx.soft_dir() / "HALBERN.INI", text.c_str()) ? 0 : -1;
}
}  // namespace

DATAKIT_WRITER("ini", write_ini);

// HALBERN.INI: the program's developer switches for a desk run of the synthetic data set.
#include "tools/datakit/datakit.h"

namespace {
int write_ini(const datakit_context &ctx) {
  const char *text =
      "# Developer switches (decimal values; a missing key takes its built-in default)\n"
      "FULLSCREEN 0\n"
      "NR_SCREEN 2\n"
      "# No cabinet boards on a desk: run without the I/O bus\n"
      "NOT_USE_IOB 1\n"
      "LOG_ON 1\n"
      "LOG_SERIAL_ON 0\n"
      "LOG_FILE_ON 1\n";
  return datakit_write_text(ctx.soft_dir() / "HALBERN.INI", text) ? 0 : -1;
}
}  // namespace

DATAKIT_WRITER("ini", write_ini);

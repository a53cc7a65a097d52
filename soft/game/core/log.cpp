// Log output on standard output and its redirection to the serial debug port or a file.
#include "core/log.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "core/ini.h"
#include "io/gunsensor.h"
#include "platform/os/settings.h"
#include "platform/os/stdout_redirect.h"

namespace {
int g_log_on = 0;
int g_serial_on = 0;
int g_file_on = 0;

bool switch_on(const char *key) {
  int v = ini_get_int(key);
  return v != kIniAbsent && v != 0;
}
}  // namespace

void sys_log(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vprintf(fmt, ap);
  va_end(ap);
  std::fflush(stdout);
}

void sys_log_flush() { std::fflush(stdout); }

void sys_read_log_switches() {
  g_log_on = g_serial_on = g_file_on = 0;
  if (!switch_on("LOG_ON")) return;
  g_log_on = 1;
  g_serial_on = switch_on("LOG_SERIAL_ON");
  g_file_on = switch_on("LOG_FILE_ON");
}

void sys_open_debug_logs() {
  if (!g_log_on) return;
  if (g_serial_on) {
    // The serial log takes "COM1", the gun sensors' port, as a develop-mode aid.
    gunsensor_close_port();
    std::string dev = os_setting_str("HB_COM1", "/dev/ttyS0");
    if (!os_redirect_stdout_serial(dev.c_str(), 19200)) {
      sys_log("log: cannot open %s for the serial log\n", dev.c_str());
      g_serial_on = 0;
    }
  }
  if (g_file_on) {
    std::error_code ec;
    std::filesystem::create_directories("./LOG", ec);
    if (!os_redirect_stdout("./LOG/GAMELOG.txt")) {
      sys_log("log: cannot open ./LOG/GAMELOG.txt\n");
      g_file_on = 0;
    }
  }
}

int sys_log_on() { return g_log_on; }
int sys_log_serial_on() { return g_serial_on; }
int sys_log_file_on() { return g_file_on; }

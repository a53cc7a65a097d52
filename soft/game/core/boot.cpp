// The boot sequence (the frame's part of it: processor and drives, INI, logs, game windows).
#include "core/boot.h"

#include "core/cpu_info.h"
#include "core/drive_info.h"
#include "core/ini.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/window.h"
#include "gfx/math.h"

namespace {
int g_show_id = 0;
}

int boot_get_show_id() { return g_show_id; }

void boot_run() {
  cpu_identify();
  mtx_init_dispatch();
  file_scan_drives();
  ini_load();
  sys_read_develop_mode();
  sys_read_log_switches();
  sys_open_debug_logs();
  if (sys_get_no_iob()) sys_log("<<< IOB not use. >>>\n");
  // Settings file, without the operator's screens for now: a damaged file is repaired, a missing
  // one is created from the defaults.
  int cfg = cfg_load();
  if (cfg == kCfgDamaged) cfg_repair();
  else if (cfg == kCfgNotFound) cfg_reset_all();
  if (sys_create_windows() != 0) sys_log("boot: the game windows could not be created\n");
}

// The boot sequence (the frame's part of it: processor and drives, INI, logs, game windows).
#include "core/boot.h"

#include "core/cpu_info.h"
#include "core/drive_info.h"
#include "core/fatal.h"
#include "core/ini.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/window.h"
#include "gfx/math.h"
#include "io/input.h"
#include "testmode/test_mode.h"

namespace {
int g_show_id = 0;
int g_no_mirror_flip = 0;
fatal_hw_probes g_probes;
}

int boot_get_show_id() { return g_show_id; }
int boot_get_no_mirror_flip() { return g_no_mirror_flip; }

void boot_run() {
  cpu_identify();
  mtx_init_dispatch();
  file_scan_drives();
  ini_load();
  // The per-frame fatal checks ask the cabinet I/O and the test mode's production check flag.
  g_probes = *io_fatal_probes();
  g_probes.check_mode = test_get_check_mode;
  fatal_set_hw_probes(&g_probes);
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

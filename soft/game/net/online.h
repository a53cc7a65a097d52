// The online client as the boot sequence sees it: the client's thread and boot status, the online
// boot check's service check and the network error panel on the boot windows. Until the online
// client lands these are a scriptable stand-in (online_stub.cpp).
#pragma once
#include <string>
#include <vector>

#include "net/update.h"

void net_create_thread();
void net_start_thread();
int net_get_boot_status();   // 0 starting, 1 up, 2000 no network (or another error code)
int net_services_check();    // 0 pending, 1 connected, 2002 service error, 911 other failure
void net_read_develop_client();
int net_get_develop_client();

// The error panel for `code` on boot window `window` (0 the first, 1 the second), built and
// shown at once; show_* shows it again (1 when none was built for that window).
void net_errpanel_build_main(int window, int code);
void net_errpanel_build_sub(int window, int code);
int net_errpanel_show_main();
int net_errpanel_show_sub();
void net_errpanel_free();

// The online data update (upd_*) is net/update.h.

// The stand-in's script, a comma-separated list (HB_NET_SCRIPT, read at the first call, or given
// here): boot=<code> the boot status, boot_after=<ms> 0 until then; check=<r>;<r>... the service
// check's results in order, the last repeating. Unknown items are logged and ignored. Defaults:
// boot=1, check=1.
void net_stub_set_script(const char *script);
// Every call made so far, as "name" or "name(arg)", in order.
std::vector<std::string> net_stub_calls();

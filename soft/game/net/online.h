// The online client as the boot sequence sees it: the client's thread and boot status, the online
// boot check's service check, the network error panel on the boot windows, and the online data
// update. Until the online client lands these are a scriptable stand-in (online_stub.cpp).
#pragma once
#include <string>
#include <vector>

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

// Online data update. Statuses: 0 none, 1 initialised, 2 waiting for a decision, 3 transferring,
// 4 downloaded, 5 writing the list, 6 source missing, 7 installed, 8 cancelled, -101 failed, -201
// initialisation failed. Any thread.
int upd_init();              // 1, or -201
int upd_start_thread();      // 0 started, 1 not created (status -201)
int upd_get_status();
int upd_status_is(int value);
int upd_get_source_flags();  // bit 0 a package on the server, bit 1 one on the CD
void upd_set_decision(int decision);  // 1 server, 2 CD, 3 cancel
int upd_is_busy();
void upd_cleanup();

// The stand-in's script, a comma-separated list (HB_NET_SCRIPT, read at the first call, or given
// here): boot=<code> the boot status, boot_after=<ms> 0 until then; check=<r>;<r>... the service
// check's results in order, the last repeating; update=<s>;<s>... the update statuses after a
// download or install decision, one per status read, the last repeating; source=<flags>;
// upd_thread=0 the update's thread cannot start; upd_init=<result>. Unknown items are logged and
// ignored. Defaults: boot=1, check=1, update=7, source=0.
void net_stub_set_script(const char *script);
// Every call made so far, as "name" or "name(arg)", in order.
std::vector<std::string> net_stub_calls();

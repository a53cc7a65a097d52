// The online client as the boot sequence sees it: the client's thread and boot status and the
// online boot check's service check (net/client.h), the network error panel on the boot windows
// (net/errpanel.h), and the online data update. The update is a scriptable stand-in until it
// lands (online_stub.cpp).
#pragma once
#include <string>
#include <vector>

#include "net/client.h"
#include "net/errpanel.h"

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
// here): update=<s>;<s>... the update statuses after a download or install decision, one per
// status read, the last repeating; source=<flags>; upd_thread=0 the update's thread cannot start;
// upd_init=<result>. Unknown items are logged and ignored. Defaults: update=7, source=0.
void net_stub_set_script(const char *script);
// Every update call made so far, as "name" or "name(arg)", in order.
std::vector<std::string> net_stub_calls();

// The cabinet LAN link's start-up thread.
#pragma once
class worker_thread;

int lan_network_thread(worker_thread *self);  // entry of "NETWORK"
int lan_get_status();                          // 1 ready, 0 failed

// The "NETWORK" thread creates its lock, marks the LAN ready and ends; requests wait for the
// online client.
#include "core/sema.h"
#include "core/thread_table.h"
#include "net/lan.h"
#include "net/requests.h"

#include <atomic>

namespace {
std::atomic<int> g_lan_status{0};
}

int lan_network_thread(worker_thread *self) {
  named_sema *status = sema_create(1, 1, "HBNET_STATUS", nullptr);
  g_lan_status.store(status ? 1 : 0, std::memory_order_release);
  sema_destroy(status);
  thread_mark_finished(self);
  return 0;
}

int lan_get_status() { return g_lan_status.load(std::memory_order_acquire); }
int req_locainfo_start_thread() { return 0; }

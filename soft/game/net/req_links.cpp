// What the requests take from the online client, until the client is linked in: the service is
// not started (101), so every request is refused and nothing is sent.
#include "net/req_local.h"

#define REQ_LINK __attribute__((weak))

REQ_LINK int net_get_status(int) { return 101; }
REQ_LINK ludnet3_instance *net_get_instance() { return nullptr; }
REQ_LINK const char *net_get_sicstr() { return ""; }
REQ_LINK const char *net_get_machine_id_string() { return ""; }
REQ_LINK int net_is_develop_client() { return 0; }
namespace {
std::atomic<uint8_t> g_maintenance{0};
}
REQ_LINK uint8_t net_get_maintenance() { return g_maintenance.load(); }
REQ_LINK void net_set_maintenance(int flag) { g_maintenance.store(flag ? 1 : 0); }

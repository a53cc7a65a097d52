// Requests wait for the online client.
#include "net/requests.h"

int req_locainfo_start_thread() { return 0; }

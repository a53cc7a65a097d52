// Requests wait for the online client's request issues: nothing is registered or sent yet.
#include "net/requests.h"

int req_locainfo_start_thread() { return 0; }
int req_persorank_register() { return 0; }
int req_stgtarget_register() { return 0; }
int req_locainfo_register() { return 0; }
int req_eventschdl_register() { return 0; }
int req_servmainte_register() { return 0; }

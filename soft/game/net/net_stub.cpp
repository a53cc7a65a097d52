// Requests wait for the online client.
#include "net/requests.h"

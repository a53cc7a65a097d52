// The online client as the boot sequence sees it: the client's thread and boot status and the
// online boot check's service check (net/client.h), the network error panel on the boot windows
// (net/errpanel.h), and the online data update (net/update.h).
#pragma once
#include "net/client.h"
#include "net/errpanel.h"
#include "net/update.h"

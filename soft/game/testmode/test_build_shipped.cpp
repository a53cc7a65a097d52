// The shipped program: no developer entries.
#include "testmode/test_mode.h"

int test_developer_build() { return 0; }

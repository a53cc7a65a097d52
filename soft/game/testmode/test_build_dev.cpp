// The developer program (halbern_dev): the developer entries of the main menu are shown.
#include "testmode/test_mode.h"

int test_developer_build() { return 1; }

// Stage order (the stage table work fills it): no entries yet.
#include "stage/stage_table.h"

int32_t stage_order_light_mode(int32_t) { return 0; }

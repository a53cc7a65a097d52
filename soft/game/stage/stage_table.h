// The stage table and the stage order.
#pragma once
#include <cstdint>

int32_t stage_order_light_mode(int32_t pos);  // light mode of the stage-order entry; 0 outside the list

// Controls of the frame stand-ins used by the I/O tests.
#pragma once
#include <cstdint>

void doubles_set_exit(int v);
void doubles_set_frame_count(uint32_t n);
void doubles_set_no_iob(int v);

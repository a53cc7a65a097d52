// The capture test's element: where the test program draws a solid rectangle on each screen.
#pragma once
#include <cstdint>

struct capture_element {
  int left, top, right, bottom;  // pixels, right and bottom excluded
  uint32_t color;                // ARGB
};
inline constexpr capture_element kCaptureElements[2] = {
    {96, 64, 224, 160, 0xFF20C040},
    {400, 288, 560, 416, 0xFFC04020},
};

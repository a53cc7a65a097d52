// Capture control for headless runs: with HB_CAPTURE=<folder> and HB_CAPTURE_AT=<frame>,<frame>,...
// (frames counted by the window layer's pump, ranges "a-b" allowed) each screen presented in one
// of those frames is written as <folder>/frame<N>_screen<s>.png.
#pragma once
#include "platform/d3d/d3d.h"

#include <cstdint>
#include <string>
#include <vector>

// Called after screen `screen`'s device presented; writes the capture when this frame is chosen.
void cap_screen_presented(int screen, d3d_device *device);
// Whether HB_CAPTURE_AT lists frame `frame`.
bool cap_frame_chosen(const std::string &list, uint32_t frame);
// Writes RGBA bytes (row 0 the top) as an RGB PNG; 0 ok, -1 failed.
int cap_write_png(const char *path, const uint8_t *rgba, uint32_t width, uint32_t height);
// Reads a PNG written by cap_write_png back as RGBA bytes (tests); 0 ok, -1 failed.
int cap_read_png(const char *path, std::vector<uint8_t> *rgba, uint32_t *width, uint32_t *height);

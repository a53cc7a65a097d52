// Shared between the dialog layer's files.
#pragma once
#include <cstdint>

struct dialog_canvas;
const uint32_t *dialog_canvas_pixels(const dialog_canvas *c);  // 0x00RRGGBB rows, top first

// The post filters' five textures: "scanline.bmp" (scan lines), "filter00.bmp" and "filter01.bmp"
// (lens warps: green and blue hold the source coordinates over the 640 x 480 used area of a
// 1024 x 512 image), "filter02.bmp" (grain) and "filter03.bmp" (binocular noise).
#pragma once
#include "tools/datakit/image_write.h"

#include <filesystem>

// The lens-warp map: strength k bends a point at radius r (in -1..1 over the used area) to
// r (1 - k r^2).
dk_image dk_filter_warp_map(double strength);
// Writes the five into `dir`; 0, negative on failure.
int dk_write_filter_textures(const std::filesystem::path &dir);

// Texture files: BMP, PNG, JPEG, TGA and DDS images read from disk or memory into textures of a
// requested format, with colour key and box-filtered mip chains; PNG writing for captures.
#pragma once
#include "platform/d3d/d3d.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t { d3dx_default = 0xFFFFFFFFu };
enum : uint32_t { d3dx_filter_none = 1, d3dx_filter_point = 2, d3dx_filter_linear = 3, d3dx_filter_box = 5 };

struct d3dx_image_info {
  uint32_t width, height, levels, format;  // as stored in the file
};

// A decoded image: 32-bit ARGB words, row 0 the top.
struct d3dx_image {
  uint32_t width = 0, height = 0;
  uint32_t format = 0;  // the file's own format
  std::vector<uint32_t> argb;
  // DDS block data kept as stored (all levels), for a texture of the same block format.
  std::vector<std::vector<uint8_t>> blocks;
};

// Decodes an image file held in memory. d3d_ok, or d3d_err_invalid_data with `error` naming the
// fault.
int32_t d3dx_decode_image(const void *data, size_t size, d3dx_image *out, std::string *error);

// Creates a texture from a file image in memory. width, height: d3dx_default (or 0) take the
// image's; levels: 0 or d3dx_default give the full chain; format d3d_fmt_unknown or d3dx_default
// keeps the file's (DDS) or A8R8G8B8 / X8R8G8B8 (others). color_key: texels of that ARGB value
// become transparent black (0 disables). Returns d3d_ok, d3d_err_invalid_data for a bad image,
// or the device's error.
int32_t d3dx_create_texture_from_memory(d3d_device *dev, const void *data, size_t size, uint32_t width,
                                        uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                        uint32_t pool, uint32_t filter, uint32_t mip_filter, uint32_t color_key,
                                        d3dx_image_info *info, d3d_texture **out);
// The same from a file (the path is the host's).
int32_t d3dx_create_texture_from_file(d3d_device *dev, const char *path, uint32_t width, uint32_t height,
                                      uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                      uint32_t filter, uint32_t mip_filter, uint32_t color_key, d3dx_image_info *info,
                                      d3d_texture **out);
// Fills every level of a lockable texture from an ARGB image: resized to level 0 (box filter
// when shrinking by whole factors, else point), then each level box-filtered from the one above,
// converted to the texture's format (DXT encoded).
int32_t d3dx_fill_texture(d3d_texture *tex, const d3dx_image &img, uint32_t color_key);
// Encodes ARGB pixels into DXT1..5 blocks (width and height multiples of 4 or the level's size).
void d3dx_encode_dxt(uint32_t format, const uint32_t *argb, uint32_t width, uint32_t height, uint8_t *blocks);
// Writes RGBA bytes (row 0 the top) as a PNG file; 0 ok, -1 failure.
int d3dx_save_png(const char *path, const uint8_t *rgba, uint32_t width, uint32_t height);

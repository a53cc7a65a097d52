// The shader set's six textures ("toon.bmp", "binocs.dds", "ref.dds", "mizu.bmp", "w_add.dds",
// "w_mask.dds"), for the kit and the tests' fixtures.
#pragma once
#include <filesystem>

// Writes them into `dir`; 0, negative on failure.
int dk_write_shader_textures(const std::filesystem::path &dir);

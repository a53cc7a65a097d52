// The kit's collision data: hit blocks of ready-made triangles (corners, bounding sphere, plane,
// edge products, 1 / n.y, denominator) computed here from the corners, and hit files of 24-byte
// entries. Tests and benchmarks build their scenes with the same writers.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

using kit_tri = std::array<float, 9>;  // three corners

struct kit_hit_mesh {
  uint32_t handle = 0;
  std::vector<kit_tri> tris;
  std::array<float, 3> centre{0, 0, 0};  // hit-sphere centre offset (model space)
  float radius = 0;                       // hit-sphere radius; 0: computed from the corners
  uint8_t surface_kind = 1, byte14 = 2, hit_class = 3, volume_mode = 4, ground_attribute = 5, byte18 = 6, byte19 = 7;
};

// Twelve triangles of a box of half extents (hx, hy, hz) around (cx, cy, cz), faces outwards.
std::vector<kit_tri> kit_box_tris(float hx, float hy, float hz, float cx = 0, float cy = 0, float cz = 0);
// Two triangles of a horizontal rectangle at height y, facing up.
std::vector<kit_tri> kit_floor_tris(float x0, float z0, float x1, float z1, float y);
// The 88 bytes of one triangle.
std::vector<uint8_t> kit_hit_triangle(const kit_tri &t);
// A hit file: 16-byte header, the entries, then each mesh's 28-byte header and triangles.
std::vector<uint8_t> kit_hit_data(const std::vector<kit_hit_mesh> &meshes);

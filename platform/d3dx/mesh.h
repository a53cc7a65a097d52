// The cylinder mesh: position and normal vertices (0x012) with 16-bit indices, drawn as one subset.
#pragma once
#include "platform/d3d/d3d.h"

struct d3dx_mesh {
  d3d_vertex_buffer *vb = nullptr;
  d3d_index_buffer *ib = nullptr;
  uint32_t vertices = 0, faces = 0;
  uint32_t fvf = d3d_fvf_xyz | d3d_fvf_normal;
};

// A cylinder along z from -length/2 (radius1) to +length/2 (radius2), closed at both ends
// (an end of radius 0 is a point), in the managed pool. d3d_ok or the device's error.
int32_t d3dx_create_cylinder(d3d_device *dev, float radius1, float radius2, float length, uint32_t slices,
                             uint32_t stacks, d3dx_mesh **out);
// Draws the mesh with its own stream, indices and vertex format.
int32_t d3dx_mesh_draw_subset(d3dx_mesh *mesh, d3d_device *dev, uint32_t subset);
void d3dx_mesh_release(d3dx_mesh *mesh);

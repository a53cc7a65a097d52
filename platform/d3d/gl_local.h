// Private part of the OpenGL backend: GL declarations, the uniform layout shared by the C++
// side and the generated programs, and the program generator.
#pragma once
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include "platform/d3d/d3d_local.h"

#include <string>

// Layout of the uniform block `hb_u` (vec4 slots).
enum : int {
  u_wv = 0,        // world[i] x view, 4 matrices of 4 rows
  u_proj = 16,     // projection
  u_nrm = 20,      // normal matrices, 4 x 3 rows
  u_tex = 32,      // texture transforms of stages 0..3
  u_mat = 48,      // material diffuse, ambient, specular, emissive
  u_p0 = 52,       // power, alpha ref, fog start, fog end
  u_p1 = 53,       // fog density, point size, point size min, point size max
  u_p2 = 54,       // point scale a, b, c, viewport height
  u_fogc = 55,     // fog colour
  u_amb = 56,      // global ambient
  u_tf = 57,       // texture factor
  u_bump = 58,     // bump matrices of stages 0..3 (m00, m01, m10, m11)
  u_lscale = 62,   // luminance scale of stages 0..3
  u_loffset = 63,  // luminance offset of stages 0..3
  u_vp0 = 64,      // 1/width, 1/height, x, y of the viewport
  u_vp1 = 65,      // width, height, min z, max z
  u_light = 66,    // 8 lights x 7: diffuse, specular, ambient, position(+range), direction,
                   // (att0, att1, att2, falloff), (cos theta/2, cos phi/2, type, 0)
  u_iproj = 122,   // inverse of the projection: vertex programs recover the eye position for fog
  u_count = 126,
};

// What the fixed-function vertex program depends on.
struct gl_vs_key {
  uint32_t fvf;
  uint32_t flags;       // bit 0 lighting, 1 specular, 2 local viewer, 3 normalize, 4 colour vertex,
                        // 5 flat, 6 point scale, 7 point sprite
  uint32_t mcs;         // material sources: diffuse, specular, ambient, emissive (2 bits each)
  uint32_t lights;      // 2 bits per light: 0 off, else type
  uint32_t blend;       // vertex blend weights 0..3
  uint32_t tci[d3d_ffp_stages];
  uint32_t ttff[d3d_ffp_stages];
};

// What the fixed-function pixel stages depend on.
struct gl_fs_key {
  uint32_t stage[d3d_ffp_stages][8];  // colour op, arg1, arg2, arg0, alpha op, arg1, arg2, arg0
  uint32_t result[d3d_ffp_stages];    // result argument
  uint32_t ttff[d3d_ffp_stages];
  uint32_t flags;       // bit 0 alpha test, 1 specular add, 2 flat, 3 point sprite, 4 user program,
                        // 5 table fog (range per pixel)
  uint32_t alpha_func;
  uint32_t fog_mode;    // 0 none
};

// GLSL sources.
std::string gl_ffp_vertex_source(const gl_vs_key &k);
// pretransformed: the program's v0 is four floats and oPos is a screen position.
std::string gl_user_vertex_source(const std::string &body, bool pretransformed);
bool gl_decl_pretransformed(const d3d_vertex_decl &decl);
std::string gl_ffp_fragment_source(const gl_fs_key &k);
std::string gl_user_fragment_source(const std::string &body, const gl_fs_key &k);

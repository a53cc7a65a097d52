// The shader set's program texts and vertex declarations (GLSL bodies in the device layer's form).
#pragma once
#include "gfx/shader.h"

#include <string>

struct shader_program_def {
  const char *name = "";
  int decl = shader_decl_screen;  // shader_decl_* (vertex programs)
  std::string text;
};

// slot 0..shader_vs_count - 1, 0..shader_ps_count - 1.
const shader_program_def &shader_vs_def(int slot);
const shader_program_def &shader_ps_def(int slot);
const d3d_vertex_decl &shader_declaration(int decl);

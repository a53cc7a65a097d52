// The OpenGL 3.3 core backend: one context serves one device per screen; each device draws into
// its own back buffer (a framebuffer object) and presenting shows the screens side by side in one
// window, or each in its own window.
//
// Shader programs are GLSL 3.30 bodies; the layer adds the declarations below and a main().
//  Vertex programs define `void vs_main()`. Inputs v0..v10 (vec4, attribute location = register),
//  constants c[0..95]; outputs oPos (homogeneous clip position as the renderer's projection
//  gives it: z in 0..w), oD0, oD1 (colours, clamped to 0..1), oT0..oT3, oPts (point size),
//  oFog (ignored: fog takes the eye position recovered from oPos through the inverse of the
//  projection transform, the distance the fixed-function pipeline fogs on). A program whose
//  declaration gives v0 as four floats (pre-transformed vertices) writes oPos as a screen position
//  (x, y in pixels, z, rhw) as the XYZRHW format has it, and is never fogged. px_to_ndc and
//  ndc_to_px turn viewport pixels into -1..1 (y up) and back.
//  Pixel programs define `void ps_main()`. Inputs v0, v1 (colours), t0..t3 (texture coordinates,
//  vec4), samplers s0..s3 (the textures of stages 0..3, opaque white when none), constants
//  c[0..7]; output r0. Helpers: sat1(x) clamps to -1..1 as the 1.x pixel models do;
//  bem(stage, sample, uv) applies the stage's bump matrix to a (du, dv) sample; bem_lum(stage,
//  sample) gives the stage's luminance factor. The final colour is clamped to 0..1, then fog and
//  the alpha test apply as for the fixed-function stages.
#pragma once
#include "platform/d3d/d3d.h"

#include <cstdint>
#include <vector>

struct SDL_Window;
struct d3d_gl_context;

// Opens the GL context over the game windows: with one window all `screens` are shown side by
// side in it; with one window per screen each shows its own. The windows must have been created
// with SDL_WINDOW_OPENGL. Null on failure (the reason is logged).
d3d_gl_context *d3d_gl_open(SDL_Window *const *windows, int window_count, int screens);
// Opens the context over the platform video layer's game windows: screen i in game window i when
// the second window exists, else every screen side by side in window 0.
d3d_gl_context *d3d_gl_open_game(int screens);
// Opens a context over a hidden window of its own (tests, benchmarks, headless runs).
d3d_gl_context *d3d_gl_open_hidden(int screens);
// Closes the context; every device must have been destroyed.
void d3d_gl_close(d3d_gl_context *ctx);
// Creates screen `screen`'s device (0 or 1) on the context.
int32_t d3d_gl_create_device(d3d_gl_context *ctx, int screen, const d3d_present_params &params, d3d_device **out);
// Reads the last presented image of a screen as RGBA bytes, row 0 the top (the capture hook).
int32_t d3d_gl_read_screen(d3d_gl_context *ctx, int screen, std::vector<uint8_t> *rgba, uint32_t *width,
                           uint32_t *height);
// Waits until the GL work queued so far is done (benchmarks, captures).
void d3d_gl_finish(d3d_gl_context *ctx);
// Counters for tests and benchmarks: programs generated for fixed-function state so far.
int d3d_gl_program_count(d3d_gl_context *ctx);

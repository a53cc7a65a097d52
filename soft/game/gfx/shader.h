// The shader set and the shader post filters.
//
// One record per screen's device: 23 vertex programs, 34 pixel programs, 6 textures and 14
// techniques, created by shader_create_all on the current screen and deleted by
// shader_release_all. Every call works on the current screen (g_gfx_device) unless it says
// "every screen".
//
// Selecting a slot or technique that was not created never leaves the previous shader: the device
// goes to fixed function (no pixel shader, the vertex format of the slot's declaration), logged
// once per slot or technique and device.
//
// Vertex-program constant registers:
//   c0..c3   transposed transform (view x projection, or world x view x projection for a model)
//   c4..c7   transposed object matrix; the normal turns by dp3 with c4, c5, c6
//   c8       (0, 0.5, 1, 2)
//   c9       light direction, negated and normalised (0 for a zero direction)
//   c10      eye position (x, y, z, 0)
//   c11      depth fade (scale, offset, 0, 0); c12 scene tint (r, g, b, a); both on every screen
//   c13      shadow light point (x, y, z) and extrusion length w
//   c14..c17 texel offsets of coordinate sets 0..3; c15 is also the reflection colour of "ref"
//   c18      (1, -0.1, 0.25, 765.01); c19 (0, 0, 0, 1)
//   c20..    bone palette, four-matrix blend, or filter parameters c20..c23
//   c92      (0.3, 0.3, 0.3, 1) held by "riv"; c93..c95 river scroll (technique 14)
//
// Skinning layout, shared with the model drawing:
//   indexed skin: a bone is three registers from c20 holding the first three columns of its 4x4
//     (x' = c[r].p, y' = c[r+1].p, z' = c[r+2].p with p = (x, y, z, 1)), which is the first
//     three rows of the transposed matrix; register r = 20 + trunc(index component x c18.w).
//     Byte k of the vertex's packed index word (the 60-byte layout's matrix-index word, read
//     through the colour declaration type) is bone k, seen as v2.z, v2.y, v2.x, v2.w for
//     k = 0, 1, 2, 3. Weights v1.x, v1.y, v1.z; the two-bone program uses v1.x and 1 - v1.x,
//     the three-bone one v1.x, v1.y, 1 - v1.x - v1.y, the four-bone one v1.x, v1.y, v1.z and
//     1 - their sum. A bone index above shader_max_bones - 1 would read past c95: not allowed.
//   four-matrix skin: four matrices at c20, c24, c28, c32 (four registers each, transposed),
//     weights v1.x, v1.y, v1.z, 1 - their sum.
//   The skinned position and normal are then in the space c0..c3 and c9 are given in.
//
// Toon coordinate (vertex programs 3, 5..10): coordinate set 1 = ((n / |n|) . c9 + 1) / 2, 0.5,
// with n the (skinned or object-turned) normal; set 0 = v7.
//
// Vertex programs, where the outputs need a word (eye term e = n^ . (c10 - p)^, p the position
// before c0..c3):
//   os3normal    colour = (v3 x 0.5 + 0.5) x (1 - (oPos.z c11.x + c11.y - 0.1)), v3.w = 1
//   htoon        colour (1, 1, 1, (e^2 + 0.5)^2)
//   os2/3/4normal_a  colour (c12.rgb, (e^2 + 0.5)^2)
//   objtoon_a    colour (1, 1, 1, c19.w)
//   ref          colour (c15.rgb, ((n^ . c9) x 0.5 + 0.5)^4), sets 0 and 1 = v7
//   post2, post3 warp in -1..1 screen coordinates about c21.xy: a vertex at distance r goes to
//                distance (r + c20.x (c22.x - r)^4) c20.y, or (r + c20.x r^4) c20.y
//   sdwobj       d = p - c13.xyz; when v3 . d >= 0, p = c13.xyz + d (c13.w / |d| + c95.x)
//   riv          colour (0.3, 0.3, 0.3, 1), sets 0..2 = v7 + c93..c95
// The screen programs (post, postfill, postfill_n, post2..post9, post_st4) take v0 as the
// pre-transformed screen position in pixels and pass the colour v5 through.
//
// Pixel programs (t0..t3 the samples of stages 0..3 at coordinate sets 0..3, v0 the vertex
// colour; no step clamps unless it says so: "sat" clamps to 0..1, sat1 to -1..1; every result is
// clamped to 0..1 at the end):
//   0  edge: d1 = t3.a - t0.a, d2 = t2.a - t1.a; e = sat(16 (d1^2 + d2^2)); rgb = 1 - e; a = 1
//   1  toon: t0 x t1 x v0 in rgb; a = v0.a
//   2  os3normal_a: rgb as toon; a = sat(2 (1 - v0.a))
//   3  draw_nonalpha: t0
//   4  post: t0
//   5  post2: lerp(t0, grey, c1), grey = (r + g + b) / 3 in rgb; a = t0.a
//   6  post3: sat(t0^2 + (t0 . c3) c2 c0) in rgb; a = t0.a
//   7  post4: (t0 . t0) t0 c0 + t0 c1 in rgb, a = 1 (the dot of rgb)
//   8  post5: m = lerp(t0, t1, 0.5); q = sat(m + 0.2 (1 - m.a) + 0.2); (q x q) x (t2 + 1), a = m.a
//   9  post6: (t0 + t1 + t2 + t3) / 4
//   10 post7: d = s3 read at (t1.g, t1.b); lerp(t2, d x t1.a, c0) in rgb; a = t2.a
//   11 post8: 0.9 t0 + 0.2 + 0.13 (t1 + t2 + t3) in rgb; a = 1
//   12 post9: lerp(t0, t0 - 16 (t0 - t2), c2) in rgb; a = t0.a
//   13 posta: e = t0 - 16 (t0 - t2); lerp(t1, (e . e), c2) in rgb; a = t1.a
//   14 postb: g = 4 (sat1(2 t1 - 1) - sat1(2 t0 - 1)); k = (g . g) / 2; c = t2 - c4 x k;
//      w = min(1, 4 (1 - t0.a)); rgb = lerp(c, t0, w); a = t0.a
//   15 postc: lerp(t0, 1 - t0, c1) in rgb; a = t0.a
//   16 postd: lerp(t0, c4, c3) in rgb; a = t0.a
//   17 poste: c4 + (1 - c3) (4 t0 - 0.5) in rgb; a = t0.a
//   18 postf: as poste, then lerp(that, t0, min(1, 4 (1 - t0.a))); a = t0.a
//   19 postg: 1 - min(1, 4 (1 - t0.a)) in rgb and a
//   20 posth: b = 1 - t0.a; (b (1, 0, 0) - 0.4 b (0, 1, 1) + 2 b (0, 1, 0) + t0.a (0, 0, 0.7))^4,
//      the sum clamped to 0..1 before the power; a = 1
//   21 posti: a = c0.a; m = lerp(t1, t0, a); s = (t0.a + t1.a) / 2; k = 4 ((1 - s) + (1 - s));
//      rgb = m k + t0 (1 - k); alpha = lerp(t1.a, t0.a, a)
//   22 postj: c0 x t0
//   23 postk: grey(2 t0) x (0.569, 0.784, 0.941) + 0.3 t1 + 0.3 t2 in rgb, grey the mean; a = 1
//   24 postl: as postb with w = min(1, 2 (1 - t0.a)), then 0.3 subtracted from rgb
//   25 postm, 26 postn: t0
//   27 posto: rgb = lerp(t1, t2, t2.a); a = t0.a (the shaded view: stage 0 the frame texture,
//      stage 1 the view, stage 2 the view's mask)
//   28 postp: (t0 + t1 + t2 + t3) / 4
//   29 ref: (t0 x t1 + v0.a^8) x v0.a in rgb; a = 0.7 v0.a
//   30 refra: t1 x v0 in rgb; a = t0.a x v0.a
//   31 riv: c = sat(t0 + t1) x t2 x t0; rgb = c when t1.a x t2.a - 0.428 >= 0, else white;
//      a = t1.a x t2.a
//   32 fxg: lerp(t0, t1, 0) = t0 (the weights of samples 1..3 are 0)
//   33 fxdr: sat(t2 + t3)
// Vertex programs on the screen declarations (pre-transformed positions) are never fogged.
#pragma once
#include "gfx/math.h"
#include "platform/d3d/d3d.h"

// Techniques 1..14.
enum shader_technique : int {
  shader_tech_edge = 1,        // edge + post
  shader_tech_fill = 2,        // draw_nonalpha + postfill
  shader_tech_fill_n = 3,      // draw_nonalpha + postfill_n
  shader_tech_post = 4,        // post + post
  shader_tech_post2 = 5,       // post2 + post
  shader_tech_os3toon = 6,     // toon ramp, toon + os3toon
  shader_tech_os3normal = 7,   // os3normal_a + os3normal
  shader_tech_htoon = 8,       // toon ramp, os3normal_a + htoon
  shader_tech_os3normal_a = 9, // toon ramp, os3normal_a + os3normal_a
  shader_tech_os4normal_a = 10,
  shader_tech_os2normal_a = 11,
  shader_tech_objtoon = 12,    // toon ramp, toon + objtoon_a
  shader_tech_ref = 13,        // ref.dds, ref + ref
  shader_tech_river = 14,      // river step, riv + riv, w_add.dds and w_mask.dds
};
constexpr int shader_technique_first = 1, shader_technique_last = 14;
constexpr int shader_technique_slots = 40, shader_vs_slots = 40, shader_ps_slots = 40, shader_texture_slots = 10;

enum shader_vs : int {
  shader_vs_post = 0, shader_vs_postfill, shader_vs_postfill_n, shader_vs_os3toon, shader_vs_os3normal,
  shader_vs_os4toon, shader_vs_htoon, shader_vs_os3normal_a, shader_vs_os4normal_a, shader_vs_os2normal_a,
  shader_vs_objtoon_a, shader_vs_post2, shader_vs_post3, shader_vs_post4, shader_vs_post5, shader_vs_post6,
  shader_vs_post7, shader_vs_post8, shader_vs_post9, shader_vs_post_st4, shader_vs_ref, shader_vs_sdwobj,
  shader_vs_riv,
  shader_vs_count  // 23
};

enum shader_ps : int {
  shader_ps_edge = 0, shader_ps_toon, shader_ps_os3normal_a, shader_ps_draw_nonalpha,
  shader_ps_post, shader_ps_post2, shader_ps_post3, shader_ps_post4, shader_ps_post5, shader_ps_post6,
  shader_ps_post7, shader_ps_post8, shader_ps_post9, shader_ps_posta, shader_ps_postb, shader_ps_postc,
  shader_ps_postd, shader_ps_poste, shader_ps_postf, shader_ps_postg, shader_ps_posth, shader_ps_posti,
  shader_ps_postj, shader_ps_postk, shader_ps_postl, shader_ps_postm, shader_ps_postn, shader_ps_posto,
  shader_ps_postp, shader_ps_ref, shader_ps_refra, shader_ps_riv, shader_ps_fxg, shader_ps_fxdr,
  shader_ps_count  // 34
};

enum shader_texture_slot : int {
  shader_tex_toon = 0,    // "toon.bmp", A8R8G8B8
  shader_tex_binocs = 1,  // "binocs.dds", A4R4G4B4
  shader_tex_ref = 2,     // "ref.dds", A4R4G4B4
  shader_tex_mizu = 3,    // "mizu.bmp", V8U8 (the bump map)
  shader_tex_w_add = 4,   // "w_add.dds", A4R4G4B4
  shader_tex_w_mask = 5,  // "w_mask.dds", A4R4G4B4
  shader_tex_count
};

// Vertex declarations and the fixed-function vertex format a slot falls back to.
enum shader_decl : int {
  shader_decl_screen = 0,       // 0x144
  shader_decl_screen4 = 1,      // 0x444
  shader_decl_object = 2,       // 0x352
  shader_decl_skin4 = 3,        // 0x35A
  shader_decl_skin_indexed = 4, // 0x125A
  shader_decl_count
};

// shader_is_valid kinds.
enum shader_kind : int { shader_kind_vs = 0, shader_kind_ps = 1, shader_kind_texture = 2 };

// Constant registers the callers write.
enum : int {
  shader_reg_transform = 0, shader_reg_object = 4, shader_reg_consts = 8, shader_reg_light = 9,
  shader_reg_eye = 10, shader_reg_fade = 11, shader_reg_tint = 12, shader_reg_shadow = 13,
  shader_reg_texel = 14, shader_reg_ref_color = 15, shader_reg_skin_consts = 18, shader_reg_alpha = 19,
  shader_reg_bones = 20, shader_reg_river = 93,
};
constexpr int shader_bone_registers = 3;
constexpr int shader_max_bones = (d3d_vs_constants - shader_reg_bones) / shader_bone_registers;  // 25
constexpr int shader_blend_matrix_registers = 4;  // four-matrix skin: c20, c24, c28, c32

// The indexed skin's 60-byte vertex (declaration shader_decl_skin_indexed).
struct shader_skin_vertex {
  float p[3], w[3];
  uint32_t index;  // byte k: bone k
  float n[3];
  uint32_t color;
  float t0[2], t1[2];
};
static_assert(sizeof(shader_skin_vertex) == 60);

// Record lifecycle (current screen).
int shader_create_all();  // 1 ok
void shader_release_all();

// Selection. shader_apply_technique returns 1 when applied, 0 when it fell back to fixed function.
int shader_apply_technique(int technique);
void shader_clear_ps();
void shader_set_vs(int slot);
void shader_set_ps(int slot);
// The same as shader_set_vs / _ps: a slot not created selects fixed function (kept for callers).
void shader_set_vs_if_created(int slot);
void shader_set_ps_if_created(int slot);
int shader_is_valid(int n, int kind);     // 1 when slot n of the kind was created
int shader_technique_usable(int technique);
void shader_set_texture(int stage, int slot);
d3d_texture *shader_get_texture(int slot);  // null when not created
d3d_texture *shader_get_bump_texture();     // texture slot 3
const char *shader_vs_name(int slot);
const char *shader_ps_name(int slot);
int shader_vs_declaration(int slot);        // shader_decl_*
uint32_t shader_decl_fvf(int decl);

// Constants (current screen unless "every screen").
void shader_set_view_proj(const matrix44 *view, const matrix44 *proj);  // c0..c3
void shader_set_world(const matrix44 *world);  // c0..c3 = world x view x projection, c4..c7 = world
void shader_set_light_dir(const vec3 *direction);  // c9
void shader_set_eye(const vec3 *position);         // c10
void shader_set_tint(float r, float g, float b, float a);   // c12, every screen
void shader_set_depth_fade(float scale, float offset);      // c11, every screen
void shader_set_box_offsets(float d);  // c14..c17 = (-+d/1024, -+d/512, 0, 0)
void shader_set_texel_offset(float u, float v, int set);  // c(14 + set) = (u/1024, v/512, 0, 0)
void shader_set_constant(int reg, const float *values, int count);  // count registers of 4 floats
// Bone palette: bone i's matrix (row vectors, translation in row 3) into c20 + 3i; count <= 25.
void shader_set_bones(const matrix44 *bones, int count);
// Four-matrix skin: the four matrices into c20, c24, c28, c32.
void shader_set_blend_matrices(const matrix44 matrices[4]);
void shader_set_shadow_light(const vec3 *point, float length);  // c13

// Water: the bump animation (once a frame; one crt_rand draw a step), the two passes of a
// reflective water model (pass 0 puts the bump texture on stage 0 and `second` on stage 1 with
// projective coordinates from the current screen's first camera; pass 1 blends the second
// matrix's pass over it), and the end of them.
void shader_water_step();
void shader_water_setup(int pass, d3d_texture *bump, d3d_texture *second);
void shader_water_end();
// The current bump matrices (m00, m01, m10, m11) of the two passes, and the phases.
void shader_water_matrices(float first[4], float second[4]);
// Puts the water and river phases back to their start values.
void shader_reset_animation();

// The current screen's tables as text into the state folder ("make_Shader_text"); 1 written.
int shader_write_text_tables();

void shader_filters_create();
void shader_filters_release();
void shader_set_prepass_level(int slot, int level);
// Runs filter `slot` from `source` into `target` (width x height of the image); the accumulation
// pair may be null. The target stays set with the screen's target depth surface.
void shader_run_filter(int slot, d3d_texture *source, d3d_surface *target, int width, int height,
                       d3d_texture *accum_texture, d3d_surface *accum_surface);

// The shader set's programs: 23 vertex and 34 pixel programs as GLSL bodies for the device layer,
// with their declarations. shader.h documents what each computes.
#include "gfx/shader_programs.h"

#include <string>

namespace {

// Helpers every vertex program shares: the c0..c3 transform, the bone palette, the toon
// coordinate and the eye term.
const char *k_vs_common = R"(
vec4 xf(vec3 p) { vec4 q = vec4(p, 1.0); return vec4(dot(c[0], q), dot(c[1], q), dot(c[2], q), dot(c[3], q)); }
int bone_reg(float index) { return min(20 + int(index * c[18].w), 93); }
vec3 bone_pos(float index, vec3 p) {
  int r = bone_reg(index); vec4 q = vec4(p, 1.0);
  return vec3(dot(c[r], q), dot(c[r + 1], q), dot(c[r + 2], q));
}
vec3 bone_nrm(float index, vec3 n) {
  int r = bone_reg(index);
  return vec3(dot(c[r].xyz, n), dot(c[r + 1].xyz, n), dot(c[r + 2].xyz, n));
}
vec3 unit(vec3 n) { float l = dot(n, n); return l > 0.0 ? n * inversesqrt(l) : n; }
vec4 toon_coord(vec3 n) { return vec4((dot(unit(n), c[9].xyz) + 1.0) * 0.5, 0.5, 0.0, 1.0); }
float eye_alpha(vec3 n, vec3 p) {
  float e = dot(unit(n), unit(c[10].xyz - p)) ;
  float a = e * e + 0.5;
  return a * a;
}
)";

// Skinning with 2, 3 or 4 bones of the indexed layout: position `sp`, normal `sn`.
std::string skin(int bones) {
  // Builds GLSL text that blends bones, for 2 to 4 of them. The mesh stores all weights but the
  // last, and wl is what remains of 1, so the weights sum to one: w.x = 0.5 and w.y = 0.3 leave
  // 0.2 for the third bone.
  std::string s =
      "  vec3 w = v1.xyz;\n"
      "  float wl = 1.0 - w.x";
  if (bones >= 3) s += " - w.y";
  if (bones >= 4) s += " - w.z";
  s += ";\n";
  // The indices arrive as a Direct3D colour, whose bytes in memory are blue, green, red, alpha, so
  // the first byte is read from z and the third from x. Each byte arrives as n/255, so c18.w has
  // to carry both that 255 and the three registers each bone takes.
  const char *idx[4] = {"v2.z", "v2.y", "v2.x", "v2.w"};
  const char *wt[4] = {"w.x", "w.y", "w.z", "wl"};
  std::string p = "  vec3 sp = ", n = "  vec3 sn = ";
  for (int i = 0; i < bones; i++) {
    // The last bone takes the remainder instead of a stored weight. Three bones give w.x with
    // v2.z, w.y with v2.y and wl with v2.x.
    const char *weight = i == bones - 1 ? "wl" : wt[i];
    if (i) {
      p += " + ";
      n += " + ";
    }
    p += std::string(weight) + " * bone_pos(" + idx[i] + ", v0.xyz)";
    n += std::string(weight) + " * bone_nrm(" + idx[i] + ", v3.xyz)";
  }
  return s + p + ";\n" + n + ";\n";
}

// Puts the shared helpers before the body, so each vertex program is complete by itself. The body
// is only the inside of vs_main: it reads v0 to v10 and c[], and writes oPos, oD0, oT0 to oT3 and
// oFog.
std::string vs(const std::string &body) { return std::string(k_vs_common) + "void vs_main() {\n" + body + "}\n"; }

// Screen programs: position passed through, colour kept.
const char *k_post_body =
    "  oPos = v0; oD0 = v5;\n"
    "  oT0 = v7 + c[14]; oT1 = v7 + c[15]; oT2 = v7 + c[16]; oT3 = v7 + c[17];\n";

// Warp grid: radial move about c21 in -1..1 screen coordinates.
std::string warp(const char *amplitude) {
  // The amplitude is a GLSL expression in r, the distance from the centre, pasted in as the value
  // of a. With strength 0.03, reach 2 and scale 1, a point at r = 0.5 gets a = 0.03 * 1.5^4 =
  // 0.152 and moves out to 0.652. The test on r avoids dividing by zero at the centre itself,
  // which stays put.
  return std::string(
             "  vec2 n = px_to_ndc(v0.xy);\n"
             "  vec2 d = n - c[21].xy; float r = length(d);\n"
             "  if (r > 0.0) {\n"
             "    float a = ") +
         amplitude +
         ";\n"
         "    n = c[21].xy + d / r * ((r + a) * c[20].y);\n"
         "  }\n"
         "  oPos = vec4(ndc_to_px(n), v0.zw); oD0 = v5;\n"
         "  oT0 = v7 + c[14]; oT1 = v7 + c[15]; oT2 = v7 + c[16]; oT3 = v7 + c[17];\n";
}

// The second coordinate set comes from the light: the dot product of normal and c9 is mapped from
// -1..1 to 0..1, so 0.5 reads the toon ramp at 0.75. The vertex colour passes through unchanged.
std::string toon_skinned(int bones) {
  return vs(skin(bones) + "  oPos = xf(sp); oT0 = v7; oT1 = toon_coord(sn); oD0 = v5;\n");
}

// As toon_skinned, but the vertex colour comes from c12 and its alpha from the angle to the eye at
// c10: (e * e + 0.5) squared, which is 0.25 at a silhouette and 2.25 face on. Pixel program
// os3normal_a turns 0.25 into 2 * (1 - 0.25) = 1.5. Skinned position and c10 must be in the same
// space.
std::string normal_a(int bones) {
  return vs(skin(bones) +
            "  oPos = xf(sp); oT0 = v7; oT1 = toon_coord(sn);\n"
            "  oD0 = vec4(c[12].rgb, eye_alpha(sn, sp)); oFog = 0.0;\n");
}

// Empty until the first call of shader_vs_def fills it, so read it through that function.
shader_program_def g_vs[shader_vs_count];

// Fills the vertex table by program id, so the order of the calls does not matter. Registers are
// shared between programs: the warp constants start at c20, where the bone palette also starts, so
// a skinned draw after a warp needs its palette loaded again. Likewise c15 is a texel offset for
// the screen programs and a colour for ref.
void build_vs() {
  // Each entry pairs a program with the declaration its body relies on; a body that reads v8 to
  // v10, such as post_st4, needs the declaration that supplies them.
  auto set = [](int i, const char *name, int decl, std::string text) { g_vs[i] = {name, decl, std::move(text)}; };
  // Shared text: each coordinate set is the one input set plus its own offset from c14 to c17,
  // which is how one picture bound to four stages is sampled at four places.
  const std::string post = vs(k_post_body);
  set(shader_vs_post, "post", shader_decl_screen, post);
  set(shader_vs_postfill, "postfill", shader_decl_screen, vs("  oPos = v0; oD0 = v5;\n  oT0 = v7 + c[17]; oT1 = oT0; oT2 = oT0; oT3 = oT0;\n"));
  set(shader_vs_postfill_n, "postfill_n", shader_decl_screen, vs("  oPos = v0; oD0 = v5; oT0 = v7;\n"));
  set(shader_vs_os3toon, "os3toon", shader_decl_skin_indexed, toon_skinned(3));
  set(shader_vs_os3normal, "os3normal", shader_decl_skin_indexed,
      vs(skin(3) +
         "  oPos = xf(sp);\n"
         "  float fade = 1.0 - (oPos.z * c[11].x + c[11].y - 0.1);\n"
         "  oD0 = (vec4(v3.xyz, 1.0) * 0.5 + 0.5) * fade; oT0 = v7;\n"));
  set(shader_vs_os4toon, "os4toon", shader_decl_skin_indexed, toon_skinned(4));
  set(shader_vs_htoon, "htoon", shader_decl_skin4,
      vs("  vec3 w = v1.xyz; float wl = 1.0 - w.x - w.y - w.z;\n"
         "  vec4 q = vec4(v0.xyz, 1.0);\n"
         "  vec3 sp = vec3(0.0), sn = vec3(0.0);\n"
         "  for (int i = 0; i < 4; i++) {\n"
         "    float k = i == 0 ? w.x : (i == 1 ? w.y : (i == 2 ? w.z : wl));\n"
         "    int r = 20 + 4 * i;\n"
         "    sp += k * vec3(dot(c[r], q), dot(c[r + 1], q), dot(c[r + 2], q));\n"
         "    sn += k * vec3(dot(c[r].xyz, v3.xyz), dot(c[r + 1].xyz, v3.xyz), dot(c[r + 2].xyz, v3.xyz));\n"
         "  }\n"
         "  oPos = xf(sp); oT0 = v7; oT1 = toon_coord(sn);\n"
         "  oD0 = vec4(1.0, 1.0, 1.0, eye_alpha(sn, sp));\n"));
  set(shader_vs_os3normal_a, "os3normal_a", shader_decl_skin_indexed, normal_a(3));
  set(shader_vs_os4normal_a, "os4normal_a", shader_decl_skin_indexed, normal_a(4));
  set(shader_vs_os2normal_a, "os2normal_a", shader_decl_skin_indexed, normal_a(2));
  set(shader_vs_objtoon_a, "objtoon_a", shader_decl_object,
      vs("  oPos = xf(v0.xyz);\n"
         "  vec3 n = vec3(dot(c[4].xyz, v3.xyz), dot(c[5].xyz, v3.xyz), dot(c[6].xyz, v3.xyz));\n"
         "  oT0 = v7; oT1 = toon_coord(n); oD0 = vec4(1.0, 1.0, 1.0, c[19].w);\n"));
  set(shader_vs_post2, "post2", shader_decl_screen, vs(warp("c[20].x * pow(c[22].x - r, 2.0) * pow(c[22].x - r, 2.0)")));
  set(shader_vs_post3, "post3", shader_decl_screen, vs(warp("c[20].x * r * r * r * r")));
  const char *copies[6] = {"post4", "post5", "post6", "post7", "post8", "post9"};
  // Relies on the ids from shader_vs_post4 to post9 being consecutive and in this order. All six
  // take the plain screen text.
  for (int i = 0; i < 6; i++) set(shader_vs_post4 + i, copies[i], shader_decl_screen, post);
  set(shader_vs_post_st4, "post_st4", shader_decl_screen4,
      vs("  oPos = v0; oD0 = v5;\n  oT0 = v7 + c[14]; oT1 = v8 + c[15]; oT2 = v9 + c[16]; oT3 = v10 + c[17];\n"));
  set(shader_vs_ref, "ref", shader_decl_object,
      vs("  oPos = xf(v0.xyz);\n"
         "  vec3 n = unit(vec3(dot(c[4].xyz, v3.xyz), dot(c[5].xyz, v3.xyz), dot(c[6].xyz, v3.xyz)));\n"
         "  float a = dot(n, c[9].xyz) * 0.5 + 0.5; a = a * a; a = a * a;\n"
         "  oD0 = vec4(c[15].rgb, a); oT0 = v7; oT1 = v7;\n"));
  set(shader_vs_sdwobj, "sdwobj", shader_decl_object,
      vs("  vec3 p = v0.xyz; vec3 d = p - c[13].xyz;\n"
         "  if (dot(v3.xyz, d) >= 0.0) {\n"
         "    float l = length(d);\n"
         "    if (l > 0.0) p = c[13].xyz + d * (c[13].w / l + c[95].x);\n"
         "  }\n"
         "  oPos = xf(p); oD0 = v5;\n"));
  set(shader_vs_riv, "riv", shader_decl_object,
      vs("  const vec4 c92 = vec4(0.3, 0.3, 0.3, 1.0);\n"
         "  oPos = xf(v0.xyz); oD0 = c92;\n"
         "  oT0 = v7 + c[93]; oT1 = v7 + c[94]; oT2 = v7 + c[95];\n"));
}

// Pixel programs: the samples of the four stages first.
std::string ps(const std::string &body) {
  // Samples all four stages before the body, at their own coordinates, so a body only combines a0
  // to a3 and writes r0. A body that needs a dependent read, such as post7, samples again with
  // coordinates taken from an earlier result.
  return "void ps_main() {\n"
         "  vec4 a0 = texture(s0, t0.xy), a1 = texture(s1, t1.xy), a2 = texture(s2, t2.xy), a3 = texture(s3, t3.xy);\n" +
         body + "}\n";
}

// Filled on the first call of shader_ps_def, separately from the vertex table.
shader_program_def g_ps[shader_ps_count];

void build_ps() {
  auto set = [](int i, const char *name, std::string text) { g_ps[i] = {name, shader_decl_screen, std::move(text)}; };
  // One text under four names: draw_nonalpha, post, postm and postn.
  const std::string copy = ps("  r0 = a0;\n");
  // Used by post6 and postp. What it looks like depends wholly on the texel offsets: spread
  // samples blur, and four equal ones give back the picture.
  const std::string mean4 = ps("  r0 = (a0 + a1 + a2 + a3) * 0.25;\n");
  // Texture times toon ramp times vertex colour. The programs sharing it differ only in the alpha
  // they add.
  const char *toon_rgb = "  r0.rgb = a0.rgb * a1.rgb * v0.rgb;\n";
  set(shader_ps_edge, "edge",
      ps("  float d1 = a3.a - a0.a, d2 = a2.a - a1.a;\n"
         "  float e = clamp(16.0 * (d1 * d1 + d2 * d2), 0.0, 1.0);\n"
         "  r0 = vec4(vec3(1.0 - e), 1.0);\n"));
  set(shader_ps_toon, "toon", ps(std::string(toon_rgb) + "  r0.a = v0.a;\n"));
  set(shader_ps_os3normal_a, "os3normal_a", ps(std::string(toon_rgb) + "  r0.a = 2.0 * (1.0 - v0.a);\n"));
  set(shader_ps_draw_nonalpha, "draw_nonalpha", copy);
  set(shader_ps_post, "post", copy);
  set(shader_ps_post2, "post2",
      ps("  float g = (a0.r + a0.g + a0.b) / 3.0;\n"
         "  r0 = vec4(mix(a0.rgb, vec3(g), c[1].rgb), a0.a);\n"));
  set(shader_ps_post3, "post3", ps("  r0 = vec4(a0.rgb * a0.rgb + dot(a0.rgb, c[3].rgb) * c[2].rgb * c[0].rgb, a0.a);\n"));
  set(shader_ps_post4, "post4", ps("  r0 = vec4(dot(a0.rgb, a0.rgb) * a0.rgb * c[0].rgb + a0.rgb * c[1].rgb, 1.0);\n"));
  set(shader_ps_post5, "post5",
      ps("  vec4 m = mix(a0, a1, 0.5);\n"
         "  vec3 q = clamp(m.rgb + 0.2 * (1.0 - m.a) + 0.2, 0.0, 1.0);\n"
         "  r0 = vec4(q * q * (a2.rgb + 1.0), m.a);\n"));
  set(shader_ps_post6, "post6", mean4);
  set(shader_ps_post7, "post7",
      ps("  vec4 d = texture(s3, a1.gb);\n"
         "  r0 = vec4(mix(a2.rgb, d.rgb * a1.a, c[0].rgb), a2.a);\n"));
  set(shader_ps_post8, "post8", ps("  r0 = vec4(0.9 * a0.rgb + 0.2 + 0.13 * (a1.rgb + a2.rgb + a3.rgb), 1.0);\n"));
  set(shader_ps_post9, "post9", ps("  r0 = vec4(mix(a0.rgb, a0.rgb - 16.0 * (a0.rgb - a2.rgb), c[2].rgb), a0.a);\n"));
  set(shader_ps_posta, "posta",
      ps("  vec3 e = a0.rgb - 16.0 * (a0.rgb - a2.rgb);\n"
         "  r0 = vec4(mix(a1.rgb, vec3(dot(e, e)), c[2].rgb), a1.a);\n"));
  // Builds postb and postl. The difference between two offset samples becomes a slope g, and
  // steeper slopes darken the picture by more of c4. The weight sets how fast lower alpha brings
  // back the untouched picture: at 4.0 it is complete at alpha 0.75, at 2.0 only at 0.5. The tail
  // is applied to the colour after the mix, so it also darkens the untouched part.
  auto relief = [](const char *weight, const char *tail) {
    return ps(std::string("  vec3 g = 4.0 * (sat1(2.0 * a1.rgb - 1.0) - sat1(2.0 * a0.rgb - 1.0));\n"
                          "  vec3 c2 = a2.rgb - c[4].rgb * (dot(g, g) * 0.5);\n"
                          "  float w = min(1.0, ") +
              weight + " * (1.0 - a0.a));\n  r0 = vec4(mix(c2, a0.rgb, w)" + tail + ", a0.a);\n");
  };
  set(shader_ps_postb, "postb", relief("4.0", ""));
  set(shader_ps_postc, "postc", ps("  r0 = vec4(mix(a0.rgb, 1.0 - a0.rgb, c[1].rgb), a0.a);\n"));
  set(shader_ps_postd, "postd", ps("  r0 = vec4(mix(a0.rgb, c[4].rgb, c[3].rgb), a0.a);\n"));
  // Shared by poste and postf: the colour in c4 plus the picture with its contrast scaled by 1 -
  // c3. With c3 = 0.77 and c4 red = 0.5544, a red of 0.5 gives 0.5544 + 0.23 * 1.5 = 0.8994. With
  // c3 = 1 the picture drops out and only c4 is left.
  const char *toned = "  vec3 k = c[4].rgb + (1.0 - c[3].rgb) * (4.0 * a0.rgb - 0.5);\n";
  set(shader_ps_poste, "poste", ps(std::string(toned) + "  r0 = vec4(k, a0.a);\n"));
  set(shader_ps_postf, "postf",
      ps(std::string(toned) + "  float w = min(1.0, 4.0 * (1.0 - a0.a));\n  r0 = vec4(mix(k, a0.rgb, w), a0.a);\n"));
  set(shader_ps_postg, "postg", ps("  r0 = vec4(1.0 - min(1.0, 4.0 * (1.0 - a0.a)));\n"));
  set(shader_ps_posth, "posth",
      ps("  float b = 1.0 - a0.a;\n"
         "  vec3 f = clamp(b * vec3(1.0, 0.0, 0.0) - 0.4 * b * vec3(0.0, 1.0, 1.0) + 2.0 * b * vec3(0.0, 1.0, 0.0)"
         " + a0.a * vec3(0.0, 0.0, 0.7), 0.0, 1.0);\n"
         "  f = f * f; r0 = vec4(f * f, 1.0);\n"));
  set(shader_ps_posti, "posti",
      ps("  float a = c[0].a;\n"
         "  vec3 m = mix(a1.rgb, a0.rgb, a);\n"
         "  float s = (a0.a + a1.a) * 0.5;\n"
         "  float k = 4.0 * ((1.0 - s) + (1.0 - s));\n"
         "  r0 = vec4(m * k + a0.rgb * (1.0 - k), mix(a1.a, a0.a, a));\n"));
  set(shader_ps_postj, "postj", ps("  r0 = c[0] * a0;\n"));
  set(shader_ps_postk, "postk",
      ps("  vec3 d = 2.0 * a0.rgb; float g = (d.r + d.g + d.b) / 3.0;\n"
         "  r0 = vec4(g * vec3(0.569, 0.784, 0.941) + 0.3 * a1.rgb + 0.3 * a2.rgb, 1.0);\n"));
  set(shader_ps_postl, "postl", relief("2.0", " - 0.3"));
  set(shader_ps_postm, "postm", copy);
  set(shader_ps_postn, "postn", copy);
  set(shader_ps_posto, "posto", ps("  r0 = vec4(mix(a1.rgb, a2.rgb, a2.a), a0.a);\n"));
  set(shader_ps_postp, "postp", mean4);
  set(shader_ps_ref, "ref",
      ps("  float e = v0.a * v0.a; e = e * e; e = e * e;\n"
         "  r0 = vec4((a0.rgb * a1.rgb + e) * v0.a, 0.7 * v0.a);\n"));
  set(shader_ps_refra, "refra", ps("  r0 = vec4(a1.rgb * v0.rgb, a0.a * v0.a);\n"));
  set(shader_ps_riv, "riv",
      ps("  vec3 k = clamp(a0.rgb + a1.rgb, 0.0, 1.0) * a2.rgb * a0.rgb;\n"
         "  float m = a1.a * a2.a;\n"
         "  r0 = vec4(m - 0.428 >= 0.0 ? k : vec3(1.0), m);\n"));
  set(shader_ps_fxg, "fxg", ps("  r0 = mix(mix(mix(a0, a1, 0.0), a2, 0.0), a3, 0.0);\n"));
  set(shader_ps_fxdr, "fxdr", ps("  r0 = clamp(a2 + a3, 0.0, 1.0);\n"));
}

}  // namespace

// The id is used as an index without a check, so it must be below shader_vs_count. The reference
// points into the static table and stays valid for the life of the program.
const shader_program_def &shader_vs_def(int slot) {
  // A local static is initialised once, on the first call, so the texts are built on demand and do
  // not depend on the order in which globals are set up.
  static const bool built = (build_vs(), true);
  (void)built;
  return g_vs[slot];
}
// Works like shader_vs_def on the pixel table, with the same demand that the id is in range.
const shader_program_def &shader_ps_def(int slot) {
  static const bool built = (build_ps(), true);
  (void)built;
  return g_ps[slot];
}

const d3d_vertex_decl &shader_declaration(int decl) {
  // Each row is an element count followed by pairs of register and type, where register n is vn in
  // the GLSL bodies. The rows are picked by declaration id, so their order must follow that enum.
  // The last two differ in v2: only the indexed skin has bone indices, while the other reads its
  // four matrices from fixed registers.
  static const d3d_vertex_decl decls[shader_decl_count] = {
      {3, {{0, d3d_decl_float4}, {5, d3d_decl_color}, {7, d3d_decl_float2}}},
      {6,
       {{0, d3d_decl_float4}, {5, d3d_decl_color}, {7, d3d_decl_float2}, {8, d3d_decl_float2}, {9, d3d_decl_float2},
        {10, d3d_decl_float2}}},
      {6,
       {{0, d3d_decl_float3}, {3, d3d_decl_float3}, {5, d3d_decl_color}, {7, d3d_decl_float2}, {8, d3d_decl_float2},
        {9, d3d_decl_float2}}},
      {7,
       {{0, d3d_decl_float3}, {1, d3d_decl_float3}, {3, d3d_decl_float3}, {5, d3d_decl_color}, {7, d3d_decl_float2},
        {8, d3d_decl_float2}, {9, d3d_decl_float2}}},
      {7,
       {{0, d3d_decl_float3}, {1, d3d_decl_float3}, {2, d3d_decl_color}, {3, d3d_decl_float3}, {5, d3d_decl_color},
        {7, d3d_decl_float2}, {8, d3d_decl_float2}}},
  };
  // An id out of range gets the object declaration instead of reading past the table.
  return decls[decl >= 0 && decl < shader_decl_count ? decl : shader_decl_object];
}

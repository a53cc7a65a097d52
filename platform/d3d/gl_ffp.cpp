// GLSL generation: the fixed-function vertex and pixel pipeline emulated per state key, and the
// wrappers around the renderer's own vertex and pixel programs.
#include "platform/d3d/gl_local.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Builds GLSL 3.30 source for both shader stages, either by emulating fixed-function processing
// from a key or by wrapping a shader body supplied by the caller. Key bits are tested while the
// text is assembled, so a generated program holds just the code its state needs; values outside
// the key come from the hb_u uniforms. Vertex programs end in hb_fix and hand colours, four
// coordinate sets and fog distance to the fragment side through the shared varyings. Fragment
// programs end in fragment_tail, which adds specular, fog and alpha test. Nothing is kept between
// calls, so equal keys give equal text.
void add(std::string &s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void add(std::string &s, const char *fmt, ...) {
  // A formatted piece longer than 1023 characters is cut without notice. Shader bodies are
  // therefore appended with += and stay out of this buffer.
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  s += buf;
}

void common_head(std::string &s) {
  s += "#version 330 core\n";
  add(s, "uniform vec4 hb_u[%d];\n", u_count);
  // GLSL builds matrices from columns, while hb_u holds rows. Each matrix thus arrives transposed,
  // and matrix * vector gives the row-vector product that Direct3D defines.
  s += "mat4 hb_m4(int i) { return mat4(hb_u[i], hb_u[i + 1], hb_u[i + 2], hb_u[i + 3]); }\n"
       "mat3 hb_m3(int i) { return mat3(hb_u[i].xyz, hb_u[i + 1].xyz, hb_u[i + 2].xyz); }\n";
}

// Clip position as the renderer's projection gives it (z in 0..w, y up) to GL's, with row 0 of
// every target the top and pixel centres on whole pixel coordinates.
const char *k_fix_position =
    "vec4 hb_fix(vec4 p) {\n"
    "  return vec4(p.x + p.w * hb_u[64].x, -p.y + p.w * hb_u[64].y, 2.0 * p.z - p.w, p.w);\n"
    "}\n";

// hb_fogd is the fog distance per vertex; hb_foge the eye-space position, so that table fog takes
// the range per pixel.
void varyings(std::string &s, bool out, bool flat) {
  // Both stages take their declarations from here because the linker matches varyings by name,
  // type and interpolation. The flat bit (32 in the vertex key, 4 in the fragment key) has to
  // agree between two programs linked together.
  const char *q = out ? "out" : "in";
  add(s, "%s%s vec4 hb_d0;\n%s%s vec4 hb_d1;\n%s vec4 hb_t0, hb_t1, hb_t2, hb_t3;\n%s float hb_fogd;\n%s vec3 hb_foge;\n",
      flat ? "flat " : "", q, flat ? "flat " : "", q, q, q, q);
}

}  // namespace

std::string gl_ffp_vertex_source(const gl_vs_key &k) {
  std::string s;
  common_head(s);
  s += k_fix_position;
  bool flat = k.flags & 32;
  varyings(s, true, flat);
  uint32_t pos = k.fvf & d3d_fvf_position_mask;
  bool rhw = pos == d3d_fvf_xyzrhw;
  int nweights = 0;
  // Position codes step by two from xyzrhw, so the distance halves into a count: xyzb1 gives 1
  // weight and xyzb3 gives 3.
  if (pos >= d3d_fvf_xyzb1 && pos <= d3d_fvf_xyzb5) nweights = (int)(pos - d3d_fvf_xyzrhw) / 2;
  bool has_n = k.fvf & d3d_fvf_normal, has_d = k.fvf & d3d_fvf_diffuse, has_s = k.fvf & d3d_fvf_specular;
  bool has_ps = k.fvf & d3d_fvf_psize;
  int sets = (int)((k.fvf & d3d_fvf_texcount_mask) >> d3d_fvf_texcount_shift);
  if (sets > 8) sets = 8;
  // These locations are the contract with whoever binds the vertex arrays: 0 position, 1 weights,
  // 3 normal, 4 point size, 5 and 6 colours, 7 upwards texture sets. Eight sets end at location
  // 14.
  s += "layout(location = 0) in vec4 a_pos;\n";
  if (nweights) s += "layout(location = 1) in vec4 a_w;\n";
  if (has_n) s += "layout(location = 3) in vec3 a_n;\n";
  if (has_ps) s += "layout(location = 4) in float a_ps;\n";
  if (has_d) s += "layout(location = 5) in vec4 a_d;\n";
  if (has_s) s += "layout(location = 6) in vec4 a_s;\n";
  // The two-bit size code of a texture set is not in numeric order: code 0 means two floats and
  // code 3 means one.
  static const int comps[4] = {2, 3, 4, 1};
  for (int i = 0; i < sets; i++) add(s, "layout(location = %d) in vec4 a_t%d;\n", 7 + i, i);
  s += "void main() {\n";
  s += "  vec4 vd = " + std::string(has_d ? "a_d" : "vec4(1.0)") + ";\n";
  s += "  vec4 vs = " + std::string(has_s ? "a_s" : "vec4(0.0)") + ";\n";
  s += "  vec4 clip; vec3 e = vec3(0.0); vec3 n = vec3(0.0, 0.0, 0.0);\n";
  if (rhw) {
    // Undoes the viewport mapping, then multiplies by w so that the hardware's divide returns the
    // same screen point while interpolation stays perspective correct. In a viewport 640 wide
    // starting at 0, x = 320 gives 320 * 2 / 640 - 1 = 0, the centre. A zero rhw counts as w = 1
    // to avoid dividing by zero.
    s += "  float w = a_pos.w == 0.0 ? 1.0 : 1.0 / a_pos.w;\n"
         "  vec2 ndc = vec2((a_pos.x - hb_u[64].z) * 2.0 * hb_u[64].x - 1.0,\n"
         "                  1.0 - (a_pos.y - hb_u[64].w) * 2.0 * hb_u[64].y);\n"
         "  clip = vec4(ndc * w, a_pos.z * w, w);\n"
         "  hb_fogd = 0.0; hb_foge = vec3(0.0);\n"
         "  hb_d0 = vd; hb_d1 = vs;\n";
  } else {
    s += "  vec4 p = vec4(a_pos.xyz, 1.0);\n";
    // A blend value of n uses n + 1 matrices, because the last weight is implied. The cap of four
    // matches the matrices reserved in hb_u.
    int nm = (int)k.blend + 1;
    if (nm > 4) nm = 4;
    // Without weights in the vertex, only the first matrix can apply, whatever the blend state
    // says.
    if (nm == 1 || nweights == 0) {
      s += "  e = (hb_m4(0) * p).xyz;\n";
      if (has_n) s += "  n = hb_m3(20) * a_n;\n";
    } else {
      s += "  float wsum = 0.0; float wt;\n";
      for (int i = 0; i < nm; i++) {
        if (i < nm - 1) {
          // A weight the vertex format lacks counts as 0, which leaves its share to the last
          // matrix.
          if (i < nweights) add(s, "  wt = a_w[%d]; wsum += wt;\n", i);
          else s += "  wt = 0.0;\n";
        } else {
          // The last matrix takes the remainder, so the weights sum to one: with 0.5 and 0.3
          // stored, the third gets 0.2.
          s += "  wt = 1.0 - wsum;\n";
        }
        add(s, "  e += wt * (hb_m4(%d) * p).xyz;\n", u_wv + 4 * i);
        if (has_n) add(s, "  n += wt * (hb_m3(%d) * a_n);\n", u_nrm + 3 * i);
      }
    }
    // Normalizing a zero vector is undefined, so a vertex without a normal keeps n = 0 and gets no
    // diffuse light.
    if (k.flags & 8) s += "  if (dot(n, n) > 0.0) n = normalize(n);\n";
    add(s, "  clip = hb_m4(%d) * vec4(e, 1.0);\n", u_proj);
    // Fog distance is the true range from the eye, not the depth, so turning the camera does not
    // change it.
    s += "  hb_fogd = length(e); hb_foge = e;\n";
    if (k.flags & 1) {
      // Material sources take the vertex colours only when colour vertex is on and they exist.
      auto src = [&](int shift, const char *mat) {
        uint32_t m = (k.mcs >> shift) & 3;
        bool cv = k.flags & 16;
        if (cv && m == d3d_mcs_color1 && has_d) return std::string("vd");
        if (cv && m == d3d_mcs_color2 && has_s) return std::string("vs");
        return std::string(mat);
      };
      s += "  vec4 md = " + src(0, "hb_u[48]") + ";\n";
      s += "  vec4 ms = " + src(2, "hb_u[50]") + ";\n";
      s += "  vec4 ma = " + src(4, "hb_u[49]") + ";\n";
      s += "  vec4 me = " + src(6, "hb_u[51]") + ";\n";
      // Emissive and global ambient light are added once, before the lights; each light below then
      // adds to dif and spe.
      s += "  vec3 dif = me.rgb + ma.rgb * hb_u[56].rgb; vec3 spe = vec3(0.0);\n";
      s += (k.flags & 4) ? "  vec3 toeye = -normalize(e);\n" : "  vec3 toeye = vec3(0.0, 0.0, 1.0);\n";
      for (int i = 0; i < 8; i++) {
        // The loop runs at generation time: a light that is off leaves no code, and one that is on
        // gets its own unrolled block.
        uint32_t type = (k.lights >> (2 * i)) & 3;
        if (!type) continue;
        // Each light fills seven slots; light 2 starts at 66 + 14 = 80, with its position in slot
        // 83.
        int b = u_light + 7 * i;
        s += "  {\n    vec3 L; float att = 1.0;\n";
        if (type == d3d_light_directional) {
          add(s, "    L = -hb_u[%d].xyz;\n", b + 4);
        } else {
          // Beyond the range in the position's w, the light contributes nothing. The guards handle
          // a vertex exactly at the light and attenuation factors that are all zero.
          add(s,
              "    vec3 dv = hb_u[%d].xyz - e; float d = length(dv); L = d > 0.0 ? dv / d : vec3(0.0, 0.0, 1.0);\n"
              "    vec4 at = hb_u[%d];\n"
              "    att = d > hb_u[%d].w ? 0.0 : 1.0 / max(at.x + at.y * d + at.z * d * d, 1e-6);\n",
              b + 3, b + 5, b + 3);
          // The factor is full inside the inner cone, zero outside the outer one and a power curve
          // between. With cosines 0.9 and 0.7, rho = 0.8 gives 0.5 raised to the falloff.
          if (type == d3d_light_spot)
            add(s,
                "    float rho = dot(-L, hb_u[%d].xyz); vec4 sp = hb_u[%d];\n"
                "    float spot = rho > sp.x ? 1.0 : (rho <= sp.y ? 0.0 : pow(max((rho - sp.y) / max(sp.x - sp.y, 1e-6), 0.0), at.w));\n"
                "    att *= spot;\n",
                b + 4, b + 6);
        }
        // Ambient is attenuated like diffuse but not scaled by the angle, so surfaces facing away
        // still receive it.
        add(s,
            "    float ndl = max(dot(n, L), 0.0);\n"
            "    dif += att * (ma.rgb * hb_u[%d].rgb + md.rgb * hb_u[%d].rgb * ndl);\n",
            b + 2, b);
        // The highlight is limited to lit surfaces; otherwise the half vector could put a shine on
        // faces turned away from the light.
        if (k.flags & 2)
          add(s,
              "    if (ndl > 0.0) { vec3 h = normalize(toeye + L);\n"
              "      spe += att * ms.rgb * hb_u[%d].rgb * pow(max(dot(n, h), 0.0), hb_u[52].x); }\n",
              b + 1);
        s += "  }\n";
      }
      // The vertex alphas come from the diffuse and specular materials alone; lights do not change
      // them.
      s += "  hb_d0 = vec4(clamp(dif, 0.0, 1.0), clamp(md.a, 0.0, 1.0));\n"
           "  hb_d1 = vec4(clamp(spe, 0.0, 1.0), clamp(ms.a, 0.0, 1.0));\n";
    } else {
      s += "  hb_d0 = vd; hb_d1 = vs;\n";
    }
  }
  // Texture coordinates per stage.
  for (int st = 0; st < d3d_ffp_stages; st++) {
    // The low half selects a vertex texture set and the high half selects a generated source.
    // Pretransformed vertices have no eye-space data, so they use the stored sets.
    uint32_t idx = k.tci[st] & 0xFFFF, gen = k.tci[st] & 0xFFFF0000u;
    std::string tc;
    if (!rhw && gen == d3d_tci_cameraspaceposition) tc = "vec4(e, 1.0)";
    else if (!rhw && gen == d3d_tci_cameraspacenormal) tc = "vec4(n, 1.0)";
    else if (!rhw && gen == d3d_tci_cameraspacereflectionvector) tc = "vec4(reflect(normalize(e), n), 1.0)";
    else if ((int)idx < sets) {
      int c = comps[(k.fvf >> (16 + 2 * idx)) & 3];
      char b[64];
      // A 1 follows the last stored component, so the next matrix row acts as a translation. For
      // two components (u, v, 1, 0), the third row moves the texture.
      if (c == 1) std::snprintf(b, sizeof b, "vec4(a_t%u.x, 1.0, 0.0, 0.0)", idx);
      else if (c == 2) std::snprintf(b, sizeof b, "vec4(a_t%u.xy, 1.0, 0.0)", idx);
      else if (c == 3) std::snprintf(b, sizeof b, "vec4(a_t%u.xyz, 1.0)", idx);
      else std::snprintf(b, sizeof b, "a_t%u", idx);
      tc = b;
    } else {
      tc = "vec4(0.0, 0.0, 0.0, 1.0)";
    }
    // The low byte is the number of transformed components, and 0 turns the transform off. The
    // projected flag lies above it and is handled in the fragment program.
    uint32_t count = k.ttff[st] & 0xFF;
    if (!rhw && count >= 1 && count <= 4)
      add(s, "  hb_t%d = hb_m4(%d) * %s;\n", st, u_tex + 4 * st, tc.c_str());
    else
      add(s, "  hb_t%d = %s;\n", st, tc.c_str());
  }
  // Point size.
  s += has_ps ? "  float ps = a_ps;\n" : "  float ps = hb_u[53].y;\n";
  // Size shrinks with distance by the three scale factors. With factors 0, 0, 1, viewport height
  // 480 and size 1, a point at distance 10 becomes 480 * sqrt(1 / 100) = 48 pixels.
  if (!rhw && (k.flags & 64))
    s += "  { float d = length(e); ps = hb_u[54].w * ps * sqrt(1.0 / max(hb_u[54].x + hb_u[54].y * d + hb_u[54].z * d * d, 1e-12)); }\n";
  s += "  gl_PointSize = clamp(ps, max(hb_u[53].z, 1.0), max(hb_u[53].w, 1.0));\n";
  s += "  gl_Position = hb_fix(clip);\n}\n";
  return s;
}

// The first element feeding register 0 decides: four floats mean a screen position with rhw, other
// types an ordinary one. Without such an element the result is false.
bool gl_decl_pretransformed(const d3d_vertex_decl &decl) {
  for (int i = 0; i < decl.count; i++)
    if (decl.elements[i].reg == 0) return decl.elements[i].type == d3d_decl_float4;
  return false;
}

// The body must define vs_main and write its results to the o-variables; the main added after it
// converts those into varyings and the GL position.
std::string gl_user_vertex_source(const std::string &body, bool pretransformed) {
  std::string s;
  common_head(s);
  s += k_fix_position;
  varyings(s, true, false);
  for (int i = 0; i < d3d_max_registers; i++) add(s, "layout(location = %d) in vec4 v%d;\n", i, i);
  // The macro lets the body write c[n] for its constants. It comes after the helpers above and is
  // removed before main, so it cannot rewrite the wrapper's own code.
  add(s, "uniform vec4 hb_vc[%d];\n#define c hb_vc\n", d3d_vs_constants);
  // Outputs start with defaults, so a body that leaves one unwritten still gives defined varyings.
  // The two pixel helpers are inverses of each other.
  s += "vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0); vec4 oD0 = vec4(0.0); vec4 oD1 = vec4(0.0);\n"
       "vec4 oT0 = vec4(0.0, 0.0, 0.0, 1.0), oT1 = vec4(0.0, 0.0, 0.0, 1.0), oT2 = vec4(0.0, 0.0, 0.0, 1.0),"
       " oT3 = vec4(0.0, 0.0, 0.0, 1.0);\n"
       "float oFog = 1.0; float oPts = 1.0;\n"
       "vec2 px_to_ndc(vec2 p) {\n"
       "  return vec2((p.x - hb_u[64].z) * 2.0 * hb_u[64].x - 1.0, 1.0 - (p.y - hb_u[64].w) * 2.0 * hb_u[64].y);\n"
       "}\n"
       "vec2 ndc_to_px(vec2 n) {\n"
       "  return vec2((n.x + 1.0) * 0.5 / hb_u[64].x + hb_u[64].z, (1.0 - n.y) * 0.5 / hb_u[64].y + hb_u[64].w);\n"
       "}\n"
       "void vs_main();\n"
       "#line 1\n";
  // The #line directive just before this makes compiler messages count from the first line of the
  // body rather than from the generated header.
  s += body;
  s += "\n#undef c\n"
       "void main() {\n  vs_main();\n"
       "  hb_d0 = clamp(oD0, 0.0, 1.0); hb_d1 = clamp(oD1, 0.0, 1.0);\n"
       "  hb_t0 = oT0; hb_t1 = oT1; hb_t2 = oT2; hb_t3 = oT3;\n";
  if (pretransformed) {
    // Screen position (x, y in pixels, z, rhw) as for the XYZRHW format; never fogged.
    s += "  { float w = oPos.w == 0.0 ? 1.0 : 1.0 / oPos.w;\n"
         "    oPos = vec4(px_to_ndc(oPos.xy) * w, oPos.z * w, w); }\n"
         "  hb_fogd = 0.0; hb_foge = vec3(0.0);\n";
  } else {
    // Fog takes the eye position as the fixed-function pipeline does, recovered from the clip
    // position through the inverse projection.
    add(s, "  { vec4 he = hb_m4(%d) * oPos; hb_foge = he.w != 0.0 ? he.xyz / he.w : he.xyz; }\n", u_iproj);
    s += "  hb_fogd = length(hb_foge);\n";
  }
  s += "  gl_PointSize = max(oPts, 1.0);\n"
       "  gl_Position = hb_fix(oPos);\n}\n";
  return s;
}

namespace {

void fragment_head(std::string &s, bool flat) {
  common_head(s);
  varyings(s, false, flat);
  s += "uniform sampler2D hb_s0, hb_s1, hb_s2, hb_s3;\nout vec4 hb_out;\n";
}

// Specular add, fog, alpha test and output.
void fragment_tail(std::string &s, const gl_fs_key &k, const char *color) {
  // Colours are clamped before specular and fog, so an overbright shader result cannot carry
  // through into them.
  add(s, "  vec4 col = clamp(%s, 0.0, 1.0);\n", color);
  if (k.flags & 2) s += "  col.rgb = clamp(col.rgb + hb_d1.rgb, 0.0, 1.0);\n";
  if (k.fog_mode) {
    // Table fog: range per pixel from the interpolated eye position; vertex fog: the vertex distance.
    s += (k.flags & 32) ? "  float fd = length(hb_foge), f;\n" : "  float fd = hb_fogd, f;\n";
    // f is the share of the colour that survives the fog: with start 10, end 50 and distance 20 it
    // is 30 / 40 = 0.75. Alpha is left alone, so fog cannot alter the alpha test below.
    if (k.fog_mode == d3d_fog_linear)
      s += "  f = (hb_u[52].w - fd) / (hb_u[52].w - hb_u[52].z);\n";
    else if (k.fog_mode == d3d_fog_exp)
      s += "  f = exp(-hb_u[53].x * fd);\n";
    else
      s += "  f = exp(-(hb_u[53].x * fd) * (hb_u[53].x * fd));\n";
    s += "  col.rgb = mix(hb_u[55].rgb, col.rgb, clamp(f, 0.0, 1.0));\n";
  }
  if (k.flags & 1) {
    // The table is indexed by compare function 1 to 8; anything outside that range becomes 8,
    // which always passes and emits no test.
    static const char *ops[9] = {"false", "false", "<", "==", "<=", ">", "!=", ">=", "true"};
    uint32_t f = k.alpha_func;
    if (f < 1 || f > 8) f = 8;
    if (f == 1) s += "  discard;\n";
    else if (f != 8) add(s, "  if (!(floor(col.a * 255.0 + 0.5) %s hb_u[52].y)) discard;\n", ops[f]);
  }
  s += "  hb_out = col;\n}\n";
}

// Turns a stage argument into a GLSL expression. The result is parenthesized before its swizzle,
// so op_expr can join operands without precedence trouble.
std::string arg(uint32_t a, bool alpha, int stage) {
  std::string v;
  switch (a & d3d_ta_selectmask) {
  case d3d_ta_diffuse: v = "hb_d0"; break;
  case d3d_ta_current: v = "cur"; break;
  case d3d_ta_texture: v = "tex" + std::to_string(stage); break;
  case d3d_ta_tfactor: v = "hb_u[57]"; break;
  case d3d_ta_specular: v = "hb_d1"; break;
  case d3d_ta_temp: v = "temp"; break;
  default: v = "cur"; break;
  }
  // Replication comes before complement, so an argument with both flags yields one minus its alpha
  // in all channels.
  if (a & d3d_ta_alphareplicate) v = "vec4(" + v + ".a)";
  if (a & d3d_ta_complement) v = "(vec4(1.0) - " + v + ")";
  return alpha ? "(" + v + ").a" : "(" + v + ").rgb";
}

// One texture operation on rgb (alpha false) or alpha; empty for the bump operations.
std::string op_expr(uint32_t op, uint32_t a1, uint32_t a2, uint32_t a0, bool alpha, int stage) {
  // The operands are built up front for the channel group asked for. Operations that mix colour
  // with alpha call arg again to get the other group.
  std::string x = arg(a1, alpha, stage), y = arg(a2, alpha, stage), z = arg(a0, alpha, stage);
  std::string t = std::string("tex") + std::to_string(stage);
  std::string one = alpha ? "1.0" : "vec3(1.0)";
  switch (op) {
  case d3d_top_selectarg1: case d3d_top_premodulate: return x;
  case d3d_top_selectarg2: return y;
  case d3d_top_modulate: return x + " * " + y;
  case d3d_top_modulate2x: return x + " * " + y + " * 2.0";
  case d3d_top_modulate4x: return x + " * " + y + " * 4.0";
  case d3d_top_add: return x + " + " + y;
  case d3d_top_addsigned: return x + " + " + y + " - 0.5";
  case d3d_top_addsigned2x: return "(" + x + " + " + y + " - 0.5) * 2.0";
  case d3d_top_subtract: return x + " - " + y;
  case d3d_top_addsmooth: return x + " + " + y + " - " + x + " * " + y;
  // In the blend operations the first argument is weighted by the alpha and the second by the
  // rest, hence the swapped order inside mix.
  case d3d_top_blenddiffusealpha: return "mix(" + y + ", " + x + ", hb_d0.a)";
  case d3d_top_blendtexturealpha: return "mix(" + y + ", " + x + ", " + t + ".a)";
  case d3d_top_blendfactoralpha: return "mix(" + y + ", " + x + ", hb_u[57].a)";
  case d3d_top_blendtexturealphapm: return x + " + " + y + " * (1.0 - " + t + ".a)";
  case d3d_top_blendcurrentalpha: return "mix(" + y + ", " + x + ", cur.a)";
  case d3d_top_modulatealpha_addcolor:
    return alpha ? x : arg(a1, false, stage) + " + " + arg(a1, true, stage) + " * " + y;
  case d3d_top_modulatecolor_addalpha:
    return alpha ? x : x + " * " + y + " + " + arg(a1, true, stage);
  case d3d_top_modulateinvalpha_addcolor:
    return alpha ? x : "(1.0 - " + arg(a1, true, stage) + ") * " + y + " + " + x;
  case d3d_top_modulateinvcolor_addalpha:
    return alpha ? x : "(" + one + " - " + x + ") * " + y + " + " + arg(a1, true, stage);
  case d3d_top_dotproduct3: {
    // Subtracting 0.5 and scaling by 4 equals a dot product of arguments expanded to -1..1. Two
    // colours (0.5, 0.5, 1) give 4 * 0.25 = 1.
    std::string d = "clamp(4.0 * dot(" + arg(a1, false, stage) + " - 0.5, " + arg(a2, false, stage) + " - 0.5), 0.0, 1.0)";
    return alpha ? d : "vec3(" + d + ")";
  }
  case d3d_top_multiplyadd: return z + " + " + x + " * " + y;
  case d3d_top_lerp: return "mix(" + y + ", " + x + ", " + z + ")";
  default: return "";
  }
}

// Decides whether a stage must sample. It looks at arguments even when the operation ignores them,
// so at worst it causes an extra sample.
bool reads_texture(const uint32_t *sv) {
  auto uses = [](uint32_t a) { return (a & d3d_ta_selectmask) == d3d_ta_texture; };
  uint32_t cop = sv[0], aop = sv[4];
  if (cop == d3d_top_bumpenvmap || cop == d3d_top_bumpenvmapluminance) return true;
  if (cop == d3d_top_blendtexturealpha || cop == d3d_top_blendtexturealphapm) return true;
  if (aop == d3d_top_blendtexturealpha || aop == d3d_top_blendtexturealphapm) return true;
  return uses(sv[1]) || uses(sv[2]) || uses(sv[3]) ||
         (aop != d3d_top_disable && (uses(sv[5]) || uses(sv[6]) || uses(sv[7])));
}

}  // namespace

std::string gl_ffp_fragment_source(const gl_fs_key &k) {
  std::string s;
  fragment_head(s, k.flags & 4);
  // cur starts as the diffuse colour, so an argument of current in stage 0 reads diffuse. If no
  // stage runs, diffuse goes straight to the tail.
  s += "void main() {\n  vec4 cur = hb_d0; vec4 temp = vec4(0.0); vec2 bump = vec2(0.0); float lum = 1.0;\n";
  bool prev_bump = false, prev_lum = false;
  for (int st = 0; st < d3d_ffp_stages; st++) {
    const uint32_t *sv = k.stage[st];
    uint32_t cop = sv[0];
    // The first disabled or unknown colour operation ends the chain, and later stages are ignored
    // even if they are set.
    if (cop == d3d_top_disable || cop < 1 || cop > d3d_top_lerp) break;
    // Each stage gets its own scope, since all of them declare rc and ra.
    add(s, "  {\n");
    if (reads_texture(sv)) {
      std::string uv;
      uint32_t count = k.ttff[st] & 0xFF;
      // Point sprites replace the interpolated coordinates. Otherwise a projected transform
      // divides by its last component: a count of 3 divides xy by element [2].
      if (k.flags & 8) uv = "gl_PointCoord";
      else if ((k.ttff[st] & d3d_ttff_projected) && count >= 2 && count <= 4)
        uv = "hb_t" + std::to_string(st) + ".xy / hb_t" + std::to_string(st) + "[" + std::to_string(count - 1) + "]";
      else uv = "hb_t" + std::to_string(st) + ".xy";
      if (prev_bump) uv = "(" + uv + " + bump)";
      add(s, "    vec4 tex%d = texture(hb_s%d, %s);\n", st, st, uv.c_str());
      if (prev_lum) add(s, "    tex%d.rgb *= lum;\n", st);
    } else {
      add(s, "    vec4 tex%d = vec4(1.0);\n", st);
    }
    // The offset applies to the stage right after the bump stage. Clearing the flags here, after
    // they have been used, keeps it from reaching further.
    prev_bump = prev_lum = false;
    if (cop == d3d_top_bumpenvmap || cop == d3d_top_bumpenvmapluminance) {
      // (du, dv) through the stage's matrix perturbs the next stage's coordinates.
      add(s, "    vec4 bm = hb_u[%d];\n    bump = vec2(tex%d.r * bm.x + tex%d.g * bm.z, tex%d.r * bm.y + tex%d.g * bm.w);\n",
          u_bump + st, st, st, st, st);
      prev_bump = true;
      if (cop == d3d_top_bumpenvmapluminance) {
        add(s, "    lum = clamp(hb_u[%d][%d] + hb_u[%d][%d], 0.0, 1.0);\n", u_lscale, st, u_loffset, st);
        prev_lum = true;
      }
      s += "  }\n";
      // A bump stage only prepares the offset; cur passes to the next stage unchanged.
      continue;
    }
    std::string rgb = op_expr(cop, sv[1], sv[2], sv[3], false, st);
    uint32_t aop = sv[4];
    // With no usable alpha operation the current alpha is kept, even when the stage writes to
    // temp.
    std::string a = (aop == d3d_top_disable || aop < 1 || aop > d3d_top_lerp || aop == d3d_top_bumpenvmap ||
                     aop == d3d_top_bumpenvmapluminance)
                        ? std::string("cur.a")
                        : op_expr(aop, sv[5], sv[6], sv[7], true, st);
    // The dot product operation writes its scalar to alpha too, overriding the stage's own alpha
    // operation.
    if (cop == d3d_top_dotproduct3) a = op_expr(cop, sv[1], sv[2], sv[3], true, st);
    const char *dst = (k.result[st] & d3d_ta_selectmask) == d3d_ta_temp ? "temp" : "cur";
    // Both halves are computed before the assignment, so the alpha expression still sees cur as it
    // was before this stage.
    add(s, "    vec3 rc = clamp(%s, 0.0, 1.0);\n    float ra = clamp(%s, 0.0, 1.0);\n    %s = vec4(rc, ra);\n  }\n",
        rgb.c_str(), a.c_str(), dst);
  }
  fragment_tail(s, k, "cur");
  return s;
}

// The body must define ps_main and leave its colour in r0. The key affects only the tail here,
// since the body replaces the texture stages.
std::string gl_user_fragment_source(const std::string &body, const gl_fs_key &k) {
  std::string s;
  fragment_head(s, false);
  add(s, "uniform vec4 hb_pc[%d];\n", d3d_ps_constants);
  // The macros map the body's register names to the wrapper's uniforms and varyings.
  s += "#define c hb_pc\n#define v0 hb_d0\n#define v1 hb_d1\n#define s0 hb_s0\n#define s1 hb_s1\n"
       "#define s2 hb_s2\n#define s3 hb_s3\n#define t0 hb_t0\n#define t1 hb_t1\n#define t2 hb_t2\n"
       "#define t3 hb_t3\n"
       "vec4 r0 = vec4(0.0);\n"
       "vec4 sat1(vec4 x) { return clamp(x, -1.0, 1.0); }\n"
       "vec3 sat1(vec3 x) { return clamp(x, -1.0, 1.0); }\n"
       "vec2 sat1(vec2 x) { return clamp(x, -1.0, 1.0); }\n"
       "float sat1(float x) { return clamp(x, -1.0, 1.0); }\n";
  add(s,
      "vec2 bem(int stage, vec4 smp, vec2 uv) { vec4 m = hb_u[%d + stage];\n"
      "  return uv + vec2(smp.r * m.x + smp.g * m.z, smp.r * m.y + smp.g * m.w); }\n"
      "float bem_lum(int stage, vec4 smp) { return clamp(hb_u[%d][stage] + hb_u[%d][stage], 0.0, 1.0); }\n",
      u_bump, u_lscale, u_loffset);
  s += "void ps_main();\n#line 1\n";
  s += body;
  s += "\n#undef c\n#undef v0\n#undef v1\n#undef t0\n#undef t1\n#undef t2\n#undef t3\n"
       "void main() {\n  ps_main();\n";
  // Specular, fog and alpha test follow a user program just as they follow the fixed stages.
  fragment_tail(s, k, "r0");
  return s;
}

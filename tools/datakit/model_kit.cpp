// The kit's model packs, written field by field.
#include "tools/datakit/model_kit.h"
#include "tools/datakit/hud_kit.h"

#include "tools/datakit/hit_kit.h"

#include "tools/datakit/image_write.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// Only the low eight bits of v are stored; the wider writers below lean on this, passing shifted
// values and letting the cast drop the rest.
void put8(std::vector<uint8_t> &b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
// Little-endian, low byte first. Bits above 16 are lost without notice, so 0x12345 is written as
// 45 23.
void put16(std::vector<uint8_t> &b, uint32_t v) {
  put8(b, v & 0xFF);
  put8(b, v >> 8);
}
// Built from two put16 calls, so 0x11223344 comes out as 44 33 22 11. Offsets and counts in the
// files made here go through this or through set32, which uses the same byte order.
void put32(std::vector<uint8_t> &b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
void putf(std::vector<uint8_t> &b, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  put32(b, v);
}
// Overwrites four bytes that are already there and never grows the buffer, so at + 4 must not pass
// b.size(). The file builders first write zeros where a size or offset belongs and call this once
// the value is known.
void set32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
// Takes s.size() + 1 bytes because of the closing zero. kit_name_list computes its name offsets
// from the same sum, so the two must change together.
void put_name(std::vector<uint8_t> &b, const std::string &s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}
// A 32-bit value inside a draw list: two words, high half first.
void word32(std::vector<uint16_t> &w, uint32_t v) {
  // The order of the halves differs from put32. 0x3F800000, which is 1.0f, becomes the words 3F80
  // and 0000, and put16 later writes each word low byte first, giving the bytes 80 3F 00 00.
  w.push_back(static_cast<uint16_t>(v >> 16));
  w.push_back(static_cast<uint16_t>(v & 0xFFFF));
}
void wordf(std::vector<uint16_t> &w, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  word32(w, v);
}

// One corner as the shape builders hand it to fill. They start from a zeroed vtx, so what a shape
// leaves unset stays 0; color reaches the model only when fill is told the model is coloured, and
// w only when the model is skinned.
struct vtx {
  float p[3], n[3], uv[2];
  uint32_t color;
  float w[3];
};

// Splits an ARGB colour into floats from 0 to 1 and stores it twice as r, g, b, a, followed by
// nine zeros. 0xFF40A040 gives about 0.25, 0.63, 0.25, 1. The length of 17 is part of the file
// layout, since kit_model_file writes each float of the array.
std::array<float, 17> material_of(uint32_t argb) {
  const float a = ((argb >> 24) & 255) / 255.0f, r = ((argb >> 16) & 255) / 255.0f;
  const float g = ((argb >> 8) & 255) / 255.0f, b = (argb & 255) / 255.0f;
  return {r, g, b, a, r, g, b, a, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

// Appends two triangles, corners 0 1 2 and 0 2 3, as six separate vertices sharing one normal.
// fill picks a strip's corners out of this exact order, so changing it would break the strip
// models.
void quad(std::vector<vtx> &out, const float c[4][3], const float n[3], uint32_t color) {
  static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  static const int order[6] = {0, 1, 2, 0, 2, 3};
  for (int k : order) {
    vtx v{};
    std::memcpy(v.p, c[k], sizeof v.p);
    std::memcpy(v.n, n, sizeof v.n);
    v.uv[0] = uv[k][0], v.uv[1] = uv[k][1];
    v.color = color;
    out.push_back(v);
  }
}

// A box of half size s as a triangle list, faces in +x -x +y -y +z -z order.
std::vector<vtx> box(float s, const uint32_t face_colors[6]) {
  std::vector<vtx> v;
  for (int axis = 0; axis < 3; axis++)
    for (int sign = 1; sign >= -1; sign -= 2) {
      // Taking the next two axes in cyclic order keeps u, w and the face axis right-handed: for x
      // they are y and z, for y they are z and x.
      const int u = (axis + 1) % 3, w = (axis + 2) % 3;
      float n[3] = {0, 0, 0};
      n[axis] = static_cast<float>(sign);
      float c[4][3];
      const float du[4] = {-1, 1, 1, -1}, dw[4] = {-1, -1, 1, 1};
      for (int k = 0; k < 4; k++) {
        c[k][axis] = s * static_cast<float>(sign);
        // Multiplying by sign mirrors u on the negative faces, which reverses their corner order.
        // Without it the -x, -y and -z faces would wind the opposite way from the positive ones as
        // seen from outside, and would vanish when back faces are culled.
        c[k][u] = s * du[k] * static_cast<float>(sign);
        c[k][w] = s * dw[k];
      }
      // The colour index is the axis times two, plus one for the negative side, so -y uses entry
      // 3. Six faces of six vertices make 36 in all.
      quad(v, c, n, face_colors[axis * 2 + (sign < 0)]);
    }
  return v;
}

// A cylinder along y from y0 to y1, radius r, sides only; weights move the upper half onto
// matrix 1 of a skinned model.
std::vector<vtx> cylinder(float r, float y0, float y1, int segments, int rings) {
  // Gives rings x segments x 6 vertices. rings and segments must be at least 1 for there to be
  // any, and y0 must differ from y1 because the v coordinate divides by their difference.
  std::vector<vtx> v;
  for (int ring = 0; ring < rings; ring++) {
    const float ya = y0 + (y1 - y0) * static_cast<float>(ring) / static_cast<float>(rings);
    const float yb = y0 + (y1 - y0) * static_cast<float>(ring + 1) / static_cast<float>(rings);
    for (int i = 0; i < segments; i++) {
      const float a0 = 6.2831853f * static_cast<float>(i) / static_cast<float>(segments);
      const float a1 = 6.2831853f * static_cast<float>(i + 1) / static_cast<float>(segments);
      const float pts[4][2] = {{a0, ya}, {a1, ya}, {a1, yb}, {a0, yb}};
      // This order winds the sides so that they face outwards, matching the faces made by box.
      static const int order[6] = {0, 2, 1, 0, 3, 2};
      for (int k : order) {
        vtx x{};
        const float a = pts[k][0];
        x.p[0] = r * std::cos(a), x.p[1] = pts[k][1], x.p[2] = r * std::sin(a);
        x.n[0] = std::cos(a), x.n[2] = std::sin(a);
        // The last segment ends at the full angle and not at 0, so its u runs up to 1. Wrapping
        // the angle would squeeze the whole texture backwards into that one segment.
        x.uv[0] = a / 6.2831853f, x.uv[1] = (pts[k][1] - y0) / (y1 - y0);
        x.color = 0xFFFFFFFF;
        // A vertex exactly halfway up counts as lower, and the small margin keeps rounding from
        // tipping it over. With four rings from -1 to 1 the edges lie at -1, -0.5, 0, 0.5 and 1,
        // so the ring between 0 and 0.5 joins both matrices and is the one that stretches when
        // they move apart.
        const bool upper = pts[k][1] > (y0 + y1) / 2 + 1e-4f;
        x.w[0] = upper ? 0.0f : 1.0f;
        x.w[1] = upper ? 1.0f : 0.0f;
        v.push_back(x);
      }
    }
  }
  return v;
}

// A rectangle of 2 hw by 2 hh around the origin, facing +z, with its corners counterclockwise as
// seen from there. It is built through quad, so it can be drawn as a strip.
std::vector<vtx> flat_rect(float hw, float hh) {
  std::vector<vtx> v;
  const float c[4][3] = {{-hw, -hh, 0}, {hw, -hh, 0}, {hw, hh, 0}, {-hw, hh, 0}};
  const float n[3] = {0, 0, 1};
  quad(v, c, n, 0xFFFFFFFF);
  return v;
}

std::vector<vtx> flat_quad(float s) {
  std::vector<vtx> v;
  const float c[4][3] = {{-s, -s, 0}, {s, -s, 0}, {s, s, 0}, {-s, s, 0}};
  const float n[3] = {0, 0, 1};
  quad(v, c, n, 0xFFFFFFFF);
  return v;
}

// Arrays and the draw list of a model from its vertices; every vertex has its own position,
// normal and coordinate entry. `palette` is the skinned models' words before the draw.
void fill(kit_model &m, const std::vector<vtx> &v, int texture, bool colored, bool strip,
          const std::vector<uint16_t> &palette) {
  // The model's flags and skinned fields are read here, so the caller has to set them before
  // calling fill. Set afterwards, they would describe a layout that the draw list does not have.
  const bool skinned = m.skinned != 0;
  const bool indexed = skinned && (m.flags & 0x2000000);
  std::vector<uint16_t> &w = m.draw_list;
  float radius_sq = 0;
  // Measured from the origin and not from the shape's centre, over the vertices as they arrive. A
  // shape must therefore be scaled before it is passed in, as the casing is.
  for (const vtx &x : v) radius_sq = std::max(radius_sq, x.p[0] * x.p[0] + x.p[1] * x.p[1] + x.p[2] * x.p[2]);
  m.radius_sq = radius_sq;
  if (indexed) {
    // One 32-bit entry per vertex of v, so the 192 vertices of the skinned cylinder add 384 words.
    // The count fits only a triangle list: a strip draws four vertices while v holds six.
    w.push_back(12);
    for (size_t i = 0; i < v.size(); i++) word32(w, 0x00000100);  // bones 0 and 1
  }
  w.push_back(16);
  wordf(w, 0), wordf(w, 0), wordf(w, 0), wordf(w, radius_sq);
  w.push_back(1);
  w.push_back(10);
  // This word and the extra colour index in each vertex record below have to agree, as both depend
  // on colored.
  w.push_back(colored ? 1 : 0);
  // The texture number follows the word 3, and the material number follows the word 7 just after.
  // The broken variants find both by searching for the first 3 and the first 7, so a word with
  // either value placed earlier would make them damage the wrong spot.
  w.insert(w.end(), {3, static_cast<uint16_t>(texture), 1, 1});
  w.insert(w.end(), {7, 0});
  w.insert(w.end(), palette.begin(), palette.end());
  // A strip reuses the quad's four corners; a list takes every vertex.
  std::vector<vtx> verts = v;
  // quad emitted the corners as 0 1 2 0 2 3, so elements 0, 1, 5 and 2 are corners 0, 1, 3 and 2.
  // That zigzag is what a strip needs: its triangles 0 1 3 and 1 3 2 cover the rectangle.
  if (strip) verts = {v[0], v[1], v[5], v[2]};
  const uint16_t n = static_cast<uint16_t>(verts.size());
  // A strip of 4 vertices has 2 triangles, and a list of 36 has 12. Counts are 16 bits wide here,
  // so a shape must stay below 65536 vertices.
  const uint16_t prims = static_cast<uint16_t>(strip ? n - 2 : n / 3);
  w.insert(w.end(), {8, static_cast<uint16_t>(strip ? 5 : 4), 0, prims, n, 1});
  // Each record is a run of indices: position, then weight if skinned, normal, then colour if
  // coloured, and coordinate. Position, normal and coordinate share the number i because nothing
  // is merged between vertices.
  for (uint16_t i = 0; i < n; i++) {
    const vtx &x = verts[i];
    m.positions.push_back({x.p[0], x.p[1], x.p[2]});
    m.normals.push_back({x.n[0], x.n[1], x.n[2]});
    m.coords.push_back({x.uv[0], x.uv[1]});
    w.push_back(i);
    if (skinned) {
      // The index counts floats and not vertices, so it steps by three: 0, 3, 6 and so on. It has
      // to be taken before the three weights are appended.
      w.push_back(static_cast<uint16_t>(m.weights.size()));
      m.weights.insert(m.weights.end(), {x.w[0], x.w[1], x.w[2]});
    }
    w.push_back(i);
    if (colored) {
      // Colours are the one array that is shared. The coloured box ends up with six entries for
      // its 36 vertices. The iterator from insert replaces the old one, which growing the vector
      // would have made invalid.
      auto it = std::find(m.colors.begin(), m.colors.end(), x.color);
      if (it == m.colors.end()) it = m.colors.insert(m.colors.end(), x.color);
      w.push_back(static_cast<uint16_t>(it - m.colors.begin()));
    }
    w.push_back(i);
  }
  // The word 9 closes the list. No length is stored for the list in the model file, so this word
  // is what marks where it ends; the empty model carries it too.
  w.push_back(9);
  m.output_vertices = n;
}

const std::array<float, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The image is kept as it is whatever the storage value. Packing for storage 2 happens later, in
// kit_texture_file.
kit_texture texture(const std::string &name, uint32_t storage, uint32_t format, std::vector<uint8_t> image) {
  kit_texture t;
  t.name = name;
  t.storage = storage;
  t.format_index = format;
  t.image = std::move(image);
  return t;
}

// Both file names are filled in even for a pack that never gets a texture. kit_packlist and
// kit_write_model_tree check the texture list before they use the second one.
kit_pack pack(const std::string &name, const std::string &stem) {
  kit_pack p;
  p.name = name;
  p.model_file = stem + "_mdl.bin";
  p.texture_file = stem + "_tex.bin";
  return p;
}

// A Slide stream written by the kit itself: the two sizes big-endian, then LZSS data (4096-byte
// ring whose first write is at 4078; a flag byte per eight items, bit 1 a literal, bit 0 a match of
// two bytes: 12-bit ring position, length - 3). Matches reach 1 or 4 bytes back, which the images
// repeat; overlapping copies included.
std::vector<uint8_t> slide(const std::vector<uint8_t> &in) {
  std::vector<uint8_t> data;
  size_t i = 0;
  while (i < in.size()) {
    // An index and not a pointer, because data grows while the flag byte is still being filled in.
    // Twenty equal bytes FF give a flag byte of 05 (literal, match, literal), then FF, then EE FF
    // for a match of 18, then FF: five bytes in place of twenty.
    const size_t flag_at = data.size();
    data.push_back(0);
    for (int bit = 0; bit < 8 && i < in.size(); bit++) {
      size_t best = 0, best_back = 0;
      // Distance 1 catches runs of one byte and distance 4 catches repeated 32-bit pixels. On a
      // tie the nearer one wins, since a later candidate must be strictly longer. The cap of 18
      // comes from the four length bits, which hold 0 to 15 for lengths 3 to 18.
      for (size_t back : {size_t{1}, size_t{4}}) {
        if (i < back) continue;
        size_t k = 0;
        while (k < 18 && i + k < in.size() && in[i + k] == in[i + k - back]) k++;
        if (k > best) best = k, best_back = back;
      }
      if (best >= 3) {
        // Input byte i sits at ring position 4078 + i, modulo 4096. A match at i = 1 reaching back
        // 1 gives 4078, or FEE: the first byte is EE, and the top four bits F go into the high
        // half of the second byte, above the length.
        const uint32_t p = static_cast<uint32_t>(4078 + i - best_back) & 4095;
        data.push_back(static_cast<uint8_t>(p & 0xFF));
        data.push_back(static_cast<uint8_t>(((p >> 4) & 0xF0) | (best - 3)));
        i += best;
      } else {
        data[flag_at] = static_cast<uint8_t>(data[flag_at] | 1u << bit);
        data.push_back(in[i++]);
      }
    }
  }
  std::vector<uint8_t> out;
  // The second size counts the packed data alone, without these eight header bytes. The order is
  // decoded size first; both are big-endian, unlike the fields of the file around them.
  const uint32_t sizes[2] = {static_cast<uint32_t>(in.size()), static_cast<uint32_t>(data.size())};
  for (uint32_t s : sizes)
    for (int k = 3; k >= 0; k--) put8(out, s >> (8 * k));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

bool write(const std::filesystem::path &path, const std::vector<uint8_t> &b) {
  std::error_code ec;
  // The error code is ignored on purpose of control flow: if the folder is missing after this
  // call, opening the file fails and is reported below. An existing file is replaced.
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (f) f.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
  if (!f) std::fprintf(stderr, "datakit: cannot write %s\n", path.c_str());
  return static_cast<bool>(f);
}

// A file that cannot be opened yields an empty vector and no message, so callers have to check the
// size.
std::vector<uint8_t> read(const std::filesystem::path &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace

// A shift register with a CRC-style feedback, fed the low six bits of each character, lowest bit
// first. "A" gives 32 and "a" gives 33. The two top bits of a character are ignored, so names can
// collide: "ZL_T1" and "ZL_Tq" have the same hash because '1' is 31 and 'q' is 71 in hex. A null
// or empty name gives 0.
uint32_t kit_name_hash(const char *name) {
  uint32_t r = 0;
  if (!name) return 0;
  for (const char *c = name; *c; c++)
    for (int k = 0; k < 6; k++) {
      const uint32_t top = r >> 31;
      r = r << 1 | ((static_cast<uint8_t>(*c) >> k) & 1u);
      if (top) r ^= 0x04C11DB7u;
    }
  return r;
}

// Swaps the last three characters, so "cmn_mdl.bin" becomes "cmn_mdl.lst". The name must end in a
// three-letter extension.
std::string kit_list_name(const std::string &file) { return file.substr(0, file.size() - 3) + "lst"; }

// Row order matters: kit_model_packs appends the models in this order, and a model's place in its
// pack is its id in the name lists and hit handles. A row put in the middle renumbers the later
// models of that pack. A row whose pack name is not created there is dropped without a message.
const std::vector<kit_content> &kit_model_contents() {
  static const std::vector<kit_content> table = {
      {"CMN", "ZL_NOMODEL", kit_kind::lit_box, 0, 0xFFFF00FF},
      {"CMN", "ZL_BIKKURI", kit_kind::textured_quad, 0, 0xFFFFFFFF},
      {"CMN", "ZL_YAKKYOU", kit_kind::casing, 0, 0xFFE0C040},
      {"CMN", "ZL_DONUTS", kit_kind::tube, 0, 0xFFFFFFFF},
      // Combat: the blob shadow, weak-point sprites and rings, shooting targets, hit classes.
      {"CMN", "ZL_HSHADOW", kit_kind::no_cull_quad, 0, 0x80000000},
      {"CMN", "ZL_WEEKPOINT", kit_kind::textured_quad, 0, 0xFFFF4040},
      {"CMN", "ZL_WEEKPOINTUL", kit_kind::textured_quad, 0, 0xFFFF4040},
      {"CMN", "ZL_WEEKPOINTDR", kit_kind::textured_quad, 0, 0xFFFF4040},
      {"CMN", "ZL_WEEKPOINTDL", kit_kind::textured_quad, 0, 0xFFFF4040},
      {"CMN", "ZL_WEAKC", kit_kind::textured_quad, 0, 0xFFFFFF00},
      {"CMN", "ZL_WEAKC01", kit_kind::textured_quad, 0, 0xFFFF0000},
      {"CMN", "ZL_TARGET01", kit_kind::lit_box, 0, 0xFFE02020},
      {"CMN", "ZL_TANKB", kit_kind::lit_box, 0, 0xFF486038},
      {"CMN", "ZL_TARGET02", kit_kind::lit_box, 0, 0xFF2020E0},
      {"CMN", "ZL_HITC5", kit_kind::lit_box, 0, 0xFF808080},
      {"CMN", "ZL_HITC6", kit_kind::lit_box, 0, 0xFF808080},
      {"CMN", "ZL_FLASH02", kit_kind::tube, 0, 0xFFFFFFFF},  // the alarm's beam: a long tube once scaled
      {"CMN", "ZL_SIGHT01", kit_kind::hud_sprite, 0, 0xFFFFFFFF},
      {"CMN", "ZL_SIGHT03", kit_kind::hud_sprite, 0, 0xFFFFFFFF},
      {"CMN", "ZL_SIGHT04", kit_kind::hud_sprite, 0, 0xFFFFFFFF},
      // Enemy shots: bullet, muzzle flare along +z, the RPG (the heavy bullet is ZL_TANKB above).
      {"CMN", "ZL_NORMALBE4", kit_kind::lit_box, 0, 0xFFFFE080},
      {"CMN", "ZL_FLASH00", kit_kind::tube, 0, 0xFFFFFFC0},
      {"CMN", "ZL_RPG", kit_kind::lit_box, 0, 0xFF507030},
      {"GCMN", "GC_BOX", kit_kind::lit_box, 0, 0xFF40A040},
      // The ranking screens' backdrop, the best player's badge and its stars.
      {"GCMN", "ZL_BACKNET", kit_kind::panel, 1, 0xFFFFFFFF},
      {"GCMN", "ZL_LEADER00", kit_kind::panel, 2, 0xFFFFFFFF},
      {"GCMN", "ZLU_STAR", kit_kind::panel, 3, 0xFFFFFFFF},
      {"GCMN", "ZL_BOSSLIFE00", kit_kind::textured_quad, 0, 0xFFFFFFFF},
      {"GCMN", "ZL_NAWA", kit_kind::tube, 0, 0xFFC0A070},  // the abseiling rope, stretched along its axis
      {"GCMN", "ZL_BLT01", kit_kind::chunk, 0, 0xFFFFE060},
      {"GCMN", "ZL_CF01", kit_kind::hud_sprite, 0, 0xFFFFFFFF},
      // Item icons.
      {"GCMN", "ZL_LIFE", kit_kind::textured_quad, 0, 0xFFFF6080},
      {"GCMN", "ZL_SNP", kit_kind::textured_quad, 0, 0xFF80FF80},
      {"GCMN", "ZL_MCGSB", kit_kind::textured_quad, 0, 0xFF80C0FF},
      {"GCMN", "ZL_BOZIA", kit_kind::textured_quad, 0, 0xFFC0A060},
      {"GCMN", "ZL_3BURST", kit_kind::textured_quad, 0, 0xFFFFFF80},
      {"GCMN", "ZL_STG", kit_kind::textured_quad, 0, 0xFFC080FF},
      {"GCMN", "ZL_FLA", kit_kind::textured_quad, 0, 0xFFFF8040},
      {"GCMN", "ZL_REPAIR", kit_kind::textured_quad, 0, 0xFF40FFFF},
      {"GCMN", "ZL_BOZIB", kit_kind::textured_quad, 0, 0xFFA08040},
      {"GCMN", "ZL_SNPPWR", kit_kind::textured_quad, 0, 0xFF40C040},
      {"GCMN", "ZL_MCG", kit_kind::textured_quad, 0, 0xFF4080FF},
      {"GCMN", "ZL_STGFLA", kit_kind::textured_quad, 0, 0xFF8040C0},
      {"GCMN", "ZL_SSR", kit_kind::textured_quad, 0, 0xFFE0E0E0},
      {"GCMN", "ZL_SILENT", kit_kind::textured_quad, 0, 0xFF808080},
      {"GCMN", "ZL_STINA", kit_kind::textured_quad, 0, 0xFFFF4040},
      {"GCMN", "ZL_STINB", kit_kind::textured_quad, 0, 0xFFC02020},
      {"GCMN", "ZL_GRNSTN", kit_kind::textured_quad, 0, 0xFFFFFFFF},
      {"GCMN", "ZL_GRNHND", kit_kind::textured_quad, 0, 0xFF60A060},
      {"GCMN", "ZL_BOMBFL", kit_kind::textured_quad, 0, 0xFFFFC000},
      {"GCMN", "ZL_BOMBSM", kit_kind::textured_quad, 0, 0xFFA0A0A0},
      {"GCMN", "ZL_ICBM", kit_kind::textured_quad, 0, 0xFFFF0000},
      {"GCMN", "ZL_MASK", kit_kind::textured_quad, 0, 0xFF406040},
      {"JGCMN", "LC_SIGN", kit_kind::textured_quad, 0, 0xFFFFFFFF},
      // The name entry's message pictures of the common packs.
      {"JGCMN", "ZL_FNAME", kit_kind::panel, 2, 0xFFFFFFFF},
      {"JGCMN", "ZL_TUGIMACHI", kit_kind::panel, 2, 0xFFFFFFFF},
      {"JGCMN", "ZL_MAIAWAZU", kit_kind::panel, 2, 0xFFFFFFFF},
      {"JGCMN", "ZL_JIKAIIRE", kit_kind::panel, 2, 0xFFFFFFFF},
      {"JGCMN", "ZL_CMOUNAMAIRE", kit_kind::panel, 1, 0xFFFFFFFF},
      {"JGCMN", "ZL_CNAMAIRE", kit_kind::panel, 1, 0xFFFFFFFF},
      {"JGCMN", "ZL_JRESULTFONT12", kit_kind::panel, 2, 0xFFFFFFFF},
      {"JGCMN", "ZL_DEMOS00", kit_kind::textured_quad, 0, 0xFFFFFFFF},
      // The lesson rocket's sign and the stage-2 shoot mark.
      {"JGCMN", "ZL_OTOSE", kit_kind::textured_quad, 0, 0xFFFF4040},
      {"JGCMN", "ZL_UTE", kit_kind::textured_quad, 0, 0xFFFF4040},
      {"UGCMN", "LC_SIGN", kit_kind::textured_quad, 0, 0xFFFFFFFF},
      {"UGCMN", "ZL_FNAME", kit_kind::panel, 2, 0xFFFFFFFF},
      {"UGCMN", "ZL_TUGIMACHI", kit_kind::panel, 2, 0xFFFFFFFF},
      {"UGCMN", "ZL_MAIAWAZU", kit_kind::panel, 2, 0xFFFFFFFF},
      {"UGCMN", "ZL_JIKAIIRE", kit_kind::panel, 2, 0xFFFFFFFF},
      {"UGCMN", "ZL_CMOUNAMAIRE", kit_kind::panel, 1, 0xFFFFFFFF},
      {"UGCMN", "ZL_CNAMAIRE", kit_kind::panel, 1, 0xFFFFFFFF},
      {"UGCMN", "ZL_JRESULTFONT12", kit_kind::panel, 2, 0xFFFFFFFF},
      {"UGCMN", "ZL_DEMOS00", kit_kind::textured_quad, 0, 0xFFFFFFFF},
      {"UGCMN", "ZL_OTOSE", kit_kind::textured_quad, 0, 0xFFFF4040},
      {"UGCMN", "ZL_UTE", kit_kind::textured_quad, 0, 0xFFFF4040},
      {"FZT", "FZ_QUAD", kit_kind::textured_quad, 0, 0xFFFFFFFF},
      {"DEMO", "ZL_DEMO01", kit_kind::textured_quad, 0, 0xFFFFFFFF},
      {"GUNS", "GUN_BOX", kit_kind::lit_box, 0, 0xFF808080},
      {"GUNS", "ZL_WCGUN", kit_kind::lit_box, 0, 0xFF606060},
      {"GUNS", "ZL_AK", kit_kind::lit_box, 0, 0xFF606060},
      {"GUNS", "ZL_RPG", kit_kind::lit_box, 0, 0xFF606060},
      {"GUNS", "ZL_RPGHEAD", kit_kind::lit_box, 0, 0xFF606060},
      {"GUNS", "ZL_GLOCK", kit_kind::lit_box, 0, 0xFF606060},
      {"GUNS", "ZL_M249B", kit_kind::lit_box, 0, 0xFF606060},
      {"GUNS", "ZL_M2GUN", kit_kind::lit_box, 0, 0xFF606060},
      {"GUNS", "ZL_M2BODY", kit_kind::lit_box, 0, 0xFF606060},
      {"GUNS", "ZL_MISSILE01", kit_kind::lit_box, 0, 0xFFE8E8E8},
      {"GUNS", "ZL_HGRE", kit_kind::lit_box, 0, 0xFF606060},
      {"GUNS", "ZL_HGREPIN", kit_kind::lit_box, 0, 0xFF606060},
      {"GUNS", "ZL_KNIFE01", kit_kind::lit_box, 0, 0xFF606060},
      {"GUNS", "ZLU_AK02", kit_kind::lit_box, 0, 0xFF606060},
      {"GUNS", "ZL_AKLEFT", kit_kind::lit_box, 0, 0xFF606060},
      {"GUNS", "ZL_AKCRAWL", kit_kind::lit_box, 0, 0xFF606060},
      {"GUNS", "ZL_RPG2", kit_kind::lit_box, 0, 0xFF606060},
      {"GUNS", "ZL_LOUDSPEAKER", kit_kind::lit_box, 0, 0xFF606060},
      {"GUNS", "ZL_BP01", kit_kind::chunk, 0, 0xFF806040},
      {"GUNS", "ZL_BP02", kit_kind::chunk, 0, 0xFF605040},
      {"GUNS", "ZL_BP03", kit_kind::chunk, 0, 0xFF404040},
      // The bosses' bomb.
      {"GUNS", "ZL_BOSSBAKU", kit_kind::lit_box, 0, 0xFF303030},
      {"TEST", "ZL_BOX", kit_kind::lit_box, 0, 0xFFC0C0C0},
      {"TEST", "ZL_COLOR", kit_kind::colored_box, 1, 0xFFFFFFFF},
      {"TEST", "ZL_TOON", kit_kind::toon, 2, 0xFFFFFFFF},
      {"TEST", "ZL_NOFOG", kit_kind::no_fog_quad, 3, 0xFFFFFFFF},
      {"TEST", "ZL_NOCULL", kit_kind::no_cull_quad, 4, 0xFFFFFFFF},
      {"TEST", "ZL_SKIN64", kit_kind::skin64, 5, 0xFFFFFFFF},
      {"TEST", "ZL_SKIN60", kit_kind::skin60, 0, 0xFFFFFFFF},
      {"TEST", "ZL_EMPTY", kit_kind::empty, 0, 0xFFFFFFFF},
      {"TEST", "ZL_T1", kit_kind::lit_box, 0, 0xFFFF0000},
      {"TEST", "ZL_Tq", kit_kind::lit_box, 0, 0xFF00FF00},
      // The name entry and the ranking: plates, titles, highlights, the OK plate and bars (the white
      // ones are tinted by the screens).
      {"SELECTS", "ZL_NMPLATE01", kit_kind::panel, 2, 0xFFFFFFFF},
      {"SELECTS", "ZL_NMPLATE02", kit_kind::panel, 1, 0xFFFFFFFF},
      {"SELECTS", "ZL_NMPLATE02U", kit_kind::panel, 1, 0xFFFFFFFF},
      {"SELECTS", "ZL_NMTITLENM", kit_kind::panel, 3, 0xFFFFFFFF},
      {"SELECTS", "ZL_NMTITLETM", kit_kind::panel, 3, 0xFFFFFFFF},
      {"SELECTS", "ZL_NMRED01", kit_kind::panel, 0, 0xFFFFFFFF},
      {"SELECTS", "ZL_NMRED02", kit_kind::panel, 0, 0xFFFFFFFF},
      {"SELECTS", "ZL_NMRED3", kit_kind::panel, 0, 0xFFFFFFFF},
      {"SELECTS", "ZL_NMOKBAN", kit_kind::panel, 4, 0xFFFFFFFF},
      {"SELECTS", "ZL_NMWHBAR", kit_kind::panel, 0, 0xFFFFFFFF},
  };
  return table;
}

// These are half sizes, so ZL_FNAME with 200 and 30 becomes a rectangle of 400 by 60. A panel
// whose name is not in the table silently gets 16 by 16.
std::array<float, 2> kit_panel_half(const std::string &model) {
  static const struct {
    const char *name;
    float w, h;
  } kSizes[] = {
      {"ZL_BACKNET", 160, 240},   {"ZL_LEADER00", 40, 20},     {"ZLU_STAR", 14, 14},      {"ZL_SIGHT03", 16, 16},
      {"ZL_FNAME", 200, 30},      {"ZL_TUGIMACHI", 120, 24},   {"ZL_MAIAWAZU", 120, 18},  {"ZL_JIKAIIRE", 120, 18},
      {"ZL_CMOUNAMAIRE", 130, 16}, {"ZL_CNAMAIRE", 130, 16},   {"ZL_JRESULTFONT12", 60, 16}, {"ZL_NMPLATE01", 150, 200},
      {"ZL_NMPLATE02", 640, 240}, {"ZL_NMPLATE02U", 640, 240}, {"ZL_NMTITLENM", 200, 20}, {"ZL_NMTITLETM", 200, 20},
      {"ZL_NMRED01", 30, 30},     {"ZL_NMRED02", 48, 24},      {"ZL_NMRED3", 72, 31},     {"ZL_NMOKBAN", 71, 32},
      {"ZL_NMWHBAR", 100, 18},
  };
  for (const auto &s : kSizes)
    if (model == s.name) return {s.w, s.h};
  return {16, 16};
}

// Turns one table row into a finished model with one material. Each case sets flags, skinned and
// matrices first and calls fill last, because fill reads the first two and computes the radius
// from the vertices it is given.
kit_model kit_make_model(const kit_content &c) {
  kit_model m;
  m.name = c.model;
  m.materials.push_back(material_of(c.color));
  static const uint32_t faces[6] = {0xFFFF4040, 0xFF40FF40, 0xFF4040FF, 0xFFFFFF40, 0xFF40FFFF, 0xFFFF40FF};
  const uint32_t plain[6] = {c.color, c.color, c.color, c.color, c.color, c.color};
  switch (c.kind) {
    case kit_kind::lit_box: fill(m, box(1.0f, plain), c.texture, false, false, {}); break;
    case kit_kind::colored_box:
      // Goes together with the true passed for colored below. This kind ignores the row's colour
      // for its faces and uses the six fixed ones; the row's colour still fills the material.
      m.flags = 0x200000;
      fill(m, box(1.0f, faces), c.texture, true, false, {});
      break;
    case kit_kind::toon:
      m.flags = 0x4000000;
      fill(m, cylinder(0.6f, -1, 1, 12, 2), c.texture, false, false, {});
      break;
    case kit_kind::no_fog_quad:
      m.flags = 0x20000;
      fill(m, flat_quad(1.0f), c.texture, false, true, {});
      break;
    case kit_kind::no_cull_quad:
      m.flags = 0x80000;
      fill(m, flat_quad(1.0f), c.texture, false, true, {});
      break;
    case kit_kind::textured_quad: fill(m, flat_quad(1.0f), c.texture, false, true, {}); break;
    case kit_kind::panel: {
      const std::array<float, 2> half = kit_panel_half(c.model);
      fill(m, flat_rect(half[0], half[1]), c.texture, false, true, {});
      break;
    }
    case kit_kind::skin64:
      m.skinned = 1;
      // The palette names matrices 0 and 1, so two must exist. The "palette_index" variant breaks
      // this by changing the third word after the 14 from 1 to 2.
      m.matrices = {identity, identity};
      fill(m, cylinder(0.4f, -1, 1, 8, 4), c.texture, false, false, {14, 2, 0, 1, 13, 4, 11, 0, 1, 1, 1});
      break;
    case kit_kind::skin60:
      m.skinned = 1;
      // This flag makes fill put the per-vertex bone entries at the head of the draw list, so it
      // has to be set before that call. The count after the word 15 in the palette is the number
      // of matrices, which the "palette_list" variant raises.
      m.flags = 0x2000000;
      m.matrices = {identity, identity};
      fill(m, cylinder(0.4f, -1, 1, 8, 4), c.texture, false, false, {14, 2, 0, 1, 13, 3, 15, 2, 0, 1});
      break;
    case kit_kind::tube:
      // Uses the same flag as the no-cull quad. The tube has no end caps, so its inner side can
      // come into view.
      m.flags = 0x80000;
      fill(m, cylinder(1.0f, 0, 1, 12, 1), c.texture, false, false, {});
      break;
    case kit_kind::casing: {
      std::vector<vtx> v = box(1.0f, plain);
      // Shrinks the unit box to 0.02 either side in x and y and moves it to run from 0 to 0.1 in
      // z, with the origin at one end. The normals stay right because the faces remain aligned
      // with the axes.
      for (vtx &x : v) x.p[0] *= 0.02f, x.p[1] *= 0.02f, x.p[2] = (x.p[2] + 1) * 0.05f;
      fill(m, v, c.texture, false, false, {});
      break;
    }
    case kit_kind::chunk: fill(m, box(0.15f, plain), c.texture, false, false, {}); break;
    case kit_kind::hud_sprite:
      m.flags = 0x80000;
      fill(m, flat_quad(16.0f), c.texture, false, true, {});
      break;
    case kit_kind::empty:
      // No vertices and no draw, only the closing 9 at the end. kit_hit_file checks for empty
      // positions before it measures a model, which this kind depends on.
      m.draw_list = {1, 9};
      m.output_vertices = 0;
      break;
  }
  return m;
}

// A checker of 4 x 4 pixel squares that starts with a in the top left corner. Passing the same
// colour twice gives a flat image.
std::vector<uint8_t> kit_texture_image(uint32_t w, uint32_t h, uint32_t a, uint32_t b, bool r5g6b5) {
  dk_image img(w, h);
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) img.at(x, y) = ((x / 4 + y / 4) & 1) ? b : a;
  std::vector<uint8_t> dds = dk_dds_encode(img, r5g6b5 ? dk_dds_format::r5g6b5 : dk_dds_format::a8r8g8b8);
  // Offset 32 is the first reserved word of a DDS header, where the marker value is stored; the
  // size test makes sure those four bytes exist.
  if (r5g6b5 && dds.size() >= 36) set32(dds, 32, 10);
  return dds;
}

dk_image kit_effect_atlas_image() {
  dk_image img(256, 256);
  for (uint32_t y = 0; y < 256; y++)
    for (uint32_t x = 0; x < 256; x++) {
      // Cells are 16 pixels wide and numbered row by row, 16 to a row, so cell 60 is column 12 of
      // row 3 and starts at pixel 192, 48.
      const uint32_t n = (y / 16) * 16 + x / 16;
      const float dx = (x % 16) - 7.5f, dy = (y % 16) - 7.5f;
      const float r = std::sqrt(dx * dx + dy * dy) / 8.0f;
      // The alpha falls with the square of the distance, from 253 at the four middle pixels of a
      // cell to 0 at the rim. Beyond the rim the formula would go negative, which cannot be
      // converted to an unsigned value, hence the test.
      const uint32_t a = r >= 1 ? 0 : static_cast<uint32_t>(255 * (1 - r * r));
      // Cell 60, the default coordinates of a vertex added without any, is plain white; cell 54 is
      // dirt that tiles (its edges meet), for the lens dust scrolling across it.
      if (n == 54) {
        const uint32_t u = x % 16, v = y % 16;
        const uint32_t dirt = ((u * 7 + v * 13) ^ (u * v)) % 5 == 0 ? 200u : 60u;
        img.at(x, y) = dirt << 24 | 0x806040u;
        continue;
      }
      // The colour encodes the cell number, so a wrong cell shows up on screen: red is n, green is
      // 255 - n and blue is n x 37 modulo 256. Cell 10 is 0AF572.
      img.at(x, y) = n == 60 ? 0xFFFFFFFFu : a << 24 | n << 16 | (255 - n) << 8 | ((n * 37) & 255);
    }
  return img;
}

dk_image kit_reticle_image() {
  dk_image img(64, 64);
  for (uint32_t y = 0; y < 64; y++)
    for (uint32_t x = 0; x < 64; x++) {
      const float dx = x - 31.5f, dy = y - 31.5f, d = std::sqrt(dx * dx + dy * dy);
      // The cross is two pixels wide because the centre, 31.5, falls between pixels. It leaves
      // pixels 24 to 39 open in the middle, and the last term adds a ring about two pixels wide at
      // radius 20.
      const bool line = ((x == 31 || x == 32) && (y < 24 || y > 39)) || ((y == 31 || y == 32) && (x < 24 || x > 39)) ||
                        std::fabs(d - 20) < 1.0f;
      img.at(x, y) = line ? 0xFFFF2020u : 0x00000000u;
    }
  return img;
}

dk_image kit_round_mask_image() {
  dk_image img(64, 64);
  for (uint32_t y = 0; y < 64; y++)
    for (uint32_t x = 0; x < 64; x++) {
      const float dx = x - 31.5f, dy = y - 31.5f;
      img.at(x, y) = dx * dx + dy * dy < 30.0f * 30.0f ? 0xFFFFFFFFu : 0x00000000u;  // not black: no colour key
    }
  return img;
}

// The lens textures: "44_LENSA" and "44_LENSC" rings, "44_LENSB" and "44_LENSD" discs, white
// with the shape in the alpha.
dk_image kit_lens_image(bool ring, float softness) {
  dk_image img(32, 32);
  for (uint32_t y = 0; y < 32; y++)
    for (uint32_t x = 0; x < 32; x++) {
      const float dx = (x - 15.5f) / 16.0f, dy = (y - 15.5f) / 16.0f, d = std::sqrt(dx * dx + dy * dy);
      // Distances are in half widths. A ring peaks at 0.8 and is gone at 0.65 and 0.95, ignoring
      // softness. For a disc a higher softness keeps the middle full for longer: at half way the
      // alpha is about 188 with 4 but about 129 with 1.5.
      float a = ring ? 1.0f - std::fabs(d - 0.8f) / 0.15f : 1.0f - std::pow(d, softness);
      // Needed before the conversion below, since the corners lie at a distance of about 1.37 and
      // give negative values.
      a = std::clamp(a, 0.0f, 1.0f);
      img.at(x, y) = static_cast<uint32_t>(a * 200.0f + 0.5f) << 24 | 0x00FFFFFFu;
    }
  return img;
}

// The particles' sprite: white, its alpha falling off softly from the centre to the rim.
dk_image kit_flash_image() {
  dk_image img(32, 32);
  for (uint32_t y = 0; y < 32; y++)
    for (uint32_t x = 0; x < 32; x++) {
      const float dx = (x - 15.5f) / 16.0f, dy = (y - 15.5f) / 16.0f;
      const float d = 1.0f - (dx * dx + dy * dy);
      // The sign is tested before squaring. In the corners d is about -0.88, and its square would
      // light them up again. At half the radius d is 0.75 and the alpha about 143.
      const uint32_t a = d <= 0.0f ? 0u : static_cast<uint32_t>(d * d * 255.0f + 0.5f);
      img.at(x, y) = a << 24 | 0x00FFFFFFu;
    }
  return img;
}

std::vector<kit_pack> kit_model_packs() {
  // The order is fixed. The code below and kit_write_broken_model_tree address packs by number (0
  // CMN, 1 GCMN, 6 TEST, 8 SELECTS and so on), and the position also goes into the hit handles.
  // New packs belong after these.
  std::vector<kit_pack> packs = {pack("CMN", "cmn"),     pack("GCMN", "gcmn"), pack("JGCMN", "jgcmn"),
                                 pack("UGCMN", "ugcmn"), pack("FZT", "fzt"),   pack("GUNS", "guns"),
                                 pack("TEST", "ztest"),  pack("DEMO", "demo"),
                                 pack("SELECTS", "selects")};
  for (const kit_content &c : kit_model_contents())
    for (kit_pack &p : packs)
      if (p.name == c.pack) p.models.push_back(kit_make_model(c));
  // CMN: five textures (0, the sight's reticle, and 4, its round mask, serve the shaded view's
  // pixel program), then the effect atlas "44_EFFE" and the particles' sprite "44_FLASH2".
  for (int i = 0; i < 5; i++)
    packs[0].textures.push_back(texture("CMN_T" + std::to_string(i), i & 1 ? 2 : 0, 0,
                                        i == 0   ? dk_dds_encode(kit_reticle_image(), dk_dds_format::a8r8g8b8)
                                        : i == 4 ? dk_dds_encode(kit_round_mask_image(), dk_dds_format::a8r8g8b8)
                                                 : kit_texture_image(16, 16, 0xFFFF00FF, 0xFF000000 | (0x30u * i))));
  // Texture numbers come from the order of these calls, so this one is number 5, after the five
  // made in the loop. Inserting one earlier would shift the numbers that follow.
  packs[0].textures.push_back(texture("44_EFFE", 0, 0, dk_dds_encode(kit_effect_atlas_image(), dk_dds_format::a8r8g8b8)));
  packs[0].textures.push_back(texture("44_FLASH2", 0, 0, dk_dds_encode(kit_flash_image(), dk_dds_format::a8r8g8b8)));
  packs[0].textures.push_back(texture("44_LENSA", 0, 0, dk_dds_encode(kit_lens_image(true, 0), dk_dds_format::a8r8g8b8)));
  packs[0].textures.push_back(texture("44_LENSB", 0, 0, dk_dds_encode(kit_lens_image(false, 4), dk_dds_format::a8r8g8b8)));
  packs[0].textures.push_back(texture("44_LENSC", 0, 0, dk_dds_encode(kit_lens_image(true, 0), dk_dds_format::a8r8g8b8)));
  packs[0].textures.push_back(texture("44_LENSD", 0, 0, dk_dds_encode(kit_lens_image(false, 1.5f), dk_dds_format::a8r8g8b8)));
  packs[0].hit = true;
  packs[1].textures.push_back(texture("GC_T0", 0, 0, kit_texture_image(16, 16, 0xFFFFFFFF, 0xFF808080)));
  packs[2].textures.push_back(texture("JG_SIGN", 0, 0, kit_texture_image(16, 16, 0xFFFF0000, 0xFFFF0000)));
  packs[3].textures.push_back(texture("UG_SIGN", 0, 0, kit_texture_image(16, 16, 0xFF0000FF, 0xFF0000FF)));
  packs[4].textures.push_back(texture("FZ_FONT", 0, 0, kit_texture_image(64, 64, 0xFFFFFFFF, 0xFFFFFFFF)));
  packs[5].textures.push_back(texture("GUN_T0", 0, 0, kit_texture_image(16, 16, 0xFF606060, 0xFF202020)));
  // TEST: stored and Slide textures, format indices 0-5, an R5G6B5 marker and an invalid index 6.
  kit_pack &t = packs[6];
  // The format index is only recorded in the file; every image here is built by kit_texture_image,
  // whatever the index says. The texture at position 1 has to keep storage 2, because the
  // "texture_sizes" variant damages its packed header.
  t.textures.push_back(texture("ZT_CHECK", 0, 0, kit_texture_image(16, 16, 0xFFFFFFFF, 0xFF0000FF)));
  t.textures.push_back(texture("ZT_WHITE", 2, 0, kit_texture_image(16, 16, 0xFFFFFFFF, 0xFFFFFFFF)));
  t.textures.push_back(texture("ZT_DXT1", 0, 1, kit_texture_image(16, 16, 0xFFFFFF00, 0xFFFFFF00)));
  t.textures.push_back(texture("ZT_DXT2", 2, 2, kit_texture_image(16, 16, 0xFF00FFFF, 0xFF00FFFF)));
  t.textures.push_back(texture("ZT_DXT3", 0, 3, kit_texture_image(16, 16, 0xFFFF8000, 0xFFFF8000)));
  t.textures.push_back(texture("ZT_DXT4", 2, 4, kit_texture_image(16, 16, 0xFF8000FF, 0xFF8000FF)));
  t.textures.push_back(texture("ZT_DXT5", 0, 5, kit_texture_image(16, 16, 0xFF00FF80, 0xFF00FF80)));
  t.textures.push_back(texture("ZT_565", 0, 0, kit_texture_image(16, 16, 0xFF00FF00, 0xFF00FF00, true)));
  t.textures.push_back(texture("ZT_BAD6", 0, 6, kit_texture_image(16, 16, 0xFFFFFFFF, 0xFFFFFFFF)));
  t.hit = true;
  // The reference t above must not be used from here on: if the vector grows, its elements move.
  // The lines below index packs again for that reason.
  kit_add_stage_packs(packs);
  packs[7].textures.push_back(texture("DEMO_T0", 0, 0, kit_texture_image(16, 16, 0xFFFFFFFF, 0xFF404040)));  // the attract's pack
  kit_add_attract_pictures(packs);
  kit_add_figure_pictures(packs);
  kit_add_hud_pictures(packs);
  kit_add_card_pictures(packs);
  // Flat textures under the name entry's pictures: white ones for the pictures the screens tint,
  // coloured ones for the plates, titles and messages.
  const auto flat = [](const std::string &name, uint32_t argb) { return texture(name, 0, 0, kit_texture_image(16, 16, argb, argb)); };
  packs[1].textures.push_back(flat("GC_NET", 0xFF203048));
  packs[1].textures.push_back(flat("GC_WHITE", 0xFFFFFFFF));
  packs[1].textures.push_back(flat("GC_GOLD", 0xFFFFD040));
  for (kit_pack *p : {&packs[2], &packs[3]}) {
    // The first two letters of the pack name give "JG_WHITE" and "UG_WHITE", so both language
    // packs receive the same set in the same order.
    p->textures.push_back(flat(p->name.substr(0, 2) + "_WHITE", 0xFFFFFFFF));
    p->textures.push_back(flat(p->name.substr(0, 2) + "_PICTURE", 0xFF2060C0));
  }
  packs[8].textures.push_back(flat("SL_WHITE", 0xFFFFFFFF));
  packs[8].textures.push_back(flat("SL_PLATE", 0xFF405878));
  packs[8].textures.push_back(flat("SL_PAD", 0xFFC0D0E0));
  packs[8].textures.push_back(flat("SL_TITLE", 0xFFE0B030));
  packs[8].textures.push_back(flat("SL_OK", 0xFF40A040));
  return packs;
}

std::vector<uint8_t> kit_model_file(const kit_pack &p) {
  std::vector<uint8_t> b;
  const uint32_t m = static_cast<uint32_t>(p.models.size());
  // A 24-byte header: the model count is at 4, the file size at 8 and the offset of the table, 24,
  // at 20. The size is filled in at the very end.
  put32(b, 0), put32(b, m), put32(b, 0), put32(b, 0), put32(b, 0), put32(b, 24);
  // Twelve bytes per model: its index, a zero and the offset of its record. The offsets are still
  // unknown, so the table is reserved first and patched in the loop below.
  for (uint32_t i = 0; i < m; i++) put32(b, i), put32(b, 0), put32(b, 0);
  for (uint32_t i = 0; i < m; i++) {
    const kit_model &md = p.models[i];
    set32(b, 24 + 12 * i + 8, static_cast<uint32_t>(b.size()));
    // Twenty bytes, followed by eight counts of four bytes, so the arrays begin 52 bytes into a
    // record. Nothing pads the end: a plain box takes 1538 bytes, which leaves the next record off
    // a four-byte boundary.
    put32(b, 0), put16(b, md.priority), put8(b, md.skinned), put8(b, md.blend), putf(b, md.radius_sq), put32(b, 0), put32(b, md.flags);
    // The arrays below have to be written in the order of these counts, as no offsets to them are
    // stored. Weights are counted in floats, not in vertices.
    const uint32_t counts[8] = {static_cast<uint32_t>(md.materials.size()), static_cast<uint32_t>(md.positions.size()),
                                static_cast<uint32_t>(md.normals.size()),   static_cast<uint32_t>(md.coords.size()),
                                static_cast<uint32_t>(md.colors.size()),    static_cast<uint32_t>(md.weights.size()),
                                static_cast<uint32_t>(md.matrices.size()),  md.output_vertices};
    for (uint32_t c : counts) put32(b, c);
    for (const auto &mt : md.materials)
      for (float f : mt) putf(b, f);
    for (const auto &v : md.positions) putf(b, v[0]), putf(b, v[1]), putf(b, v[2]);
    for (const auto &v : md.normals) putf(b, v[0]), putf(b, v[1]), putf(b, v[2]);
    for (const auto &v : md.coords) putf(b, v[0]), putf(b, v[1]);
    for (uint32_t c : md.colors) put32(b, c);
    if (md.skinned) {
      for (float w : md.weights) putf(b, w);
      for (const auto &mx : md.matrices)
        for (float f : mx) putf(b, f);
    }
    for (uint16_t w : md.draw_list) put16(b, w);
  }
  set32(b, 8, static_cast<uint32_t>(b.size()));
  return b;
}

std::vector<uint8_t> kit_texture_file(const kit_pack &p) {
  std::vector<uint8_t> b;
  const uint32_t n = static_cast<uint32_t>(p.textures.size());
  put32(b, 0), put32(b, n), put32(b, 0), put32(b, 0), put32(b, 0), put32(b, 24);
  // Reserves 24 zeroed bytes per texture. The first eight stay zero; the loop below fills in the
  // other four fields as each image is placed.
  for (uint32_t i = 0; i < n; i++)
    for (int k = 0; k < 6; k++) put32(b, 0);
  for (uint32_t i = 0; i < n; i++) {
    const kit_texture &t = p.textures[i];
    const std::vector<uint8_t> data = t.storage == 2 ? slide(t.image) : t.image;
    const size_t e = 24 + 24 * i;
    set32(b, e + 8, t.storage);
    // The size as stored, so for a packed texture it covers the eight-byte Slide header and the
    // packed data, not the decoded image.
    set32(b, e + 12, static_cast<uint32_t>(data.size()));
    set32(b, e + 16, t.format_index << 15);
    set32(b, e + 20, static_cast<uint32_t>(b.size()));
    b.insert(b.end(), data.begin(), data.end());
  }
  return b;
}

std::vector<uint8_t> kit_name_list(const std::vector<std::pair<std::string, int>> &names) {
  struct row {
    uint32_t hash;
    int id;
    std::string name;
  };
  std::vector<row> rows;
  for (const auto &[n, id] : names) rows.push_back({kit_name_hash(n.c_str()), id, n});
  // Rows are ordered by hash so that a reader can search them by halving. The sort is stable, so
  // names that share a hash stay next to each other in the order given, "ZL_T1" before "ZL_Tq",
  // and the stored name tells them apart.
  std::stable_sort(rows.begin(), rows.end(), [](const row &a, const row &b) { return a.hash < b.hash; });
  const uint32_t count = static_cast<uint32_t>(rows.size());
  uint32_t m = 1;
  while (m <= count) m <<= 1;
  // m is the first power of two above count. Five rows give m = 8, position 3 and step 2; one row
  // gives position 0 and step 0. As m / 2 is never above count, the position is a valid row unless
  // the list is empty.
  const int position = count ? static_cast<int>(m / 2) - 1 : 0, step = count ? static_cast<int>(m / 4) : 0;
  std::vector<uint8_t> b;
  put32(b, 0), put32(b, count), put32(b, 0), put16(b, static_cast<uint16_t>(step)),
      put16(b, static_cast<uint16_t>(position)), put32(b, 20);
  const size_t names_at = 20 + 12 * rows.size();
  // Offsets count from the start of the file: a 20-byte header, 12 bytes per row, then the names.
  // The names must be written afterwards in the same sorted order, or rows would point at the
  // wrong text.
  size_t name_off = names_at;
  for (const row &r : rows) {
    put32(b, r.hash), put32(b, static_cast<uint32_t>(r.id)), put32(b, static_cast<uint32_t>(name_off));
    name_off += r.name.size() + 1;
  }
  for (const row &r : rows) put_name(b, r.name);
  set32(b, 8, static_cast<uint32_t>(b.size()));
  return b;
}

std::vector<uint8_t> kit_packlist(const std::vector<kit_pack> &packs) {
  std::vector<uint8_t> b;
  const uint32_t n = static_cast<uint32_t>(packs.size());
  put32(b, 0), put32(b, n), put32(b, 0), put32(b, 16);
  // Adds zeroed entries of 20 bytes each, so a field that is never set stays 0. That is how a
  // missing file name is marked.
  b.resize(16 + 20 * n);
  for (uint32_t i = 0; i < n; i++) {
    const kit_pack &p = packs[i];
    const size_t e = 16 + 20 * i;
    auto name = [&](size_t field, const std::string &s) {
      if (s.empty()) return;
      set32(b, e + field, static_cast<uint32_t>(b.size()));
      put_name(b, s);
    };
    name(0, p.name);
    // Left at 0 for a pack without textures, in step with kit_write_model_tree, which writes no
    // texture file for it.
    if (!p.textures.empty()) name(4, p.texture_file);
    name(8, p.model_file);
    name(16, p.extra_file);
  }
  set32(b, 8, static_cast<uint32_t>(b.size()));
  return b;
}

std::vector<uint8_t> kit_hit_file(const kit_pack &p, int pack_index) {
  // Every model: a box of half extent 1 around its origin. The shooting targets are enemy-side
  // (class 2, combo volume 1, metal surface 9); two boxes carry classes 5 and 6.
  std::vector<kit_hit_mesh> meshes;
  for (size_t i = 0; i < p.models.size(); i++) {
    kit_hit_mesh m;
    // The pack number goes in the top byte and the model number below it: pack 6, model 3 is
    // 06000003 in hex. Both have to match the order in which packs and models are written to the
    // other files.
    m.handle = static_cast<uint32_t>(pack_index) << 24 | static_cast<uint32_t>(i);
    m.tris = kit_box_tris(1, 1, 1);
    if (p.hit_fits_models && !p.models[i].positions.empty()) {
      // Measures the model's bounding box and passes half extents followed by the centre. A model
      // reaching from -1 to 3 along an axis gives 2 and 1. Without positions the unit box above
      // remains.
      std::array<float, 3> lo = p.models[i].positions[0], hi = lo;
      for (const auto &v : p.models[i].positions)
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
      m.tris = kit_box_tris((hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, (hi[2] - lo[2]) / 2, (hi[0] + lo[0]) / 2,
                            (hi[1] + lo[1]) / 2, (hi[2] + lo[2]) / 2);
    }
    const std::string &name = p.models[i].name;
    if (name.rfind("ZL_TARGET", 0) == 0) m.surface_kind = 9, m.hit_class = 2, m.volume_mode = 1, m.ground_attribute = 0;
    if (name == "ZL_HITC5") m.surface_kind = 10, m.hit_class = 5;
    if (name == "ZL_HITC6") m.surface_kind = 11, m.hit_class = 6;
    meshes.push_back(m);
  }
  return kit_hit_data(meshes);
}

bool kit_write_model_tree(const std::filesystem::path &data_dir, const std::vector<kit_pack> &packs) {
  const auto dir = data_dir / "model";
  // Each later step hangs on ok, so after the first failure nothing more is written and false is
  // returned; files written up to then remain.
  bool ok = write(dir / "packlist.bin", kit_packlist(packs));
  for (size_t i = 0; i < packs.size(); i++) {
    const kit_pack &p = packs[i];
    std::vector<std::pair<std::string, int>> models, textures;
    // The id is the position in the vector, which is also the index in kit_model_file and the low
    // part of the hit handle.
    for (size_t k = 0; k < p.models.size(); k++) models.emplace_back(p.models[k].name, static_cast<int>(k));
    for (size_t k = 0; k < p.textures.size(); k++) textures.emplace_back(p.textures[k].name, static_cast<int>(k));
    ok = ok && write(dir / p.model_file, kit_model_file(p)) && write(dir / kit_list_name(p.model_file), kit_name_list(models));
    if (!p.textures.empty())
      ok = ok && write(dir / p.texture_file, kit_texture_file(p)) &&
           write(dir / kit_list_name(p.texture_file), kit_name_list(textures));
    if (p.hit) ok = ok && write(data_dir / "hit" / (p.name + "_hit.bin"), kit_hit_file(p, static_cast<int>(i)));
  }
  return ok;
}

// Each name here is matched by text in kit_write_broken_model_tree. A row added here without a
// branch there would yield an undamaged tree and still report success.
const std::vector<kit_broken_variant> &kit_broken_model_variants() {
  static const std::vector<kit_broken_variant> v = {
      {"model_too_big", "model/ztest_mdl.bin", "file size", "TEST"},
      {"model_count", "model/ztest_mdl.bin", "model count", "TEST"},
      {"model_table", "model/ztest_mdl.bin", "model table", "TEST"},
      {"draw_list_cut", "model/ztest_mdl.bin", "draw list end", "TEST"},
      {"material_index", "model/ztest_mdl.bin", "material index", "TEST"},
      {"vertex_record", "model/ztest_mdl.bin", "vertex record", "TEST"},
      {"primitive_count", "model/ztest_mdl.bin", "primitive count", "TEST"},
      {"palette_index", "model/ztest_mdl.bin", "palette index", "TEST"},
      {"palette_list", "model/ztest_mdl.bin", "palette list", "TEST"},
      {"texture_sizes", "model/ztest_tex.bin", "compressed sizes", "TEST"},
      {"texture_data", "model/ztest_tex.bin", "texture data", "TEST"},
      {"texture_id", "model/ztest_mdl.bin", "texture id", "TEST"},
      {"hit_block", "hit/TEST_hit.bin", "hit block", "TEST"},
      {"boot_model", "model/gcmn_mdl.bin", "vertex record", "GCMN"},
      {"list_entry", "model/ztest_mdl.lst", "entry name or id", ""},
      {"packlist_count", "model/packlist.bin", "pack count", ""},
      {"boot_missing", "model/packlist.bin", "boot pack", ""},
  };
  return v;
}

bool kit_write_broken_model_tree(const std::filesystem::path &data_dir, const char *variant) {
  // Starts from the complete set of packs, so a variant differs from the normal tree only where it
  // is damaged. A name that is not in the table leaves the tree whole and returns true.
  std::vector<kit_pack> packs = kit_model_packs();
  const std::string v = variant;
  kit_pack &t = packs[6];
  auto model = [&](const char *name) -> kit_model & {
    for (kit_model &m : t.models)
      if (m.name == name) return m;
    // An unknown name falls back to the first model, so a misspelt one damages the wrong model
    // without any message.
    return t.models[0];
  };
  // Damage made in the records before writing.
  if (v == "material_index") model("ZL_BOX").draw_list[std::find(model("ZL_BOX").draw_list.begin(),
                                                                  model("ZL_BOX").draw_list.end(), 7) -
                                                        model("ZL_BOX").draw_list.begin() + 1] = 5;
  // Shortening the array before writing keeps the file consistent in itself: the stored count says
  // 3 and the offsets fit, and only the indices in the draw list point past the end.
  if (v == "vertex_record" || v == "boot_model") {
    kit_model &m = v == "boot_model" ? packs[1].models[0] : model("ZL_BOX");
    m.positions.resize(3);  // the records name positions 3 and up
  }
  if (v == "primitive_count") {
    kit_model &m = model("ZL_BOX");
    // The first word 8 starts the draw, and the primitive count is the third word after it, in the
    // layout that fill writes. The box normally has 12 there.
    auto it = std::find(m.draw_list.begin(), m.draw_list.end(), 8);
    it[3] = 13;  // 13 triangles from 36 vertices
  }
  if (v == "palette_index") {
    kit_model &m = model("ZL_SKIN64");
    auto it = std::find(m.draw_list.begin(), m.draw_list.end(), 14);
    it[3] = 2;  // u = 2 with two matrices
  }
  if (v == "palette_list") {
    kit_model &m = model("ZL_SKIN60");
    auto it = std::find(m.draw_list.begin(), m.draw_list.end(), 15);
    it[1] = 26;  // c20 + 3 x 26 passes c95
  }
  if (v == "texture_id") model("ZL_BOX").draw_list[std::find(model("ZL_BOX").draw_list.begin(),
                                                              model("ZL_BOX").draw_list.end(), 3) -
                                                    model("ZL_BOX").draw_list.begin() + 1] = 40;
  // Comes last among the record changes because it shifts every later pack down by one, after
  // which t would refer to a different pack.
  if (v == "boot_missing") packs.erase(packs.begin() + 1);
  if (!kit_write_model_tree(data_dir, packs)) return false;
  // Damage made in the written bytes.
  for (const kit_broken_variant &bv : kit_broken_model_variants()) {
    if (v != bv.name) continue;
    const auto path = data_dir / bv.file;
    std::vector<uint8_t> b = read(path);
    // Also catches a file that could not be read, since read returns nothing in that case.
    if (b.size() < 64) return false;
    if (v == "model_too_big") b.resize(2097409, 0);
    if (v == "model_count") set32(b, 4, 3000);
    // Moves the table to four bytes before the end of the file, so not even its first entry of 12
    // bytes fits.
    if (v == "model_table") set32(b, 20, static_cast<uint32_t>(b.size()) - 4);
    // Removes the closing 9 and half of the word before it from the last model's draw list. The
    // size stored in the header keeps its old value.
    if (v == "draw_list_cut") b.resize(b.size() - 3);
    if (v == "texture_sizes") {
      // Reads back the data offset of the second entry, which lies past the header and one entry
      // of 24 bytes each, at field 20. It points at the Slide header, whose first byte is the
      // highest one of the decoded size.
      const uint32_t off = b[24 + 24 + 20] | b[24 + 24 + 21] << 8 | b[24 + 24 + 22] << 16 | b[24 + 24 + 23] << 24;
      b[off] = 0x7F;  // texture 1 (Slide) claims a decoded size of about 2 GB
    }
    // Points the first texture's data at the last eight bytes of the file while its stored size
    // stays the same, so the data would run past the end.
    if (v == "texture_data") set32(b, 24 + 20, static_cast<uint32_t>(b.size()) - 8);
    if (v == "hit_block") set32(b, 16 + 8, 100000);
    // The name offset of the first row, after the 20-byte header, is sent far beyond the end of
    // the file.
    if (v == "list_entry") set32(b, 20 + 8, 0x7FFFFFFF);
    if (v == "packlist_count") set32(b, 4, 1000);
    if (!write(path, b)) return false;
  }
  return true;
}

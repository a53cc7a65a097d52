// The pack reader: a pack's model file, texture file and hit file into the model tables and the
// screens' vertex buffers and textures, one step per call on the loader thread. Every offset,
// count, index and operand is checked against the file and the tables before use.
#include "gfx/model_files.h"

#include "core/fatal.h"
#include "core/log.h"
#include "gfx/model_local.h"
#include "netpatch/slide.h"
#include "platform/d3dx/texture.h"

#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

// Loads one pack through a small state machine: each call of mdl_read_pack_step runs the current
// step on the shared job and moves on to the next. Data goes into the tables from the row's
// `start` values onwards, and the row's `used` values record how much was taken. Models come
// before textures because their draw lists yield the highest texture id, which the texture step
// then checks against the file. The job has to be reset before another pack is read, since its
// step and buffers carry over between calls.
enum reader_step : int {
  rs_model_file,    // read and check the model file's header
  rs_models,        // every model into the tables, its vertex buffers made
  rs_texture_file,  // read the texture file and its table
  rs_textures,      // one texture per call
  rs_hit_file,      // the hit data
  rs_done,
};

// What must survive from one call to the next: a file is read and checked in one step and used in
// a later one.
struct reader_job {
  int step = rs_model_file;
  std::vector<uint8_t> model_file, texture_file;
  std::string model_name, texture_name;
  bool font = false;
  int max_texture_id = -1;  // highest texture id the draw lists name
  uint32_t texture_count = 0, texture_table = 0, next_texture = 0;
};

reader_job g_job;

bool read_data_file(const char *dir, const char *name, std::vector<uint8_t> &out, uint64_t limit, bool *too_big) {
  const std::string host = mdl_data_path(dir, name);
  const long size = mdl_get_file_size(host.c_str());
  *too_big = false;
  if (size < 0) return false;
  // Over the limit and missing both return false; `too_big` lets the caller name the right cause.
  if (static_cast<uint64_t>(size) > limit) {
    *too_big = true;
    return false;
  }
  out.resize(static_cast<size_t>(size));
  return mdl_read_whole_file(host.c_str(), out.data(), out.size()) == size;
}

// A bounds-checked view of a file.
struct span {
  // A reference, not a copy, so the file's vector has to outlive the view.
  const std::vector<uint8_t> &b;
  // The offset is tested first so that the subtraction cannot wrap. In a 100-byte file, 4 bytes at
  // 96 fit and 5 do not. The reads below do no check of their own and rely on an earlier call of
  // this one.
  bool has(uint64_t offset, uint64_t length) const { return offset <= b.size() && length <= b.size() - offset; }
  uint32_t u32(uint64_t o) const { return mdl_u32(&b[o]); }
  uint16_t u16(uint64_t o) const { return mdl_u16(&b[o]); }
  float f32(uint64_t o) const { return mdl_f32(&b[o]); }
};

// Vertices a primitive count needs.
uint64_t vertices_needed(uint32_t type, uint32_t count) {
  // Strips and fans share vertices, lists do not: 4 triangles need 6 vertices as a strip and 12 as
  // a list. Zero primitives need none.
  switch (type) {
    case d3d_pt_pointlist: return count;
    case d3d_pt_linelist: return 2ull * count;
    case d3d_pt_linestrip: return count ? count + 1ull : 0;
    case d3d_pt_trianglelist: return 3ull * count;
    case d3d_pt_trianglestrip:
    case d3d_pt_trianglefan: return count ? count + 2ull : 0;
    // An unknown type asks for more vertices than any draw can have, so the caller's comparison
    // rejects it.
    default: return ~0ull;
  }
}

bool materials_equal(const d3d_material &a, const d3d_material &b) {
  // Walks the material as 17 consecutive floats, four colours of four and the power, so it depends
  // on the structure having no gaps.
  const float *x = &a.diffuse.r, *y = &b.diffuse.r;
  for (int i = 0; i < 17; i++)
    if (std::fabs(x[i] - y[i]) > 0.000001f) return false;
  return true;
}

// Takes the pointer by reference and moves it on, so successive calls lay the fields out one after
// another.
void put_f(uint8_t *&p, float f) {
  std::memcpy(p, &f, 4);
  p += 4;
}
void put_u(uint8_t *&p, uint32_t v) {
  std::memcpy(p, &v, 4);
  p += 4;
}

// One parser serves all models of a file, which lets the highest texture id build up across them.
// The row's counters move only near the end of a parse, so a model refused before that takes no
// space in the pack's totals.
class model_parser {
public:
  model_parser(const reader_job &job, int pack, mdl_row &row) : f_{job.model_file}, name_(job.model_name.c_str()),
      pack_(pack), row_(row), job_max_tex_(0) {}

  int max_texture_id() const { return job_max_tex_; }

  // One model of the table into the tables at the row's next record; -1 after the error.
  int parse(uint32_t block) {
    mdl_tables &t = mdl_tab();
    // 52 bytes are the 20-byte header and eight 4-byte counts.
    if (!f_.has(block, 52)) return bad("model block");
    const int record = row_.start[mc_models] + row_.used[mc_models];
    model_record &m = t.models[record];
    m = model_record{};
    std::memcpy(m.header, &f_.b[block], 20);
    m.radius_sq = f_.f32(block + 8);
    m.radius = std::sqrt(std::fmax(m.radius_sq, 0.0f));
    uint32_t c[8];
    for (int i = 0; i < 8; i++) c[i] = f_.u32(block + 20 + 4ull * i);
    const bool skinned = m.skinned();
    // Without skinning these arrays take no room, either in the offsets below or in the palette.
    if (!skinned) c[5] = c[6] = 0;
    const bool indexed = skinned && (m.flags() & mdl_flag_matrix_index);
    // Must equal what stage_vertex writes. Position, normal, colour and three coordinate sets make
    // 12 + 12 + 4 + 24 = 52; three weights add 12 for 64. With a matrix index there are 4 bytes
    // more but one set fewer: 60.
    const uint32_t stride = indexed ? 60 : skinned ? 64 : 52;
    if (c[1] > mdl_max_positions || c[2] > mdl_max_normals || c[3] > mdl_max_coords || c[4] > mdl_max_colors ||
        c[5] > mdl_max_weights)
      return bad("array counts");
    // Multiplied in 64 bits, since the count comes straight from the file and could wrap a 32-bit
    // product.
    if (static_cast<uint64_t>(c[7]) * stride > mdl_max_staged_bytes) return bad("output vertices");
    const int32_t mat_first = row_.start[mc_materials];
    const int32_t mat_used = row_.used[mc_materials];
    if (c[6] > static_cast<uint32_t>(mdl_max_matrices - row_.start[mc_matrices] - row_.used[mc_matrices]))
      return bad("matrix count");
    uint64_t o = block + 52;
    const uint64_t materials = o;
    o += 68ull * c[0];
    pos_ = o, o += 12ull * c[1];
    nor_ = o, o += 12ull * c[2];
    uv_ = o, o += 8ull * c[3];
    col_ = o, o += 4ull * c[4];
    wgt_ = o, o += 4ull * c[5];
    const uint64_t mats = o;
    o += 64ull * c[6];
    // The arrays follow each other without gaps, so one check from the block's start covers them
    // all. Later reads then need only compare an index with its count.
    if (!f_.has(block, o - block)) return bad("model arrays");
    // Points at the local array, so stage_vertex may be called only while this parse runs.
    counts_ = c;
    // Materials merge into the pack's table.
    local_materials_.assign(c[0], 0);
    // A local count, stored in the row only on success. A pack that starts at 100 with 3 materials
    // used puts a new one at 103, while one equal to entry 101 reuses that. Materials of the
    // pack's earlier models are compared too.
    int32_t merged = mat_used;
    for (uint32_t i = 0; i < c[0]; i++) {
      d3d_material mt;
      float *dst = &mt.diffuse.r;
      for (int k = 0; k < 17; k++) dst[k] = f_.f32(materials + 68ull * i + 4ull * k);
      int32_t found = -1;
      for (int32_t k = 0; k < merged; k++)
        if (materials_equal(t.materials[mat_first + k], mt)) {
          found = k;
          break;
        }
      if (found < 0) {
        // Tested before the write, as the table is shared by all packs.
        if (mat_first + merged >= mdl_max_materials) return bad("material count");
        t.materials[mat_first + merged] = mt;
        found = merged++;
      }
      local_materials_[i] = mat_first + found;
    }
    // The matrix palette.
    m.matrix_base = row_.start[mc_matrices] + row_.used[mc_matrices];
    m.matrix_count = static_cast<int32_t>(c[6]);
    for (uint32_t i = 0; i < c[6]; i++) {
      matrix44 &mx = t.palette[m.matrix_base + static_cast<int32_t>(i)];
      for (int k = 0; k < 16; k++) mx.m[k / 4][k % 4] = f_.f32(mats + 64ull * i + 4ull * k);
    }
    // The draw list.
    std::vector<uint8_t> staged(static_cast<size_t>(c[7]) * stride);
    std::vector<uint32_t> matrix_index;
    std::vector<uint16_t> out;
    uint32_t staged_count = 0;
    bool color_records = false;
    int last_tex = 0;
    uint64_t w = o;
    // Captures `w` by reference, so the index is relative to the current opcode as the list
    // advances.
    auto word = [&](uint64_t i) { return f_.u16(w + 2 * i); };
    for (;;) {
      if (!f_.has(w, 2)) return bad("draw list end");
      const uint16_t op = word(0);
      auto need = [&](uint64_t words) { return f_.has(w, 2 * words); };
      uint64_t len = 1;
      switch (op) {
        // Opcode 3 has 4 words, the other three have 6. The id is turned from a number within the
        // file into a table slot: id 5 with the row starting at 40 becomes 45. Whether the texture
        // exists is checked later by read_texture_file, through the highest id noted here.
        case 3: case 4: case 5: case 6: {
          len = op == 3 ? 4 : 6;
          if (!need(len)) return bad("draw list end");
          const int id = word(1);
          if (op == 3) last_tex = id;
          if (id > job_max_tex_) job_max_tex_ = id;
          out.push_back(op);
          out.push_back(static_cast<uint16_t>(id + row_.start[mc_textures]));
          for (uint64_t k = 2; k < len; k++) out.push_back(word(k));
          break;
        }
        case 7:
          len = 2;
          if (!need(2)) return bad("draw list end");
          if (word(1) >= c[0]) return bad("material index");
          out.push_back(7);
          // Replaces the model's own material number by its place in the shared table, which may
          // be an entry merged from another model.
          out.push_back(static_cast<uint16_t>(local_materials_[word(1)]));
          break;
        // The six leading words go to the output, while the vertex records behind them are
        // expanded into `staged`.
        case 8: {
          if (!need(6)) return bad("draw list end");
          const uint32_t type = word(1), start = word(2), prims = word(3), n = word(4), sets = word(5);
          if (sets > 3) return bad("coordinate sets");
          // The primitives must not need more vertices than are given, and neither the stated
          // range nor the running total may pass the buffer.
          if (vertices_needed(type, prims) > n || static_cast<uint64_t>(start) + n > c[7] ||
              static_cast<uint64_t>(staged_count) + n > c[7])
            return bad("primitive count");
          // In words. With skinning, colours and 2 coordinate sets a record has 2 + 1 + 1 + 2 = 6
          // words, so 10 vertices make the opcode 6 + 60 = 66 words long.
          const uint64_t rec = 2 + (skinned ? 1 : 0) + (color_records ? 1 : 0) + sets;
          len = 6 + rec * n;
          if (!need(len)) return bad("draw list end");
          for (uint32_t v = 0; v < n; v++) {
            const uint64_t r = 6 + rec * v;
            if (stage_vertex(&staged[static_cast<size_t>(staged_count) * stride], w + 2 * r, rec, sets, skinned,
                             indexed, color_records, matrix_index) < 0)
              return -1;
            staged_count++;
          }
          for (uint64_t k = 0; k < 6; k++) out.push_back(word(k));
          break;
        }
        case 10:
          len = 2;
          if (!need(2)) return bad("draw list end");
          // Changes the record length of the draws that follow, so it has to be tracked in list
          // order. The operand is used up here and only the opcode is passed on.
          color_records = word(1) != 0;
          out.push_back(10);
          break;
        case 11:
          len = 5;
          if (!need(5)) return bad("draw list end");
          for (uint64_t k = 1; k < 5; k++)
            if (skinned && word(k) >= c[6]) return bad("palette index");
          for (uint64_t k = 0; k < 5; k++) out.push_back(word(k));
          break;
        case 12:
          len = 1 + 2ull * c[1];
          if (!need(len)) return bad("draw list end");
          // Holds one value per position, so draws of an indexed model must come after this
          // opcode. The values end up in the staged vertices, which is why the output gets the
          // opcode alone.
          matrix_index.resize(c[1]);
          for (uint32_t k = 0; k < c[1]; k++)
            matrix_index[k] = static_cast<uint32_t>(word(1 + 2 * k)) << 16 | word(2 + 2 * k);
          out.push_back(12);
          break;
        case 13:
          len = 2;
          if (!need(2)) return bad("draw list end");
          out.push_back(13);
          out.push_back(word(1));
          break;
        case 14: case 15: {
          if (!need(2)) return bad("draw list end");
          const uint32_t count = word(1);
          len = 2ull + count;
          if (!need(len)) return bad("draw list end");
          // Each matrix is counted as three constants from 20 on, so 10 matrices would reach up to
          // 50.
          if (op == 15 && 20 + 3 * count > d3d_vs_constants) return bad("palette list");
          for (uint32_t k = 0; k < count; k++) {
            const uint32_t u = word(2 + k);
            // For opcode 14 on an indexed model the highest index that passes is 24: 22 + 72 = 94,
            // while 25 gives 97.
            if (u >= c[6] || (op == 14 && indexed && 22 + 3 * u > 95)) return bad("palette index");
          }
          for (uint64_t k = 0; k < len; k++) out.push_back(word(k));
          break;
        }
        case 16:
          len = 9;
          if (!need(9)) return bad("draw list end");
          // Each float is split into two words, high word first, and put together again as bits.
          // The result lives in the model record, so the list keeps only the opcode.
          for (int k = 0; k < 4; k++) {
            const uint32_t v = static_cast<uint32_t>(word(1 + 2 * k)) << 16 | word(2 + 2 * k);
            std::memcpy(&m.bound[k], &v, 4);
          }
          m.bound_radius = std::sqrt(std::fmax(m.bound[3], 0.0f));
          out.push_back(16);
          break;
        case 17: case 18: case 19: case 20: case 21: case 22: case 23:
          len = 3;
          if (!need(3)) return bad("draw list end");
          // Opcodes 17 to 22 name a stage and 23 a render state, so the limit depends on the
          // opcode.
          if (op < 23 ? word(1) >= d3d_max_stages : word(1) >= d3d_rs_count) return bad("state index");
          for (uint64_t k = 0; k < 3; k++) out.push_back(word(k));
          break;
        default:
          // Takes any other opcode as a single word. The end opcode 9 comes through here too, so
          // it is copied before the loop stops.
          out.push_back(op);
          break;
      }
      w += 2 * len;
      if (op == 9) break;
    }
    // A model without vertices keeps only the end opcode, so there is nothing for its list to
    // draw.
    if (c[7] == 0) out.assign(1, 9);
    if (out.size() > static_cast<size_t>(mdl_max_draw_words - row_.start[mc_words] - row_.used[mc_words]))
      return bad("draw-list words");
    m.draw_start = row_.start[mc_words] + row_.used[mc_words];
    for (size_t k = 0; k < out.size(); k++) t.words[m.draw_start + static_cast<int32_t>(k)] = out[k];
    // Pack 2 with texture 5 as its last opcode 3 gives 517. The id is the one in the file, not the
    // slot.
    m.texture_key = pack_ * 256 + last_tex;
    m.vertex_stride = c[7] ? static_cast<int32_t>(stride) : 0;
    // Follows the same choice as the stride; the two and the layout in stage_vertex have to change
    // together.
    m.vertex_format = indexed ? 0x125A : skinned ? 0x35A : 0x352;
    row_.used[mc_words] += static_cast<int32_t>(out.size());
    row_.used[mc_materials] = merged;
    row_.used[mc_matrices] += static_cast<int32_t>(c[6]);
    row_.used[mc_models]++;
    // Handed over before the loop below, because the vertex buffers are created from the kept
    // data.
    t.kept_vertices[record] = std::move(staged);
    for (int s = 0; s < mdl_screen_count(); s++)
      if (mdl_create_vertex_buffer(s, record) < 0) return -1;
    return 0;
  }

  int bad(const char *field) { return mdl_bad_file(name_, field); }

private:
  int stage_vertex(uint8_t *p, uint64_t at, uint64_t rec, uint32_t sets, bool skinned, bool indexed, bool color,
                   const std::vector<uint32_t> &matrix_index) {
    const uint32_t *c = counts_;
    uint64_t k = 0;
    // The order of these reads is the record's layout: position, weight if skinned, normal, colour
    // if switched on, then the coordinate sets. The caller has already checked that the whole
    // record is inside the file.
    const uint32_t pi = f_.u16(at + 2 * k++);
    const uint32_t wi = skinned ? f_.u16(at + 2 * k++) : 0;
    const uint32_t ni = f_.u16(at + 2 * k++);
    const uint32_t ci = color ? f_.u16(at + 2 * k++) : 0;
    // The weight index counts single floats and three are read from it, so with 9 weights 6 is the
    // last valid start. The sum is made in 64 bits.
    if (pi >= c[1] || ni >= c[2] || (skinned && static_cast<uint64_t>(wi) + 3 > c[5]) || (color && ci >= c[4]))
      return bad("vertex record");
    if (indexed && pi >= matrix_index.size()) return bad("matrix-index table");
    float uv[3][2] = {};
    for (uint32_t s = 0; s < sets; s++) {
      const uint32_t ti = f_.u16(at + 2 * (k + s));
      if (ti >= c[3]) return bad("vertex record");
      uv[s][0] = f_.f32(uv_ + 8ull * ti);
      uv[s][1] = f_.f32(uv_ + 8ull * ti + 4);
    }
    (void)rec;
    // A lone coordinate set also serves as the second; other missing sets stay 0.
    if (sets == 1) uv[1][0] = uv[0][0], uv[1][1] = uv[0][1];
    for (int i = 0; i < 3; i++) put_f(p, f_.f32(pos_ + 12ull * pi + 4ull * i));
    if (skinned)
      for (int i = 0; i < 3; i++) put_f(p, f_.f32(wgt_ + 4ull * (wi + static_cast<uint32_t>(i))));
    if (indexed) put_u(p, matrix_index[pi]);
    for (int i = 0; i < 3; i++) put_f(p, f_.f32(nor_ + 12ull * ni + 4ull * i));
    // Vertices without a colour get all bits set, which is opaque white.
    put_u(p, color ? f_.u32(col_ + 4ull * ci) : 0xFFFFFFFFu);
    // The indexed layout has room for two sets only, so a third one is checked above but not
    // written.
    for (int s = 0; s < (indexed ? 2 : 3); s++) put_f(p, uv[s][0]), put_f(p, uv[s][1]);
    return 0;
  }

  span f_;
  const char *name_;
  int pack_;
  mdl_row &row_;
  int job_max_tex_;
  const uint32_t *counts_ = nullptr;
  uint64_t pos_ = 0, nor_ = 0, uv_ = 0, col_ = 0, wgt_ = 0;
  // From the model's material number to the index in the shared table; refilled for each model.
  std::vector<int32_t> local_materials_;
};

int read_model_file(const char *pack, mdl_row &row) {
  reader_job &j = g_job;
  const char *file = mdl_get_model_file_name(pack);
  if (!file) return mdl_bad_file(pack, "no model file in the pack list");
  j.model_name = file;
  if (!mdl_has_model_index(pack)) return mdl_bad_file(file, "no model index");
  j.font = std::strcmp(pack, "FZT") == 0;
  bool too_big = false;
  if (!read_data_file("model", file, j.model_file, mdl_max_model_file, &too_big))
    return mdl_bad_file(file, too_big ? "file size" : "file missing");
  span f{j.model_file};
  if (!f.has(0, 24)) return mdl_bad_file(file, "header");
  const uint32_t m = f.u32(4);
  if (f.u32(8) > mdl_max_model_file) return mdl_bad_file(file, "file size");
  // Strictly less than the room left: a row starting at 2000 can take 46 models, not 47. This is
  // the check that lets parse use its record number without another one.
  if (m >= static_cast<uint32_t>(mdl_max_models - row.start[mc_models])) return mdl_bad_file(file, "model count");
  if (!f.has(f.u32(20), 12ull * m)) return mdl_bad_file(file, "model table");
  return 0;
}

int read_models(int pack, mdl_row &row) {
  reader_job &j = g_job;
  span f{j.model_file};
  const uint32_t m = f.u32(4), table = f.u32(20);
  model_parser parser(j, pack, row);
  for (uint32_t i = 0; i < m; i++)
    if (parser.parse(f.u32(table + 12ull * i + 8)) < 0) return -1;
  // With at least one model the value is 0 or more even if no draw list names a texture, so such a
  // pack needs at least one texture. Without models it is -1 and the texture file may be missing.
  j.max_texture_id = m ? parser.max_texture_id() : -1;
  return 0;
}

int read_texture_file(const char *pack, mdl_row &row) {
  reader_job &j = g_job;
  const char *file = mdl_get_texture_file_name(pack);
  // Cleared first, so that a pack without a texture file goes straight on to the hit data.
  j.texture_count = 0;
  if (!file) return j.max_texture_id >= 0 ? mdl_bad_file(j.model_name.c_str(), "texture id") : 0;
  j.texture_name = file;
  bool too_big = false;
  if (!read_data_file("model", file, j.texture_file, 1ull << 28, &too_big))
    return mdl_bad_file(file, too_big ? "file size" : "file missing");
  span f{j.texture_file};
  if (!f.has(0, 24)) return mdl_bad_file(file, "header");
  const uint32_t n = f.u32(4), table = f.u32(20);
  if (n >= static_cast<uint32_t>(mdl_slots - row.start[mc_textures])) return mdl_bad_file(file, "texture count");
  if (!f.has(table, 24ull * n)) return mdl_bad_file(file, "texture table");
  // The delayed check of the ids in the draw lists: with 4 textures the highest may be 3. The
  // model file is named, since that is where the id stands.
  if (j.max_texture_id >= static_cast<int>(n)) return mdl_bad_file(j.model_name.c_str(), "texture id");
  j.texture_count = n;
  j.texture_table = table;
  j.next_texture = 0;
  return 0;
}

// Texture k of the file: its image kept and created on every screen.
int read_texture(mdl_row &row, int pack) {
  reader_job &j = g_job;
  mdl_tables &t = mdl_tab();
  span f{j.texture_file};
  const char *file = j.texture_name.c_str();
  const uint32_t k = j.next_texture;
  const uint64_t e = j.texture_table + 24ull * k;
  const uint32_t storage = f.u32(e + 8), size = f.u32(e + 12), format_index = (f.u32(e + 16) >> 15) & 7;
  const uint32_t offset = f.u32(e + 20);
  const int slot = row.start[mc_textures] + static_cast<int>(k);
  mdl_kept_texture &kt = t.kept_textures[slot];
  // Cleared before any check, so a slot that is refused or skipped does not keep an earlier pack's
  // image.
  kt = mdl_kept_texture{};
  // Counts the slot even if it stays empty, so later textures keep the slots their ids point to.
  row.used[mc_textures] = static_cast<int32_t>(k) + 1;
  if (storage != 0 && storage != 2) return mdl_bad_file(file, "texture storage");
  if (!f.has(offset, size)) return mdl_bad_file(file, "texture data");
  const uint8_t *data = j.texture_file.data() + offset;
  if (storage == 2) {
    if (size < 8) return mdl_bad_file(file, "texture data");
    const uint32_t decoded = __builtin_bswap32(mdl_u32(data)), compressed = __builtin_bswap32(mdl_u32(data + 4));
    // The compressed part has to fit behind the 8 bytes of sizes, and the decoded size is capped
    // at 64 MB before memory is taken for it.
    if (!slide_decoded_size_ok(decoded, compressed) || compressed > size - 8 || decoded > (1u << 26))
      return mdl_bad_file(file, "compressed sizes");
    kt.image.resize(decoded);
    uint32_t first = 0, second = 0;
    // The decoder keeps its state between calls, so the order matters: reset, header, sizes, then
    // decode. It is given the sizes that were checked above.
    slide_mem_reset();
    slide_mem_read_header(data, &second, &first);
    slide_mem_set_sizes(decoded, compressed);
    if (slide_mem_decode(kt.image.data(), data + 8) != 1) return mdl_bad_file(file, "compressed data");
  } else {
    kt.image.assign(data, data + size);
  }
  // The format test below reads the four bytes at 32, so 36 is the least an image may have.
  if (kt.image.size() < 36) return mdl_bad_file(file, "texture image");
  // Three bits can also give 6 and 7, which the table does not cover. That is logged once and is
  // no error: the load goes on with this slot empty.
  if (format_index >= 6) {
    mdl_log_once("format index", "model: %s: texture %u has format index %u; its slot stays empty", file, k,
                 format_index);
    kt.image.clear();
    return 0;
  }
  static const uint32_t formats[6] = {d3d_fmt_unknown, d3d_fmt_dxt1, d3d_fmt_dxt2,
                                      d3d_fmt_dxt3,    d3d_fmt_dxt4, d3d_fmt_dxt5};
  kt.format = formats[format_index];
  if (format_index == 0 && mdl_u32(kt.image.data() + 32) == 10) kt.format = d3d_fmt_r5g6b5;
  kt.levels = 3;
  kt.pool = d3d_pool_default;
  // Font textures override the choices above: a single level, the managed pool and the format left
  // open.
  if (j.font) {
    kt.format = d3d_fmt_unknown;
    kt.levels = 1;
    kt.pool = d3d_pool_managed;
  }
  // Set before the creation below, which works from this kept entry.
  kt.wanted = true;
  bool counted = false;
  for (int s = 0; s < mdl_screen_count(); s++) {
    const int r = mdl_create_texture(s, slot);
    if (r < 0) return -1;
    // The pack's size counts a texture once, however many screens hold it, and only by its top
    // level.
    if (r == 1 && !counted) {
      d3d_surface_desc d{};
      t.tex[s][slot]->get_level_desc(0, &d);
      t.packs[pack].texture_bytes += static_cast<int32_t>(d3d_format_level_size(d.format, d.width, d.height));
      counted = true;
    }
  }
  return 0;
}

int read_hit_file(const char *pack, mdl_row &row) {
  mdl_tables &t = mdl_tab();
  const std::string name = std::string(pack) + "_hit.bin";
  std::vector<uint8_t> b;
  bool too_big = false;
  const long size = mdl_get_file_size(mdl_data_path("hit", name.c_str()).c_str());
  // A pack need not have hit data, so a missing file ends this step without an error.
  if (size < 0) return 0;  // no hit data
  const int64_t room = mdl_max_hit_bytes - row.start[mc_hit];
  if (size >= room || !read_data_file("hit", name.c_str(), b, static_cast<uint64_t>(room), &too_big))
    return mdl_bad_file(name.c_str(), too_big || size >= room ? "hit area full" : "file missing");
  span f{b};
  if (!f.has(0, 16)) return mdl_bad_file(name.c_str(), "header");
  const uint32_t n = f.u32(4), table = f.u32(12);
  if (!f.has(table, 24ull * n)) return mdl_bad_file(name.c_str(), "entry table");
  for (uint32_t i = 0; i < n; i++) {
    const uint64_t e = table + 24ull * i;
    // A block is a 28-byte header and 88 bytes per triangle, so 10 triangles need 908 bytes. The
    // product is made in 64 bits because the count is unchecked.
    if (!f.has(f.u32(e + 4), 28 + 88ull * f.u32(e + 8))) return mdl_bad_file(name.c_str(), "hit block");
  }
  // Copied whole and unchanged, so the offsets inside still count from the start of this pack's
  // part of the hit area.
  std::memcpy(&t.hit[row.start[mc_hit]], b.data(), b.size());
  row.used[mc_hit] = static_cast<int32_t>(b.size());
  return 0;
}

}  // namespace

// Also drops the file buffers of the job before and puts the step back to the model file.
void mdl_reader_reset() { g_job = reader_job{}; }

int mdl_read_pack_step(const char *pack, int row_index) {
  if (!pack || row_index < 0 || row_index >= mdl_max_packs) return -1;
  mdl_row &row = mdl_tab().rows[row_index];
  const int pack_index = row.pack.load(std::memory_order_relaxed);
  int r = 0;
  // A pack with 3 textures takes seven calls: model file, models, texture file, three textures and
  // hit file. The step moves on before the result is looked at; a failure then overrides it below.
  switch (g_job.step) {
    case rs_model_file:
      r = read_model_file(pack, row);
      g_job.step = rs_models;
      break;
    case rs_models:
      r = read_models(pack_index, row);
      g_job.model_file.clear();
      g_job.step = rs_texture_file;
      break;
    case rs_texture_file:
      r = read_texture_file(pack, row);
      // Without textures the texture step is passed over, as it would read an entry that does not
      // exist.
      g_job.step = g_job.texture_count ? rs_textures : rs_hit_file;
      break;
    case rs_textures:
      r = read_texture(row, pack_index);
      if (++g_job.next_texture >= g_job.texture_count) {
        g_job.texture_file.clear();
        g_job.step = rs_hit_file;
      }
      break;
    case rs_hit_file:
      r = read_hit_file(pack, row);
      g_job.step = rs_done;
      // Returns 1 itself, so no extra call is needed to learn that the pack is done.
      return r < 0 ? -1 : 1;
    case rs_done:
      return 1;
    default:
      sys_log("model: bad reader step %d\n", g_job.step);
      return -1;
  }
  if (r < 0) {
    // Ends the job so that no later step works on half-loaded data. Further calls return 1, so the
    // failure is reported just once and the caller must act on it then.
    g_job.step = rs_done;
    return -1;
  }
  return 0;
}

// Character data writers and the data set's characters.
#include "tools/datakit/anime_kit.h"
#include "tools/datakit/machine_kit.h"

#include "tools/datakit/model_kit.h"

#include <cctype>
#include <fstream>


#include <cmath>
#include <cstring>

namespace {

// Builds the characters' data, both as binary files and as model packs. Joint tables are turned
// into motion types, motions and model types, and the writers turn such lists into byte vectors
// through a little-endian buffer whose string offsets are patched in last. Positions are the
// shared key: motions, hit parts and nulls name a joint by its index in its table, and a motion
// names its type by the type's place in the list. kit_write_anime_files joins writers and
// contents, while kit_game_packs builds a pack for each model type, with the same type file names.
struct bytes {
  // The file so far. Its size is also the offset of the next byte to be written, which the writers
  // use to learn where a table or a string begins.
  std::vector<uint8_t> b;
  size_t size() const { return b.size(); }
  void u8(uint8_t v) { b.push_back(v); }
  // Keeps the low 16 bits, low byte first, so -1 becomes FF FF and 258 becomes 02 01. Larger
  // values are cut without notice, so counts passed here have to fit 16 bits.
  void i16(int v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  void u32(uint32_t v) {
    for (int k = 0; k < 4; k++) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
  }
  // Stores the float's bit pattern rather than a converted integer. The copy through memcpy avoids
  // reading a float through an integer pointer, which the language doesn't allow.
  void f32(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    u32(w);
  }
  void v3(const kit_v3 &v) {
    for (float f : v) f32(f);
  }
  // Writes the characters and a closing zero. There is no length in front and no alignment after,
  // so a string can start at any offset.
  void str(const std::string &s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
  }
  // Overwrites four bytes that are already there and doesn't grow the buffer. The caller must have
  // written a placeholder at `at` first, since the range isn't checked.
  void put32(size_t at, uint32_t v) {
    for (int k = 0; k < 4; k++) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
  }
  void pad4() {
    while (b.size() % 4) b.push_back(0);
  }
};

// Gives the float's bits as a word, for the motion data that is kept as 32-bit words: 1.0f gives
// 0x3F800000.
uint32_t fbits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Names written after the tables: each patch site gets the string's offset.
struct string_pool {
  // Pairs of the offset of a 32-bit placeholder and the string it is to point at. A string used at
  // two sites is stored twice in the file.
  std::vector<std::pair<size_t, std::string>> sites;
  // Only notes the site. Callers pass out.size() just before they write the zero placeholder, so
  // the site is the cell that comes next.
  void add(size_t at, const std::string &s) { sites.emplace_back(at, s); }
  // Has to run after all the tables are written, as it appends at the end of the buffer. The
  // offsets count from the start of the file.
  void write(bytes &out) {
    for (auto &[at, s] : sites) {
      out.put32(at, static_cast<uint32_t>(out.size()));
      out.str(s);
    }
  }
};

// Writes named groups of strings as a count, a table of entries, each group's cells, and then the
// strings. `entry` is the entry size, 16 or 12, and picks the layout. With 16 and one group "A"
// holding "X", the entry is at 4, the name's cell at 20, the item's cell at 24, "A" at 28 and "X"
// at 30. With 12, the item's cell is at 16, "A" at 20 and "X" at 22.
std::vector<uint8_t> groups_file(const kit_name_groups &g, size_t entry) {
  bytes out;
  out.u32(static_cast<uint32_t>(g.size()));
  string_pool pool;
  // Where each entry begins, kept because the entries are written with zeros first and filled in
  // once the places of their cells are known.
  std::vector<size_t> entry_at;
  for (auto &grp : g) {
    entry_at.push_back(out.size());
    out.u32(static_cast<uint32_t>(grp.second.size()));
    // The longer entry has one more word between the count and the name, which stays zero. It
    // moves the name and items fields up by four bytes.
    if (entry == 16) out.u32(0);
    out.u32(0);
    out.u32(0);
  }
  for (size_t i = 0; i < g.size(); i++) {
    const size_t e = entry_at[i];
    // Offsets within the entry: name at 8 and items at 12 in the long form, 4 and 8 in the short
    // one. They must match the words written in the loop above.
    const size_t name_field = e + (entry == 16 ? 8 : 4), items_field = e + (entry == 16 ? 12 : 8);
    if (entry == 16) {
      // A cell holding the name's offset.
      out.put32(name_field, static_cast<uint32_t>(out.size()));
      // The long form reaches its name in two steps, from the entry to this cell and from the cell
      // to the string.
      pool.add(out.size(), g[i].first);
      out.u32(0);
    } else {
      // In the short form the entry's own name field takes the string's offset, with no cell
      // between.
      pool.add(name_field, g[i].first);
    }
    // Set even for a group without items; the offset then points at whatever comes next, and the
    // count of 0 tells that there is nothing to read.
    out.put32(items_field, static_cast<uint32_t>(out.size()));
    for (auto &item : g[i].second) {
      pool.add(out.size(), item);
      out.u32(0);
    }
  }
  // Last, because from here on the strings fill the end of the file and every table has its final
  // place.
  pool.write(out);
  return out.b;
}

}  // namespace

// A frame is one word, then three words for each position track, three for each joint's rotation
// and six for each null track. `track` is the position track's number, not a joint. The words must
// have been sized by resize before this is called.
void kit_motion::set_pos(int f, int track, kit_v3 v) {
  const size_t at = static_cast<size_t>(f) * words_per_frame() + 1 + 3 * track;
  for (int k = 0; k < 3; k++) words[at + k] = fbits(v[k]);
}
// Rotations start behind the position tracks, and the block has a place for every joint. With one
// position track, track 4 starts at word 1 + 3 + 12 = 16 of its frame.
void kit_motion::set_rot(int f, int track, kit_v3 v) {
  const size_t at = static_cast<size_t>(f) * words_per_frame() + 1 + 3 * pos_tracks + 3 * track;
  for (int k = 0; k < 3; k++) words[at + k] = fbits(v[k]);
}
// Null tracks come last in the frame. With one position track and 14 joints, null track 1 starts
// at word 1 + 3 + 42 + 6 = 52. The motion's null_ids have to be filled in before resize, so that
// the frame has room for them.
void kit_motion::set_null(int f, int track, kit_v3 pos, kit_v3 rot) {
  const size_t at = static_cast<size_t>(f) * words_per_frame() + 1 + 3 * pos_tracks + 3 * joints + 6 * track;
  // The comma joins both assignments into the loop's body: three position words, then three
  // rotation words.
  for (int k = 0; k < 3; k++) words[at + k] = fbits(pos[k]), words[at + 3 + k] = fbits(rot[k]);
}

// Writes a record of numbers for each type, then all the strings. No offsets are stored for the
// names, so a reader finds one only by walking the strings in the order they are written here.
std::vector<uint8_t> kit_anime_type_file(const std::vector<kit_anime_type> &types) {
  bytes out;
  out.u32(0);
  out.i16(static_cast<int>(types.size()));
  for (auto &t : types) {
    // The joint count is also the length of the depth, mirror and mask tables that follow, which
    // carry no counts of their own. They must all have one value for each joint.
    out.i16(static_cast<int>(t.joints.size()));
    out.i16(static_cast<int>(t.masks.size()));
    for (int16_t d : t.depth) out.i16(d);
    for (auto &m : t.mirror)
      for (int16_t v : m) out.i16(v);
    for (auto &m : t.masks)
      for (int16_t v : m.second) out.i16(v);
  }
  // The order is all type names, then all joint names type by type, then all mask names. Writing
  // each type's names together would change which string belongs to what.
  for (auto &t : types) out.str(t.name);
  for (auto &t : types)
    for (auto &j : t.joints) out.str(j);
  for (auto &t : types)
    for (auto &m : t.masks) out.str(m.first);
  return out.b;
}

// After an 8-byte header each motion is written whole, a 28-byte head, its tables and its frames,
// one after the other. The names follow at the end in the same order and without offsets.
std::vector<uint8_t> kit_motion_file(const std::vector<kit_motion> &motions) {
  bytes out;
  out.u32(0);
  out.i16(static_cast<int>(motions.size()));
  out.i16(0);
  for (auto &m : motions) {
    out.i16(0);
    out.i16(m.type_index);
    out.i16(m.joints);
    out.i16(m.frames);
    // Stored so that a reader can step from one frame to the next. It has to agree with the layout
    // that set_pos, set_rot and set_null write to.
    out.i16(m.words_per_frame());
    out.i16(0);  // kept
    out.i16(0);  // kept
    out.i16(m.pos_tracks);
    out.i16(0);  // kept
    out.i16(m.rate);
    out.i16(m.flags);
    out.i16(static_cast<int>(m.null_ids.size()));
    out.i16(0);
    // The number of zero bytes put in front of the frame words. It is written as the motion gives
    // it and isn't worked out here.
    out.i16(m.padding);
    // With 14 joints and two null tracks, the head takes 28 bytes, the two joint tables 56, the
    // two null tables 8 and a padding of 2 makes 94 bytes before the first frame word.
    for (int16_t v : m.rot_track) out.i16(v);
    for (int16_t v : m.pos_track) out.i16(v);
    for (int16_t v : m.null_ids) out.i16(v);
    for (int16_t v : m.null_joints) out.i16(v);
    for (int k = 0; k < m.padding; k++) out.u8(0);
    for (uint32_t w : m.words) out.u32(w);
  }
  for (auto &m : motions) out.str(m.name);
  return out.b;
}

// Writes a 28-byte head and then the levels, their joints, the attachments, the nulls and the hit
// parts. The head's four last words, at 12, 16, 20 and 24, hold the offsets of the levels,
// attachments, nulls and hit parts and are filled in as each table begins.
std::vector<uint8_t> kit_model_type_file(const kit_model_type &t) {
  bytes out;
  string_pool pool;
  out.u32(0);
  // Offset 0 is the word just written, so the file starts with the offset of the motion type's
  // name.
  pool.add(0, t.anime);
  // One joint count serves every level, as the levels store none. Each level's joint list must
  // therefore be this long.
  out.u8(static_cast<uint8_t>(t.joints));
  out.u8(static_cast<uint8_t>(t.attachments.size()));
  out.i16(static_cast<int>(t.levels.size()));
  out.i16(static_cast<int>(t.nulls.size()));
  out.i16(static_cast<int>(t.hits.size()));
  // Placeholders for the four table offsets. The numbers in the put32 calls below depend on the
  // head's fields keeping their sizes and order.
  for (int k = 0; k < 4; k++) out.u32(0);
  out.put32(12, static_cast<uint32_t>(out.size()));
  // The levels are records of 20 bytes that stand side by side, so their joint tables can only
  // follow after the last of them. The starts are kept to patch those offsets in.
  std::vector<size_t> level_at;
  for (auto &l : t.levels) {
    level_at.push_back(out.size());
    pool.add(out.size(), l.pack);
    out.u32(0);
    // Without a body the word stays 0 and no string is stored, so 0 stands for no name. Joints
    // without a model are treated the same way below.
    if (!l.body.empty()) pool.add(out.size(), l.body);
    out.u32(0);
    out.u32(0);
    // Written as all ones, not as a joint or string offset; the joint and attachment records have
    // such a word as well.
    out.u32(0xFFFFFFFFu);
    out.u32(0);
  }
  for (size_t i = 0; i < t.levels.size(); i++) {
    // The fifth word of a level record is its joint table's offset. With two levels of 14 joints
    // the records are at 28 and 48, the first joint table at 68 and the second at 68 + 14 * 20 =
    // 348.
    out.put32(level_at[i] + 16, static_cast<uint32_t>(out.size()));
    for (auto &j : t.levels[i].joints) {
      if (!j.model.empty()) pool.add(out.size(), j.model);
      out.u32(0);
      out.u32(0xFFFFFFFFu);
      out.v3(j.rest);
    }
  }
  out.put32(16, static_cast<uint32_t>(out.size()));
  for (auto &a : t.attachments) {
    pool.add(out.size(), a.pack);
    out.u32(0);
    pool.add(out.size(), a.model);
    out.u32(0);
    out.u8(a.level_mask);
    // A joint of -1 comes out as 255 here, while a null's joint is stored in 32 bits and comes out
    // as all ones.
    out.u8(static_cast<uint8_t>(a.joint));
    out.i16(a.code);
    out.u32(0xFFFFFFFFu);
    out.v3(a.position);
    out.v3(a.rotation);
  }
  out.put32(20, static_cast<uint32_t>(out.size()));
  for (auto &n : t.nulls) {
    // A null's record takes 32 bytes: its name's offset, position, rotation and joint.
    pool.add(out.size(), n.name);
    out.u32(0);
    out.v3(n.position);
    out.v3(n.rotation);
    out.u32(static_cast<uint32_t>(n.joint));
  }
  out.put32(24, static_cast<uint32_t>(out.size()));
  for (auto &h : t.hits) {
    out.v3(h.position);
    out.v3(h.rotation);
    out.v3(h.size);
    // The joint, shape and surface share one word behind the nine floats, which makes a hit part's
    // record 40 bytes.
    out.u8(static_cast<uint8_t>(h.joint));
    out.u8(h.shape);
    out.i16(h.surface);
  }
  // Must stay behind the last table. A table written after it would land behind the strings, and
  // sites added after it would keep their zeros.
  pool.write(out);
  return out.b;
}

// The 16-byte entries, whose names are reached through a cell of their own.
std::vector<uint8_t> kit_eset_pack(const kit_name_groups &sets) { return groups_file(sets, 16); }
// The 12-byte entries, which hold their name's offset directly.
std::vector<uint8_t> kit_typepack(const kit_name_groups &groups) { return groups_file(groups, 12); }

// ---- contents ----------------------------------------------------------------------------------
namespace {
// The humanoid: joint, depth, rest position, mirror partner (mode 1 and 3), model part.
struct human_joint {
  const char *name;
  // Counts the steps below the root, whose depth is 0. The tables list a joint after the one it
  // hangs from.
  int depth;
  kit_v3 rest;
  // An index into the same table. Left and right joints name each other, and a joint on the middle
  // line names itself.
  int partner;
  // An empty name gives a joint without a model, as with the weapon sockets. Several joints may
  // share a model.
  const char *model;
};
// The order is part of the data, because motions, masks and hit parts below use plain indices: 3
// is the head, 4 and 7 the arms, 10 and 12 the legs, 11 and 13 the feet. L_Arm at 4 has partner 7,
// and R_Arm at 7 has partner 4. Moving a row means changing all of these.
const human_joint k_human[] = {
    {"Hips", 0, {0, 1.0f, 0}, 0, "BODY"},         {"Spine", 1, {0, 0.15f, 0}, 1, "BODY"},
    {"Chest", 2, {0, 0.2f, 0}, 2, "BODY"},        {"N_head", 3, {0, 0.3f, 0}, 3, "N_head"},
    {"L_Arm", 3, {0.25f, 0.1f, 0}, 7, "LIMB"},     {"L_Hand", 4, {0.3f, 0, 0}, 8, "LIMB"},
    {"N_lweapon", 5, {0.1f, 0, 0}, 9, ""},         {"R_Arm", 3, {-0.25f, 0.1f, 0}, 4, "LIMB"},
    {"R_Hand", 4, {-0.3f, 0, 0}, 5, "LIMB"},       {"N_rweapon", 5, {-0.1f, 0, 0}, 6, ""},
    {"L_Leg", 1, {0.12f, -0.1f, 0}, 12, "LIMB"},   {"L_Foot", 2, {0, -0.45f, 0}, 13, "FOOT"},
    {"R_Leg", 1, {-0.12f, -0.1f, 0}, 10, "LIMB"},  {"R_Foot", 2, {0, -0.45f, 0}, 11, "FOOT"},
};
// Must equal the number of rows in k_human, as the loops over the table stop at this count.
constexpr int k_human_joints = 14;
// Names only; the depths and mirror tables are set in kit_default_anime_types, and the rests and
// models with the type "DOG01".
const char *const k_beast[] = {"Body", "Neck", "Tail"};

// The actors' kinds: a figure ("man1", and the crew figure "crew1"), a vehicle ("car1") and a
// two-legged walker ("walk1"), each a motion type of its own: joint, depth, rest, mirror partner, model.
const human_joint k_man[] = {
    {"N_hip", 0, {0, 1.0f, 0}, 0, "N_hip"},         {"N_trunkB", 1, {0, 0.25f, 0}, 1, "N_trunkB"},
    {"N_head", 2, {0, 0.35f, 0}, 2, "N_head"},      {"N_larm", 2, {0.25f, 0.2f, 0}, 5, "N_larm"},
    {"N_lweapon", 3, {0.3f, 0, 0}, 6, ""},          {"N_rarm", 2, {-0.25f, 0.2f, 0}, 3, "N_rarm"},
    {"N_rweapon", 3, {-0.3f, 0, 0}, 4, ""},
};
// Vehicles: wheels right (r) at -x, left (l) at +x, front (f) at +z.
const human_joint k_car[] = {
    {"N_body", 0, {0, 0.6f, 0}, 0, "N_body"},
    {"N_br", 1, {-0.9f, -0.25f, -1.2f}, 2, "N_br"}, {"N_bl", 1, {0.9f, -0.25f, -1.2f}, 1, "N_bl"},
    {"N_mr", 1, {-0.9f, -0.25f, 0}, 4, "N_mr"},     {"N_ml", 1, {0.9f, -0.25f, 0}, 3, "N_ml"},
    {"N_fr", 1, {-0.9f, -0.25f, 1.2f}, 6, "N_fr"},  {"N_fl", 1, {0.9f, -0.25f, 1.2f}, 5, "N_fl"},
};
// The turret and gun sit in front of the wheels, so a wheel's index is two higher than in k_car,
// and so are the partners: N_br is 3 here and 1 there.
const human_joint k_car2[] = {
    {"N_body", 0, {0, 0.6f, 0}, 0, "N_body"},
    {"N_turret", 1, {0, 0.55f, -0.2f}, 1, "N_turret"}, {"N_gun", 2, {0, 0.1f, 0.4f}, 2, "N_gun"},
    {"N_br", 1, {-0.9f, -0.25f, -1.2f}, 4, "N_br"}, {"N_bl", 1, {0.9f, -0.25f, -1.2f}, 3, "N_bl"},
    {"N_mr", 1, {-0.9f, -0.25f, 0}, 6, "N_mr"},     {"N_ml", 1, {0.9f, -0.25f, 0}, 5, "N_ml"},
    {"N_fr", 1, {-0.9f, -0.25f, 1.2f}, 8, "N_fr"},  {"N_fl", 1, {0.9f, -0.25f, 1.2f}, 7, "N_fl"},
};
// Rows 1 and 2 are the tail rotor and the main rotor. Neither has a mirror partner, so each names
// itself.
const human_joint k_heli[] = {
    {"N_body", 0, {0, 0, 0}, 0, "N_body"},
    {"N_brotor", 1, {0.25f, 0.4f, -3.4f}, 1, "N_brotor"},
    {"N_mrotor", 1, {0, 1.1f, 0}, 2, "N_mrotor"},
};
// A single joint, for craft without moving parts. Code that wants to sway joint 1 has to fall back
// to the root for this table.
const human_joint k_hull[] = {{"N_body", 0, {0, 0, 0}, 0, "N_body"}};
// Holds two figures in one table: a body with four plain legs in rows 0 to 4, and the boss's parts
// from row 5 on. The partners stay within each group, and the hit parts and nulls of "quad1" use
// indices from both.
const human_joint k_quad[] = {
    {"N_body", 0, {0, 2.4f, 0}, 0, "N_body"},
    {"N_legfr", 1, {-1.4f, -1.2f, 1.4f}, 2, "N_leg"}, {"N_legfl", 1, {1.4f, -1.2f, 1.4f}, 1, "N_leg"},
    {"N_legbr", 1, {-1.4f, -1.2f, -1.4f}, 4, "N_leg"}, {"N_legbl", 1, {1.4f, -1.2f, -1.4f}, 3, "N_leg"},
    // The stage-1 boss: trunk, head, main gun, two gun arms on their swivels, four two-piece legs.
    {"N_hip", 1, {0, 0.3f, 0}, 5, "N_hip"},             {"N_trunkB", 2, {0, 0.3f, 0}, 6, "N_trunkB"},
    {"N_trunkA", 3, {0, 0.4f, 0}, 7, "N_trunkA"},       {"N_head", 4, {0, 0.6f, 0.6f}, 8, "N_head"},
    {"N_maingun", 4, {0, 0.4f, 1.0f}, 9, "N_maingun"},  {"N_lcv", 4, {1.2f, 0.2f, 0}, 14, "N_lcv"},
    {"N_larm", 5, {0.3f, 0, 0}, 15, "N_larm"},          {"N_lforearm", 6, {0, -0.3f, 0.5f}, 16, "N_lforearm"},
    {"N_lhand", 7, {0, 0, 0.6f}, 17, "N_lhand"},        {"N_rcv", 4, {-1.2f, 0.2f, 0}, 10, "N_rcv"},
    {"N_rarm", 5, {-0.3f, 0, 0}, 11, "N_rarm"},         {"N_rforearm", 6, {0, -0.3f, 0.5f}, 12, "N_rforearm"},
    {"N_rhand", 7, {0, 0, 0.6f}, 13, "N_rhand"},        {"N_lFthigh", 1, {1.4f, -0.3f, 1.4f}, 20, "N_thigh"},
    {"N_lFcalf", 2, {0, -1.0f, 0}, 21, "N_calf"},       {"N_rFthigh", 1, {-1.4f, -0.3f, 1.4f}, 18, "N_thigh"},
    {"N_rFcalf", 2, {0, -1.0f, 0}, 19, "N_calf"},       {"N_lBthigh", 1, {1.4f, -0.3f, -1.4f}, 24, "N_thigh"},
    {"N_lBcalf", 2, {0, -1.0f, 0}, 25, "N_calf"},       {"N_rBthigh", 1, {-1.4f, -0.3f, -1.4f}, 22, "N_thigh"},
    {"N_rBcalf", 2, {0, -1.0f, 0}, 23, "N_calf"},
};
// Must match the rows of k_quad. It also sets the length of the "foot" mask.
constexpr int k_quad_joints = 26;
// The walker: "walk1" and the stage-2 boss "walk2" (trunk with head, main gun and gun arm; legs
// with heel and toe; a ground point between the feet).
const human_joint k_walker[] = {
    {"N_hip", 0, {0, 2.0f, 0}, 0, "N_hip"},            {"N_trunkB", 1, {0, 0.4f, 0}, 1, "N_trunkB"},
    {"N_trunkA", 2, {0, 0.5f, 0}, 2, "N_trunkA"},      {"N_head", 3, {0, 0.6f, 0.3f}, 3, "N_head"},
    {"N_maingun", 3, {0.5f, 0.2f, 0.6f}, 4, "N_maingun"}, {"N_rcv", 3, {-0.7f, 0.2f, 0}, 5, "N_rcv"},
    {"N_rhand", 4, {0, 0, 0.6f}, 6, "N_rhand"},        {"N_lthigh", 1, {0.6f, -0.1f, 0}, 14, "N_lthigh"},
    {"N_lcalf", 2, {0, -0.1f, 0}, 15, "N_lcalf"},      {"N_lcalfA", 3, {0, -0.4f, 0.2f}, 16, "N_lcalfA"},
    {"N_lcalfB", 4, {0, -0.5f, -0.2f}, 17, "N_lcalfB"}, {"N_lfoot", 5, {0, -0.5f, 0}, 18, "N_lfoot"},
    {"N_lheel", 6, {0, -0.1f, -0.2f}, 19, "N_lheel"},  {"N_ltoe", 6, {0, -0.1f, 0.3f}, 20, "N_ltoe"},
    {"N_rthigh", 1, {-0.6f, -0.1f, 0}, 7, "N_rthigh"}, {"N_rcalf", 2, {0, -0.1f, 0}, 8, "N_rcalf"},
    {"N_rcalfA", 3, {0, -0.4f, 0.2f}, 9, "N_rcalfA"},  {"N_rcalfB", 4, {0, -0.5f, -0.2f}, 10, "N_rcalfB"},
    {"N_rfoot", 5, {0, -0.5f, 0}, 11, "N_rfoot"},      {"N_rheel", 6, {0, -0.1f, -0.2f}, 12, "N_rheel"},
    {"N_rtoe", 6, {0, -0.1f, 0.3f}, 13, "N_rtoe"},     {"N_foot", 1, {0, -1.8f, 0}, 21, "N_foot"},
};
// The stage-4 boss ("toe"): a two-legged machine with a gun arm, a hammer arm and a rider.
const human_joint k_toe[] = {
    {"N_hip", 0, {0, 3.0f, 0}, 0, "N_hip"},             {"N_trunkB", 1, {0, 0.5f, 0}, 1, "N_trunkB"},
    {"N_trunkA", 2, {0, 0.6f, 0}, 2, "N_trunkA"},       {"N_head", 3, {0, 0.8f, 0.4f}, 3, "N_head"},
    {"N_rcv", 3, {-1.0f, 0.3f, 0}, 7, "N_rcv"},         {"N_rforearm", 4, {-0.3f, -0.3f, 0.5f}, 8, "N_rforearm"},
    {"N_rhand", 5, {0, 0, 0.7f}, 9, "N_rhand"},         {"N_larm", 3, {1.0f, 0.3f, 0}, 4, "N_larm"},
    {"N_maingun", 4, {0.3f, -0.3f, 0.6f}, 5, "N_maingun"}, {"N_lhammer", 5, {0, 0, 0.7f}, 6, "N_lhammer"},
    {"N_lthigh", 1, {0.7f, -0.2f, 0}, 15, "N_lthigh"},  {"N_lcalf", 2, {0, -1.2f, 0.3f}, 16, "N_lcalf"},
    {"N_lfoot", 3, {0, -1.2f, -0.3f}, 17, "N_lfoot"},   {"N_lheel", 4, {0, -0.3f, -0.4f}, 18, "N_lheel"},
    {"N_ltoe", 4, {0, -0.3f, 0.5f}, 19, "N_ltoe"},      {"N_rthigh", 1, {-0.7f, -0.2f, 0}, 10, "N_rthigh"},
    {"N_rcalf", 2, {0, -1.2f, 0.3f}, 11, "N_rcalf"},    {"N_rfoot", 3, {0, -1.2f, -0.3f}, 12, "N_rfoot"},
    {"N_rheel", 4, {0, -0.3f, -0.4f}, 13, "N_rheel"},   {"N_rtoe", 4, {0, -0.3f, 0.5f}, 14, "N_rtoe"},
};
// The stage-6 walker ("ost"): a cab with a window, one gun arm and two legs.
const human_joint k_ost[] = {
    {"N_hip", 0, {0, 2.2f, 0}, 0, "N_hip"},           {"N_trunkA", 1, {0, 0.5f, 0}, 1, "N_trunkA"},
    {"N_window", 2, {0, 0.3f, 0.5f}, 2, "N_window"},  {"N_cv", 2, {0, 0.6f, -0.2f}, 3, "N_cv"},
    {"N_arm", 2, {-0.8f, 0.1f, 0.3f}, 4, "N_arm"},    {"N_hand", 3, {0, 0, 0.7f}, 5, "N_hand"},
    {"N_lthigh", 1, {0.5f, -0.2f, 0}, 9, "N_lthigh"}, {"N_lcalf", 2, {0, -0.9f, -0.3f}, 10, "N_lcalf"},
    {"N_lfoot", 3, {0, -0.9f, 0.3f}, 11, "N_lfoot"},  {"N_rthigh", 1, {-0.5f, -0.2f, 0}, 6, "N_rthigh"},
    {"N_rcalf", 2, {0, -0.9f, -0.3f}, 7, "N_rcalf"},  {"N_rfoot", 3, {0, -0.9f, 0.3f}, 8, "N_rfoot"},
};
// The last boss ("lsbs"): a four-legged tank body with a trunk gun and two gun arms.
const human_joint k_lsbs[] = {
    {"N_hip", 0, {0, 2.5f, 0}, 0, "N_hip"},              {"N_trunkB", 1, {0, 0.5f, 0}, 1, "N_trunkB"},
    {"N_trunkA", 2, {0, 0.6f, 0}, 2, "N_trunkA"},        {"N_gun", 3, {0, 0.3f, 1.4f}, 3, "N_gun"},
    {"N_larm", 3, {1.3f, 0.2f, 0.3f}, 7, "N_larm"},      {"N_lforearm", 4, {0.3f, -0.3f, 0.8f}, 8, "N_lforearm"},
    {"N_lhand", 5, {0, 0, 0.8f}, 9, "N_lhand"},          {"N_rarm", 3, {-1.3f, 0.2f, 0.3f}, 4, "N_rarm"},
    {"N_rforearm", 4, {-0.3f, -0.3f, 0.8f}, 5, "N_rforearm"}, {"N_rhand", 5, {0, 0, 0.8f}, 6, "N_rhand"},
    {"N_lFthigh", 1, {1.3f, -0.3f, 1.3f}, 13, "N_lFthigh"}, {"N_lFcalf", 2, {0.3f, -1.0f, 0}, 14, "N_lFcalf"},
    {"N_lFfoot", 3, {0, -1.0f, 0}, 15, "N_lFfoot"},      {"N_rFthigh", 1, {-1.3f, -0.3f, 1.3f}, 10, "N_rFthigh"},
    {"N_rFcalf", 2, {-0.3f, -1.0f, 0}, 11, "N_rFcalf"},  {"N_rFfoot", 3, {0, -1.0f, 0}, 12, "N_rFfoot"},
    {"N_lBthigh", 1, {1.3f, -0.3f, -1.3f}, 19, "N_lBthigh"}, {"N_lBcalf", 2, {0.3f, -1.0f, 0}, 20, "N_lBcalf"},
    {"N_lBfoot", 3, {0, -1.0f, 0}, 21, "N_lBfoot"},      {"N_rBthigh", 1, {-1.3f, -0.3f, -1.3f}, 16, "N_rBthigh"},
    {"N_rBcalf", 2, {-0.3f, -1.0f, 0}, 17, "N_rBcalf"},  {"N_rBfoot", 3, {0, -1.0f, 0}, 18, "N_rBfoot"},
};
constexpr int k_walker_joints = 22;
// The stage-12 helicopter: body, both rotors, the cockpit window and a chin turret with its gun.
const human_joint k_heli12[] = {
    {"N_body", 0, {0, 0, 0}, 0, "N_body"},           {"N_brotor", 1, {0.25f, 0.4f, -3.4f}, 1, "N_brotor"},
    {"N_mrotor", 1, {0, 1.1f, 0}, 2, "N_mrotor"},     {"N_window", 1, {0, 0.2f, 2.0f}, 3, "N_window"},
    {"N_turret", 1, {0, -0.9f, 1.8f}, 4, "N_turret"}, {"N_gun", 2, {0, -0.15f, 0.3f}, 5, "N_gun"},
};
// The stage-14 boss: a two-legged machine with two gun arms (swivel, forearm, hand), a main gun,
// a head and a rider's seat.
const human_joint k_walk14[] = {
    {"N_hip", 0, {0, 3.0f, 0}, 0, "N_hip"},               {"N_trunkB", 1, {0, 0.5f, 0}, 1, "N_trunkB"},
    {"N_trunkA", 2, {0, 0.6f, 0}, 2, "N_trunkA"},         {"N_head", 3, {0, 0.8f, 0.4f}, 3, "N_head"},
    {"N_maingun", 3, {0, 0.3f, 1.0f}, 4, "N_maingun"},    {"N_rcv", 3, {-1.1f, 0.3f, 0}, 8, "N_rcv"},
    {"N_rforearm", 4, {-0.2f, -0.3f, 0.5f}, 9, "N_rforearm"}, {"N_rhand", 5, {0, 0, 0.7f}, 10, "N_rhand"},
    {"N_lcv", 3, {1.1f, 0.3f, 0}, 5, "N_lcv"},            {"N_lforearm", 4, {0.2f, -0.3f, 0.5f}, 6, "N_lforearm"},
    {"N_lhand", 5, {0, 0, 0.7f}, 7, "N_lhand"},           {"N_lthigh", 1, {0.7f, -0.2f, 0}, 16, "N_lthigh"},
    {"N_lcalf", 2, {0, -1.2f, 0.3f}, 17, "N_lcalf"},      {"N_lfoot", 3, {0, -1.2f, -0.3f}, 18, "N_lfoot"},
    {"N_lheel", 4, {0, -0.3f, -0.4f}, 19, "N_lheel"},     {"N_ltoe", 4, {0, -0.3f, 0.5f}, 20, "N_ltoe"},
    {"N_rthigh", 1, {-0.7f, -0.2f, 0}, 11, "N_rthigh"},   {"N_rcalf", 2, {0, -1.2f, 0.3f}, 12, "N_rcalf"},
    {"N_rfoot", 3, {0, -1.2f, -0.3f}, 13, "N_rfoot"},     {"N_rheel", 4, {0, -0.3f, -0.4f}, 14, "N_rheel"},
    {"N_rtoe", 4, {0, -0.3f, 0.5f}, 15, "N_rtoe"},
};
// Ties a joint table to the name of its motion type, so that one set of functions can make the
// type, the motions and the model type from it.
struct kit_skeleton {
  // Becomes the motion type's name and is also written into the model types, so the two match by
  // this string.
  const char *anime;
  const human_joint *joints;
  // A pointer doesn't know its table's length, so the count is given by hand and has to be changed
  // along with the table.
  int count;
};
// The position in this list is what the k_..._skeleton numbers and the calls to skeleton_model
// mean. The motion type's index is two higher: MAN is 2, CAR 3, WALKER 4, QUAD 8 and WALK14 13.
// New rows belong at the end, since a row put in between shifts the ones behind it.
const kit_skeleton k_skeletons[] = {{"MAN", k_man, 7},   {"CAR", k_car, 7},   {"WALKER", k_walker, k_walker_joints},
                                    {"CAR2", k_car2, 9}, {"HELI", k_heli, 3}, {"HULL", k_hull, 1},
                                    {"QUAD", k_quad, k_quad_joints}, {"TOE", k_toe, 20},  {"OST", k_ost, 12},
                                    {"LSBS", k_lsbs, 22},
                                    {"HELI12", k_heli12, 6},
                                    {"WALK14", k_walk14, 21}};
// Positions in k_skeletons, kept by hand like the ones below.
constexpr int k_toe_skeleton = 7, k_ost_skeleton = 8, k_lsbs_skeleton = 9;
constexpr int k_quad_skeleton = 6;
constexpr int k_heli12_skeleton = 10;
constexpr int k_walk14_skeleton = 11;
constexpr int k_first_skeleton_type = 2;  // after HUMAN and BEAST

// Turns a joint table into a motion type without masks.
kit_anime_type skeleton_type(const kit_skeleton &k) {
  kit_anime_type t;
  t.name = k.anime;
  for (int j = 0; j < k.count; j++) {
    t.joints.push_back(k.joints[j].name);
    t.depth.push_back(static_cast<int16_t>(k.joints[j].depth));
    // Table 0 swaps sides through the partners, while table 1 maps each joint to itself.
    t.mirror[0].push_back(static_cast<int16_t>(k.joints[j].partner));
    t.mirror[1].push_back(static_cast<int16_t>(j));
  }
  // A copy, so it has to come after the loop has filled table 0.
  t.mirror[2] = t.mirror[0];
  return t;
}

// A looping motion of a skeleton: every joint tracked, the root's position at its rest, and
// `sway` degrees of pitch on joint `joint` over the loop.
kit_motion skeleton_motion(const kit_skeleton &k, int type_index, const char *name, int frames, int joint, float sway) {
  const float pi = 3.14159265f;
  kit_motion m;
  m.name = name;
  m.type_index = static_cast<int16_t>(type_index);
  m.joints = static_cast<int16_t>(k.count);
  m.frames = static_cast<int16_t>(frames);
  // Marks the motion as looping; callers that want it to play once set this to 0 afterwards.
  m.flags = 1;
  m.pos_tracks = 1;
  for (int j = 0; j < k.count; j++) {
    m.rot_track.push_back(static_cast<int16_t>(j));
    // Only the root has a position track, number 0; -1 marks a joint without one.
    m.pos_track.push_back(static_cast<int16_t>(j == 0 ? 0 : -1));
  }
  // Comes after the joint, frame and track counts, because the setters below write into the words
  // it makes room for.
  m.resize();
  for (int f = 0; f < frames; f++) {
    m.set_pos(f, 0, k.joints[0].rest);
    // A full sine wave with no repeated end frame: the frame after the last would equal frame 0.
    // With 16 frames and a sway of 3, frame 4 is at 3 degrees, frame 8 back near 0 and frame 12 at
    // -3.
    m.set_rot(f, joint, {sway * std::sin(2 * pi * f / frames), 0, 0});
  }
  return m;
}

// Makes a model type with one level, whose joints take their models and rests from the table.
// Nulls and hit parts are left for the caller to add.
kit_model_type skeleton_model(const kit_skeleton &k, const std::string &pack) {
  kit_model_type t;
  t.anime = k.anime;
  // The writer uses this count for the level's joint table, which the loop below fills with just
  // as many rows.
  t.joints = static_cast<int8_t>(k.count);
  kit_mt_level lv;
  lv.pack = pack;
  for (int j = 0; j < k.count; j++) lv.joints.push_back({k.joints[j].model, k.joints[j].rest});
  t.levels.push_back(lv);
  return t;
}

// Fills in the head and track tables of a HUMAN motion but doesn't size its words. The caller must
// call resize before setting frames, and can add null tracks before that.
kit_motion human_motion(const char *name, int frames, int flags) {
  kit_motion m;
  m.name = name;
  // HUMAN is the first entry of kit_default_anime_types, so its index is 0.
  m.type_index = 0;
  m.joints = k_human_joints;
  m.frames = static_cast<int16_t>(frames);
  m.flags = static_cast<int16_t>(flags);
  m.pos_tracks = 1;
  for (int j = 0; j < k_human_joints; j++) {
    const bool untracked = j == 3 || j == 6 || j == 9;  // the head and the weapon sockets
    // An untracked joint gets -1 here but still has its place in each frame, so set_rot goes on
    // taking the joint's index.
    m.rot_track.push_back(static_cast<int16_t>(untracked ? -1 : j));
    m.pos_track.push_back(static_cast<int16_t>(j == 0 ? 0 : -1));
  }
  return m;
}
}  // namespace

// The order of the list fixes the type indices: HUMAN 0, BEAST 1, then the skeletons in the order
// of k_skeletons, then the machine kit's types. The motions' type_index and the motion files made
// in kit_write_anime_files both rely on it.
std::vector<kit_anime_type> kit_default_anime_types() {
  kit_anime_type h;
  h.name = "HUMAN";
  std::vector<int16_t> self, upper;
  for (int j = 0; j < k_human_joints; j++) {
    h.joints.push_back(k_human[j].name);
    h.depth.push_back(static_cast<int16_t>(k_human[j].depth));
    h.mirror[0].push_back(static_cast<int16_t>(k_human[j].partner));
    self.push_back(static_cast<int16_t>(j));
    // The mask keeps a joint's own index when it takes part and -1 when it doesn't. Joints 1 to 9
    // run from the spine to the right weapon socket, which leaves out the hips and legs.
    upper.push_back(static_cast<int16_t>(j >= 1 && j <= 9 ? j : -1));
  }
  h.mirror[1] = self;
  h.mirror[2] = h.mirror[0];
  h.masks.push_back({"UPPER", upper});
  kit_anime_type b;
  b.name = "BEAST";
  for (int j = 0; j < 3; j++) b.joints.push_back(k_beast[j]);
  b.depth = {0, 1, 1};
  // No joint has a partner on the other side, so all three tables map each joint to itself.
  b.mirror[0] = b.mirror[1] = b.mirror[2] = {0, 1, 2};
  std::vector<kit_anime_type> out = {h, b};
  for (const kit_skeleton &k : k_skeletons) out.push_back(skeleton_type(k));
  // The stage-1 boss's steps play on its legs only.
  std::vector<int16_t> foot;
  for (int j = 0; j < k_quad_joints; j++) {
    const std::string n = k_quad[j].name;
    // Picks the four plain legs by the start of their names, and the boss's legs by "thigh" or
    // "calf". That is rows 1 to 4 and 18 to 25; the rest get -1.
    const bool leg = n.rfind("N_leg", 0) == 0 || n.find("thigh") != std::string::npos || n.find("calf") != std::string::npos;
    foot.push_back(static_cast<int16_t>(leg ? j : -1));
  }
  // Index 2 + 6 = 8 is QUAD. The mask can only be added here, after the skeletons have been put in
  // the list.
  out[k_first_skeleton_type + k_quad_skeleton].masks.push_back({"foot", foot});
  // These go last so that the fixed indices of the types above stay as they are; with twelve
  // skeletons they begin at 14.
  for (const kit_anime_type &t : kit_machine_anime_types()) out.push_back(t);
  return out;
}

// Returns the motions of one type, given its place in kit_default_anime_types. The machine kit is
// asked first, then HUMAN, the skeletons and BEAST each have a branch.
std::vector<kit_motion> kit_default_motions(int type_index) {
  const float pi = 3.14159265f;
  std::vector<kit_motion> out;
  const std::vector<kit_anime_type> types = kit_default_anime_types();
  // The machine kit is asked by name and fills `out` itself when it knows the type. This has to
  // come first: its types lie behind the last skeleton, and the skeleton branch below would read
  // past k_skeletons for their indices.
  if (type_index >= 0 && static_cast<size_t>(type_index) < types.size() &&
      kit_machine_motions(types[static_cast<size_t>(type_index)].name, type_index, &out))
    return out;
  if (type_index == 0) {
    // A looping walk with root tracks (translation id 1, rotation id 0) moving 0.05 per frame.
    kit_motion walk = human_motion("walk", 30, 1);
    // Null track 0 has id 1 and null track 1 has id 0. Both lists must be set before resize, as
    // they make the frames longer.
    walk.null_ids = {1, 0};
    walk.null_joints = {-1, -1};
    walk.padding = 2;
    walk.resize();
    for (int f = 0; f < walk.frames; f++) {
      const float s = std::sin(2 * pi * f / walk.frames);
      // Sets bit 0 on frames 0 and 15, half a loop apart, and bit 21 on the first fifteen frames.
      // Frame 0 gets 0x200001, frames 1 to 14 get 0x200000 and frame 15 gets 1.
      walk.set_frame_word(f, (f == 0 || f == 15 ? 1u : 0u) | (f < 15 ? 1u << 21 : 0u));
      // The absolute value makes the hips rise twice in each loop, from 1.0 to about 1.03, once
      // for each half of the sine.
      walk.set_pos(f, 0, {0, 1.0f + 0.03f * std::fabs(s), 0});
      walk.set_rot(f, 0, {0, 0, 0});
      // Each arm swings against the leg of its own side: while joint 10 goes to +30 degrees, joint
      // 4 goes to -25 and joint 7 to +25.
      walk.set_rot(f, 4, {-25 * s, 0, 10});
      walk.set_rot(f, 7, {25 * s, 0, -10});
      walk.set_rot(f, 10, {30 * s, 0, 0});
      walk.set_rot(f, 12, {-30 * s, 0, 0});
      // Cut off at zero so that the foot turns only during its own leg's half of the loop and
      // stays level in the other.
      walk.set_rot(f, 11, {std::fmax(0.0f, 20 * s), 0, 0});
      walk.set_rot(f, 13, {std::fmax(0.0f, -20 * s), 0, 0});
      // The way covered since frame 0, not the step: frame 29 holds 1.45. The hips' own position
      // track carries no forward movement.
      walk.set_null(f, 0, {0, 0, 0.05f * f}, {0, 0, 0});
      walk.set_null(f, 1, {0, 0, 0}, {0, 0, 0});
    }
    out.push_back(walk);
    kit_motion idle = human_motion("idle", 10, 1);
    idle.resize();
    for (int f = 0; f < idle.frames; f++) {
      idle.set_pos(f, 0, {0, 1.0f, 0});
      // Only the chest moves, by 2 degrees either way over the ten frames.
      idle.set_rot(f, 2, {2.0f * std::sin(2 * pi * f / idle.frames), 0, 0});
    }
    out.push_back(idle);
    kit_motion wave = human_motion("wave", 20, 1);
    wave.resize();
    for (int f = 0; f < wave.frames; f++) {
      // Sets bit 2 on frames 0 to 9 and bit 3 on frames 10 to 19, so just one of the two is set in
      // each frame.
      wave.set_frame_word(f, 1u << (f % 20 < 10 ? 2 : 3));
      wave.set_pos(f, 0, {0, 1.0f, 0});
      // Turns the right arm evenly from -90 degrees at frame 0 to -4.5 at frame 19. It doesn't
      // come back before the loop starts over.
      wave.set_rot(f, 7, {0, 0, -90.0f + 4.5f * f});
    }
    out.push_back(wave);
    kit_motion fall = human_motion("fall", 15, 0);
    fall.resize();
    for (int f = 0; f < fall.frames; f++) {
      // Plays once. At the last frame, 14, the hips have sunk to 0.3 and are pitched by 84
      // degrees.
      fall.set_pos(f, 0, {0, 1.0f - 0.05f * f, 0});
      fall.set_rot(f, 0, {6.0f * f, 0, 0});
    }
    out.push_back(fall);
    // The ending's demonstration motions: a gentle sway of the arms; the push-up runs 80 frames
    // (the ending starts it at frame 75), the aimed hold ends once so that the shot follows.
    static const struct {
      const char *name;
      // `loop` is handed on as the motion's flags: 1 for a loop, 0 to play once.
      int frames, loop;
    } kEndingMotions[] = {
        {"Demo_running", 30, 1},       {"run_m_O", 30, 1},          {"dush_m_O", 20, 1},
        {"Demo_push_up_smart", 40, 1}, {"Demo_tired_b", 40, 1},     {"Demo_kiwotuke_a", 30, 0},
        {"Demo_kiwotuke_b", 30, 0},    {"Demo_kiwotuke_c", 30, 0},  {"Demo_kiwotuke_d", 30, 0},
        {"Demo_turn_r_salute", 45, 0}, {"Demo_pushup_tired", 80, 1}, {"Demo_run_caution", 30, 1},
        {"hold_m_u_O", 20, 0},         {"shoot_m_u_O", 10, 1},
    };
    for (const auto &e : kEndingMotions) {
      kit_motion m = human_motion(e.name, e.frames, e.loop);
      m.resize();
      for (int f = 0; f < m.frames; f++) {
        const float s = std::sin(2 * pi * f / m.frames);
        m.set_pos(f, 0, {0, 1.0f, 0});
        m.set_rot(f, 4, {-15 * s, 0, 10});
        m.set_rot(f, 7, {15 * s, 0, -10});
      }
      out.push_back(m);
    }
    // The result soldiers: a looping march and its stop, a walk with a salute, two poses (the turn
    // with a salute is the ending's).
    struct result_motion {
      const char *name;
      int frames, flags;
      // The arm's swing in degrees on joint 4, and the turn of the hips over the whole motion.
      float arm, turn;
    };
    const result_motion kResult[] = {{"march", 20, 1, 30, 0},          {"march_stop", 10, 0, 0, 0},
                                     {"Demo_walk_salute", 30, 1, -120, 0},
                                     {"Demo_pose_a", 20, 0, -60, 0},    {"Demo_pose_b", 20, 0, 60, 0}};
    for (const result_motion &r : kResult) {
      kit_motion m = human_motion(r.name, r.frames, r.flags);
      m.resize();
      for (int f = 0; f < m.frames; f++) {
        const float t = static_cast<float>(f) / static_cast<float>(m.frames);
        // A looping motion follows a sine and so returns to its start, while one that plays once
        // moves evenly towards its end. "Demo_pose_a" with -60 has its arm at -30 in frame 10 and
        // at -57 in the last frame, 19, as t stays below 1.
        const float s = r.flags ? std::sin(2 * pi * t) : t;
        m.set_pos(f, 0, {0, 1.0f, 0});
        m.set_rot(f, 0, {0, r.turn * t, 0});
        m.set_rot(f, 4, {r.arm * s, 0, 0});
        // The legs swing only in the looping motions and stay at zero in the poses and the stop.
        m.set_rot(f, 10, {r.flags ? 30 * s : 0, 0, 0});
        m.set_rot(f, 12, {r.flags ? -30 * s : 0, 0, 0});
      }
      out.push_back(m);
    }
    // Riders: the ride, the forward aim's look and three-shot hold, the rocket hold and reload,
    // and the thrown-off falls.
    struct pose_motion {
      const char *name;
      int frames;
      float arm;  // right arm's raise, degrees
    };
    // Not static or const, because the aimed motions are added to it below.
    std::vector<pose_motion> rider = {{"ride_tanks_a", 16, 0},  {"shoot_r_reload", 20, 20}, {"blown_away_b", 20, -30},
                                      {"blown_away_f", 20, 30}, {"blown_away_s", 20, 10},   {"hold_r_u", 24, 90},
                                      {"hold_r_f", 24, 60},     {"hold_r_d", 24, 30}};
    static const char *const aimed[] = {
        "shoot_m_uu_look",  "shoot_m_u_look",  "shoot_m_look",  "shoot_m_d_look",  "shoot_m_dd_look",
        "shoot_m_uus_look", "shoot_m_us_look", "shoot_m_s_look", "shoot_m_ds_look", "shoot_m_dds_look",
        "hold_shoot_m_uu",  "hold_shoot_m_u",  "hold_shoot_m_f", "hold_shoot_m_d",  "hold_shoot_m_dd",
        "hold_shoot_m_uu_s", "hold_shoot_m_u_s", "hold_shoot_m_f_s", "hold_shoot_m_d_s", "hold_shoot_m_dd_s"};
    // The first ten names are the looks with 6 frames, the other ten the holds with 14. Each run
    // of five names goes through the arm heights 20, 28, 36, 44 and 52, so entry 12 gets 14 frames
    // and 36 degrees. The 20 must match the number of names.
    for (int i = 0; i < 20; i++) rider.push_back({aimed[i], i < 10 ? 6 : 14, 20.0f + 8.0f * static_cast<float>(i % 5)});
    for (const pose_motion &m : rider) {
      kit_motion r = human_motion(m.name, m.frames, 0);
      r.resize();
      for (int f = 0; f < r.frames; f++) {
        r.set_pos(f, 0, {0, 1.0f, 0});
        // The same pose in every frame. The sign is turned because the right arm is raised by a
        // negative angle, as in "wave".
        r.set_rot(f, 7, {0, 0, -m.arm});
      }
      out.push_back(r);
    }
  } else if (type_index >= k_first_skeleton_type) {
    // Reads the table without a check, so the index has to be one of the skeletons' own, from 2 to
    // 13.
    const kit_skeleton &k = k_skeletons[type_index - k_first_skeleton_type];
    // Sways joint 1, or the root where the skeleton has no other joint, as with HULL.
    out.push_back(skeleton_motion(k, type_index, "idle", 16, k.count > 1 ? 1 : 0, 3.0f));
    // The crew figure's pose in its seat, the head nodding a little.
    if (type_index == k_first_skeleton_type) out.push_back(skeleton_motion(k, type_index, "cr_pirot", 20, 2, 5.0f));
    // The stage bosses' and walkers' motions, longer than the frame ranges their scripts play;
    // the walks, runs, slides, turns and crashes carry root tracks (translation 1, rotation 0).
    struct boss_motion {
      // The position in k_skeletons, not the type index, which is two higher.
      int skeleton;
      const char *name;
      int frames, loop;
      float step;  // root advance per frame; 0: no root track
    };
    // One list for all the bosses, as each type picks out its own rows. Names such as "toe_wlkl"
    // and "toe_stndp" occur for two skeletons, which works because each type's motions go to a
    // file of their own.
    static const boss_motion kBossMotions[] = {
        {k_toe_skeleton, "toe_runl", 30, 1, 0.15f},   {k_toe_skeleton, "toe_sldes", 20, 0, 0.1f},
        {k_toe_skeleton, "toe_sldel", 20, 0, 0.2f},   {k_toe_skeleton, "toe_sldee", 20, 0, 0.1f},
        {k_toe_skeleton, "toe_jump", 30, 0, 0.1f},    {k_toe_skeleton, "toe_mow", 30, 0, 0},
        {k_toe_skeleton, "toe_sdshs", 20, 0, 0.1f},   {k_toe_skeleton, "toe_sdshl", 20, 0, 0.2f},
        {k_toe_skeleton, "toe_sdshe", 20, 0, 0.1f},   {k_toe_skeleton, "toe_hmmr3", 40, 0, 0},
        {k_toe_skeleton, "toe_bomb", 30, 0, 0},       {k_toe_skeleton, "toe_fllsd", 60, 0, 0.02f},
        {k_toe_skeleton, "toe_wlkl", 30, 1, 0.05f},   {k_toe_skeleton, "toe_stndp", 20, 1, 0},
        {k_toe_skeleton, "toe_hmmr", 40, 0, 0},       {k_ost_skeleton, "ost_run", 30, 1, 0.2f},
        {k_ost_skeleton, "ost_jmp", 20, 0, 0.2f},     {k_ost_skeleton, "ost_crsh", 40, 0, 0.05f},
        {k_lsbs_skeleton, "lsbs_run", 30, 1, 0.2f},   {k_lsbs_skeleton, "lsbs_drft", 40, 0, 0.15f},
        {k_lsbs_skeleton, "lsbs_stndp", 20, 1, 0},    {k_lsbs_skeleton, "lsbs_main", 30, 1, 0},
        {k_lsbs_skeleton, "lsbs_tckls", 30, 0, 0.1f}, {k_lsbs_skeleton, "lsbs_tckle", 30, 0, 0.1f},
        {k_lsbs_skeleton, "lsbs_up", 40, 1, 0},       {k_lsbs_skeleton, "lsbs_crsh", 40, 1, 0.05f},
        {k_lsbs_skeleton, "lsbs_crshp", 30, 0, 0},
        // The stage-14 boss's walk family, turns, rush, back steps, stand and fall.
        {k_walk14_skeleton, "toe_wlks", 20, 0, 0.03f},  {k_walk14_skeleton, "toe_wlkl", 30, 1, 0.06f},
        {k_walk14_skeleton, "toe_wlke", 20, 0, 0.03f},  {k_walk14_skeleton, "toe_trn45", 30, 0, 0},
        {k_walk14_skeleton, "toe_trn90", 40, 0, 0},     {k_walk14_skeleton, "toe_rshts", 20, 0, 0.1f},
        {k_walk14_skeleton, "toe_rshte", 20, 0, 0.05f}, {k_walk14_skeleton, "toe_bcks", 20, 0, 0},
        {k_walk14_skeleton, "toe_bckl", 30, 1, 0},      {k_walk14_skeleton, "toe_stndp", 20, 1, 0},
        {k_walk14_skeleton, "toe_fllbc", 150, 0, 0},
    };
    for (const boss_motion &b : kBossMotions) {
      if (type_index != k_first_skeleton_type + b.skeleton) continue;
      kit_motion m = skeleton_motion(k, type_index, b.name, b.frames, 1, 4.0f);
      // skeleton_motion marks every motion as looping, so the row's own value has to replace that.
      m.flags = static_cast<int16_t>(b.loop);
      if (b.step > 0) {
        // The two null tracks make each frame longer. Words written before no longer lie where the
        // setters look for them, so the motion is sized again and its root position and sway are
        // written anew.
        m.null_ids = {1, 0};
        m.null_joints = {-1, -1};
        m.padding = 2;
        m.resize();
        for (int f = 0; f < m.frames; f++) {
          m.set_pos(f, 0, k.joints[0].rest);
          // Repeats the joint and the 4 degrees of the skeleton_motion call above, so that motions
          // with and without root tracks look alike. A change to one belongs in the other.
          m.set_rot(f, 1, {4.0f * std::sin(2 * pi * f / m.frames), 0, 0});
          // The way since frame 0: "toe_runl" at 0.15 a frame has come to 4.35 at frame 29.
          m.set_null(f, 0, {0, 0, b.step * f}, {0, 0, 0});
          m.set_null(f, 1, {0, 0, 0}, {0, 0, 0});
        }
      }
      out.push_back(m);
    }
    // The stage-2 boss's walks, turns, back steps, gun poses, approach and fall (longer than the
    // frame ranges its choreographies play).
    if (type_index == k_first_skeleton_type + 2) {
      // `joint` is the row of k_walker that sways: 7 and 14 are the left and right thighs, 1 the
      // lower trunk and 4 the main gun.
      static const struct {
        const char *name;
        int frames, loop, joint;
      } kBoss2[] = {{"brd_appr", 60, 0, 7},   {"brd_wlks", 30, 0, 7},   {"brd_wlkl", 40, 1, 7},
                    {"brd_wlke", 30, 0, 7},   {"brd_bcks", 30, 0, 14},  {"brd_bckl", 40, 1, 14},
                    {"brd_bcke", 30, 0, 14},  {"brd_fswlks", 30, 0, 7}, {"brd_fswlkl", 40, 1, 7},
                    {"brd_bswlkl", 40, 1, 14}, {"brd_trn45f", 40, 0, 1}, {"brd_trn90f", 50, 0, 1},
                    {"brd_mguns", 20, 0, 4},  {"brd_mgunl", 30, 1, 4},  {"brd_mgune", 20, 0, 4},
                    {"brd_fllsd", 90, 0, 1}};
      for (const auto &b : kBoss2) {
        // Sways by 12 degrees, three times the amount of the other bosses above.
        kit_motion m = skeleton_motion(k, type_index, b.name, b.frames, b.joint, 12.0f);
        m.flags = static_cast<int16_t>(b.loop);
        out.push_back(m);
      }
    }
    // The quad walker's stand and its two missile-launch motions (not looping).
    if (type_index == k_first_skeleton_type + k_quad_skeleton) {
      out.push_back(skeleton_motion(k, type_index, "quad_stndp", 30, 1, 2.0f));
      for (const char *name : {"quad_mssls", "quad_mssll"}) {
        // Sways the root itself, so everything that hangs from it goes along.
        kit_motion m = skeleton_motion(k, type_index, name, 20, 0, 8.0f);
        m.flags = 0;
        out.push_back(m);
      }
      // The stage-1 boss's steps, walk, turn, missile end and fall (longer than the frame ranges
      // its choreographies play), the legs swinging.
      static const struct {
        // Here `joint` is a row of k_quad: 7 is the upper trunk, 18 the left front thigh, 22 the
        // left back thigh and 5 the hip.
        const char *name;
        int frames, loop, joint;
      } kBoss[] = {{"quad_mssle", 30, 0, 7},  {"quad_sstps", 30, 0, 18}, {"quad_sstpl", 40, 1, 18},
                   {"quad_sstpe", 30, 0, 18}, {"wlko3_start", 30, 0, 22}, {"wlko3_loop", 40, 1, 22},
                   {"wlko3_end", 30, 0, 22},  {"turn45_2", 40, 0, 5},    {"quad_crsh", 90, 0, 5}};
      for (const auto &b : kBoss) {
        kit_motion m = skeleton_motion(k, type_index, b.name, b.frames, b.joint, 12.0f);
        m.flags = static_cast<int16_t>(b.loop);
        out.push_back(m);
      }
    }
  } else {
    // The BEAST motion is built by hand, as that type has no row in k_skeletons.
    kit_motion idle;
    idle.name = "idle";
    idle.type_index = 1;
    idle.joints = 3;
    idle.frames = 8;
    idle.flags = 1;
    idle.rot_track = {0, 1, 2};
    // No joint has a position track, so there is no set_pos call below and the joints' positions
    // aren't animated.
    idle.pos_track = {-1, -1, -1};
    idle.resize();
    // Swings the tail sideways by 10 degrees either way: frame 2 of 8 is at 10 and frame 6 at -10.
    for (int f = 0; f < idle.frames; f++) idle.set_rot(f, 2, {0, 10.0f * std::sin(2 * pi * f / idle.frames), 0});
    out.push_back(idle);
  }
  return out;
}

// Used both for the file that kit_write_anime_files writes and for the pack's extra_file, so the
// two can't drift apart. It keeps the name's case, unlike the model and texture file names.
std::string kit_type_file_name(const std::string &pack) { return pack + "_type.bin"; }

// Builds the full list of model types. Some steps reach back to entries by position or name, so
// the order of the steps matters: the attachments go to entry 3, and "quad1" is changed twice
// before its broken type is copied from it.
std::vector<kit_type_entry> kit_default_model_types() {
  // Makes a HUMAN model type whose levels are all alike and all take their models from `pack`. A
  // skinned one has a body for the whole level and no models on its joints.
  auto human = [](const std::string &pack, int levels, bool skinned) {
    kit_model_type t;
    t.anime = "HUMAN";
    t.joints = k_human_joints;
    for (int l = 0; l < levels; l++) {
      kit_mt_level lv;
      lv.pack = pack;
      if (skinned) lv.body = "SKIN";
      for (int j = 0; j < k_human_joints; j++)
        lv.joints.push_back({skinned ? "" : k_human[j].model, k_human[j].rest});
      t.levels.push_back(lv);
    }
    // Joint -1 ties the null to no joint. The socket below hangs from joint 3, the head.
    t.nulls.push_back({"S_OFFSET", {0, 0.02f, 0}, {0, 0, 0}, -1});
    t.nulls.push_back({"SOCKET_HEAD", {0, 0.2f, 0}, {0, 90, 0}, 3});
    // The three last numbers are the joint, the shape and the surface: a sphere of shape 1 on the
    // head, and below it a box of shape 0 on joint 2, the chest.
    t.hits.push_back({{0, 0.1f, 0}, {0, 0, 0}, {0.15f, 0.15f, 0.15f}, 3, 1, 2});
    t.hits.push_back({{0, 0, 0}, {0, 45, 0}, {0.3f, 0.4f, 0.2f}, 2, 0, 3});
    return t;
  };
  // The first four entries have to stay DEMOMASTER01, PLAYER01, DEMOMASTER02 and ENEMY00, because
  // ENEMY00 is fetched below as entry 3.
  std::vector<kit_type_entry> out;
  out.push_back({"DEMOMASTER01", human("DEMOMASTER01", 1, false), false});
  out.push_back({"PLAYER01", human("PLAYER01", 2, true), true});
  out.push_back({"DEMOMASTER02", human("DEMOMASTER02", 1, false), false});
  for (int e = 0; e < 5; e++) {
    const std::string n = "ENEMY0" + std::to_string(e);
    // The number of levels grows with the enemy's number, from 1 for ENEMY00 to 5 for ENEMY04.
    out.push_back({n, human(n, 1 + e, false), false});
  }
  out.push_back({"EC01", human("EC01", 1, false), false});
  out.push_back({"BENEMY00", human("BENEMY00", 1, false), false});
  // Attachments on ENEMY00: object and joint pieces by every code range, a level mask of 0.
  kit_model_type &e0 = out[3].type;
  auto att = [](const char *model, uint8_t mask, int8_t joint, int16_t code) {
    kit_mt_attachment a;
    a.pack = "ENEMY00";
    a.model = model;
    a.level_mask = mask;
    a.joint = joint;
    a.code = code;
    a.position = {0, 0.1f, 0};
    return a;
  };
  // e0 refers into `out`, so it has to be filled before the next push_back, which may move the
  // entries. The models named here are added to ENEMY00's pack by kit_character_models.
  e0.attachments = {att("HAT", 0, 3, -1),   att("PACK", 0xFF, 2, 2),  att("HAT", 1, 3, 20),
                    att("CAP", 3, 3, 21),   att("HAT", 1, 3, 30),     att("PACK", 1, -1, 75)};
  kit_model_type beast;
  beast.anime = "BEAST";
  beast.joints = 3;
  kit_mt_level bl;
  bl.pack = "DOG01";
  // Three joints in the order of k_beast: body, neck and tail.
  bl.joints = {{"BODY", {0, 0.5f, 0}}, {"N_head", {0, 0.1f, 0.4f}}, {"LIMB", {0, 0, -0.4f}}};
  beast.levels.push_back(bl);
  out.push_back({"DOG01", beast, false});
  // The figure: its head a hit part of its own, the trunk a box.
  kit_model_type man = skeleton_model(k_skeletons[0], "man1");
  man.nulls.push_back({"S_OFFSET", {0, 0.02f, 0}, {0, 0, 0}, -1});
  // In k_man the head is joint 2 and the lower trunk joint 1, while in k_human the head is joint
  // 3.
  man.hits.push_back({{0, 0.1f, 0}, {0, 0, 0}, {0.15f, 0.15f, 0.15f}, 2, 1, 2});
  man.hits.push_back({{0, 0, 0}, {0, 0, 0}, {0.3f, 0.4f, 0.2f}, 1, 0, 3});
  out.push_back({"man1", man, false});
  kit_model_type crew = skeleton_model(k_skeletons[0], "crew1");
  crew.hits.push_back({{0, 0.1f, 0}, {0, 0, 0}, {0.15f, 0.15f, 0.15f}, 2, 1, 2});
  out.push_back({"crew1", crew, false});
  // The vehicle: the crew figure sits at the null "S_HUMAN" on its body.
  // Vehicles of the enemy sets, named by their kill classes; the car with its broken "B" type.
  auto vehicle_type = [&out](int skeleton, const std::string &name, kit_v3 box) {
    // Only the cars and the armoured car burn out into a broken type; the others keep theirs.
    const std::vector<std::string> names = skeleton == 1 || skeleton == 3 ? std::vector<std::string>{name, "B" + name}
                                                         : std::vector<std::string>{name};
    // For "car1" this makes "car1" and "Bcar1", each taking its models from the pack of its own
    // name.
    for (const std::string &n : names) {
      kit_model_type t = skeleton_model(k_skeletons[skeleton], n);
      // One box on joint 0 covers the whole vehicle; `box` gives its size.
      t.hits.push_back({{0, 0, 0}, {0, 0, 0}, box, 0, 0, 4});
      // Tested by skeleton, so the broken car has the seat as well, while "S_FRIEND" below is
      // tested by name and goes to the whole car only.
      if (skeleton == 1) t.nulls.push_back({"S_HUMAN", {0, -0.6f, -0.3f}, {0, 0, 0}, 0});
      if (n == "car1") t.nulls.push_back({"S_FRIEND", {0.4f, 0.8f, -0.5f}, {0, 0, 0}, 0});  // a rider stands here
      if (skeleton == 4) {
        t.nulls.push_back({"S_LGUN", {1.1f, -0.6f, 0.8f}, {0, 0, 0}, 0});
        t.nulls.push_back({"S_RGUN", {-1.1f, -0.6f, 0.8f}, {0, 0, 0}, 0});
      }
      out.push_back({n, t, false});
    }
  };
  // The first number is a position in k_skeletons: 1 is CAR, 3 CAR2, 4 HELI, 5 HULL and 6 QUAD.
  vehicle_type(1, "car1", {1.0f, 0.6f, 2.0f});
  vehicle_type(3, "car2", {1.0f, 0.8f, 2.0f});
  vehicle_type(4, "heli1", {1.0f, 1.0f, 3.0f});
  vehicle_type(4, "heli2", {1.0f, 1.0f, 3.0f});
  vehicle_type(5, "boat1", {1.2f, 0.6f, 3.0f});
  vehicle_type(5, "misl1", {0.3f, 0.3f, 1.5f});
  vehicle_type(6, "quad1", {2.0f, 1.5f, 2.0f});
  vehicle_type(4, "rotor1", {0.8f, 0.8f, 2.0f});  // the stage-4 rotor-craft prop
  // The quad walker's twenty salvo pods (the opening salvo's rows).
  for (kit_type_entry &e : out)
    if (e.name == "quad1") {
      // Adds twelve of the twenty, six on each side, from z = -0.7 to 0.8. The other eight,
      // "S_WEPM" and a number, are added with the boss's nulls further down.
      for (int i = 1; i <= 6; ++i) {
        e.type.nulls.push_back({"S_WEPMR" + std::to_string(i), {-1.2f, 0.9f, 0.3f * i - 1.0f}, {0, 0, 0}, 0});
        e.type.nulls.push_back({"S_WEPML" + std::to_string(i), {1.2f, 0.9f, 0.3f * i - 1.0f}, {0, 0, 0}, 0});
      }
    }
  kit_model_type walker = skeleton_model(k_skeletons[2], "walk1");
  // One box on joint 1, the lower trunk.
  walker.hits.push_back({{0, 0, 0}, {0, 0, 0}, {0.8f, 0.6f, 0.8f}, 1, 0, 4});
  out.push_back({"walk1", walker, false});
  // The developer pages' crowd soldier: a human on the resident ENEMY00 models.
  out.push_back({"TESTARMY00", human("ENEMY00", 1, false), false});
  // The stage bosses and walkers, each with its broken "B" type: hit spheres on the joints their
  // part sets name, the feet's, guns' and rider's nulls.
  auto boss_type = [&out](int skeleton, const std::string &name, const std::vector<std::pair<int, float>> &hits,
                          const std::vector<kit_mt_null> &nulls, bool broken) {
    // Builds a boss type and, if `broken` is set, a second one with a "B" in front of its name.
    // Both get the same hit parts and nulls but take their models from different packs.
    std::vector<std::string> names = {name};
    if (broken) names.push_back("B" + name);
    for (const std::string &n : names) {
      kit_model_type t = skeleton_model(k_skeletons[skeleton], n);
      // Each pair is a joint and a radius; the radius is used for all three sizes.
      for (const auto &[joint, r] : hits) t.hits.push_back({{0, 0, 0}, {0, 0, 0}, {r, r, r}, static_cast<int8_t>(joint), 1, 4});
      t.nulls = nulls;
      out.push_back({n, t, false});
    }
  };
  // Returns four nulls for each foot, at the corners of the sole. `right` and `left` are the foot
  // joints' rows in the boss's table.
  auto feet = [](int right, int left) {
    std::vector<kit_mt_null> v;
    for (const char *s : {"FR", "FL", "BR", "BL"}) {
      // Reads the corner from its name: F or B gives z, R or L gives x. "BL" becomes x = 0.3 and z
      // = -0.5, and both feet use the same offsets from their own joints.
      const float x = s[1] == 'R' ? -0.3f : 0.3f, z = s[0] == 'F' ? 0.5f : -0.5f;
      v.push_back({std::string("S_FOOTR") + s, {x, -0.3f, z}, {0, 0, 0}, right});
      v.push_back({std::string("S_FOOTL") + s, {x, -0.3f, z}, {0, 0, 0}, left});
    }
    return v;
  };
  // Rows 17 and 12 of k_toe are N_rfoot and N_lfoot. Below, 6 is the right hand and 2 the upper
  // trunk.
  std::vector<kit_mt_null> toe_nulls = feet(17, 12);
  toe_nulls.push_back({"S_WEPR0", {0, 0, 0.6f}, {0, 0, 0}, 6});
  toe_nulls.push_back({"S_HUMAN", {0, 0.9f, -0.2f}, {0, 0, 0}, 2});
  boss_type(k_toe_skeleton, "walk4", {{2, 1.2f}, {5, 0.5f}}, toe_nulls, true);
  std::vector<kit_mt_null> ost_nulls = {{"S_WEP0", {0, 0, 0.5f}, {0, 0, 0}, 5},
                                        {"S_FOOTRFR", {0, -0.3f, 0.3f}, {0, 0, 0}, 11},
                                        {"S_FOOTLFL", {0, -0.3f, 0.3f}, {0, 0, 0}, 8}};
  // In k_ost joint 2 is the window and joint 1 the upper trunk.
  boss_type(k_ost_skeleton, "walk6", {{2, 0.9f}, {1, 0.8f}}, ost_nulls, true);
  std::vector<kit_mt_null> lsbs_nulls;
  // Each lamp's name and its row in k_lsbs: 0 is the hip, 1 the lower and 2 the upper trunk.
  const std::pair<const char *, int> lamps[] = {{"S_CL", 2},  {"S_FFRL", 0}, {"S_FFLL", 0}, {"S_FBRL", 0},
                                                {"S_FBLL", 0}, {"S_TRL", 1},  {"S_TLL", 1}};
  // The place follows from the index. Of the first five, odd ones go to x = -1.2 and even ones to
  // 1.2; the last two are at -0.8 and 0.8. z is 1.0 for the first, 1.6 for the next two and -1.6
  // for the rest. So "S_FBRL", index 3, is at -1.2, 0.5, -1.6. Reordering the names moves the
  // lamps.
  for (int i = 0; i < 7; ++i)
    lsbs_nulls.push_back({lamps[i].first, {i < 5 ? (i % 2 ? -1.2f : 1.2f) : (i == 5 ? -0.8f : 0.8f), 0.5f,
                                           i == 0 ? 1.0f : (i < 3 ? 1.6f : -1.6f)}, {0, 0, 0}, lamps[i].second});
  for (int b = 0; b < 3; ++b) {
    // Three muzzles side by side at x = -0.15, 0 and 0.15, on rows 6 and 9 of k_lsbs, the left and
    // right hands.
    lsbs_nulls.push_back({"S_WEPL" + std::to_string(b), {0.15f * (b - 1), 0, 0.9f}, {0, 0, 0}, 6});
    lsbs_nulls.push_back({"S_WEPR" + std::to_string(b), {0.15f * (b - 1), 0, 0.9f}, {0, 0, 0}, 9});
  }
  // Ten tubes in five pairs, odd numbers at x = 0.6 and even ones at -0.6. The whole-number
  // division gives both of a pair the same z, -0.8 for 1 and 2 up to 0.8 for 9 and 10. Number 8
  // has an underscore at the end of its name.
  for (int p = 1; p <= 10; ++p)
    lsbs_nulls.push_back({p == 8 ? "S_WEPM8_" : "S_WEPM" + std::to_string(p),
                          {p % 2 ? 0.6f : -0.6f, 0.8f, 0.4f * ((p - 1) / 2) - 0.8f}, {-60, 0, 0}, 2});
  lsbs_nulls.push_back({"S_WEPC0", {0, 0, 0.8f}, {0, 0, 0}, 3});
  // Spheres on the upper trunk, both hands and the trunk gun, which are rows 2, 6, 9 and 3 of
  // k_lsbs.
  boss_type(k_lsbs_skeleton, "lboss1", {{2, 1.5f}, {6, 0.5f}, {9, 0.5f}, {3, 0.5f}}, lsbs_nulls, true);
  // Shares the skeleton and nulls of "lboss1" but has a hit part on the trunk alone, and no broken
  // type.
  boss_type(k_lsbs_skeleton, "TANKBOSS02", {{2, 1.5f}}, lsbs_nulls, false);
  // The stage-12 helicopter: hit spheres on both rotors, the turret gun and the cockpit; the
  // turret gun's three muzzles, the rocket pods' eight tubes, the two side guns and the door gunner's stand.
  std::vector<kit_mt_null> heli12_nulls;
  // The muzzles are spread by 0.05 around the middle of joint 5, the turret's gun.
  for (int i = 1; i <= 3; ++i)
    heli12_nulls.push_back({"S_MGUN0" + std::to_string(i), {0.05f * (i - 2), 0, 0.8f}, {0, 0, 0}, 5});
  // Four tubes a side in two rows of two: (i - 1) % 2 steps across and (i - 1) / 2 steps down. The
  // right side's fourth is at x = -1.2, y = -0.65.
  for (const char *side : {"R", "L"})
    for (int i = 1; i <= 4; ++i)
      heli12_nulls.push_back({std::string("S_") + side + "MISSILE0" + std::to_string(i),
                              {(side[0] == 'R' ? -1.3f : 1.3f) + 0.1f * ((i - 1) % 2), -0.5f - 0.15f * ((i - 1) / 2), 0.6f},
                              {0, 0, 0}, 0});
  heli12_nulls.push_back({"S_LGUN", {1.0f, -0.7f, 1.2f}, {0, 0, 0}, 0});
  heli12_nulls.push_back({"S_RGUN", {-1.0f, -0.7f, 1.2f}, {0, 0, 0}, 0});
  heli12_nulls.push_back({"S_FRIEND", {0.9f, -0.3f, 0.4f}, {0, 0, 0}, 0});  // the door gunner's stand
  // Rows of k_heli12: 3 is the window, 5 the gun, 1 the tail rotor and 2 the main rotor.
  boss_type(k_heli12_skeleton, "heli12", {{3, 1.4f}, {5, 0.5f}, {1, 0.7f}, {2, 1.0f}}, heli12_nulls, true);
  // The stage-14 boss: hit spheres on both hands and the trunk; the gun arms' muzzles, the four
  // upper missile tubes, the feet and the rider's seat.
  std::vector<kit_mt_null> walk14_nulls;
  // In k_walk14 the left hand is joint 10 and the right hand joint 7, the other way round from the
  // order in k_lsbs.
  for (int b = 0; b < 3; ++b) {
    walk14_nulls.push_back({"S_WEPL" + std::to_string(b), {0.12f * (b - 1), 0, 0.8f}, {0, 0, 0}, 10});
    walk14_nulls.push_back({"S_WEPR" + std::to_string(b), {0.12f * (b - 1), 0, 0.8f}, {0, 0, 0}, 7});
  }
  // The seventh character of the name gives the side and the eighth front or back, so a tube with
  // another form of name would get a wrong place.
  for (const char *n : {"S_WEPUR1", "S_WEPUR2", "S_WEPUL1", "S_WEPUL2"})
    walk14_nulls.push_back({n, {n[6] == 'R' ? -0.6f : 0.6f, 0.7f, n[7] == '1' ? 0.3f : -0.3f}, {-60, 0, 0}, 2});
  walk14_nulls.push_back({"S_FOOTRFR", {0, -0.3f, 0.4f}, {0, 0, 0}, 18});
  walk14_nulls.push_back({"S_FOOTLFL", {0, -0.3f, 0.4f}, {0, 0, 0}, 13});
  walk14_nulls.push_back({"S_HUMAN", {0, 0.9f, -0.3f}, {0, 0, 0}, 2});
  boss_type(k_walk14_skeleton, "walk14", {{7, 0.5f}, {10, 0.5f}, {2, 1.3f}}, walk14_nulls, true);
  // The stage-14 boss's rider, seated ("cr_pirot").
  kit_model_type rider14 = skeleton_model(k_skeletons[0], "DEMOMASTER04");
  // The head's sphere as on "man1"; joint 2 is the head in k_man.
  rider14.hits.push_back({{0, 0.1f, 0}, {0, 0, 0}, {0.15f, 0.15f, 0.15f}, 2, 1, 2});
  out.push_back({"DEMOMASTER04", rider14, false});
  // The rider of the stage-4 boss, seated ("cr_pirot").
  kit_model_type rider = skeleton_model(k_skeletons[0], "DEMOMASTER06");
  rider.hits.push_back({{0, 0.1f, 0}, {0, 0, 0}, {0.15f, 0.15f, 0.15f}, 2, 1, 2});
  out.push_back({"DEMOMASTER06", rider, false});
  // The stage-1 boss on the quad walker's type, and its broken type: hit spheres on its parts
  // (arms, main gun, trunk), the feet's, guns' and missile pods' nulls.
  for (kit_type_entry &e : out)
    if (e.name == "quad1") {
      // The parts in place of the vehicle's body box, which would take every shot before them.
      e.type.hits.clear();
      // Rows 13 and 17 of k_quad are the left and right hands, 9 is the main gun and 7 the upper
      // trunk.
      for (const auto &[joint, r] : {std::pair<int, float>{13, 0.5f}, {17, 0.5f}, {9, 0.5f}, {7, 1.2f}})
        e.type.hits.push_back({{0, 0, 0}, {0, 0, 0}, {r, r, r}, static_cast<int8_t>(joint), 1, 4});
      // Joints 23 and 25 are the left and right back calves, the lowest joints of those legs.
      e.type.nulls.push_back({"S_BOOTLBC", {0, -1.0f, 0}, {0, 0, 0}, 23});
      e.type.nulls.push_back({"S_BOOTRBC", {0, -1.0f, 0}, {0, 0, 0}, 25});
      e.type.nulls.push_back({"S_FOOTLBC", {0, -1.0f, 0}, {0, 0, 0}, 23});
      e.type.nulls.push_back({"S_FOOTRBC", {0, -1.0f, 0}, {0, 0, 0}, 25});
      e.type.nulls.push_back({"S_WEPC0", {0, 0, 0.8f}, {0, 0, 0}, 9});
      e.type.nulls.push_back({"S_WEPL0", {0, 0, 0.5f}, {0, 0, 0}, 13});
      e.type.nulls.push_back({"S_WEPR0", {0, 0, 0.5f}, {0, 0, 0}, 17});
      // The number gives the place, with i % 3 across and i / 3 along: 1 is at x = 0, z = -0.5,
      // and 8 at x = 0.4, z = 0.1. All hang from joint 7, the upper trunk.
      for (int i : {1, 2, 4, 5, 6, 7, 8, 10})
        e.type.nulls.push_back({"S_WEPM" + std::to_string(i), {0.4f * (i % 3) - 0.4f, 0.5f, 0.3f * (i / 3) - 0.5f},
                                {-60, 0, 0}, 7});
      // A full copy taken after the hit parts and nulls are in place, so the broken type has them
      // too. Only the name and the pack of its single level are changed.
      kit_type_entry broken = e;
      broken.name = "Bquad1";
      broken.type.levels[0].pack = "Bquad1";
      out.push_back(broken);
      // push_back may move the entries and leave `e` and the loop's position dangling, so the loop
      // has to end here.
      break;
    }
  // The stage-1 boss's rider, seated ("cr_pirot").
  kit_model_type rider1 = skeleton_model(k_skeletons[0], "DEMOMASTER05");
  rider1.hits.push_back({{0, 0.1f, 0}, {0, 0, 0}, {0.15f, 0.15f, 0.15f}, 2, 1, 2});
  out.push_back({"DEMOMASTER05", rider1, false});
  // The stage-2 boss and its broken type: hit spheres on its parts (gun arm, main gun, trunk),
  // the feet's and guns' nulls.
  for (const char *name : {"walk2", "Bwalk2"}) {
    kit_model_type boss = skeleton_model(k_skeletons[2], name);
    // Rows of k_walker: 6 is the right hand, 4 the main gun and 1 the lower trunk.
    for (const auto &[joint, r] : {std::pair<int, float>{6, 0.4f}, {4, 0.4f}, {1, 0.9f}})
      boss.hits.push_back({{0, 0, 0}, {0, 0, 0}, {r, r, r}, static_cast<int8_t>(joint), 1, 4});
    // Joints 11 and 18 are the left and right feet. The three "S_WEPR" muzzles sit side by side on
    // the right hand.
    boss.nulls = {{"S_FOOTLFL", {0, -0.2f, 0.1f}, {0, 0, 0}, 11}, {"S_FOOTRFR", {0, -0.2f, 0.1f}, {0, 0, 0}, 18},
                  {"S_WEPC0", {0, 0, 0.7f}, {0, 0, 0}, 4},        {"S_WEPR0", {0, 0, 0.6f}, {0, 0, 0}, 6},
                  {"S_WEPR1", {0.1f, 0, 0.6f}, {0, 0, 0}, 6},     {"S_WEPR2", {-0.1f, 0, 0.6f}, {0, 0, 0}, 6}};
    out.push_back({name, boss, false});
  }
  kit_machine_model_types(&out);
  return out;
}

// Lists the model types each enemy set brings along. Six common ones come first, and the set's own
// follow from position 6 on.
kit_name_groups kit_default_esets() {
  static const char *const packs[] = {"S13A_enemy", "S2A_enemy", "S3_enemy", "S4A_enemy", "S5A_enemy", "S6A_enemy",
                                      "S7A_enemy", "S8A_enemy", "S9A_enemy", "S10A_enemy", "S14A_enemy", "S15A_enemy",
                                      "S1A_enemy", "S4C_enemy", "S99_enemy", "D13B_enemy", "D02B_enemy", "D03B_enemy",
                                      "D04B_enemy", "D05B_enemy", "D06B_enemy", "D07B_enemy", "D08B_enemy", "D09B_enemy",
                                      "D10B_enemy", "D11B_enemy", "D12B_enemy", "D14B_enemy", "D15B_enemy", "D91B_enemy",
                                      "D92B_enemy", "D93B_enemy", "D94B_enemy", "D03O_enemy", "R00_enemy"};
  kit_name_groups sets;
  for (const char *p : packs) {
    std::vector<std::string> items = {"ENEMY00", "ENEMY02", "ENEMY01_LIMB", "DOG01", "CMN_ZL_TARGET01", "CMN_ZL_TARGET02"};
    // The order counts, as entries are named by position: "car1" is 6, "car2" 7 and "walk2" 13.
    if (std::strcmp(p, "S3_enemy") == 0)  // the vehicles of stage 2 (kit_eset_item from ke_car1 on)
      items.insert(items.end(), {"car1", "car2", "heli1", "heli2", "boat1", "misl1", "quad1", "walk2"});
    if (std::strcmp(p, "S2A_enemy") == 0) items.insert(items.end(), {"quad1", "misl1", "DEMOMASTER05"});
    // The own types of stages 4, 6, 7 and 8 (their sets' model entries from 6 on).
    if (std::strcmp(p, "S5A_enemy") == 0) items.insert(items.end(), {"walk4", "rotor1", "DEMOMASTER06"});
    if (std::strcmp(p, "S7A_enemy") == 0) items.push_back("walk6");
    if (std::strcmp(p, "S8A_enemy") == 0) items.insert(items.end(), {"lboss1", "TANKBOSS02"});
    if (std::strcmp(p, "S9A_enemy") == 0) items.insert(items.end(), {"quad1", "misl1"});
    if (std::strcmp(p, "S13A_enemy") == 0) items.push_back("heli12");
    if (std::strcmp(p, "S15A_enemy") == 0) items.insert(items.end(), {"walk14", "DEMOMASTER04"});
    // Called once the entries above are in place and before the list is stored in the set.
    kit_machine_eset_items(p, &items);
    sets.push_back({p, items});
  }
  return sets;
}

// Collects the HUMAN types by looking at the model types themselves, so a new human joins the
// group without a change here. The BEAST group is a fixed list.
kit_name_groups kit_default_typepack() {
  kit_name_groups g;
  std::vector<std::string> humans;
  for (auto &t : kit_default_model_types())
    if (t.type.anime == "HUMAN") humans.push_back(t.name);
  g.push_back({"HUMAN_TYPES", humans});
  g.push_back({"BEAST_TYPES", {"DOG01"}});
  return g;
}

// Lists the models that each type's pack must hold, so that kit_game_packs can build them. The
// names have to match those the model types use for their joints, bodies and attachments.
std::vector<kit_character_model> kit_character_models() {
  std::vector<kit_character_model> out;
  for (auto &t : kit_default_model_types()) {
    // A skinned type's joints have no models, so its one body is all it needs.
    if (t.skinned) {
      out.push_back({t.name, "SKIN", true, false});
      continue;
    }
    if (t.type.anime != "HUMAN" && t.type.anime != "BEAST") {  // the actor figures: one model a joint
      // Reads the first level only, so such a type must have one. Joints that share a model give
      // an entry each: "quad1" lists "N_leg" four times.
      for (const kit_mt_joint &j : t.type.levels[0].joints)
        if (!j.model.empty()) out.push_back({t.name, j.model, false, false});
      continue;
    }
    // The beast has no feet, so "FOOT" is left out for it.
    for (const char *m : {"BODY", "N_head", "LIMB", "FOOT"})
      if (t.type.anime == "HUMAN" || std::strcmp(m, "FOOT") != 0) out.push_back({t.name, m, false, false});
    // The models that ENEMY00's attachments name. "PACK" alone is marked as a follower.
    if (t.name == "ENEMY00")
      for (const char *m : {"HAT", "CAP", "PACK"}) out.push_back({t.name, m, false, std::strcmp(m, "PACK") == 0});
  }
  return out;
}


namespace {
// Half extents of the vehicles' joint boxes (null: not a vehicle part).
const kit_v3 *vehicle_part_size(const std::string &pack, const std::string &model) {
  // Static, because the function returns pointers to these sizes and they must outlive the call.
  static const kit_v3 body{1.0f, 0.45f, 2.0f}, wheel{0.15f, 0.3f, 0.3f}, turret{0.5f, 0.25f, 0.6f},
      gun{0.08f, 0.08f, 1.0f}, heli{0.9f, 0.9f, 2.8f}, tail_rotor{0.05f, 0.7f, 0.1f}, main_rotor{4.0f, 0.05f, 0.2f},
      boat{1.2f, 0.5f, 3.0f}, missile{0.25f, 0.25f, 1.5f}, quad{2.0f, 0.8f, 2.0f}, leg{0.3f, 1.2f, 0.3f};
  // Drops a leading capital B so that a broken type gets the sizes of its whole one: "Bcar1" is
  // looked up as "car1". "boat1" isn't touched, and "BENEMY00" becomes a name that matches none of
  // the packs tested here.
  const std::string p = pack[0] == 'B' ? pack.substr(1) : pack;
  if (p == "car1" || p == "car2") {
    if (model == "N_body") return &body;
    if (model == "N_turret") return &turret;
    if (model == "N_gun") return &gun;
    // Every model not named above counts as a wheel, so a new part of a car needs a line of its
    // own before this one.
    return &wheel;
  }
  if (p == "heli1" || p == "heli2") return model == "N_body" ? &heli : (model == "N_brotor" ? &tail_rotor : &main_rotor);
  if (p == "boat1") return &boat;
  if (p == "misl1") return &missile;
  if (p == "rotor1") return model == "N_body" ? &heli : (model == "N_brotor" ? &tail_rotor : &main_rotor);
  // Gets the full pack name, with the B still on it.
  if (const kit_v3 *machine = kit_machine_part_size(pack, model)) return machine;
  // The bosses and walkers: trunks and hips large, limbs long and thin.
  static const kit_v3 trunk{1.2f, 0.6f, 1.2f}, hip{0.9f, 0.4f, 0.9f}, limb{0.25f, 0.5f, 0.25f}, part{0.3f, 0.3f, 0.4f};
  if (p == "walk4" || p == "walk6" || p == "lboss1" || p == "TANKBOSS02") {
    // The upper and lower trunk share a size. Parts that match none of these tests, such as arms,
    // heads and feet, get the small box at the end.
    if (model.find("trunk") != std::string::npos || model == "N_window") return &trunk;
    if (model == "N_hip") return &hip;
    if (model.find("thigh") != std::string::npos || model.find("calf") != std::string::npos) return &limb;
    return &part;
  }
  if (p == "heli12") {  // the stage-12 helicopter
    static const kit_v3 window{0.6f, 0.45f, 0.4f}, chin{0.35f, 0.3f, 0.35f}, barrel{0.08f, 0.08f, 0.8f};
    if (model == "N_body") return &heli;
    if (model == "N_brotor") return &tail_rotor;
    if (model == "N_mrotor") return &main_rotor;
    return model == "N_window" ? &window : (model == "N_turret" ? &chin : &barrel);
  }
  if (p == "walk14") {  // the stage-14 boss: trunk, gun arms and legs
    static const kit_v3 arm{0.3f, 0.3f, 0.6f}, gun{0.2f, 0.2f, 0.8f};
    if (model.find("trunk") != std::string::npos) return &trunk;
    if (model == "N_hip") return &hip;
    if (model.find("thigh") != std::string::npos || model.find("calf") != std::string::npos) return &limb;
    // Finds the swivels by "cv" and the arms by "forearm", on either side.
    if (model.find("forearm") != std::string::npos || model.find("cv") != std::string::npos) return &arm;
    if (model.find("hand") != std::string::npos || model == "N_maingun") return &gun;
    return &part;
  }
  static const kit_v3 quad_trunk{1.4f, 0.6f, 1.4f};
  if (p == "walk2") {  // the stage-2 boss: a big trunk on long legs
    static const kit_v3 cab{1.0f, 0.5f, 0.9f}, gun{0.2f, 0.2f, 0.9f};
    if (model.find("trunk") != std::string::npos || model == "N_hip") return &cab;
    if (model == "N_maingun" || model == "N_rhand") return &gun;
    if (model.find("thigh") != std::string::npos || model.find("calf") != std::string::npos) return &limb;
    return &part;
  }
  if (p == "quad1") {
    // "N_body" and "N_leg" belong to the plain walker, the tests after them to the boss's parts,
    // as both figures share this pack.
    if (model == "N_body") return &quad;
    if (model == "N_leg") return &leg;
    if (model.find("trunk") != std::string::npos || model == "N_hip") return &quad_trunk;
    if (model == "N_thigh" || model == "N_calf") return &limb;
    return &part;
  }
  // Tells kit_game_packs to keep the plain scaled model.
  return nullptr;
}

// Gives the colour for a whole vehicle's parts. Broken types don't come here, as kit_game_packs
// gives them one colour of their own.
uint32_t vehicle_colour(const std::string &pack) {
  if (pack == "car1") return 0xFFB03020;
  if (pack == "car2") return 0xFF506030;
  // Must stand before the test for names that start with "heli", which would match "heli12" as
  // well.
  if (pack == "heli12") return 0xFF30A040;
  if (pack.rfind("heli", 0) == 0) return 0xFF405060;
  if (pack == "misl1") return 0xFFE0E0E0;
  if (pack == "walk4") return 0xFF20C0C0;
  if (pack == "walk6") return 0xFFC0C020;
  if (pack == "lboss1") return 0xFFC020C0;
  if (pack == "TANKBOSS02") return 0xFF2040E0;
  if (pack == "walk14") return 0xFFE07010;
  // A result of 0 means the machine kit has no colour for this pack, and the grey below is used.
  if (const uint32_t machine = kit_machine_colour(pack)) return machine;
  return 0xFF707070;
}
}  // namespace

// ---- packs -------------------------------------------------------------------------------------
std::vector<kit_pack> kit_game_packs() {
  static const char *const guns[] = {"ZL_WCGUN", "ZL_AK",      "ZL_RPG",     "ZL_RPGHEAD", "ZL_GLOCK",  "ZL_M249B",
                                     "ZL_M2GUN", "ZL_M2BODY",  "ZL_HGRE",    "ZL_HGREPIN", "ZL_KNIFE01", "ZLU_AK02",
                                     "ZL_AKLEFT", "ZL_AKCRAWL", "ZL_RPG2",   "ZL_LOUDSPEAKER"};
  std::vector<kit_pack> packs = kit_model_packs();
  // Makes a model of the given kind and colour and then scales its vertices evenly about the
  // origin. Parts with proportions of their own are made at scale 1 and stretched by the caller.
  auto scaled = [](kit_kind kind, const std::string &name, uint32_t color, float scale) {
    const kit_content c{"", "", kind, 0, color};
    kit_model m = kit_make_model(c);
    m.name = name;
    for (auto &p : m.positions)
      for (float &f : p) f *= scale;
    return m;
  };
  // The weapons in a hand's size: those the model kit has already are made small in place (a
  // second model of the same name would never be found).
  for (kit_pack &p : packs)
    if (p.name == "GUNS")
      for (const char *g : guns) {
        kit_model small = scaled(kit_kind::lit_box, g, 0xFF303030, 0.08f);
        // Tells whether the pack had the weapon already; only a missing one is added at the end.
        bool replaced = false;
        for (kit_model &m : p.models)
          if (m.name == g) m = small, replaced = true;
        if (!replaced) p.models.push_back(small);
      }
  // The opening salvo's missile in stage 8's pack.
  for (kit_pack &p : packs)
    if (p.name == "S9") {
      kit_model m = scaled(kit_kind::lit_box, "ZL_MISSILES", 0xFFE8E8F0, 1.0f);
      // Stretches each axis by itself, which makes a thin box that is long in z.
      for (auto &pt : m.positions) pt[0] *= 0.15f, pt[1] *= 0.15f, pt[2] *= 0.9f;
      p.models.push_back(m);
    }
  // Runs before the stretching below, so models it adds or changes in "GUNS" and "CMN" are covered
  // too.
  kit_machine_packs(&packs);
  // The guided missile and the tank body in their own proportions.
  for (kit_pack &p : packs)
    for (kit_model &m : p.models) {
      kit_v3 size{1, 1, 1};
      if (p.name == "GUNS" && m.name == "ZL_MISSILE01") size = {0.15f, 0.15f, 0.8f};
      else if (p.name == "CMN" && m.name == "ZL_TANKB") size = {1.6f, 0.8f, 2.6f};
      else continue;
      for (auto &pt : m.positions) pt[0] *= size[0], pt[1] *= size[1], pt[2] *= size[2];
    }
  // From here on, one pack is added for each model type, named after the type.
  for (auto &t : kit_default_model_types()) {
    kit_pack p;
    p.name = t.name;
    std::string stem = t.name;
    // The cast to unsigned char is needed because tolower isn't defined for negative values other
    // than EOF. "ENEMY00" gives "enemy00_mdl.bin", while its type file stays "ENEMY00_type.bin".
    for (char &ch : stem) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    p.model_file = stem + "_mdl.bin";
    p.texture_file = stem + "_tex.bin";
    p.extra_file = kit_type_file_name(t.name);
    p.textures.push_back({stem + "_T0", 0, 0, kit_texture_image(16, 16, 0xFFC08040, 0xFF804020)});
    // Goes through the whole list again for each type and picks the rows of this pack.
    for (auto &m : kit_character_models()) {
      if (m.pack != t.name) continue;
      // Rigid parts are made at a tenth of the box's size, while the skinned body keeps its own.
      kit_model model = scaled(m.skinned ? kit_kind::skin64 : kit_kind::lit_box, m.model, 0xFFB0A090, m.skinned ? 1.0f : 0.1f);
      if (const kit_v3 *size = vehicle_part_size(m.pack, m.model)) {
        // Replaces the plain model when the part has a size of its own. A capital B in front of
        // the pack's name marks a broken type, whose parts share one dark colour.
        model = scaled(kit_kind::lit_box, m.model, m.pack[0] == 'B' ? 0xFF302820 : vehicle_colour(m.pack), 1.0f);
        for (auto &pt : model.positions) pt[0] *= (*size)[0], pt[1] *= (*size)[1], pt[2] *= (*size)[2];
      }
      // Set after the replacement above, which would otherwise throw the flag away with the first
      // model.
      if (m.follower) model.flags |= 0x10000000u;
      p.models.push_back(model);
    }
    packs.push_back(p);
  }
  return packs;
}

// Builds all the files in memory first and then writes them in one loop. It returns false at the
// first file that fails; those written before it stay on disk.
bool kit_write_anime_files(const std::filesystem::path &data_dir) {
  std::vector<std::pair<std::filesystem::path, std::vector<uint8_t>>> files;
  files.emplace_back(data_dir / "eset" / "eset_pack.bin", kit_eset_pack(kit_default_esets()));
  files.emplace_back(data_dir / "model" / "typepack.bin", kit_typepack(kit_default_typepack()));
  const auto types = kit_default_anime_types();
  files.emplace_back(data_dir / "anime" / "anime_type.bin", kit_anime_type_file(types));
  // The place in the list serves as the type index, so each type's motions go into the file that
  // carries its name.
  for (size_t i = 0; i < types.size(); i++)
    files.emplace_back(data_dir / "anime" / ("adata_type_" + types[i].name + ".bin"),
                       kit_motion_file(kit_default_motions(static_cast<int>(i))));
  for (auto &t : kit_default_model_types())
    files.emplace_back(data_dir / "model" / kit_type_file_name(t.name), kit_model_type_file(t.type));
  for (auto &[path, bytes] : files) {
    std::error_code ec;
    // The error isn't looked at here and isn't thrown either. If the folder is missing, the stream
    // below doesn't open, the write fails and the function returns false.
    std::filesystem::create_directories(path.parent_path(), ec);
    // Binary, so that no line ends are changed on the way, and truncating, so that nothing of a
    // longer old file remains.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) return false;
  }
  return true;
}

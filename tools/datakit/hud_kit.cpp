// The kit's pictures of the HUD, its event panels and the result screens: flat quads of a size in
// pixels, each in its own colour over a white texture, in the packs the screens look them up in.
#include "tools/datakit/hud_kit.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {
// Adds one coloured quad model per listed picture to the packs that the caller passes in.
// pictures() is the single list of pack and name pairs, with sizes filled in by size_of, and both
// the model builder and the name query read it. A picture's colour follows from its name alone:
// cell_of picks a palette cell, the model's texture coordinates point at it, and
// kit_hud_picture_rgb reads the same cell, so a caller can tell which colour to expect without
// looking at a model.
struct picture {
  std::string pack, name;
  float w, h;
};

// Sizes of the larger pictures; the rest are 64 x 24.
void size_of(const std::string &name, float &w, float &h) {
  struct row {
    const char *name;
    float w, h;
  };
  static const row kSizes[] = {
      {"ZL_BACKNET", 300, 440},   {"ZL_LECP02", 1280, 480},  {"ZL_CHART00", 150, 150}, {"ZL_TOPITA", 200, 30},
      {"ZL_SAKUSEN", 400, 80},    {"ZL_SAKUSEN2", 400, 80},  {"ZL_SHUURYOU", 400, 80}, {"ZL_HEART00", 28, 24},
      {"ZL_HEART01", 32, 28},     {"ZL_TATE00", 120, 90},    {"ZL_TATE01", 120, 90},   {"ZL_TATE02", 120, 90},
      {"ZL_BLT01", 6, 12},        {"ZL_CF01", 6, 10},        {"ZL_RBP01", 640, 120},   {"ZL_JRESULTFONT02", 180, 40},
      {"ZL_FUSHOUHEI", 200, 100}, {"ZF_ANGRY", 200, 160},    {"ZL_DECOBS01", 220, 90}, {"ZL_DECOBS02", 220, 90},
      {"ZL_NURSE", 160, 120},     {"ZL_LIFEUP", 160, 60},    {"ZL_IEI", 160, 60},      {"ZL_TURBOAFLO", 32, 32},
      {"ZL_COIN", 200, 28},       {"ZF_TANKITA", 240, 50},   {"ZL_LEADER00", 120, 40}, {"ZL_TEATE", 160, 50},
  };
  // The default comes first, then exact names from the table, then the prefix rules, which can
  // override both.
  w = 64, h = 24;
  for (const row &r : kSizes)
    if (name == r.name) w = r.w, h = r.h;
  // ZL_KUNTITLE names share the shorter prefix but are left out here, so they keep 64 x 24.
  if (name.rfind("ZL_KUN", 0) == 0 && name.rfind("ZL_KUNTITLE", 0) != 0) w = h = 22;
  if (name.rfind("ZL_RANK", 0) == 0) w = h = 32;
  // The width test picks out ZF_ pictures still at the default; ZF_ANGRY, for example, keeps its
  // 200 x 160 from the table. A table row for a ZF_ name with width 64 would be overwritten here.
  if (name.rfind("ZF_", 0) == 0 && w == 64) w = 240, h = 120;
}

// The palette texture "HUD_PALETTE": 16 x 16 cells of one colour each; cells 0..239 opaque,
// 240..255 dark and half transparent (the large backgrounds).
constexpr uint32_t kCells = 16;
dk_image palette_image() {
  dk_image img(kCells, kCells);
  for (uint32_t n = 0; n < kCells * kCells; ++n) {
    // The product wraps modulo 2^32, which scatters neighbouring cell numbers over different
    // colours while keeping them the same in each run.
    const uint32_t h = (n * 2654435761u) >> 8;
    // An opaque channel lies between 0x50 and 0x50 + 0xAF = 0xFF, so it is never very dark and
    // can't carry into the channel above. Cell 0 has h = 0 and becomes 0xFF505050.
    const uint32_t c = n < 240 ? 0xFF000000u | (0x50 + (h & 0xAF)) << 16 | (0x50 + ((h >> 8) & 0xAF)) << 8 | (0x50 + ((h >> 16) & 0xAF))
                               : 0x80000000u | ((h & 0x3F) << 16) | (((h >> 8) & 0x3F) << 8) | (0x40 + ((h >> 16) & 0x3F));
    img.at(n % kCells, n / kCells) = c;
  }
  return img;
}

uint32_t cell_of(const std::string &name) {
  static const char *const kBackgrounds[] = {"ZL_BACKNET", "ZL_LECP02", "ZL_RBP01", "ZL_CHART00", "ZL_TOPITA", "ZF_TANKITA"};
  uint32_t h = 2166136261u;
  // A 32-bit FNV-1a hash. The cast to uint8_t gives the same result whether char is signed or not.
  // Two names may land on one cell and then share a colour.
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  for (const char *b : kBackgrounds)
    if (name == b) return 240 + h % 16;
  return h % 240;
}

std::vector<picture> pictures() {
  std::vector<picture> v;
  auto add = [&](const char *pack, std::initializer_list<const char *> names) {
    for (const char *n : names) v.push_back({pack, n, 0, 0});
  };
  // Both ends are included and numbers have at least two digits: "ZL_ITEMSTAR" from 1 to 5 gives
  // ZL_ITEMSTAR01 to ZL_ITEMSTAR05. The comma keeps the formatting and the push in one loop body,
  // and the buffer is copied into the entry before the next pass reuses it.
  auto numbered = [&](const char *pack, const char *stem, int from, int to) {
    char b[32];
    for (int k = from; k <= to; ++k) std::snprintf(b, sizeof b, "%s%02d", stem, k), v.push_back({pack, b, 0, 0});
  };
  // The panels of both common packages.
  for (const char *pack : {"JGCMN", "UGCMN"}) {
    add(pack, {"ZL_JRESULTFONT02", "ZL_SHOT", "ZL_FUSHOUHEI", "ZL_HEART00", "ZL_HEART01", "ZL_TATE00", "ZL_TATE01",
               "ZL_TATE02", "ZL_BOUDAN2", "ZL_X00", "ZL_JNEWRELOAD04", "ZL_GCOMBO", "ZL_GCRITICAL", "ZL_MISSICON",
               "ZL_NURSE", "ZL_YOKEI03", "ZL_LIFEUP", "ZL_YOKEI04", "ZL_MASK01", "ZL_DAKKO01", "ZL_IEI", "ZL_YOKEI",
               "ZL_CSIBARAKU", "ZL_RBP01", "ZL_TR01", "ZL_TR02", "ZL_TR03", "ZL_TAMAKITA", "ZL_BOGYO", "ZL_TAMAGI",
               "ZL_RIRO", "ZL_DECOBS01", "ZL_DECOBS02", "ZL_TOPITA", "ZL_RTIME", "ZL_TTIME", "ZL_SOUTOKUTEN",
               "ZL_JREENTRY", "ZL_COMBO01", "ZL_GURETO01", "ZL_MEICYU01", "ZL_JRESULTFONT12", "ZL_TEATE", "ZL_SAKUSEN",
               "ZL_SAKUSEN2", "ZL_SHUURYOU", "ZL_LECP02", "ZL_SKH", "ZL_KOSYOD", "ZL_TSC", "ZL_PT", "ZL_SSH",
               "ZL_CHART00", "ZL_SSR", "ZL_JRESULTFONT01", "ZL_JRESULTFONT03", "ZL_JRESULTFONT04", "ZL_JRESULTFONT06",
               "ZL_JRESULTFONT09", "ZL_JRESULTFONT10"});
  }
  add("JGCMN", {"ZL_LEC03"});
  add("UGCMN", {"ZL_LEC03U", "ZL_TAMAKITAK", "ZL_BOGYOK", "ZL_TAMAGIK", "ZL_RIROK", "ZL_GOSHAKINK", "ZL_OVERRIVERK",
                "ZL_KEIHOUSADOUK", "ZL_MISSTXTK", "ZL_TANKTXTK"});
  add("CMN", {"ZL_COIN", "ZL_COIN00", "ZL_COIN01", "ZL_COIN02", "ZL_COIN03"});
  // The result set and the shared pictures.
  add("GCMN", {"ZL_BACKNET", "ZL_LEADER00", "ZL_TURBOAFLO", "ZL_LIFE01", "ZL_REPAIR01", "ZL_MASK01", "ZL_DAKKO01",
               "ZL_KUNSTAGE00", "ZL_KUNBOSS00", "ZL_KUNCRIT00", "ZL_KUNREAL00", "ZL_KUNSPEC0100", "ZL_KUNSPEC0200",
               "ZL_KUNSPEC0300", "ZL_KUNSPEC0400"});
  numbered("GCMN", "ZL_ITEMSTAR", 1, 5);
  numbered("GCMN", "ZL_KUNTITLE", 1, 5);
  numbered("GCMN", "ZL_KUNSTAGE", 1, 8);
  numbered("GCMN", "ZL_KUNBOSS", 1, 8);
  numbered("GCMN", "ZL_KUNCRIT", 1, 8);
  numbered("GCMN", "ZL_KUNREAL", 1, 4);
  numbered("GCMN", "ZL_KUNSPEC", 1, 4);
  numbered("GCMN", "ZL_KUNLUD", 1, 8);
  // Weapon icons, rounds, spent cases, ranks and grades (added only where the weapon pictures are
  // not in the pack yet).
  add("GCMN", {"ZL_BTR01", "ZL_SSR01", "ZL_SILENT01", "ZL_BURST01", "ZL_FLA01", "ZL_MCG01", "ZL_MCGSB01", "ZL_STG01",
               "ZL_STGFLA01", "ZL_BOZIA01", "ZL_BOZIB01", "ZL_SNP01", "ZL_SNPPWR01", "ZL_STINA01", "ZL_STINB01",
               "ZL_GRNHND01", "ZL_GRNSTN01", "ZL_BOMBFL01", "ZL_BOMBSM01", "ZL_ICBM01", "ZL_BLT01", "ZL_CF01",
               "ZL_RANKE", "ZL_RANKD", "ZL_RANKC", "ZL_RANKB", "ZL_RANKA", "ZL_RANKS", "ZL_RANKSS"});
  numbered("GCMN", "ZL_RANK", 0, 19);
  add("GUNS", {"ZL_MINIMASTER01"});
  // The event panels' pictures in their stage packs.
  add("S4", {"ZF_ANGRY", "ZF_YOKEI02", "ZF_YOKEI02U", "ZF_GOSHAKIN", "ZF_GOSHAKINU"});
  add("S6", {"ZF_OVERENEMY", "ZF_OVERRIVER", "ZF_OVERRIVERU"});
  add("S8", {"ZF_KEIHOUIMG", "ZF_KEIHOUSADOU", "ZF_KEIHOUSADOUU", "ZF_TERRYA1", "ZF_TERRYA2"});
  add("S9", {"ZF_MISSIMG", "ZF_MISSTXT", "ZF_MISSTXTU"});
  add("S10", {"ZF_TANKIMG", "ZF_TANKTXT", "ZF_TANKTXTU", "ZF_POW1", "ZF_POW2", "ZF_DPOO1", "ZF_DPOO2", "ZF_TANKITA",
              "ZF_ITATEX01", "ZF_ITATEX02", "ZF_ITATEX01U", "ZF_ITATEX02U"});
  add("S1", {"ZF_ZIVIVI1", "ZF_ZIVIVI2"});
  add("S2", {"ZF_BUTCH1", "ZF_BUTCH2"});
  add("S3", {"ZF_S3TANK2"});
  add("S5", {"ZF_COO1", "ZF_COO2"});
  add("S13", {"ZF_ZIVIVI1", "ZF_ZIVIVI2"});
  add("S14", {"ZF_NATCH1", "ZF_NATCH2", "ZF_DNATCH1", "ZF_DNATCH2"});
  add("S15", {"ZF_NATCH1", "ZF_NATCH2"});
  // Entries are pushed with size 0 x 0, so this pass has to come after the last add. A name listed
  // in several packs gets the same size in each.
  for (picture &p : v) size_of(p.name, p.w, p.h);
  return v;
}
}  // namespace

const std::vector<std::pair<std::string, std::string>> &kit_hud_picture_names() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. A name can occur more than once under different packs, as ZL_MASK01 does.
  static const std::vector<std::pair<std::string, std::string>> names = [] {
    std::vector<std::pair<std::string, std::string>> n;
    for (const picture &p : pictures()) n.emplace_back(p.pack, p.name);
    return n;
  }();
  return names;
}

void kit_add_hud_pictures(std::vector<kit_pack> &packs) {
  for (const picture &pic : pictures()) {
    auto pack = std::find_if(packs.begin(), packs.end(), [&](const kit_pack &p) { return p.name == pic.pack; });
    // A picture whose pack isn't in the vector is skipped without an error, so a caller may pass
    // just some of the packs.
    if (pack == packs.end()) continue;
    // A model already in the pack under this name wins and is left as it is.
    if (std::any_of(pack->models.begin(), pack->models.end(), [&](const kit_model &m) { return m.name == pic.name; }))
      continue;
    // The pack's palette texture, added once.
    auto t = std::find_if(pack->textures.begin(), pack->textures.end(), [](const kit_texture &x) { return x.name == "HUD_PALETTE"; });
    if (t == pack->textures.end()) {
      kit_texture w;
      w.name = "HUD_PALETTE";
      w.image = dk_dds_encode(palette_image(), dk_dds_format::a8r8g8b8);
      pack->textures.push_back(std::move(w));
      // push_back can move the vector's storage and invalidate t, so the iterator is taken anew
      // before the index is computed from it.
      t = pack->textures.end() - 1;
    }
    const int texture = static_cast<int>(t - pack->textures.begin());
    const kit_content c{pic.pack.c_str(), pic.name.c_str(), kit_kind::textured_quad, texture, 0xFFFFFFFFu};
    kit_model m = kit_make_model(c);
    // Scaling by half the size suits a quad with corners at -1 and 1: a 64 x 24 picture scales x
    // by 32 and y by 12.
    for (auto &p : m.positions) p[0] *= pic.w / 2, p[1] *= pic.h / 2;
    // Every corner samples the centre of the picture's palette cell: one flat colour.
    const uint32_t cell = cell_of(pic.name);
    // Cell 37 is column 5, row 2, giving (5.5 / 16, 2.5 / 16). The half-texel offset keeps
    // filtering from mixing in neighbouring cells.
    for (auto &uv : m.coords) uv = {(static_cast<float>(cell % kCells) + 0.5f) / kCells, (static_cast<float>(cell / kCells) + 0.5f) / kCells};
    // The squared half diagonal, which must follow the scaling above: 64 x 24 gives (4096 + 576) /
    // 4 = 1168.
    m.radius_sq = (pic.w * pic.w + pic.h * pic.h) / 4;
    pack->models.push_back(std::move(m));
  }
}

// Gives 0xRRGGBB without alpha, so a background's colour comes back as stored, not as blended on
// screen. The name isn't checked against the list; an unknown one still yields a colour. The
// palette is rebuilt on each call.
long kit_hud_picture_rgb(const std::string &name) {
  const uint32_t cell = cell_of(name);
  return static_cast<long>(palette_image().at(cell % kCells, cell / kCells) & 0xFFFFFFu);
}

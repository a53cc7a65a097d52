// The pictures of the cards in play, the entry and select screen and the national ranking board:
// flat quads of their own colour, sized in pixels, in the packs the screens look them up in, and
// the entry screen's pack "SELECT".
#include "tools/datakit/model_kit.h"

#include <string>

namespace {
struct picture {
  const char *pack, *name;
  float w, h;
};

constexpr picture kPictures[] = {
    {"SELECT", "ZL_LECP02", 1280, 480}, {"SELECT", "ZL_HBWAKU", 300, 60},   {"SELECT", "ZL_RHB01", 200, 200},
    {"SELECT", "ZL_RHB02", 200, 200},   {"SELECT", "ZL_NICK", 480, 60},     {"SELECT", "ZL_NICKU", 480, 60},
    {"SELECT", "ZL_NICKS", 320, 24},    {"SELECT", "ZL_NICKSU", 320, 24},   {"SELECT", "ZL_DOGTAG", 80, 40},
    {"CMN", "ZL_LUDNET01", 360, 120},
    {"DEMO", "ZL_KYOURYOKU", 360, 60},  {"DEMO", "ZL_KYOURYOKUU", 360, 60}, {"DEMO", "ZL_OMOSHIROI", 420, 60},
    {"DEMO", "ZL_OMOSHIROIU", 420, 60}, {"DEMO", "ZL_TOKUTEN", 360, 60},    {"DEMO", "ZL_TOKUTENU", 360, 60},
    {"DEMO", "ZL_UBAIAE", 420, 60},     {"DEMO", "ZL_UBAIAEU", 420, 60},    {"DEMO", "ZL_TOUSAI", 420, 80},
    {"DEMO", "ZL_TOUSAIU", 420, 80},
};
// The card messages and the entry's notices, in both common packages.
constexpr const char *kMessages[] = {
    "ZL_CARDP",   "ZL_CANTUSE",    "ZL_NOWCON",     "ZL_CONOK",     "ZL_CONNG",     "ZL_CHOZON",
    "ZL_CKIGENNAI", "ZL_CIRETE",   "ZL_CTUKAEMASU", "ZL_CYOMIKOMI", "ZL_CYOMENAI",  "ZL_CNUITE",
    "ZL_CARDSIXTY", "ZL_KONOGAME", "ZL_CARD1",      "ZL_CARD2",     "ZL_CARD2U",    "ZL_NEARBAD",
    "ZL_NEARYAJI02", "ZL_NEARBATSU", "ZL_NEAROK",   "ZL_NEARYAJI01", "ZL_NEARMARU", "ZL_NEARTXT",
    "ZL_NEARTXTU",
};

uint32_t own_color(const std::string &name) {
  const uint32_t h = kit_name_hash(name.c_str());
  return 0xFF000000u | (0x80u + (h & 0x7F)) << 16 | (0x80u + (h >> 8 & 0x7F)) << 8 | (0x80u + (h >> 16 & 0x7F));
}

void add(std::vector<kit_pack> &packs, const std::string &pack, const std::string &name, float w, float h) {
  for (kit_pack &p : packs) {
    if (p.name != pack) continue;
    for (const kit_model &m : p.models)
      if (m.name == name) return;
    const uint32_t colour = own_color(name);
    kit_texture t;
    t.name = name + "_C";
    t.image = kit_texture_image(8, 8, colour, colour);
    p.textures.push_back(std::move(t));
    const kit_content c{p.name.c_str(), name.c_str(), kit_kind::textured_quad, static_cast<int>(p.textures.size() - 1),
                        colour};
    kit_model m = kit_make_model(c);
    for (auto &pos : m.positions) pos[0] *= w / 2, pos[1] *= h / 2;
    m.radius_sq = (w * w + h * h) / 4;
    p.models.push_back(std::move(m));
    return;
  }
}
}  // namespace

void kit_add_card_pictures(std::vector<kit_pack> &packs) {
  kit_pack select;
  select.name = "SELECT";
  select.model_file = "select_mdl.bin";
  select.texture_file = "select_tex.bin";
  packs.push_back(select);
  for (const picture &p : kPictures) add(packs, p.pack, p.name, p.w, p.h);
  for (const char *pack : {"JGCMN", "UGCMN"})
    for (const char *m : kMessages) add(packs, pack, m, 240, 24);
}

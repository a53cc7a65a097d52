// The pictures of the attract, the between-stage screens, the captions and the ending: flat
// quads of their own colour, sized in pixels, in the packs the screens look them up in, and the
// ending's pack "END".
#include "tools/datakit/model_kit.h"

#include <cstdio>
#include <string>

namespace {
// Lists flat pictures, each with a pack, a name, a pixel size and a colour, and turns them into
// textured quads in the packs the caller passes in. attract_pictures only builds the list.
// kit_add_attract_pictures appends the END pack, finds each picture's pack by name, then adds a
// texture and a model sized to the picture. A colour depends on the name alone, so
// kit_attract_picture_color can recompute it without the list. Three extra textures that belong to
// no picture are added last.
struct picture {
  std::string pack, name;
  float w, h;
  uint32_t color;
};

// A pale colour of its own for each picture, so that the tints the screens apply still show.
uint32_t own_color(const std::string &name) {
  // Each channel takes seven bits of the hash on top of 0x80, so it stays within 0x80..0xFF. A
  // hash of 0x00010203 gives red 83, green 82 and blue 81, that is 0xFF838281.
  const uint32_t h = kit_name_hash(name.c_str());
  return 0xFF000000u | (0x80u + (h & 0x7F)) << 16 | (0x80u + (h >> 8 & 0x7F)) << 8 | (0x80u + (h >> 16 & 0x7F));
}

std::vector<picture> attract_pictures() {
  std::vector<picture> v;
  auto add = [&](const std::string &pack, const std::string &name, float w, float h) {
    v.push_back({pack, name, w, h, own_color(name)});
  };
  // The screens' plates lie over the scene: half-transparent.
  auto plate = [&](const std::string &pack, const std::string &name, float w, float h) {
    // Keeps the name's RGB and swaps the alpha FF for 60, which is 96 of 255.
    v.push_back({pack, name, w, h, (own_color(name) & 0xFFFFFFu) | 0x60000000u});
  };
  // The "U" twin has the same size but hashes its own full name, so the two normally differ in
  // colour.
  auto both = [&](const std::string &pack, const std::string &name, float w, float h) {
    add(pack, name, w, h);
    add(pack, name + "U", w, h);
  };
  // Shared by the numbered names below. The list stores std::string copies, so the next snprintf
  // may overwrite it.
  char n[32];
  // Attract: mission texts, big captions, the maker's and the title's logos.
  for (char c = 'A'; c <= 'F'; ++c) {
    both("DEMO", std::string("ZL_ATT") + c, 420, 28);
    both("DEMO", std::string("ZL_ATBIG") + c, 480, 96);
  }
  add("DEMO", "ZL_MAKERLOGO", 320, 120);
  add("DEMO", "ZL_LOGO01", 360, 140);
  // The standard attention lines and the area map's common pictures.
  for (const char *s : {"ZL_KIOTSUKE", "ZL_BREF", "ZL_PROF", "ZL_NORMA"}) both("GCMN", s, 420, 28);
  plate("GCMN", "ZL_PLATE01", 640, 480);
  add("GCMN", "ZL_ENCAUTION", 240, 24);
  add("GCMN", "ZL_ENNOIZ", 300, 200);
  for (int i = 1; i <= 15; ++i) {
    std::snprintf(n, sizeof n, "ZL_IMAGE%02d", i);
    add("GCMN", n, 300, 200);
  }
  add("FZT", "ZL_COUNTRY", 200, 28);
  // The language packs.
  for (const char *lang : {"JGCMN", "UGCMN"}) {
    add(lang, "ZL_COIN02", 240, 24);
    add(lang, "ZL_COIN03", 240, 24);
    add(lang, "ZL_HBLEC", 380, 1200);
    for (int i = 1; i <= 16; ++i) {
      std::snprintf(n, sizeof n, "ZL_ENA%02d", i);
      add(lang, n, 220, 24);
      // There are 16 ENA lines but only 15 ENB lines, so the last pass stops here.
      if (i == 16) continue;
      std::snprintf(n, sizeof n, "ZL_ENB%02d", i);
      add(lang, n, 240, 26);
    }
    add(lang, "ZL_ENCLEAR00", 60, 24);
    add(lang, "ZL_ENCLEAR01", 60, 24);
    add(lang, "ZL_ENWAKU", 260, 32);
    plate(lang, "ZL_PLATE02", 640, 480);
    plate(lang, "ZL_PLATE03", 600, 400);
    for (const char *s : {"ZL_FUKI01", "ZL_FUKI02", "ZL_FUKI03"}) add(lang, s, 220, 90);
    add(lang, "ZL_SOUSA", 500, 20);
    for (const char *s : {"ZL_PROODESA", "ZL_PROBUCHO", "ZL_PROTERRY", "ZL_PRONAOMI", "ZL_PROCOOP", "ZL_PROPOO",
                          "ZL_PROHANE"})
      add(lang, s, 160, 200);
    add(lang, "ZL_MOKUTAI", 300, 30);
    add(lang, "ZL_KONOKIROKU", 300, 30);
    add(lang, "ZL_TEAMNAME", 140, 28);
  }
  // The stage packs: briefing images and mission texts, and the caption lines.
  const char *const kStages[] = {"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "S10", "S13", "S14", "S15"};
  const char *const kImages[] = {"ZF_IMGODESA", "ZF_IMGBUCHO", "ZF_IMGNAOMI", "ZF_IMGNAOMI", "ZF_IMGCOOP",
                                 "ZF_IMGNAOMI", "ZF_IMGNAOMI", "ZF_IMGTERRY", "ZF_IMGNAOMI", "ZF_IMGPOO",
                                 "ZF_IMGODESA", "ZF_IMGHANE",  "ZF_IMGHANE"};
  const int kMission[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 14, 15};
  for (int i = 0; i < 13; ++i) {
    add(kStages[i], kImages[i], 200, 160);
    std::snprintf(n, sizeof n, "ZF_NORMA%02d", kMission[i]);
    both(kStages[i], n, 400, 120);
  }
  struct caption_group {
    const char *pack;
    // Unused slots are null through aggregate initialisation, and the loop below skips them. The
    // longest group, S8, fills 18 of the 19.
    const char *names[19];
  };
  const caption_group kCaptions[] = {
      {"S1", {"ZF_S01A", "ZF_S01B", "ZF_SERIFU01A", "ZF_SERIFU01B", "ZF_SERIFU01C", "ZF_SERIFU01D"}},
      {"S13", {"ZF_S01A", "ZF_S01B", "ZF_SERIFU01A", "ZF_SERIFU01B", "ZF_SERIFU01C", "ZF_SERIFU01D"}},
      {"S2", {"ZF_S02A", "ZF_S02B", "ZF_S02C", "ZF_S02D", "ZF_SERIFU02A", "ZF_SERIFU02B", "ZF_SERIFU02C",
              "ZF_SERIFU02D", "ZF_SERIFU02E"}},
      {"S3", {"ZF_S03A", "ZF_S03B", "ZF_S03C", "ZF_S03D", "ZF_S03E", "ZF_S03F", "ZF_S03G", "ZF_S03H", "ZF_S03I",
              "ZF_SERIFU03A", "ZF_SERIFU03B", "ZF_SERIFU03C", "ZF_SERIFU03D"}},
      {"S4", {"ZF_SERIFU04A", "ZF_SERIFU04B", "ZF_SERIFU04C"}},
      {"S5", {"ZF_S05A", "ZF_S05B", "ZF_SERIFU05A", "ZF_SERIFU05B", "ZF_SERIFU05C"}},
      {"S6", {"ZF_SERIFU06A", "ZF_SERIFU06B", "ZF_SERIFU06C"}},
      {"S7", {"ZF_SERIFU07A", "ZF_SERIFU07B", "ZF_SERIFU07C", "ZF_SERIFU07D"}},
      {"S8", {"ZF_S08A", "ZF_S08B", "ZF_S08C", "ZF_S08D", "ZF_S08E", "ZF_S08F", "ZF_S08G", "ZF_S08H", "ZF_S08I",
              "ZF_S08J", "ZF_S08K", "ZF_SERIFU08A", "ZF_SERIFU08B", "ZF_SERIFU08C", "ZF_SERIFU08D", "ZF_SERIFU08E",
              "ZF_SERIFU08F", "ZF_SERIFU08G"}},
      {"S9", {"ZF_SERIFU09A"}},
      {"S10", {"ZF_S10A", "ZF_S10B", "ZF_S10C", "ZF_S10D", "ZF_S10E", "ZF_SERIFU10A", "ZF_SERIFU10B",
               "ZF_SERIFU10C", "ZF_SERIFU10D", "ZF_SERIFU10E", "ZF_SERIFU10F", "ZF_SERIFU10G", "ZF_SERIFU10H",
               "ZF_SERIFU10I"}},
      {"S14", {"ZF_S14A", "ZF_S14B", "ZF_S14C", "ZF_SERIFU14A", "ZF_SERIFU14B", "ZF_SERIFU14C", "ZF_SERIFU14D"}},
      {"S15", {"ZF_S15A", "ZF_S15B", "ZF_S15C", "ZF_SERIFU15A", "ZF_SERIFU15B", "ZF_SERIFU15C", "ZF_SERIFU15D"}},
  };
  for (const caption_group &g : kCaptions)
    for (const char *name : g.names)
      if (name) both(g.pack, name, 420, 28);
  // The ending's pictures.
  for (int i = 1; i <= 5; ++i) {
    std::snprintf(n, sizeof n, "ZL_HBEND%02d", i);
    add("END", n, 360, 260);
  }
  return v;
}

}  // namespace

// Gives outside callers the opaque colour. For a plate the RGB matches the model's, but the alpha
// is FF here and 60 there.
uint32_t kit_attract_picture_color(const std::string &name) { return own_color(name); }

namespace {
kit_texture white_texture(const std::string &name, uint32_t w, uint32_t h) {
  kit_texture t;
  t.name = name;
  t.image = kit_texture_image(w, h, 0xFFFFFFFF, 0xFFFFFFFF);
  return t;
}
}  // namespace

// Works on packs in place. A picture whose pack is not in the vector is skipped without an error.
// Each call appends another END and another set of models, so call it once per vector.
void kit_add_attract_pictures(std::vector<kit_pack> &packs) {
  kit_pack end;
  end.name = "END";
  end.model_file = "end_mdl.bin";
  end.texture_file = "end_tex.bin";
  // Must come before the lookups: the ZL_HBEND pictures need END to be found, and growing the
  // vector later would invalidate the pointers find returns.
  packs.push_back(end);
  auto find = [&](const std::string &name) -> kit_pack * {
    for (kit_pack &p : packs)
      if (p.name == name) return &p;
    return nullptr;
  };
  // Each picture samples a texture of its own colour (the overlay draws textures unlit).
  auto colour_index = [&](kit_pack &p, const picture &pic) {
    kit_texture t;
    t.name = pic.name + "_C";
    t.image = kit_texture_image(8, 8, pic.color, pic.color);
    p.textures.push_back(std::move(t));
    return static_cast<int>(p.textures.size() - 1);
  };
  for (const picture &pic : attract_pictures()) {
    kit_pack *p = find(pic.pack);
    if (!p) continue;
    const kit_content c{p->name.c_str(), pic.name.c_str(), kit_kind::textured_quad, colour_index(*p, pic), pic.color};
    kit_model m = kit_make_model(c);
    // Scales by half the size, so corners at -1 and 1 end up the full width and height apart. For
    // 420 by 28 they land at 210 and 14 from the centre.
    for (auto &pos : m.positions) pos[0] *= pic.w / 2, pos[1] *= pic.h / 2;
    // The squared half diagonal, which has to follow the scaling above: 420 by 28 gives (176400 +
    // 784) / 4 = 44296, equal to 210 squared plus 14 squared.
    m.radius_sq = (pic.w * pic.w + pic.h * pic.h) / 4;
    p->models.push_back(std::move(m));
  }
  // The story page's plate and scope mask, and the banner's string texture.
  if (kit_pack *g = find("GCMN")) g->textures.push_back(white_texture("MIS_PLATETE", 64, 64));
  if (kit_pack *c = find("CMN")) {
    dk_image mask(64, 64);
    for (uint32_t y = 0; y < 64; ++y)
      for (uint32_t x = 0; x < 64; ++x) {
        // 31.5 is the middle of pixels 0..63, and subtracting a float keeps the unsigned x from
        // wrapping below zero. The limit of 0.8 on the squared distance is a radius of about 28.6
        // pixels: in row 31, x = 3 is still clear and x = 2 is opaque.
        const float dx = (x - 31.5f) / 32.0f, dy = (y - 31.5f) / 32.0f;
        mask.at(x, y) = dx * dx + dy * dy < 0.8f ? 0x00000000u : 0xFF000000u;  // opaque outside the lens
      }
    c->textures.push_back([&] {
      kit_texture t;
      t.name = "44_SCOPEMASK";
      // Both mask values are black and differ only in alpha, so the format has to carry an alpha
      // channel.
      t.image = dk_dds_encode(mask, dk_dds_format::a8r8g8b8);
      return t;
    }());
  }
  if (kit_pack *f = find("FZT")) f->textures.push_back(white_texture("FONTRENDER", 256, 256));
}

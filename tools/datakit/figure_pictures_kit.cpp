// The hostages' help and thank-you signs (pack "S4", camera-facing pictures in the scene, sized in
// world units) and the mission target's result captions (pack "S10", screen pictures sized in
// pixels, pale so that the white and red tints show).
#include "tools/datakit/model_kit.h"

namespace {
struct sign {
  const char *pack, *name;
  float w, h;
  uint32_t color;
};
constexpr sign kSigns[] = {
    {"S4", "ZF_HELP", 0.9f, 0.45f, 0xFFFFE040},        {"S4", "ZF_THANKYOU", 1.2f, 0.45f, 0xFF60FF80},
    {"S10", "ZF_S10MISSCOMP", 440, 64, 0xFFF0F0F0},    {"S10", "ZF_S10MISSCOMPU", 440, 64, 0xFFF0F0F0},
    {"S10", "ZF_S10MISSFAIL", 440, 64, 0xFFFFFFFF},    {"S10", "ZF_S10MISSFAILU", 440, 64, 0xFFFFFFFF},
};
}  // namespace

void kit_add_figure_pictures(std::vector<kit_pack> &packs) {
  for (const sign &s : kSigns)
    for (kit_pack &p : packs) {
      if (p.name != s.pack) continue;
      kit_texture t;
      t.name = std::string(s.name) + "_C";
      t.image = kit_texture_image(8, 8, s.color, s.color);
      p.textures.push_back(std::move(t));
      const kit_content c{s.pack, s.name, kit_kind::textured_quad, static_cast<int>(p.textures.size() - 1), s.color};
      kit_model m = kit_make_model(c);
      for (auto &pos : m.positions) pos[0] *= s.w / 2, pos[1] *= s.h / 2;
      m.radius_sq = (s.w * s.w + s.h * s.h) / 4;
      p.models.push_back(std::move(m));
      break;
    }
}

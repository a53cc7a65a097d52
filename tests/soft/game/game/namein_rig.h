// A rig for the name entry and the ranking screens: every picture, text, rectangle and sound of a
// frame recorded through the screens' seam, the region and settings from their defaults, the
// four player slots with their sights and triggers set by the test.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/region.h"
#include "core/settings.h"
#include "game/namein.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "game/ranking.h"
#include "game/soldier.h"

struct nm_drawn {
  char kind;  // 'm' model, 't' text, 'f' rectangle
  std::string pack, name;  // model: pack and model name; text: the text
  int x, y;
  uint32_t argb;
  int mode = 0;
  uint32_t flags = 0;
  float sx = 1, sy = 1, depth = 0, ry = 0;
  float x2 = 0, y2 = 0;
  int layer = 0;
};

struct nm_recorder {
  std::vector<nm_drawn> drawn;  // this frame
  std::vector<int> se;          // since the start
  std::vector<std::vector<int>> bgm;  // {id, a, b, extended}
  std::vector<std::string> requested;
  int loaded = 1;

  static nm_recorder *current;
  const nm_drawn *find(const std::string &name) const {
    for (const nm_drawn &d : drawn)
      if (d.name == name) return &d;
    return nullptr;
  }
  int count(const std::string &name) const {
    int n = 0;
    for (const nm_drawn &d : drawn) n += d.name == name;
    return n;
  }
  std::vector<const nm_drawn *> all(const std::string &name) const {
    std::vector<const nm_drawn *> v;
    for (const nm_drawn &d : drawn)
      if (d.name == name) v.push_back(&d);
    return v;
  }
  bool shows(const std::string &name) const { return find(name) != nullptr; }
  std::string texts() const {
    std::string s;
    for (const nm_drawn &d : drawn)
      if (d.kind == 't') s += d.name + "|";
    return s;
  }
};
inline nm_recorder *nm_recorder::current = nullptr;

namespace nm_links {
inline void text(int mode, uint32_t flags, uint32_t argb, int x, int y, float sx, float sy, const char *t) {
  nm_drawn d{'t', "", t, x, y, argb, mode, flags, sx, sy};
  nm_recorder::current->drawn.push_back(d);
}
inline void model(const char *pack, const char *name, float x, float y, float depth, uint32_t argb, float sx, float sy,
                  float, float ry, int) {
  nm_drawn d{'m', pack, name, static_cast<int>(x), static_cast<int>(y), argb, 0, 0, sx, sy, depth, ry};
  nm_recorder::current->drawn.push_back(d);
}
inline void fill(float x1, float y1, float x2, float y2, uint32_t argb, int layer, int) {
  nm_drawn d{'f', "", "", static_cast<int>(x1), static_cast<int>(y1), argb};
  d.x2 = x2, d.y2 = y2, d.layer = layer;
  nm_recorder::current->drawn.push_back(d);
}
inline void se(int id) { nm_recorder::current->se.push_back(id); }
inline void bgm(int id, int a, int b, int ext) { nm_recorder::current->bgm.push_back({id, a, b, ext}); }
inline void request(const char *pack) { nm_recorder::current->requested.push_back(pack); }
inline int loaded() { return nm_recorder::current->loaded; }
inline const namein_links kLinks = {text, model, fill, se, bgm, request, loaded};
}  // namespace nm_links

class NameinRig : public ::testing::Test {
 protected:
  nm_recorder rec;

  void SetUp() override {
    nm_recorder::current = &rec;
    namein_set_links(&nm_links::kLinks);
    region('U');
  }
  void TearDown() override {
    namein_set_links(nullptr);
    nm_recorder::current = nullptr;
  }
  // Region letter (J: kana grid), the settings from their defaults, fresh slots and records.
  void region(char letter) {
    machine_region_reset_for_tests();
    machine_set_region(static_cast<int>(std::string("JAUEK").find(letter)));
    cfg_fill_defaults(cfg_get_block());
    ranking_fill_fallback();
    player_start_game();
    stats_clear_all();
    for (int p = 0; p < 4; ++p) {
      soldier_clear(p);
      player_slot *s = player_get_slot(p);
      s->card_present = 0;
      s->trigger_pressed = 0;
      s->sight_x = s->sight_y = -100;
    }
  }
  // Player p aims at (x, y); fire: the trigger goes down in the next frame.
  void aim(int p, int x, int y, bool fire = false) {
    player_slot *s = player_get_slot(p);
    s->sight_x = static_cast<int16_t>(x);
    s->sight_y = static_cast<int16_t>(y);
    s->trigger_pressed = fire ? 1 : 0;
  }
  template <typename F>
  auto frame(F f) {
    rec.drawn.clear();
    auto r = f();
    for (int p = 0; p < 4; ++p) player_get_slot(p)->trigger_pressed = 0;
    return r;
  }
  // The key of the language's grid with this label.
  static const namein_key &key(const std::string &label) {
    int n = 0;
    const namein_key *keys = namein_grid_keys(&n);
    for (int i = 0; i < n; ++i)
      if (label == keys[i].label) return keys[i];
    ADD_FAILURE() << "no key " << label;
    return keys[0];
  }
  // One shot of player p at a grid key in one frame of f.
  template <typename F>
  auto shoot(int p, const std::string &label, F f) {
    const namein_key &k = key(label);
    aim(p, k.x, k.y, true);
    return frame(f);
  }
  // Frames of f until it returns non-zero (true) or `limit` frames pass.
  template <typename F>
  bool run_until_done(F f, int limit) {
    for (int i = 0; i < limit; ++i)
      if (frame(f)) return true;
    return false;
  }
};

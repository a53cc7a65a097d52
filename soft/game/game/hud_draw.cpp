// The HUD's drawing helpers: pictures by pack and name, the lane, the name bar and its sweep, and
// the flying pieces (breaking hearts, spent cases, gained hearts).
#include "core/log.h"
#include "enemy/enemy.h"
#include "game/hud.h"
#include "game/hud_links.h"
#include "game/hud_local.h"
#include "game/player.h"
#include "game/soldier.h"
#include "gfx/display.h"
#include "gfx/math.h"
#include "gfx/prim2d.h"
#include "gfx/text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace hud {
namespace {
// Queues HUD pictures by pack and name and runs a small pool of flying pieces. The draw helpers
// look a picture up through pic(), drop it when it is missing or fully transparent, and hand the
// rest to the prim2d queue. The fly_ starters fill a free pool slot; fly_frame() then both moves
// and draws the pieces, so the number of calls sets their speed. Colours are packed with alpha in
// the top byte, which with_alpha() replaces.
std::set<std::string> g_missing;  // pictures logged as missing

// Speed, pull and spin are per frame and the angle is in degrees. Pack and name are copied in, cut
// at 7 and 23 characters, so a starter's strings need not outlive its call.
struct flier {
  int kind;  // 0 free, 1 breaking heart, 2 spent case, 3 gained heart
  float x, y, vx, vy, pull, angle, spin, scale, travelled;
  int frame;
  uint32_t colour;
  char pack[8], name[24];
};
constexpr int kFliers = 48;
flier g_fly[kFliers];

// Null means that all 48 slots are busy, and the starters then drop the new piece. The slot is not
// marked here, so the caller must give it a nonzero kind before the next take.
flier *fly_take() {
  for (flier &f : g_fly)
    if (f.kind == 0) return &f;
  return nullptr;
}
float frand(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(rnd_below(1001)) / 1000.0f; }
}  // namespace

model_handle pic(const char *pack, const char *name) {
  const model_handle h = mdl_find_model(pack, name);
  // ZL_NOMODEL is a deliberate request for no picture, so it passes without a log line.
  if (h != gfx_get_nomodel() || std::strcmp(name, "ZL_NOMODEL") == 0) return h;
  std::string key = std::string(pack) + "/" + name;
  // insert() reports true only for a new key, so a picture missing on every frame is still logged
  // once.
  if (g_missing.insert(key).second) sys_log("HUD: picture %s of %s missing\n", name, pack);
  return mdl_no_model;
}

void draw(const char *pack, const char *name, float x, float y, uint32_t argb, float scale, float depth) {
  draw_xy(pack, name, x, y, argb, scale, scale, depth);
}

void draw_xy(const char *pack, const char *name, float x, float y, uint32_t argb, float sx, float sy, float depth) {
  const model_handle h = pic(pack, name);
  if (h == mdl_no_model || (argb >> 24) == 0) return;
  if (sx == 1.0f && sy == 1.0f) prim2d_queue_model(x, y, depth, h, argb, 6);
  else prim2d_queue_model_scaled(x, y, depth, h, argb, sx, sy, 1.0f, 6);
}

void draw_rot(const char *pack, const char *name, float x, float y, uint32_t argb, float scale, float rz, float depth) {
  const model_handle h = pic(pack, name);
  if (h == mdl_no_model || (argb >> 24) == 0) return;
  prim2d_queue_model_xform(x, y, depth, h, argb, scale, scale, 1.0f, 0.0f, 0.0f, rz, 6);
}

const char *common() { return hud_common_pack(); }

const char *lang_name(const char *base, char *out, int size) {
  std::snprintf(out, static_cast<size_t>(size), "%s%s", base, hud_lang_is_japanese() ? "" : "U");
  return out;
}

int centre() { return gfx_get_total_width() > 0 ? gfx_get_total_width() / 2 : 640; }

int lane_x(int player) {
  const player_slot *s = player_get_slot(player);
  return s ? s->lane[0] : 0;
}

int clamp_alpha(int a) { return a < 0 ? 0 : a > 255 ? 255 : a; }
uint32_t with_alpha(uint32_t rgb, int alpha) {
  // The clamp lets fades overshoot: -25 becomes 0 and 300 becomes 255, where a plain shift would
  // wrap to a wrong alpha.
  return static_cast<uint32_t>(clamp_alpha(alpha)) << 24 | (rgb & 0xffffffu);
}
int rnd_pm(int amplitude) { return amplitude > 0 ? rnd_below(2 * amplitude + 1) - amplitude : 0; }

void name_bar(int player, int y, const char *message, const char *japanese_glyphs, int frame, int alpha) {
  const int lx = lane_x(player);
  const player_slot *s = player_get_slot(player);
  prim2d_fill_rect(static_cast<float>(lx + 48), static_cast<float>(y - 10), static_cast<float>(lx + 288),
                   static_cast<float>(y + 10), with_alpha(0, alpha), 0, 0, 0, 6);
  const uint32_t white = with_alpha(0xffffff, alpha);
  const int mode = hud_lang_is_japanese() ? 2 : 1;
  int x = lx + 52;
  // The printers' results count units of 8 pixels; with an 8 pixel gap added, x ends up where the
  // next piece of text starts.
  x += 8 * player_draw_name(player, mode, text_align_vcentre, white, x, y) + 8;
  if (s) x += 8 * rank_print_name(s->rank, mode, text_align_vcentre, 0, x, y, white) + 8;
  if (hud_lang_is_japanese()) text_print_at(2, 0x40004, white, x, y, "%s", japanese_glyphs);
  else text_print_at(1, text_align_vcentre, white, x, y, "%s", message);
  // The sweep: one more block every third frame, 16 pixels apart, the newest in black and large.
  const int n = frame / 3 < 14 ? frame / 3 : 14;
  for (int k = 0; k < n; ++k) {
    // At frame 3 there is one block at scale 13; at frame 39 there are 13, the newest at scale 1.
    // From frame 42 the count stays at 14 and no block is the black one any more.
    const bool newest = k == n - 1 && n < 14;
    text_print_scaled(1, 0x40004, newest ? with_alpha(0, alpha) : with_alpha(0xffffff, alpha / 3), lx + 48 + 16 * k, y,
                      newest ? static_cast<float>(14 - n) : 1.0f, newest ? static_cast<float>(14 - n) : 1.0f, "}");
  }
}

void fly_heart_break(float x, float y) {
  if (flier *f = fly_take()) {
    *f = flier{1, x, y, frand(-1.0f, 1.0f), -frand(1.5f, 3.5f), frand(1.0f, 2.0f) / 10.0f, 0, 10, 1.0f, 0, 0,
               0xffffffffu, "", ""};
    std::snprintf(f->pack, sizeof f->pack, "%s", common());
    std::snprintf(f->name, sizeof f->name, "ZL_HEART00");
  }
}

void fly_shell(float x, float y, const char *pack, const char *name) {
  if (flier *f = fly_take()) {
    *f = flier{2, x, y, 2.0f, -frand(4.0f, 5.0f), frand(2.0f, 4.0f) / 10.0f, 0, 10, 1.0f, 0, 0, 0xffffffffu, "", ""};
    std::snprintf(f->pack, sizeof f->pack, "%s", pack);
    std::snprintf(f->name, sizeof f->name, "%s", name);
  }
}

void fly_heart_gain(float x, float y, uint32_t colour) {
  if (flier *f = fly_take()) {
    *f = flier{3, x, y, 0, 0, 0, 0, 0, 0.2f, 0, 0, colour, "", ""};
    std::snprintf(f->pack, sizeof f->pack, "%s", common());
    std::snprintf(f->name, sizeof f->name, "ZL_HEART00");
  }
}

void fly_reset() {
  for (flier &f : g_fly) f.kind = 0;
}

int fly_count() {
  int n = 0;
  for (const flier &f : g_fly) n += f.kind != 0;
  return n;
}

void fly_frame() {
  constexpr float kDeg = 3.14159265f / 180.0f;
  for (flier &f : g_fly) {
    if (f.kind == 0) continue;
    ++f.frame;
    if (f.kind == 3) {  // grows to full size, then fades
      f.scale = f.scale + 0.1f > 1.0f ? 1.0f : f.scale + 0.1f;
      // Full alpha holds through frame 20, then drops by 25 a frame: frame 30 draws at 5 and frame
      // 31 frees the slot.
      const int a = f.frame < 20 ? 255 : 255 - 25 * (f.frame - 20);
      if (a <= 0) {
        f.kind = 0;
        continue;
      }
      draw(f.pack, f.name, f.x, f.y, with_alpha(f.colour, a), f.scale);
      continue;
    }
    f.x += f.vx;
    f.y += f.vy;
    f.vy += f.pull;
    f.angle += f.spin;
    if (f.kind == 1) f.scale = f.scale > 0.02f ? f.scale - 0.02f : 0.0f;
    // Only vertical movement is added up, rise and fall alike, so a piece ends after 512 pixels of
    // it or once it is 64 below the 480 line.
    f.travelled += std::fabs(f.vy);
    if (f.travelled >= 512.0f || f.y > 480.0f + 64.0f) {
      f.kind = 0;
      continue;
    }
    draw_rot(f.pack, f.name, f.x, f.y, f.colour, f.scale, f.angle * kDeg);
  }
}
}  // namespace hud

void hud_heart_gain(int x, int y, unsigned colour) { hud::fly_heart_gain(static_cast<float>(x), static_cast<float>(y), colour); }

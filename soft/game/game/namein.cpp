// The character grids, the name checks, the title table, the key handling shared by the grids
// and the pad, the profile screen's name grid and the ranking's team-name entry.
#include "game/namein.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/settings.h"
#include "core/sound.h"
#include "game/hud.h"
#include "game/namein_local.h"
#include "game/player.h"
#include "game/results.h"
#include "game/soldier.h"
#include "game/weapon.h"
#include "gfx/display.h"
#include "gfx/model_files.h"
#include "gfx/model_table.h"
#include "gfx/prim2d.h"
#include "gfx/text.h"
#include "io/gunsensor.h"
#include "platform/os/text_codec.h"

// Turns a player's aim and trigger into typed names, for the soldier card or for the ranking's
// team name. In each entry frame the keys of the current grid are tested against the sight; a shot
// key adds a code, takes one back or ends the entry, which checks the name against the refusal
// words. Names stay as five code bytes, 255 meaning an empty cell, and become text only for
// drawing and comparing. Key animation is shared by the players, while entries and grid states are
// per player. The reset or init call must come first, as it sets the timers and empties the names.
key_anim g_grid_anim[kNameinKanaKeys];
entry_name g_entry[4];
grid_state g_grid[4];

namespace {

// ---- real drawing and sound ----
void real_text(int mode, uint32_t flags, uint32_t argb, int x, int y, float sx, float sy, const char *text) {
  if (sx == 1.0f && sy == 1.0f) text_print_at(mode, flags, argb, x, y, "%s", text);
  else text_print_scaled(mode, flags, argb, x, y, sx, sy, "%s", text);
}
void real_model(const char *pack, const char *name, float x, float y, float depth, uint32_t argb, float sx, float sy,
                float sz, float ry, int blend) {
  const model_handle h = mdl_find_model(pack, name);
  // A picture that cannot be found is skipped, so the rest of the screen still draws.
  if (h == mdl_no_model) return;
  prim2d_queue_model_xform(x, y, depth, h, argb, sx, sy, sz, 0, ry, 0, blend);
}
void real_fill(float x1, float y1, float x2, float y2, uint32_t argb, int layer, int blend) {
  prim2d_fill_rect(x1, y1, x2, y2, argb, 0, 0, layer, blend);
}
void real_se(int id) { snd_play_se(id); }
void real_bgm(int id, int a, int b, int extended) {
  if (extended) snd_play_bgm_ex(id, a, b);
  else snd_play_bgm(id);
}
void real_request(const char *pack) {
  const int i = mdl_find_pack(pack);
  // A negative index means the pack name is unknown, and nothing is requested.
  if (i >= 0) mdl_request_load(i);
}
int real_loaded() { return mdl_is_load_done(); }
const namein_links kReal = {real_text, real_model, real_fill, real_se, real_bgm, real_request, real_loaded};
// Starts at the real calls and is not null afterwards either, because namein_set_links() swaps
// null for them; namein_io() relies on this.
const namein_links *g_links = &kReal;

// ---- the grids ----
// Kana columns 0..16: first code and count, from row 0 down.
constexpr uint8_t kKanaColumns[17][2] = {{0, 5},  {5, 5},  {10, 5}, {15, 5}, {20, 5}, {25, 5}, {30, 5}, {35, 3}, {38, 5},
                                         {43, 3}, {46, 5}, {51, 5}, {56, 5}, {61, 5}, {66, 5}, {71, 5}, {76, 5}};
// In both grids a key's array index equals its code, and the same index selects its entry in
// g_grid_anim.
namein_key g_kana[kNameinKanaKeys];
namein_key g_latin[kNameinLatinKeys];
bool g_keys_ready = false;

void build_keys() {
  for (int k = 0; k < 17; ++k)
    for (int r = 0; r < kKanaColumns[k][1]; ++r) {
      // Codes run down each column: column 2, row 3 gives code 10 + 3 = 13, centred at x = 56 +
      // 126 = 182 and y = 96 + 189 = 285.
      const int c = kKanaColumns[k][0] + r;
      g_kana[c] = {namein_kana_label(c), static_cast<uint16_t>(c), kKeyCharacter, 30, 30,
                   static_cast<int16_t>(56 + 63 * k), static_cast<int16_t>(96 + 63 * r)};
    }
  // Latin codes run along rows of 13: code 30 is column 4 of row 2, centred at x = 182 + 252 = 434
  // and y = 96 + 126 = 222.
  for (int c = 0; c < kNameinLatinCodes; ++c)
    g_latin[c] = {namein_latin_label(c), static_cast<uint16_t>(c), kKeyCharacter, 30, 30,
                  static_cast<int16_t>(182 + 63 * (c % 13)), static_cast<int16_t>(96 + 63 * (c / 13))};
  g_kana[81] = {namein_kana_label(81), 81, kKeyBack, 72, 31, 1176, 96};
  g_kana[82] = {namein_kana_label(82), 82, kKeyEnd, 72, 31, 1176, 160};
  g_latin[52] = {namein_latin_label(52), 52, kKeyBack, 72, 31, 1176, 96};
  g_latin[53] = {namein_latin_label(53), 53, kKeyEnd, 72, 31, 1176, 160};
  // Set last, so the getters build the grids on first use and then return the same static arrays.
  g_keys_ready = true;
}

constexpr player_title kTitles[kPlayerTitles] = {
    /*0*/ {"エース", "ACE", "ACE"},
    /*1*/ {"ブレイン", "BRAIN", "BRAIN"},
    /*2*/ {"スパイシー", "SPICY", "SPICY"},
    /*3*/ {"ブレイク", "BRAKE", "BRAKE"},
    /*4*/ {"マッスル", "MUSCLE", "MUSCLE"},
    /*5*/ {"スカルプ", "THUNDER", "THUNDER"},
    /*6*/ {"スレンダー", "SLENDER", "SLENDER"},
    /*7*/ {"ファング", "FANG", "FANG"},
    /*8*/ {"スモーカー", "SMOKER", "SMOKER"},
    /*9*/ {"マグナム", "MAGNUM", "MAGNUM"},
    /*10*/ {"ハイエナ", "HYENA", "HYENA"},
    /*11*/ {"フロッグ", "FLOG", "FLOG"},
    /*12*/ {"ウルフ", "WOLF", "WOLF"},
    /*13*/ {"ファルコン", "FALCON", "FALCON"},
    /*14*/ {"タイガー", "TIGER", "TIGER"},
    /*15*/ {"カオス", "CHAOS", "CHAOS"},
    /*16*/ {"クラウド", "CLOUD", "CLOUD"},
    /*17*/ {"ハリケーン", "ICE", "ICE"},
    /*18*/ {"チェリー", "CHERRY", "CHERRY"},
    /*19*/ {"バグ", "BUG", "BUG"},
    /*20*/ {"アクセル", "MONSTER", "MONSTER"},
    /*21*/ {"ルーキー", "ROOKIE", "ROOKIE"},
    /*22*/ {"アトミック", "ATOMIC", "ATOMIC"},
    /*23*/ {"ロマンス", "ROMANCE", "ROMANCE"},
    /*24*/ {"スネーク", "SNAKE", "SNAKE"},
    /*25*/ {"ジパング", "NINJA", "NINJA"},
    /*26*/ {"フジヤマ", "FUJIYAMA", "FUJIYAMA"},
    /*27*/ {"ヤマト", "YAMATO", "YAMATO"},
    /*28*/ {"サムライ", "SAMURAI", "SAMURAI"},
    /*29*/ {"ヒップ", "HIP", "HIP"},
    /*30*/ {"フォックス", "FOX", "FOX"},
    /*31*/ {"ラビット", "RABBIT", "RABBIT"},
    /*32*/ {"クラブ", "CRAB", "CRAB"},
    /*33*/ {"イーグル", "EAGLE", "EAGLE"},
};
// The Japanese titles as Shift-JIS, made once.
char g_title_sjis[kPlayerTitles][16];
// The Japanese pointers refer to g_title_sjis, whose static storage keeps them valid after the
// build.
player_title g_titles[kPlayerTitles];
bool g_titles_ready = false;

void build_titles() {
  for (int i = 0; i < kPlayerTitles; ++i) {
    // A failed conversion leaves an empty title, so callers still get a printable string.
    if (os_utf8_to_cp932(kTitles[i].japanese, g_title_sjis[i], sizeof g_title_sjis[i]) < 0) g_title_sjis[i][0] = 0;
    g_titles[i] = {g_title_sjis[i], kTitles[i].language7, kTitles[i].other};
  }
  g_titles_ready = true;
}

// ---- the ranking's name entry ----
struct ranking_entry_state {
  // The timer counts down during entry; end_count counts up once the name is final.
  uint16_t timer, end_count;
  float star_angle;
  // step drives the fade: 0 in, 1 hold, 2 out. phase drives the name: 0 typing, 1 final and
  // flashing, 2 ready for the fade-out.
  uint8_t step, phase, cursor, bar_alpha, player, alpha, hover_alpha, press_count;
  uint8_t name[5];
};
ranking_entry_state g_rk;

int check_latin_text(const uint8_t *name5) {
  uint8_t folded[5];
  // Lower-case codes sit 26 above their capitals, so 30 becomes 4. The copy leaves the typed name
  // itself in its original case.
  for (int i = 0; i < 5; ++i) folded[i] = name5[i] >= 26 && name5[i] <= 51 ? static_cast<uint8_t>(name5[i] - 26) : name5[i];
  char text[32];
  if (namein_name_text(folded, false, text, sizeof text) == 0) return -1;
  // The whole name must equal a word to be refused; a word contained in a longer name passes. The
  // empty entry ends the loop.
  for (const char *const *w = namein_refusal_latin(); **w; ++w)
    if (std::strcmp(text, *w) == 0) return 1;
  return 0;
}

int check_kana_text(const uint8_t *name5) {
  char text[32];
  if (namein_name_text(name5, true, text, sizeof text) == 0) return -1;
  for (const char *const *w = namein_refusal_kana(); **w; ++w)
    if (std::strcmp(text, *w) == 0) return 1;
  return 0;
}

// The first six character or BACK presses each give back up to five seconds, never beyond 900.
void extend_time(ranking_entry_state &r) {
  // A timer of 800 would reach 950 and is held at 900, while 300 becomes 450.
  if (r.press_count++ <= 5) r.timer = static_cast<uint16_t>(r.timer + 150 >= 900 ? 900 : r.timer + 150);
}

// END or the time-out: a refused or empty name becomes the default team name.
void finish_name(ranking_entry_state &r, bool japanese) {
  const int verdict = japanese ? namein_check_kana(r.name) : namein_check_latin(r.name);
  // Both -1 for an empty name and 1 for a refused one lead here.
  if (verdict != 0) namein_default_name(r.name);
  // Leaving phase 0 stops further typing and starts the closing count in ranking_namein_frame().
  r.phase = 1;
}

// Every key of the grid in force hit-tested by one sight; the key shot in this frame, or null
// (the keys do not overlap).
const namein_key *grid_hit(const player_slot &s) {
  int count = 0;
  const namein_key *keys = namein_grid_keys(&count);
  const namein_key *shot = nullptr;
  // The loop goes on after a hit, because the test also marks the key under the sight as hovered.
  for (int i = 0; i < count; ++i)
    if (namein_key_hit(s, keys[i].x, keys[i].y, keys[i].half_w, keys[i].half_h, &g_grid_anim[i])) shot = &keys[i];
  // The player number comes from pointer subtraction, so s has to refer to an element of the slot
  // array, not to a copy.
  if (shot) sys_log("namein: frame %d: player %d shoots key %d\n", gfx_get_frame_count(),
                    static_cast<int>(&s - player_get_slot(0)), shot->code);
  return shot;
}

int lane_left(int p) {
  const player_slot *s = player_get_slot(p);
  return s ? s->lane[0] : 0;
}

}  // namespace

// Only the pointer is kept, so the caller's table must outlive its use.
void namein_set_links(const namein_links *links) { g_links = links ? links : &kReal; }
const namein_links &namein_io() { return *g_links; }

const namein_key *namein_kana_keys() {
  if (!g_keys_ready) build_keys();
  return g_kana;
}
const namein_key *namein_latin_keys() {
  if (!g_keys_ready) build_keys();
  return g_latin;
}
const namein_key *namein_grid_keys(int *count) {
  const bool ja = hud_lang_is_japanese() != 0;
  *count = ja ? kNameinKanaKeys : kNameinLatinKeys;
  return ja ? namein_kana_keys() : namein_latin_keys();
}

const player_title *player_title_entry(int code) {
  if (code < 0 || code >= kPlayerTitles) return nullptr;
  if (!g_titles_ready) build_titles();
  return &g_titles[code];
}

const char *player_title_text(int code, int p, int language) {
  const player_title *t = player_title_entry(code);
  // Player 2 with an unknown code gets title 32; a player number outside 0..3 gets title 30.
  if (!t) t = player_title_entry(30 + (p >= 0 && p < 4 ? p : 0));
  return language == 6 ? t->japanese : language == 7 ? t->language7 : t->other;
}

uint8_t namein_pulse_alpha(int t) {
  // The sine term spans 0 to 2, giving 96 to 192, and t = 0 gives 144. One pulse lasts about 31
  // ticks.
  return static_cast<uint8_t>(static_cast<int>((std::sin(0.2 * static_cast<double>(t)) + 1.0) * 48.0 + 96.0));
}

int namein_name_text(const uint8_t *name5, bool japanese, char *out, int out_size) {
  int n = 0;
  out[0] = 0;
  for (int i = 0; i < 5; ++i) {
    // Empty cells are skipped, not printed as blanks, so the remaining labels join up.
    if (name5[i] == 255) continue;
    const char *label = japanese ? namein_kana_label(name5[i]) : namein_latin_label(name5[i]);
    const int len = static_cast<int>(std::strlen(label));
    // Stopping at equality keeps one byte for the terminator. Labels are copied whole, so a
    // two-byte character is not cut in half.
    if (n + len >= out_size) break;
    std::memcpy(out + n, label, static_cast<size_t>(len));
    n += len;
    out[n] = 0;
  }
  return n;
}

int namein_check_kana(const uint8_t *name5) { return check_kana_text(name5); }
int namein_check_latin(const uint8_t *name5) { return check_latin_text(name5); }
// A player outside 0..3 gives -1, the same answer as an empty name.
int namein_check_kana_player(int p) { return p >= 0 && p < 4 ? check_kana_text(g_entry[p].name) : -1; }
int namein_check_latin_player(int p) { return p >= 0 && p < 4 ? check_latin_text(g_entry[p].name) : -1; }

entry_name *namein_entry(int p) { return p >= 0 && p < 4 ? &g_entry[p] : nullptr; }

void namein_default_name(uint8_t *name5) {
  // 255 pads the unused cells, so both defaults fill the full five bytes.
  static constexpr uint8_t kJapanese[5] = {54, 34, 39, 255, 255};
  static constexpr uint8_t kLatin[5] = {14, 23, 4, 11, 255};
  std::memcpy(name5, hud_lang_is_japanese() ? kJapanese : kLatin, 5);
}

void namein_draw_grid(int alpha, int hover_alpha) {
  const bool ja = hud_lang_is_japanese() != 0;
  int count = 0;
  const namein_key *keys = namein_grid_keys(&count);
  const namein_links &io = namein_io();
  for (int i = 0; i < count; ++i) {
    const namein_key &k = keys[i];
    key_anim &a = g_grid_anim[i];
    // The highlight is queued before the label that belongs on top of it.
    if (a.hovered)
      io.model("SELECTS", k.kind == kKeyCharacter ? "ZL_NMRED01" : "ZL_NMRED3", k.x, k.y, 0, with_alpha(kRed, hover_alpha),
               1, 1, 1, 0, 6);
    const uint32_t c = with_alpha(a.hovered ? kYellow : kWhite, alpha);
    if (k.kind == kKeyCharacter) io.text(7, ja ? 0x60006u : 0x60000u, c, k.x, k.y, a.scale, a.scale, k.label);
    else io.text(2, 0x60002u, c, k.x, k.y, a.scale, a.scale, k.label);
    // A key shot at scale 0.2 grows by 0.2 per draw, back to full size within a few frames.
    if (a.scale < 1.0f) a.scale += 0.2f;
    // The mark lasts for one draw, so the hit test must set it again each frame while the sight
    // stays on the key.
    a.hovered = 0;
  }
}

int namein_key_hit(const player_slot &s, int x, int y, int half_w, int half_h, key_anim *anim) {
  const int dx = s.sight_x - x, dy = s.sight_y - y;
  // The edges count as inside: a half width of 30 accepts offsets from -30 to 30.
  if (dx < -half_w || dx > half_w || dy < -half_h || dy > half_h) return 0;
  anim->hovered = 1;
  // Aiming alone sets the hover mark; only a trigger press counts as a shot.
  if (!s.trigger_pressed) return 0;
  anim->scale = 0.2f;
  namein_io().se(5);
  return 1;
}

void namein_draw_sight(int p, int x, int y) {
  const player_slot *s = player_get_slot(p);
  if (!s) return;
  gunsensor_set_smoothing(p, 2);
  namein_io().model("CMN", "ZL_SIGHT03", static_cast<float>(x), static_cast<float>(y), 0, s->colour, 1, 1, 1, 0, 6);
  if (s->trigger_pressed) namein_io().se(weapon_shot_sound(0, 1, p));  // the one-player entry p
}

void namein_draw_countdown(int x, int y, int seconds) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d", seconds);
  // The black copy two pixels lower goes first and forms the shadow of the red digits.
  namein_io().text(7, 0x60000u, 0xFF000000u, x, y + 2, 1, 1, digits);
  namein_io().text(7, 0x60000u, 0xFFFF0000u, x, y, 1, 1, digits);
}

// ---- name grid of the profile screen ----
int namein_grid_player(int p) {
  const player_slot *s = player_get_slot(p);
  soldier_record *card = soldier_get(p);
  if (!s || !card) return 1;
  grid_state &g = g_grid[p];
  entry_name &e = g_entry[p];
  const namein_links &io = namein_io();
  const bool ja = hud_lang_is_japanese() != 0;
  const int L = s->lane[0];
  // A first byte of 254 or 255 marks a card without a name; any other card has nothing to enter.
  // The done test comes first because END writes the name to the card, which would otherwise end
  // the closing flash on the next frame.
  if (!g.done && (!s->card_present || (card->name[0] != 255 && card->name[0] != 254))) return 1;
  if (g.timer != 0)
    for (int i = 0; i < 5; ++i) {
      const int x = L + 92 + 34 * i;
      if (e.name[i] != 255) {
        // For the first 30 frames after acceptance the text alternates, two frames white and two
        // black.
        const bool flash = g.done && g.done_count < 30 && (g.done_count & 3) < 2;
        const char *label = ja ? namein_kana_label(e.name[i]) : namein_latin_label(e.name[i]);
        io.text(7, ja ? 0x60006u : 0x60000u, flash ? 0xFFFFFFFFu : 0xFF000000u, x, 408, 1, 1, label);
      } else if (!g.done) {
        io.text(7, 0x60000u, 0xFF000000u, x, 408, 1, 1, "_");
      }
    }
  // The count is compared before it rises, so 61 calls return 0 and the next one returns 1.
  if (g.done) return g.done_count++ > 60 ? 1 : 0;
  // Time ran out without an accepted name: the notices show for 91 calls, and the card is left
  // unchanged.
  if (g.timer == 0) {
    io.model(hud_common_pack(), "ZL_MAIAWAZU", L + 160, 220, 0, 0xFFFFFFFFu, 1, 1, 1, 0, 6);
    io.model(hud_common_pack(), "ZL_JIKAIIRE", L + 160, 260, 0, 0xFFFFFFFFu, 1, 1, 1, 0, 6);
    return g.end_count++ > 90 ? 1 : 0;
  }
  if ((g.timer & 7) < 4) io.fill(L + 76 + 34 * g.cursor, 392, L + 108 + 34 * g.cursor, 424, 0xFFFFFFFFu, 1, 6);
  g.bar_alpha = namein_pulse_alpha(g.timer);
  io.model("SELECTS", "ZL_NMWHBAR", L + 160, 408, 0, with_alpha(kWhite, g.bar_alpha), 1, 1, 1, 0, 6);
  namein_draw_sight(p, s->sight_x, s->sight_y);
  if (const namein_key *shot = grid_hit(*s)) {
    const namein_key &k = *shot;
    if (k.kind == kKeyCharacter) {
      // With five codes stored, further characters are ignored until BACK frees a cell.
      if (g.cursor < 5) e.name[g.cursor++] = static_cast<uint8_t>(k.code);
    } else if (k.kind == kKeyBack) {
      if (g.cursor > 0) e.name[--g.cursor] = 255;
    } else {
      const int r = ja ? namein_check_kana_player(p) : namein_check_latin_player(p);
      if (r != 0) {
        // 1 stands for a refused name and 2 for an empty one; each picks its own notice below.
        g.message = r == 1 ? 1 : 2;
        g.message_count = 0;
        g.cursor = 0;
        io.se(225);
        // Entry starts again from the first cell, which matches the cursor reset above.
        std::memset(e.name, 255, 5);
      } else {
        std::memcpy(card->name, e.name, 5);
        // 253 lies outside the title table, for which player_title_text() gives the player's
        // default title.
        player_get_slot(p)->title = 253;
        io.se(287);
        g.done = 1;
      }
    }
  }
  if (g.message == 1 || g.message == 2) {
    // The notice is drawn for 90 frames and then cleared; typing continues meanwhile.
    if (g.message_count++ >= 90) {
      g.message = 0;
      g.message_count = 0;
    } else {
      const char *pic = g.message == 1 ? "ZL_CMOUNAMAIRE" : "ZL_CNAMAIRE";
      io.model(hud_common_pack(), pic, L + 161, 384, 0, 0xFFFFFFFFu, 1, 1, 1, 0, 6);
      // Bit 1 of the count switches the colour every two frames between red and yellow, over the
      // white copy one pixel away.
      io.model(hud_common_pack(), pic, L + 160, 383, 0, g.message_count & 2 ? 0xFFFF0000u : 0xFFFFFF00u, 1, 1, 1,
               0, 6);
    }
  }
  --g.timer;
  return 0;
}

void namein_reset_states() {
  for (int p = 0; p < 4; ++p) {
    g_grid[p] = grid_state{};
    // 1800 frames are 60 seconds at the 30 per second used by the ranking's countdown.
    g_grid[p].timer = 1800;
    // Only the name is emptied; sex and age in the same entry stay as they are.
    std::memset(g_entry[p].name, 255, 5);
  }
}

// ---- the ranking's team-name entry ----
void ranking_namein_init() {
  g_rk = ranking_entry_state{};
  g_rk.timer = 900;
  const int best = result_best_player();
  g_rk.player = static_cast<uint8_t>(best >= 0 && best < 4 ? best : 0);
  std::memset(g_rk.name, 255, 5);
  // Scale 0 makes the keys grow in from nothing, and old hover marks are dropped.
  for (key_anim &a : g_grid_anim) a = key_anim{0.0f, 0};
}

// The five raw codes are copied, so the name is final only once phase has left 0.
void ranking_namein_copy_name(ranking_row *row) { std::memcpy(row->name, g_rk.name, 5); }

int ranking_namein_frame() {
  ranking_entry_state &r = g_rk;
  const namein_links &io = namein_io();
  const bool ja = hud_lang_is_japanese() != 0;
  switch (r.step) {
    case 0:
      // Steps of 25 bring alpha to 250 in ten frames, and the eleventh moves on. Typing does not
      // wait for this, since it depends on phase alone.
      if (r.alpha >= 250) r.step = 1;
      else r.alpha = static_cast<uint8_t>(r.alpha + 25);
      break;
    case 1:
      if (r.phase != 2) break;
      r.step = 2;
      [[fallthrough]];
    default:
      // From 250, steps of 25 land exactly on 0, so this equality is reached; the call then
      // returns without drawing.
      if (r.alpha == 0) return 1;
      r.alpha = static_cast<uint8_t>(r.alpha - 25);
      break;
  }
  const int a = r.alpha;
  const int L = lane_left(r.player);
  const player_slot *s = player_get_slot(r.player);
  io.model("SELECTS", ja ? "ZL_NMPLATE02" : "ZL_NMPLATE02U", 640, 240, 0, with_alpha(kWhite, a), 1, 1, 1, 0, 6);
  io.model("SELECTS", "ZL_NMTITLETM", 640, 25, 0, with_alpha(kWhite, a), 1, 1, 1, 0, 6);
  io.model("GCMN", "ZL_LEADER00", L + 160, 440, 2, with_alpha(s->colour, a), 0.7f, 0.7f, 0.7f, 0, 6);
  io.model("GCMN", "ZLU_STAR", L + 110, 440, 1, with_alpha(kWhite, a), 0.7f, 0.7f, 0.7f, r.star_angle, 6);
  io.model("GCMN", "ZLU_STAR", L + 210, 440, 1, with_alpha(kWhite, a), 0.7f, 0.7f, 0.7f, r.star_angle, 6);
  io.model(hud_common_pack(), "ZL_JRESULTFONT12", L + 160, 440, 0, with_alpha(kWhite, a), 0.7f, 0.7f, 0.7f, 0, 6);
  constexpr float kPi = 3.14159265f;
  // Taking off half a turn at 90 degrees keeps the angle within one half-turn sweep; each frame
  // adds 10 degrees.
  if (r.star_angle >= kPi / 2) r.star_angle -= kPi;
  r.star_angle += kPi / 18;
  // The grid is drawn before the hit test further down, so a hover or shot shows one frame later.
  namein_draw_grid(a, r.hover_alpha);
  r.hover_alpha = namein_pulse_alpha(r.timer);
  if (r.timer != 0)
    for (int i = 0; i < 5; ++i) {
      const int x = 555 + 34 * i;
      if (r.name[i] != 255) {
        const bool flash = r.phase == 1 && r.end_count < 30 && (r.end_count & 3) < 2;
        const char *label = ja ? namein_kana_label(r.name[i]) : namein_latin_label(r.name[i]);
        io.text(7, ja ? 0x60006u : 0x60000u, with_alpha(flash ? kWhite : kBlack, a), x, 408, 1, 1, label);
      } else if (r.phase == 0) {
        io.text(7, 0x60000u, with_alpha(kBlack, a), x, 408, 1, 1, "_");
      }
    }
  if (r.phase == 0) {
    if ((r.timer & 7) < 4) io.fill(539 + 34 * r.cursor, 392, 571 + 34 * r.cursor, 424, 0xFFFFFFFFu, 1, 6);
    r.bar_alpha = namein_pulse_alpha(r.timer);
    io.model("SELECTS", "ZL_NMWHBAR", 640, 408, 0, with_alpha(kWhite, r.bar_alpha), 1, 1, 1, 0, 6);
    // Integer division shows whole seconds: 899 gives 29, and the last 30 ticks show 00.
    namein_draw_countdown(1176, 285, r.timer / 30);
    namein_draw_sight(r.player, s->sight_x, s->sight_y);
    if (const namein_key *shot = grid_hit(*s)) {
      const namein_key &k = *shot;
      if (k.kind == kKeyCharacter) {
        if (r.cursor < 5) {
          r.name[r.cursor++] = static_cast<uint8_t>(k.code);
          // A character earns time only when it is stored, whereas BACK below earns it even on an
          // empty name.
          extend_time(r);
        }
      } else if (k.kind == kKeyBack) {
        if (r.cursor > 0) r.name[--r.cursor] = 255;
        extend_time(r);
      } else {
        finish_name(r, ja);
        io.se(287);
      }
    }
    // The phase test keeps a name ended by END in this frame from being finished twice. At
    // time-out the unsigned timer wraps from 0 to 65535, so the default name still passes the
    // non-zero test above and is drawn.
    if (r.timer-- == 0 && r.phase == 0) {
      finish_name(r, ja);
      io.se(5);
    }
  }
  // After 61 frames in the closing phase the next one sets 2, which step 1 sees on the following
  // call and starts the fade-out.
  if (r.phase != 0 && r.end_count++ > 60) r.phase = 2;
  return 0;
}

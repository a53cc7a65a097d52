// The game end's profile screen: the sex and age pad in each card holder's lane, then the name
// grid shared by every card holder without a name.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "game/hud.h"
#include "game/namein.h"
#include "game/namein_local.h"
#include "game/player.h"
#include "game/ranking.h"
#include "game/soldier.h"

namespace {
// Collects the sex and age missing from each player's card, then passes to the shared name grid.
// profile_screen_init notes what the four cards lack and clears the entry state; profile_screen is
// then called once a frame until it returns 1. Its steps wait for the SELECTS pack, run
// profile_entry_player for the four lanes, run the grid, fade it out and cover the screen in
// black. A lane's choices gather in g_pad and g_entry and reach the card when OK is hit.
constexpr profile_key kPad[kProfileKeys] = {
    {"0", "0", 0, kPadDigit, 24, 24, 60, 257},     {"1", "1", 1, kPadDigit, 24, 24, 110, 257},
    {"2", "2", 2, kPadDigit, 24, 24, 160, 257},    {"3", "3", 3, kPadDigit, 24, 24, 210, 257},
    {"4", "4", 4, kPadDigit, 24, 24, 260, 257},    {"5", "5", 5, kPadDigit, 24, 24, 60, 307},
    {"6", "6", 6, kPadDigit, 24, 24, 110, 307},    {"7", "7", 7, kPadDigit, 24, 24, 160, 307},
    {"8", "8", 8, kPadDigit, 24, 24, 210, 307},    {"9", "9", 9, kPadDigit, 24, 24, 260, 307},
    {"BACK", "BACK", 10, kPadBack, 71, 32, 88, 380}, {"OK", "OK", 11, kPadOk, 71, 32, 234, 380},
    {"w", "Male", 12, kPadMale, 48, 24, 86, 145},   {"x", "Female", 13, kPadFemale, 48, 24, 234, 145},
};

struct profile_screen_state {
  int32_t screen_timer;
  uint8_t step, sexage_needed, name_needed, cover_alpha, grid_alpha, hover_alpha;
};
profile_screen_state g_screen;
profile_state g_pad[4];
key_anim g_pad_anim[4][kProfileKeys];

constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// The first byte alone decides: either value there counts as a card without a name.
bool wants_name(const soldier_record &card) { return card.name[0] == 255 || card.name[0] == 254; }

void backnet(uint32_t argb) {
  for (int x : {160, 480, 800, 1120}) namein_io().model("GCMN", "ZL_BACKNET", x, 240, 0, argb, 1, 1, 1, 0, 6);
}

// The "Sex:"/"Age:" caption of a pad row.
void caption(int L, int y, bool ja, const char *english, const char *japanese) {
  const namein_links &io = namein_io();
  if (!ja) {
    io.text(6, 0x40000u, kOpaqueBlack, L + 60, y, 1, 1, english);
    return;
  }
  io.text(7, 0x40004u, kOpaqueBlack, L + 60, y, 1, 1, japanese);
  io.text(7, 0x40000u, kOpaqueBlack, L + 124, y, 1, 1, ":");
}
}  // namespace

const profile_key *profile_pad_keys() { return kPad; }

// 255 stands for "not entered yet", since 0 is a valid digit and, as a sex, means female. The
// timer of 900 first shows as 30, because the countdown is drawn as timer / 30.
void profile_reset_states() {
  for (int p = 0; p < 4; ++p) {
    g_pad[p] = profile_state{};
    g_pad[p].timer = 900;
    g_pad[p].age_digits[0] = g_pad[p].age_digits[1] = 255;
    g_entry[p].sex = g_entry[p].age = 255;
  }
}

void profile_screen_init() {
  g_screen = profile_screen_state{};
  g_screen.screen_timer = 1800;
  for (int p = 0; p < 4; ++p) {
    const player_slot *s = player_get_slot(p);
    const soldier_record *card = soldier_get(p);
    if (!s->card_present) continue;
    // An age of 127 is the mark of a card still to be filled in; profile_entry_player tests the
    // same value.
    if (card->age == 127) g_screen.sexage_needed = 1;
    if (wants_name(*card)) g_screen.name_needed = 1;
  }
  if (g_screen.sexage_needed || g_screen.name_needed) namein_io().request_pack("SELECTS");
  profile_reset_states();
  namein_reset_states();
  for (auto &keys : g_pad_anim)
    for (key_anim &a : keys) a = key_anim{1.0f, 0};
  for (key_anim &a : g_grid_anim) a = key_anim{0.0f, 0};
}

int profile_screen() {
  profile_screen_state &c = g_screen;
  const namein_links &io = namein_io();
  if (!c.sexage_needed && !c.name_needed) return 1;
  backnet(0xFFFFFFFFu);
  // The grid's timer runs down in steps 3 and 4 alone, so time spent on the pads is not taken from
  // it.
  if ((c.step == 3 || c.step == 4) && c.screen_timer != 0) {
    const bool ja = hud_lang_is_japanese() != 0;
    io.model("SELECTS", ja ? "ZL_NMPLATE02" : "ZL_NMPLATE02U", 640, 240, 0, with_alpha(kWhite, c.grid_alpha), 1, 1, 1, 0,
             6);
    io.model("SELECTS", "ZL_NMTITLENM", 640, 25, 0, with_alpha(kWhite, c.grid_alpha), 1, 1, 1, 0, 6);
    namein_draw_grid(c.grid_alpha, c.hover_alpha);
    c.hover_alpha = namein_pulse_alpha(c.screen_timer);
    namein_draw_countdown(1176, 285, c.screen_timer / 30);
    --c.screen_timer;
  }
  switch (c.step) {
    case 0:
      if (!io.pack_loaded()) {
        io.model(hud_common_pack(), "ZL_FNAME", 640, 240, 0, 0xFFFFFFFFu, 1, 1, 1, 0, 6);
        return 0;
      }
      c.step = 2;
      [[fallthrough]];
    case 1:
      c.step = 2;
      [[fallthrough]];
    case 2: {
      // The count starts afresh each frame, and the four lanes are called each time because the
      // calls also draw and run the timers. When just names are missing, the four calls return 1
      // at once and the grid step follows in the same frame.
      int done = 0;
      for (int p = 0; p < 4; ++p) done += profile_entry_player(p);
      if (done < 4) return 0;
      if (!c.name_needed) {
        c.step = 5;
        return 0;
      }
      c.step = 3;
    }
      [[fallthrough]];
    case 3: {
      int done = 0;
      for (int p = 0; p < 4; ++p) done += namein_grid_player(p);
      if (done == 4) c.step = 4;
      if (c.grid_alpha < 250) c.grid_alpha = static_cast<uint8_t>(c.grid_alpha + 25);
      return 0;
    }
    case 4:
      if (c.grid_alpha > 0) {
        c.grid_alpha = static_cast<uint8_t>(c.grid_alpha > 25 ? c.grid_alpha - 25 : 0);
        return 0;
      }
      c.step = 5;
      return 0;
    case 5:
      io.fill(0, 0, 1280, 480, with_alpha(kBlack, c.cover_alpha), 1, 6);
      // The cover is drawn at 0, 50 and so on up to 250; the frame that draws 250 moves on to step
      // 6, which holds full black and reports the end.
      if (c.cover_alpha >= 250) c.step = 6;
      else c.cover_alpha = static_cast<uint8_t>(c.cover_alpha + 50 > 255 ? 255 : c.cover_alpha + 50);
      return 0;
    default:
      io.fill(0, 0, 1280, 480, kOpaqueBlack, 1, 6);
      return 1;
  }
}

// Returns 1 when the lane no longer holds up the screen: no card, a card already filled in, or a
// time-out message shown long enough. Until then it draws the pad, takes hits and runs the lane's
// own timer.
int profile_entry_player(int p) {
  player_slot *s = player_get_slot(p);
  soldier_record *card = soldier_get(p);
  if (!s || !card) return 1;
  const namein_links &io = namein_io();
  const bool ja = hud_lang_is_japanese() != 0;
  const int L = s->lane[0];
  profile_state &st = g_pad[p];
  entry_name &e = g_entry[p];
  io.fill(L, 0, L + 1, 479, 0x80FFFFFFu, 1, 6);
  if (!s->card_present) {
    io.model("GCMN", "ZL_BACKNET", L + 160, 240, 0, 0xFF606060u, 1, 1, 1, 0, 6);
    return 1;
  }
  if (card->age != 127) {
    if (wants_name(*card)) io.model(hud_common_pack(), "ZL_TUGIMACHI", L + 160, 240, 0, 0xFFFFFFFFu, 1, 1, 1, 0, 6);
    return 1;
  }
  if (st.done) {
    io.model(hud_common_pack(), "ZL_TUGIMACHI", L + 160, 224, 0, 0xFFFFFFFFu, 1, 1, 1, 0, 6);
    return 1;
  }
  if (st.timer == 0) {
    io.model(hud_common_pack(), "ZL_MAIAWAZU", L + 160, 220, 0, 0xFFFFFFFFu, 1, 1, 1, 0, 6);
    io.model(hud_common_pack(), "ZL_JIKAIIRE", L + 160, 260, 0, 0xFFFFFFFFu, 1, 1, 1, 0, 6);
    // The count is tested before it is raised, so 61 calls return 0 and the 62nd reports the lane
    // as finished. The card keeps its age of 127.
    return st.end_count++ > 60 ? 1 : 0;
  }
  const bool blink = (st.timer & 7) < 4;
  io.model("SELECTS", "ZL_NMPLATE01", L + 160, 224, 0, 0xFFFFFFFFu, 1, 1, 1, 0, 6);
  st.bar_alpha = namein_pulse_alpha(st.timer);
  io.model("SELECTS", "ZL_NMWHBAR", L + 160, 92, 0, with_alpha(kWhite, st.bar_alpha), 1, 1, 1, 0, 6);
  caption(L, 92, ja, "Sex:", "yz");
  if (e.sex == 255) {
    if (blink) io.fill(L + 156, 76, L + 188, 108, 0xFFFFFFFFu, 1, 6);
    io.text(7, 0x60002u, kOpaqueBlack, L + 172, 92, 1, 1, "_");
  } else {
    const bool male = e.sex == 1;
    if (ja) io.text(7, 0x60004u, kOpaqueBlack, L + 172, 92, 1, 1, male ? "w" : "x");
    else io.text(6, 0x60000u, kOpaqueBlack, L + 172, 92, 1, 1, male ? "Male" : "Female");
  }
  io.model("SELECTS", "ZL_NMWHBAR", L + 160, 204, 0, with_alpha(kWhite, st.bar_alpha), 1, 1, 1, 0, 6);
  caption(L, 204, ja, "Age:", "{|");
  for (int i = 0; i < 2; ++i) {
    char digit[8] = "_";
    if (st.age_digits[i] != 255) std::snprintf(digit, sizeof digit, "%d", st.age_digits[i]);
    io.text(7, 0x60002u, kOpaqueBlack, L + 172 + 32 * i, 204, 1, 1, digit);
  }
  if (blink && st.cursor < 3)
    io.fill(L + 156 + 32 * st.cursor, 188, L + 188 + 32 * st.cursor, 220, 0xFFFFFFFFu, 1, 6);
  // Taken before the keys are handled, so OK appears in the frame after the last missing entry.
  const bool ready = st.cursor == 2 && e.sex != 255;
  for (int i = 0; i < kProfileKeys; ++i) {
    const profile_key &k = kPad[i];
    key_anim &a = g_pad_anim[p][i];
    const int x = L + k.x;
    // Skipping the hidden OK also skips its hit test, so the confirm branch below can rely on two
    // real digits and a chosen sex.
    if (k.kind == kPadOk && !ready) continue;
    const uint32_t white = 0xFFFFFFFFu;
    if (k.kind == kPadMale || k.kind == kPadFemale) {
      if (ja) io.text(7, 0x60004u, white, x, k.y, a.scale, a.scale, k.label_jp);
      else io.text(1, 0x60000u, white, x, k.y, a.scale, a.scale, k.label_en);
    } else {
      if (k.kind == kPadOk) io.model("SELECTS", "ZL_NMOKBAN", x, k.y, 0, white, 1, 1, 1, 0, 6);
      io.text(2, 0x60002u, white, x, k.y, a.scale, a.scale, ja ? k.label_jp : k.label_en);
    }
    if (a.hovered) {
      const char *hl = k.kind == kPadBack || k.kind == kPadOk             ? "ZL_NMRED3"
                       : k.kind == kPadMale || k.kind == kPadFemale ? "ZL_NMRED02"
                                                                      : "ZL_NMRED01";
      io.model("SELECTS", hl, x, k.y, 0, with_alpha(kRed, st.bar_alpha), 1, 1, 1, 0, 6);
    }
    a.hovered = 0;
    if (a.scale < 1.0f) a.scale += 0.2f;
    if (!namein_key_hit(*s, x, k.y, k.half_w, k.half_h, &a)) continue;
    switch (k.kind) {
      case kPadMale: e.sex = 1; break;
      case kPadFemale: e.sex = 0; break;
      case kPadDigit:
        // With both digits filled, further ones are ignored: 3, 5, 7 leaves 35 until BACK clears
        // the 5.
        if (st.cursor < 2) st.age_digits[st.cursor++] = k.code;
        break;
      case kPadBack:
        if (st.cursor > 0) st.age_digits[--st.cursor] = 255;
        break;
      default:
        io.se(287);
        // Two digits give 0 to 99, for example 3 and 5 give 35, so the stored age cannot be 127
        // and the next call sees the card as filled in.
        e.age = static_cast<uint8_t>(10 * st.age_digits[0] + st.age_digits[1]);
        card->sex = e.sex;
        card->age = e.age;
        st.done = 1;
        break;
    }
  }
  const int right = s->lane[2];
  // Held between the lane's edges before drawing, so that the sight is not shown over a
  // neighbour's pad.
  if (s->sight_x < L) s->sight_x = static_cast<int16_t>(L);
  if (s->sight_x > right) s->sight_x = static_cast<int16_t>(right);
  namein_draw_sight(p, s->sight_x, s->sight_y);
  namein_draw_countdown(L + 234, 435, st.timer / 30);
  --st.timer;
  return 0;
}

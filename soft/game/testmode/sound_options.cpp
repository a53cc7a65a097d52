// SOUND OPTIONS: the sound_options word, the tone scale and phase checks and the master volume
// heard while it is edited.
#include <cstring>

#include "core/settings.h"
#include "core/sound.h"
#include "platform/sound/sound.h"
#include "testmode/test_mode.h"
#include "testmode/test_mode_local.h"

namespace {
// Lets the operator edit four bytes of sound settings and listen to the result while doing so.
// sound_options_init fills the default, saved and edited copies, and sound_options_run then draws
// the items, moves the cursor and runs the selected item's handler each frame. Handlers change the
// edited copy only, and saving goes through the shared editor helpers. Two flags remember which
// test music is playing so that it ends when the cursor leaves its item.
constexpr int kSoundSize = 4;
struct sound_screen {
  test_editor_state st;
  uint8_t default_copy[kSoundSize], saved_copy[kSoundSize], edited_copy[kSoundSize];
  // Screen row of the selected item, refreshed before its handler runs so the checks can print
  // beside their label.
  int32_t row;
};
sound_screen g_so;
// Kept for the whole run, outside the record the init zeroes.
int32_t g_volume_music_on = 0;
int32_t g_phase_music_on = 0;

// These share the flags word of test_item with the kTi bits, so their values must not collide with
// them.
constexpr uint32_t kSoMode = 0x10, kSoBar = 0x8;

int32_t nothing(int32_t) { return 0; }
int32_t step_mode(int32_t) {
  tm_step_byte(&g_so.edited_copy[0], 0, 2);
  return 0;
}
// Plays eight tones, 30 frames apart, in a 240-frame loop. At frame 31 the step is 1, which plays
// effect 838 and shows RIGHT; even steps show LEFT.
int32_t scale(int32_t) {
  test_editor_state &s = g_so.st;
  const int f = s.frames;
  if (f % 30 == 1 && f / 30 < 8) {
    s.sub_state = f / 30;
    snd_play_se_always(837 + s.sub_state);
  }
  tm_cell(37, g_so.row, kTmWhite, "%s", (s.sub_state & 1) ? "RIGHT" : "LEFT");
  s.frames = f + 1 >= 240 ? 0 : f + 1;
  return 0;
}
// Alternates two pieces of music every 60 frames, stopping the previous one before each start.
int32_t phase(int32_t) {
  test_editor_state &s = g_so.st;
  if (s.frames == 0 || s.frames == 60) {
    snd_stop_bgm();
    snd_play_bgm_always(s.frames == 0 ? 15 : 16);
    g_phase_music_on = 1;
  }
  tm_cell(37, g_so.row, kTmWhite, "%s", s.frames < 60 ? "LOUD" : "SOFT");
  s.frames = s.frames + 1 >= 120 ? 0 : s.frames + 1;
  return 0;
}
int32_t volume(int32_t) {
  if (!g_volume_music_on) {
    snd_play_bgm_always(5);
    g_volume_music_on = 1;
  }
  uint8_t &v = g_so.edited_copy[1];
  // Steps stay within 0 to 30, and a stored value above 30 is pulled back to 30 by a press in
  // either direction.
  if (tm_value_down()) v = static_cast<uint8_t>(v == 0 ? 0 : v > 30 ? 30 : v - 1);
  else if (tm_execute()) v = static_cast<uint8_t>(v >= 30 ? 30 : v + 1);
  // Applied every frame, so the edited level is heard before it is saved.
  SetMasterVolume(v);
  return 0;
}
// Declared ahead because g_items needs these handlers, while their bodies need kEditor, which
// points back to g_items.
int32_t factory(int32_t);
int32_t save_and_exit(int32_t);
int32_t exit_item(int32_t);

test_item g_items[9] = {
    /*0*/ {kTiHidden, "SOUND OUTPUT", nothing, 0, 0},
    /*1*/ {kSoMode, "SOUND IN ATTRACT MODE", step_mode, 0, 0},
    /*2*/ {0, "SOUND SCALE CHECK", scale, 0, 0},
    /*3*/ {0, "SOUND PHASE CHECK", phase, 0, 0},
    /*4*/ {kSoBar | kTiTwoRows, "SOUND VOLUME", volume, 0, 0},
    /*5*/ {kTiHidden, "BGM IN GAME MODE", nothing, 0, 0},
    /*6*/ {kTiGap, "FACTORY SETTINGS", factory, 0, 0},
    /*7*/ {0, "SAVE AND EXIT", save_and_exit, 0, 0},
    /*8*/ {0, "EXIT", exit_item, 0, 0},
};
const test_editor kEditor = {&g_so.st,         g_items,    9,          g_so.default_copy, g_so.saved_copy,
                             g_so.edited_copy, kSoundSize, kCfgSoundOptions, "SOUND OPTIONS", nullptr};

int32_t factory(int32_t) { return tm_factory_settings(kEditor); }
int32_t save_and_exit(int32_t) { return tm_save_and_exit(kEditor); }
int32_t exit_item(int32_t) {
  const bool changed = std::memcmp(g_so.edited_copy, g_so.saved_copy, kSoundSize) != 0;
  const int32_t r = tm_exit(kEditor, changed);
  // Closing without a save gives back the volume the settings hold.
  if (r != 0 && !g_so.st.saved) SetMasterVolume(cfg_get_block()->bytes[kCfgSoundOptions + 1]);
  return r;
}

void value(const test_item &it, int, int row) {
  if (it.flags & kSoMode) {
    static const char *const kModes[3] = {"ALL THE TIME", "ONCE EVERY 4CYCLES", "COMPLETELY OFF"};
    const int v = g_so.edited_copy[0];
    // The stored byte may lie outside the three modes, so the name table is indexed only below 3.
    tm_cell(37, row, tm_value_colour(v == g_so.default_copy[0]), "%s", v < 3 ? kModes[v] : "UNKNOWN");
  } else if (it.flags & kSoBar) {
    const int v = g_so.edited_copy[1];
    const uint32_t c = tm_value_colour(v == g_so.default_copy[1]);
    tm_cell(61, row + 1, c, "%d", v);
    const int y = 17 * (row + 1);
    tm_draw().outline(272, y, 420, 16, kTmWhite, 1);
    // Each step adds 14 pixels, so volume 30 ends at 62 + 420 = 482, the outline's right edge.
    // Zero draws no bar.
    if (v > 0) tm_draw().fill_rect(63.0f, static_cast<float>(y - 7), static_cast<float>(62 + 14 * v),
                                   static_cast<float>(y + 8), c, 1, 6);
  }
}
}  // namespace

void sound_options_init() {
  std::memset(&g_so, 0, sizeof g_so);
  std::memcpy(g_so.default_copy, test_get_factory_options(), kSoundSize);
  std::memcpy(g_so.saved_copy, cfg_get_block()->bytes + kCfgSoundOptions, kSoundSize);
  std::memcpy(g_so.edited_copy, g_so.saved_copy, kSoundSize);
}

int32_t sound_options_run() {
  test_editor_state &s = g_so.st;
  if (s.state > 0) {
    tm_title("  SOUND OPTIONS  ");
    tm_draw_items(kEditor, 7, value);
    test_draw_help(0, 11);
  }
  if (s.state == 0) tm_first_frame(kEditor);
  else if (s.state == 2) return 1;
  if (!s.busy) tm_move_cursor(kEditor);
  // Old music must stop before the new handler runs. Going from the phase check to the volume
  // item, a later snd_stop_all would silence the music that volume had just started.
  if (s.cursor != s.last_cursor) {
    if (g_volume_music_on) {
      snd_play_bgm_always(0);
      g_volume_music_on = 0;
    }
    if (g_phase_music_on) {
      snd_stop_all();
      g_phase_music_on = 0;
    }
  }
  g_so.row = g_items[s.cursor].row;
  tm_run_handler(kEditor);
  return 0;
}

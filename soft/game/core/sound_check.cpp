// The developer screen "[ SOUND CHECK ]": master volume, one effect and one music with their
// three parameters, played straight through the sound library.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "core/sound_local.h"
#include "platform/sound/sound.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kLightBlue = 0xFF8080FF;
constexpr uint32_t kGrey = 0xFF404040;
constexpr int kRepeatFrames = 30;  // "play continually" restarts the effect once a second

// Virtual keys.
constexpr int kVkSpace = 0x20, kVkLeft = 0x25, kVkRight = 0x27;
constexpr int kVkA = 0x41, kVkC = 0x43, kVkD = 0x44, kVkL = 0x4C, kVkP = 0x50, kVkS = 0x53;
constexpr int kVkX = 0x58, kVkZ = 0x5A;

enum check_item { kItemVolume = 0, kItemEffect = 1, kItemMusic = 2, kItemCount = 3 };

struct check_screen {
  int item;
  int volume;
  int se[3];
  int bgm[3];
  int repeat;        // 1 while the effect plays continually
  int repeat_frames;
};
check_screen g_check;

const char *sound_name(int) { return "Release"; }

void print(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void print(const char *fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  snd_links_get().text_print(buf);
}

void play_effect() { PlayAudioSub(g_check.se[0], g_check.se[1], g_check.se[2]); }

void play_music() {
  PlayBgm(g_check.bgm[0], g_check.bgm[1], g_check.bgm[2]);
  snd_reset_bgm();  // the game's next music request must reach the library
}

void edit_value(const snd_links &l) {
  int dir = l.key_pressed(kVkRight) ? 1 : l.key_pressed(kVkLeft) ? -1 : 0;
  if (!dir) return;
  int step = l.key_down(kVkD) ? 0x1000 : l.key_down(kVkS) ? 0x100 : l.key_down(kVkA) ? 0x10 : 1;
  int param = l.key_down(kVkX) ? 2 : l.key_down(kVkZ) ? 1 : 0;
  int delta = dir * step;
  switch (g_check.item) {
    case kItemVolume: g_check.volume = std::clamp(g_check.volume + delta, 0, 30); break;
    case kItemEffect: g_check.se[param] += delta; break;
    case kItemMusic: g_check.bgm[param] += delta; break;
    default: break;
  }
}

void play_keys(const snd_links &l) {
  if (l.key_pressed(kVkL)) {
    g_check.repeat = 0;
    StopAudioSub(0);
    PlayBgm(0, 0, 0);
    snd_reset_bgm();
    return;
  }
  bool once = l.key_pressed(kVkP), cont = l.key_pressed(kVkC);
  if (!once && !cont) return;
  if (g_check.item == kItemEffect) {
    play_effect();
    g_check.repeat = cont;
    g_check.repeat_frames = 0;
  } else if (g_check.item == kItemMusic) {
    play_music();  // music loops by itself
  }
}

void draw_sound(const char *label, const int *params, bool selected) {
  const snd_links &l = snd_links_get();
  uint32_t colour = selected ? kGreen : kWhite;
  const char *name = sound_name(params[0]);
  l.text_set_color(colour);
  print("%s", label);
  l.text_set_color(selected && name ? kLightBlue : kGrey);
  print("%s : %s    \n", name ? name : "", "");
  l.text_set_color(colour);
  for (int i = 0; i < 3; ++i) print("    0x%08x\t[%08d] \n", static_cast<unsigned>(params[i]), params[i]);
}

void draw() {
  static const char *const kHelp[] = {
      "*--------------------------------*\n", " UP/DOWN    : CHANGE MENU\n",
      " LEFT/RIGHT : CHANGE VALUE\n",         "     WITH Z : APPLY TO PARAM 2\n",
      "     WITH X : APPLY TO PARAM 3\n",       "     WITH A : 0x10 RATIO\n",
      "     WITH S : 0x100 RATIO\n",            "     WITH D : 0x1000 RATIO\n",
      " P          : PLAY ONCE\n",              " C          : PLAY CONTINUALLY\n",
      " L          : STOP PLAYING\n",           " SPACE      : EXIT\n",
      "*--------------------------------*\n",
  };
  const snd_links &l = snd_links_get();
  l.text_locate(10, 2);
  l.text_set_color(kWhite);
  print("[ SOUND CHECK ]\n");
  l.text_set_color(g_check.item == kItemVolume ? kGreen : kWhite);
  print("vol: %03d\n", g_check.volume);
  draw_sound("se: ", g_check.se, g_check.item == kItemEffect);
  draw_sound("bgm: ", g_check.bgm, g_check.item == kItemMusic);
  l.text_set_color(kWhite);
  for (const char *line : kHelp) l.text_print(line);
}

}  // namespace

void snd_check_init() {
  g_check = check_screen{};
  g_check.volume = 4;
}

int snd_check_run() {
  const snd_links &l = snd_links_get();
  if (l.switch_pressed(0) || l.key_pressed(kVkSpace)) {
    g_check.repeat = 0;
    return 1;
  }
  if (l.switch_pressed(3)) g_check.item = (g_check.item + kItemCount - 1) % kItemCount;
  else if (l.switch_pressed(1)) g_check.item = (g_check.item + 1) % kItemCount;
  edit_value(l);
  g_check.volume = std::clamp(g_check.volume, 0, 30);
  if (g_check.item == kItemVolume) SetMasterVolume(g_check.volume);
  play_keys(l);
  if (g_check.repeat && ++g_check.repeat_frames >= kRepeatFrames) {
    g_check.repeat_frames = 0;
    play_effect();
  }
  draw();
  return 0;
}

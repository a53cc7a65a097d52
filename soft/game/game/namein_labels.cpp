// Name character codes to their texts: the kana grid's 81 characters and the Latin letters.
#include "game/namein_labels.h"

#include <cstring>

#include "platform/os/text_codec.h"

namespace {
// A character's position here is its code, so ア is 0, ガ is 46 and ー is 80; reordering the text
// changes what stored codes mean.
const char kKana[] =
    "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン"
    "ガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポァィゥェォャュョッー";
constexpr int kKanaUtf8 = 3;  // every one of them is three bytes in UTF-8
static_assert(sizeof kKana == kKanaUtf8 * kNameinKanaCodes + 1);
char g_kana[kNameinKanaCodes][3];
bool g_ready = false;

void build() {
  char sjis[2 * kNameinKanaCodes + 1];
  // Only a result of exactly two bytes per character is split up. On any other length the labels
  // stay empty, and g_ready is set all the same, so the conversion runs once.
  if (os_utf8_to_cp932(kKana, sjis, sizeof sjis) == 2 * kNameinKanaCodes)
    for (int i = 0; i < kNameinKanaCodes; ++i) {
      g_kana[i][0] = sjis[2 * i];
      g_kana[i][1] = sjis[2 * i + 1];
      g_kana[i][2] = 0;
    }
  g_ready = true;
}
}  // namespace

const char *namein_kana_label(int code) {
  if (!g_ready) build();
  if (code == kNameinKanaCodes) return "BACK";
  if (code == kNameinKanaCodes + 1) return "END";
  return code >= 0 && code < kNameinKanaCodes ? g_kana[code] : "";
}

const char *namein_latin_label(int code) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // Static storage keeps the returned pointer valid after the call, and a row per letter keeps one
  // label from overwriting another.
  static char letters[kNameinLatinCodes][2];
  if (code == kNameinLatinCodes) return "BACK";
  if (code == kNameinLatinCodes + 1) return "END";
  if (code < 0 || code >= kNameinLatinCodes) return "";
  letters[code][0] = kLetters[code];
  letters[code][1] = 0;
  return letters[code];
}

int namein_kana_code_utf8(const char *s, int *used) {
  *used = 0;
  if (!s || !*s) return -1;
  // strncmp stops at a terminator, so a string shorter than three bytes is not read past its end.
  for (int i = 0; i < kNameinKanaCodes; ++i)
    if (std::strncmp(s, kKana + kKanaUtf8 * i, kKanaUtf8) == 0) {
      *used = kKanaUtf8;
      return i;
    }
  return -1;
}

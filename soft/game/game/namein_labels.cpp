// Name character codes to their texts: the kana grid's 81 characters and the Latin letters.
#include "game/namein_labels.h"

#include <cstring>

#include "platform/os/text_codec.h"

namespace {
const char kKana[] =
    "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン"
    "ガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポァィゥェォャュョッー";
char g_kana[kNameinKanaCodes][3];
bool g_ready = false;

void build() {
  char sjis[2 * kNameinKanaCodes + 1];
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
  return code >= 0 && code < kNameinKanaCodes ? g_kana[code] : "";
}

const char *namein_latin_label(int code) {
  static char letters[kNameinLatinCodes][2];
  if (code < 0 || code >= kNameinLatinCodes) return "";
  letters[code][0] = static_cast<char>(code < 26 ? 'A' + code : 'a' + code - 26);
  letters[code][1] = 0;
  return letters[code];
}

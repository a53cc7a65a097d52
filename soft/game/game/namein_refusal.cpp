// The words a public ranking or a card must not show (obscene, abusive and discriminatory words).
// The kana words are kept in UTF-8 and made Shift-JIS once, through the kana grid's own labels,
// so that each is a name the grid can type; the Latin words are capitals (names are folded to
// capitals before the check).
#include <cstring>

#include "game/namein.h"

namespace {
// Build() accepts five kana at most and drops a longer word whole. The closing empty string marks
// the end for readers of the raw UTF-8 list, so no word before it may be empty.
const char *const kKanaWords[] = {
    "バカ", "バーカ", "バカヤロ", "バカヤロー", "バカヤロウ", "バカモノ", "バカタレ", "バカメ",
    "ボケ", "ボケナス", "ボケカス", "アホ", "アホウ", "アホー", "アホンダラ", "ドアホ",
    "マヌケ", "トンマ", "クズ", "クソ", "クソッタレ", "クソヤロ", "クソヤロー", "クソガキ",
    "クソババア", "クソジジイ", "カス", "ゴミ", "ゴミクズ", "ドクズ", "ブス", "ドブス",
    "ブサイク", "デブ", "ハゲ", "チビ", "シネ", "シネヨ", "シネシネ", "シンデ",
    "シンジマエ", "コロス", "ブッコロス", "コロスゾ", "キエロ", "ウセロ", "キモイ", "キモ",
    "キショイ", "ウザイ", "ウザ", "ムカツク", "ヘタクソ", "ザコ", "ノロマ", "グズ",
    "クタバレ", "ヒトゴロシ", "テメエ", "テメー", "キサマ", "ゲス", "ゲスヤロ", "チクショウ",
    "チクショー", "ヘンタイ", "ドヘンタイ", "ブタ", "メスブタ", "ウジムシ", "ゲボ", "ゲロ",
    "ヘド", "カマトト", "オタンコ", "チンコ", "チンポ", "チンチン", "チンカス", "チンゲ",
    "デカチン", "マンコ", "オマンコ", "マンカス", "マンゲ", "マンスジ", "セックス", "セクース",
    "エッチ", "エロ", "エロイ", "エロエロ", "エロガキ", "エロオヤジ", "オッパイ", "パイパン",
    "キンタマ", "タマキン", "オナニー", "オナニ", "オナホ", "シコシコ", "シコル", "レイプ",
    "レイパー", "ヤリマン", "ヤリチン", "ビッチ", "ペニス", "バイブ", "フェラ", "クンニ",
    "ソープ", "フーゾク", "フウゾク", "ウリセン", "チカン", "ゴウカン", "ロリコン", "ホーケイ",
    "ホウケイ", "ドーテイ", "ドウテイ", "ザーメン", "セイエキ", "インモウ", "マラ", "ケツ",
    "ケツアナ", "アナル", "ウンコ", "ウンチ", "ゲリ", "オシッコ", "ションベン", "ポルノ",
    "スケベ", "ドスケベ", "ハメドリ", "ナカダシ", "ブッカケ", "ガンシャ", "ラブホ", "テコキ",
    "ノーパン", "ヌレヌレ", "パンチラ", "ムネチラ", "ノゾキ", "トウサツ", "ストーカ", "ヌード",
    "ヘアヌード", "スカトロ", "ソクシャ", "クリトリス", "インラン", "インポ", "ボッキ", "シャセイ",
    "チクビ", "ケツマン", "ヤラセロ", "ヤリタイ", "ハメタイ", "キチガイ", "キチ", "ガイジ",
    "カタワ", "ツンボ", "メクラ", "オシ", "ビッコ", "チョン", "チョンコ", "シナジン",
    "シナチク", "ジャップ", "ニガー", "クロンボ", "ホモ", "ホモヤロ", "オカマ", "レズ",
    "ニグロ", "エタ", "ヒニン", "コジキ", "ルンペン", "ハクチ", "テイノウ", "ドジン",
    "ブラク", "ゲイジ", "チテキ", "ミツクチ", "サツジン", "ジサツ", "テロ", "テロリスト",
    "ナチス", "ヒトラー", "マヤク", "シャブ", "ヤクチュウ", "ギャクサツ", "ユウカイ", "ボウハン",
    "ハンザイ", "リンチ", "ゴウトウ", "ヒッタクリ", "イジメ", "イジメロ", "ナグレ", "ハラキリ",
    "カスヤロ", "クソブス", "ブタヤロ", "ハゲヤロ", "デブス", "ヤリモク", "オナペット", "セフレ",
    "ジュクジョ", "ヌキヌキ", "パコパコ", "ゴクツブシ", "ウンコタレ",
    "",
};
// The added one is the closing empty string. Adding or removing a word without changing
// kRefusalKanaWords stops the build here.
static_assert(sizeof kKanaWords / sizeof kKanaWords[0] == kRefusalKanaWords + 1);

// These are handed out as they stand, with no conversion step, so the closing empty string must
// stay last.
const char *const kLatinWords[] = {
    "FUCK", "FUCKS", "FUCKU", "FUCKR", "FUCKA", "FUKU", "FUK", "FCK", "FUCKD", "FUCKY", "FUKK", "PHUCK",
    "PHUK", "FUKR", "SHIT", "SHITS", "SHITE", "SHITY", "SHYT", "BULLS", "PISS", "PISSY", "PISSR", "CUNT",
    "CUNTS", "KUNT", "TWAT", "TWATS", "DICK", "DICKS", "DIK", "DIKS", "COCK", "COCKS", "KOCK", "PRICK",
    "PENIS", "PENUS", "DONG", "PUSSY", "PUSSI", "PUSY", "PUSS", "BITCH", "BICH", "BYTCH", "WHORE", "WHORS",
    "HORE", "SLUT", "SLUTS", "SLUTY", "SKANK", "TITS", "TITTY", "TIT", "BOOB", "BOOBS", "BOOBY", "NIPS",
    "NIPPL", "ASS", "ASSES", "ARSE", "ARSES", "ASHOL", "ANUS", "ANAL", "BUTTS", "CUM", "CUMS", "JIZZ",
    "JIZ", "SPERM", "SEMEN", "SEX", "SEXX", "PORN", "PORNO", "PORNS", "XXX", "RAPE", "RAPED", "RAPER",
    "RAPES", "WANK", "WANKR", "WANKS", "HANDJ", "ORGY", "DILDO", "PEDO", "PEDOS", "INCST", "NIGGA", "NIGGR",
    "NIGER", "NIGRA", "NEGRO", "COON", "COONS", "KIKE", "KIKES", "SPIC", "SPICS", "SPIK", "CHINK", "GOOK",
    "GOOKS", "JAP", "JAPS", "WOP", "WOPS", "FAG", "FAGS", "FAGOT", "FAGGT", "DYKE", "DYKES", "HOMO",
    "QUEER", "TRANY", "RETRD", "TARD", "SPAZ", "SPAZZ", "MONGO", "GIMP", "CRIPL", "NAZI", "NAZIS", "KKK",
    "HITLR", "HEIL", "SUICD", "BASTD", "BSTRD", "TURD",
    "",
};
static_assert(sizeof kLatinWords / sizeof kLatinWords[0] == kRefusalLatinWords + 1);

// Each kana word as the labels of its kana codes; a word with a character the grid lacks is left
// out (it could never be typed).
char g_sjis[kRefusalKanaWords][11];
// One entry more than there are words, so the end mark fits even when every word is accepted.
const char *g_kana_list[kRefusalKanaWords + 1];
bool g_ready = false;

// Converts word by word and packs the accepted ones to the front. For バカ the codes are 61 and 5,
// each label is two bytes, and the row ends up with four bytes and a terminator.
void build() {
  int n = 0;
  for (int w = 0; w < kRefusalKanaWords; ++w) {
    // The row is chosen by n, the count of accepted words, not by w, so the next word overwrites
    // what a rejected one left behind.
    char *out = g_sjis[n];
    int len = 0;
    bool ok = true;
    for (const char *s = kKanaWords[w]; *s && ok;) {
      int used = 0;
      const int code = namein_kana_code_utf8(s, &used);
      const char *label = code >= 0 ? namein_kana_label(code) : "";
      const int l = static_cast<int>(std::strlen(label));
      // The strict comparison keeps a byte for the terminator. Five kana make 10 bytes and fit in
      // 11; a sixth would need 12 and rejects the word. An empty label rejects it too, because the
      // word would otherwise be listed with a character missing.
      ok = code >= 0 && l > 0 && len + l < static_cast<int>(sizeof g_sjis[0]);
      if (!ok) break;
      std::memcpy(out + len, label, static_cast<size_t>(l));
      len += l;
      // Steps by the UTF-8 length of the source character, while len grows by the length of its
      // Shift-JIS label.
      s += used;
    }
    out[len] = 0;
    // An empty entry would end the list early for a reader, hence the test on len.
    if (ok && len > 0) g_kana_list[n++] = out;
  }
  // The end mark goes straight after the last accepted word, so a shortened list still ends
  // correctly.
  g_kana_list[n] = "";
  g_ready = true;
}
}  // namespace

// The list is built on the first call and the same pointer is returned from then on. If a word was
// left out, the later ones move up, so an index here need not match the one in
// namein_refusal_kana_utf8().
const char *const *namein_refusal_kana() {
  if (!g_ready) build();
  return g_kana_list;
}

const char *const *namein_refusal_latin() { return kLatinWords; }

const char *const *namein_refusal_kana_utf8() { return kKanaWords; }

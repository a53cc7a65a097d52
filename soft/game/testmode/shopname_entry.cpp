// The shop-name entry of GAME OPTIONS: full-width characters picked from kana, kanji and symbol
// grids, written at once into GAME OPTIONS' edited record.
#include <cstring>

#include "core/region.h"
#include "core/settings.h"
#include "gfx/text.h"
#include "platform/os/text_codec.h"
#include "testmode/test_mode_local.h"

namespace {
// Edits a Shift-JIS shop name by moving a cursor over character grids and appending or deleting at
// the end of the name. The caller runs shopname_entry_start once with the record to edit, then
// shopname_entry_step each frame until it returns 1. Each frame page_step draws the name, lets the
// current mode handle the input, and draws the grids with the moved cursor. Adding and deleting
// are modes of their own that last one frame and go back through return_mode. All pages share g_en
// and the code tables, which are built on first use.
constexpr int kGroups = 53;
// Kanji groups 0..45: first and last Shift-JIS code of each reading's run of level-1 kanji.
constexpr uint16_t kKanjiRuns[46][2] = {
    {0x889F, 0x88C7}, {0x88C8, 0x8944}, {0x8945, 0x895F}, {0x8960, 0x8996}, {0x8997, 0x89B9}, {0x89BA, 0x8AE8},
    {0x8AE9, 0x8BE2}, {0x8BE3, 0x8C53}, {0x8C54, 0x8CC0}, {0x8CC1, 0x8DB0}, {0x8DB1, 0x8E63}, {0x8E64, 0x9078},
    {0x9079, 0x90A1}, {0x90A2, 0x9157}, {0x9158, 0x91BB}, {0x91BC, 0x926B}, {0x926C, 0x92C2}, {0x92C3, 0x92DF},
    {0x92E0, 0x9364}, {0x9365, 0x93DD}, {0x93DE, 0x93F0}, {0x93F1, 0x9446}, {0x9447, 0x9447}, {0x9448, 0x9453},
    {0x9454, 0x9461}, {0x9462, 0x94D8}, {0x94D9, 0x9572}, {0x9573, 0x95B7}, {0x95B8, 0x95DA}, {0x95DB, 0x967E},
    {0x9680, 0x96A0}, {0x96A1, 0x96B0}, {0x96B1, 0x96BA}, {0x96BB, 0x96CC}, {0x96CD, 0x96E6}, {0x96E7, 0x96F8},
    {0x88C8, 0x8944}, {0x96F9, 0x975B}, {0x8960, 0x8996}, {0x975C, 0x9784}, {0x9785, 0x9797}, {0x9798, 0x97D9},
    {0x97DA, 0x97DE}, {0x97DF, 0x9842}, {0x9843, 0x985F}, {0x9860, 0x9872},
};
// Groups 46..52 in UTF-8; made Shift-JIS once.
const char *const kSymbolGroups[7] = {
    "　、。，．・：；？！＼゜´｀¨＾￣＿ヽヾゝゞ〃仝々〆〇ー―‐／＼～∥｜…‥‘’“”（）〔〕［］｛｝〈〉《》「」『』【】＋－±×÷＝≠"
    "＜＞≦≧∞∴♂♀°′″℃￥＄￠￡％＃＆＊＠§☆★○●◎◇◆□■△▲▽▼※〒→←↑↓〓∈∋⊆⊇⊂⊃∪∩∧∨￢⇒⇔∀∃∠⊥⌒∂∇≡≒≪≫√∽∝∵∫∬Å‰♯♭♪†‡¶◯",
    "０１２３４５６７８９ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ",
    "ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩαβγδεζηθικλμνξοπρστυφχψω",
    "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя",
    "─│┌┐┘└├┬┤┴┼━┃┏┓┛┗┣┳┫┻╋┠┯┨┷┿┝┰┥┸╂①②③④⑤⑥⑦⑧⑨⑩⑪⑫⑬⑭⑮⑯⑰⑱⑲⑳ⅠⅡⅢⅣⅤⅥⅦⅧⅨⅩ㍉㌔㌢㍍㌘㌧㌃㌶㍑㍗㌍㌦㌣㌫㍊㌻㎜㎝"
    "㎞㎎㎏㏄㎡㍻〝〟№㏍℡㊤㊥㊦㊧㊨㈱㈲㈹㍾㍽㍼≒≡∫∮∑√⊥∠∟⊿∵∩∪",
    "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゐゆゑよらりるれろわをん―　"
    "ぁぃぅぇぉっゃゅょゎがぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽ",
    "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤヰユヱヨラリルレロワヲン―　"
    "ァィゥェォッャュョヮガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポヴヵヶ",
};
// The longest kanji run, group 11 (0x8E64 to 0x9078), yields 152 + 188 + 57 = 397 codes, so it
// just fits.
constexpr int kGroupMax = 400;
struct group_list {
  uint16_t code[kGroupMax];
  int size;
};
group_list g_groups[kGroups];
bool g_groups_ready = false;

// 0x7F is not a trail byte. Counting a code straight up also passes through such gaps, and this
// test filters them out.
bool sjis_trail(int b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
bool sjis_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Expands the runs and symbol strings into code lists, once. Group 1 runs from 0x88C8 to 0x88FC
// (53 codes), skips the invalid trails, and goes on from 0x8940 to 0x8944 (5 more), giving 58.
void build_groups() {
  if (g_groups_ready) return;
  for (int g = 0; g < 46; ++g) {
    group_list &l = g_groups[g];
    l.size = 0;
    for (int c = kKanjiRuns[g][0]; c <= kKanjiRuns[g][1] && l.size < kGroupMax; ++c)
      if (sjis_trail(c & 0xFF)) l.code[l.size++] = static_cast<uint16_t>(c);
  }
  for (int g = 46; g < kGroups; ++g) {
    group_list &l = g_groups[g];
    char buf[2 * kGroupMax + 1];
    l.size = 0;
    const int n = os_utf8_to_cp932(kSymbolGroups[g - 46], buf, sizeof buf);
    // Reads two bytes per character, so the symbol strings may hold only full-width characters; a
    // single-byte one would shift every code after it.
    for (int i = 0; i + 1 < n && l.size < kGroupMax; i += 2)
      l.code[l.size++] = static_cast<uint16_t>(static_cast<uint8_t>(buf[i]) << 8 | static_cast<uint8_t>(buf[i + 1]));
  }
  g_groups_ready = true;
}

enum entry_mode : int32_t {
  kModeStart = 0,     // restore the saved place, then the home page
  kModeKanaReset = 1, // restore the saved place on the kana page
  kModeKana = 2,
  kModeKanji = 3,
  kModeSymbols = 4,
  kModeAdd = 5,
  kModeDelete = 6,
};
enum grid_moves : int { kMoveRight = 0, kMoveLeft = 1, kMoveUp = 2, kMoveDown = 3, kMoveNone = 4, kMoveLastColumn = 5,
                        kMoveIntoGroup = 6 };
// saved_cursor and saved_group hold the place that kModeStart and kModeKanaReset restore. edited
// is borrowed from the caller and must stay valid while the entry runs, since publish writes
// through it.
struct entry_state {
  int32_t entry_step, mode, home_mode, cursor, saved_cursor, return_mode, symbol_page, right_half, group, saved_group,
      page_type;
  uint8_t *edited;
  char name[kCfgShopNameMax + 1];
};
entry_state g_en;

// Groups shown in side-by-side pairs: 46 with 50, 48 with 49, 51 with 52. Leaving one sideways
// enters its neighbour. Group 47 stands alone.
bool in_cross_groups(int g) { return g == 46 || (g >= 48 && g <= 52); }
bool region_j() { return machine_get_region_char() == 'J'; }

int name_length() { return static_cast<int>(std::strlen(g_en.name)); }
void publish() {
  uint8_t *dst = g_en.edited + kOptShopName;
  // Clears the whole field first so that no bytes of a longer earlier name remain behind the new
  // one.
  std::memset(dst, 0, kCfgShopNameMax + 1);
  std::memcpy(dst, g_en.name, static_cast<size_t>(name_length()));
}
// Appends the character under the cursor, lead byte first. Does nothing if the cursor is outside
// the group or two more bytes would not fit.
void add_character() {
  const int len = name_length();
  if (g_en.cursor < 0 || g_en.cursor >= namein_kanji_group_size(g_en.group) || len + 2 > kCfgShopNameMax) return;
  const uint16_t c = namein_kanji_group(g_en.group)[g_en.cursor];
  g_en.name[len] = static_cast<char>(c >> 8);
  g_en.name[len + 1] = static_cast<char>(c & 0xFF);
  g_en.name[len + 2] = 0;
  publish();
}
// Scans from the start to find where the last character begins. Looking back from the end is
// ambiguous because a trail byte can look like a lead: in 0x889F the 0x9F is also in the lead
// range.
void delete_character() {
  const int len = name_length();
  if (len == 0) return;
  int last = 0;
  for (int i = 0; i < len;) {
    last = i;
    i += (sjis_lead(static_cast<uint8_t>(g_en.name[i])) && i + 1 < len) ? 2 : 1;
  }
  g_en.name[last] = 0;
  publish();
}

// ---- inputs ----
struct page_input {
  bool right, left, up, down, backspace, back, enter, change_page, change_kanji;
};
// Right and left turn into backspace when a button of the other side is held: switch 1 moves right
// alone, but deletes while switch 2 or 3 is down. If both directions are pressed at once, right
// takes precedence over left.
page_input read_inputs() {
  const test_input_links &in = tm_in();
  page_input p{};
  const bool right_press = in.test_pressed() || in.switch_pressed(1) || in.key_pressed(kVkRight);
  const bool left_press = in.switch_pressed(3) || in.key_pressed(kVkLeft);
  const bool p2_held = in.switch_down(2) || in.switch_down(3);
  const bool p1_held = in.switch_down(0) || in.test_down() || in.switch_down(1);
  p.right = right_press && !p2_held;
  p.left = left_press && !p1_held && !p.right;
  p.backspace = (right_press && p2_held) || (left_press && p1_held && !right_press);
  p.up = in.switch_pressed(7) || in.opt_pressed(1);
  p.down = in.switch_pressed(5) || in.opt_pressed(0);
  p.back = in.switch_pressed(6) || in.key_pressed(kVkRShift);
  p.enter = tm_execute();
  p.change_page = in.switch_pressed(4) || in.key_pressed(kVkRControl);
  p.change_kanji = in.switch_pressed(2) || in.key_pressed(kVkSpace);
  return p;
}
int move_of(const page_input &p) {
  if (p.right) return kMoveRight;
  if (p.left) return kMoveLeft;
  if (p.up) return kMoveUp;
  if (p.down) return kMoveDown;
  return -1;
}
// Turns a grid_move event into the second move made in the neighbouring grid. Stepping right from
// cell 4 of a 5-column grid gives cell 5 and event 1; Up in the other grid then gives cell 0, the
// first column of the same row. Leftwards, event 2 and Down work in mirror image.
int follow_up(int event) {
  switch (event) {
    case 1: return kMoveUp;
    case 2: return kMoveDown;
    case 5: return kMoveIntoGroup;
    case 6: return kMoveLastColumn;
    case 7: return kMoveNone;
    default: return -1;
  }
}

// Called from the kana page only. kModeKanaReset restores this place as a kana page, so a kanji or
// symbol group must not be saved here.
void save_place() {
  g_en.saved_cursor = g_en.cursor;
  g_en.saved_group = g_en.group;
}
void to_symbols(int page) {
  static const int kLeft[3] = {47, 46, 48};
  g_en.symbol_page = page;
  g_en.right_half = 0;
  g_en.group = kLeft[page];
  g_en.cursor = 0;
  g_en.page_type = 2;
  g_en.mode = kModeSymbols;
}

int kana_step(const page_input &p) {
  const int m = move_of(p);
  if (m >= 0) {
    // Only sideways exits switch between hiragana (51) and katakana (52). Vertical wraps, events 3
    // and 4, stay in the same grid.
    const int ev = grid_move(5, g_en.group, m, &g_en.cursor);
    const int f = (ev == 1 || ev == 2 || ev == 5 || ev == 6) ? follow_up(ev) : -1;
    if (f >= 0) {
      g_en.group = g_en.group == 51 ? 52 : 51;
      grid_move(5, g_en.group, f, &g_en.cursor);
    }
  }
  if (p.backspace) {
    save_place();
    g_en.return_mode = kModeKanaReset;
    g_en.mode = kModeDelete;
  } else if (p.back) {
    if (region_j()) return 1;
    to_symbols(0);
  } else if (p.enter) {
    // Without saving first, the return through kModeKanaReset would throw the cursor back to an
    // older place.
    save_place();
    g_en.return_mode = kModeKanaReset;
    g_en.mode = kModeAdd;
  } else if (p.change_page) {
    save_place();
    to_symbols(0);
  } else if (p.change_kanji) {
    // Opens the kanji for the kana under the cursor; on cells without a reading the button does
    // nothing.
    const int k = namein_reading_group(g_en.cursor);
    if (k >= 0) {
      save_place();
      g_en.group = k;
      g_en.cursor = 0;
      g_en.page_type = 1;
      g_en.mode = kModeKanji;
    }
  }
  return 0;
}

int kanji_step(const page_input &p) {
  const int m = move_of(p);
  // The event is ignored because a kanji page has a single grid, so the cursor wraps within its
  // group.
  if (m >= 0) grid_move(30, g_en.group, m, &g_en.cursor);
  if (p.backspace) {
    g_en.return_mode = kModeKanji;
    g_en.mode = kModeDelete;
  } else if (p.enter) {
    g_en.return_mode = kModeKanji;
    g_en.mode = kModeAdd;
  } else if (p.back) {
    g_en.mode = kModeKanaReset;
  }
  return 0;
}

int symbol_step(const page_input &p) {
  // Right-hand group of each page; -1 marks page 0, which has one grid and needs no follow-up
  // move.
  static const int kRight[3] = {-1, 50, 49};
  static const int kLeft[3] = {47, 46, 48};
  const int m = move_of(p);
  if (m >= 0) {
    const int ev = grid_move(10, g_en.group, m, &g_en.cursor);
    const int f = (ev == 1 || ev == 2 || ev == 5 || ev == 6 || ev == 7) ? follow_up(ev) : -1;
    if (f >= 0 && kRight[g_en.symbol_page] >= 0) {
      g_en.right_half = !g_en.right_half;
      g_en.group = g_en.right_half ? kRight[g_en.symbol_page] : kLeft[g_en.symbol_page];
      grid_move(10, g_en.group, f, &g_en.cursor);
      const int n = namein_kanji_group_size(g_en.group);
      // The paired grids differ in length, so whole rows are taken off to keep the column. From
      // Cyrillic cell 59, right gives 60 and Up gives 50; the 48 Greek letters end before that, so
      // the cursor lands on 40, in their last row.
      if (f == kMoveUp || f == kMoveDown) {
        while (g_en.cursor >= n && g_en.cursor > 0) g_en.cursor -= 10;
        while (g_en.cursor < 0) g_en.cursor += 10;
      }
      if (g_en.cursor >= n) g_en.cursor = n - 1;
    }
  }
  if (p.backspace) {
    g_en.return_mode = kModeSymbols;
    g_en.mode = kModeDelete;
  } else if (p.enter) {
    g_en.return_mode = kModeSymbols;
    g_en.mode = kModeAdd;
  } else if (p.change_page) {
    // Pages run 0, 1, 2 and then wrap, through the kana page in region J and straight back to page
    // 0 elsewhere.
    if (g_en.symbol_page < 2) {
      to_symbols(g_en.symbol_page + 1);
    } else if (region_j()) {
      g_en.group = 51;
      g_en.cursor = 0;
      g_en.page_type = 0;
      g_en.mode = kModeKana;
    } else {
      to_symbols(0);
    }
  } else if (p.back) {
    if (region_j()) {
      g_en.mode = kModeKanaReset;
    } else if (g_en.symbol_page == 0) {
      return 1;
    } else {
      to_symbols(0);
    }
  }
  return 0;
}

// ---- drawing ----
// One system-font entry per grid row (the layer holds few entries); full-width characters are
// 16 pixels apart.
void draw_grid(int group, int x, int y, int columns) {
  const uint16_t *codes = namein_kanji_group(group);
  const int n = namein_kanji_group_size(group);
  // Room for 30 two-byte characters and the terminator, so columns must not exceed 30.
  char line[2 * 30 + 1];
  for (int start = 0; start < n; start += columns) {
    int len = 0;
    for (int i = start; i < n && i < start + columns && len < 60; ++i) {
      line[len++] = static_cast<char>(codes[i] >> 8);
      line[len++] = static_cast<char>(codes[i] & 0xFF);
    }
    line[len] = 0;
    tm_dx(x, y + 16 * (start / columns), kTmWhite, 0, "%s", line);
  }
  if (group == g_en.group && g_en.cursor >= 0 && g_en.cursor < n) {
    const int cx = x + 16 * (g_en.cursor % columns), cy = y + 16 * (g_en.cursor / columns);
    char one[3] = {static_cast<char>(codes[g_en.cursor] >> 8), static_cast<char>(codes[g_en.cursor] & 0xFF), 0};
    tm_dx(cx, cy, kTmRed, 0, "%s", one);
    tm_draw().outline(cx + 8, cy + 8, 16, 16, kTmRed, 1);
  }
}

void draw_page() {
  tm_at(1, text_align_hcentre, kTmWhite, 320, 7, "GAME OPTIONS");
  tm_at(1, text_align_hcentre, kTmWhite, 320, 21, "SHOP NAME");
  tm_dx(192, 332, kTmWhite, 0, "%s", g_en.name);
  char marks[16 * 2 + 1] = {};
  const char *up = tm_sjis("▲"), *line = tm_sjis("￣");
  // Every character added here takes two bytes, so half the length is the slot the next one will
  // fill. A full 16-character name shows no marker.
  const int at = name_length() / 2;
  for (int i = 0; i < 16; ++i) std::strcat(marks, i == at ? up : line);
  tm_dx(192, 348, kTmWhite, 0, "%s", marks);
  test_draw_help(0, 8);
}

void draw_grids() {
  switch (g_en.page_type) {
    case 0:
      draw_grid(51, 216, 40, 5);
      draw_grid(52, 344, 40, 5);
      break;
    case 1:
      draw_grid(g_en.group, 80, 40, 30);
      break;
    default:
      if (g_en.symbol_page == 0) {
        draw_grid(47, 240, 40, 10);
      } else if (g_en.symbol_page == 1) {
        draw_grid(46, 136, 40, 10);
        draw_grid(50, 344, 40, 10);
      } else {
        draw_grid(48, 136, 40, 10);
        draw_grid(49, 344, 40, 10);
      }
      break;
  }
}

// The name is drawn before the mode runs and the grids after it, so a cursor move shows at once
// while an added or deleted character shows a frame later. kModeStart reads no input, which
// swallows the press that opened the entry.
int page_step() {
  draw_page();
  int done = 0;
  switch (g_en.mode) {
    case kModeStart:
      g_en.group = g_en.saved_group;
      g_en.cursor = g_en.saved_cursor;
      g_en.mode = region_j() ? kModeKanaReset : kModeSymbols;
      break;
    case kModeKanaReset:
      g_en.group = g_en.saved_group;
      g_en.cursor = g_en.saved_cursor;
      g_en.page_type = 0;
      g_en.mode = kModeKana;
      [[fallthrough]];
    case kModeKana:
      done = kana_step(read_inputs());
      break;
    case kModeKanji:
      done = kanji_step(read_inputs());
      break;
    case kModeSymbols:
      done = symbol_step(read_inputs());
      break;
    case kModeAdd:
      add_character();
      g_en.mode = g_en.return_mode;
      break;
    case kModeDelete:
      delete_character();
      g_en.mode = g_en.return_mode;
      break;
    default:
      g_en.mode = kModeStart;
      break;
  }
  draw_grids();
  return done;
}
}  // namespace

const uint16_t *namein_kanji_group(int group) {
  build_groups();
  return group >= 0 && group < kGroups ? g_groups[group].code : nullptr;
}
int namein_kanji_group_size(int group) {
  build_groups();
  return group >= 0 && group < kGroups ? g_groups[group].size : 0;
}
// Maps a kana cell to its kanji group. Both kana grids share the order, so the index equals the
// group. Cells 36, 38, 46 and 47 (ゐ, ゑ, を, ん) and everything from 48 on give -1.
int namein_reading_group(int i) {
  if (i < 0 || i > 47 || i == 36 || i == 38 || i == 46 || i == 47) return -1;
  return i;
}

// Moves the cursor and reports how it left the row or grid: 1 right, 2 left, 3 wrapped upwards, 4
// wrapped downwards, 5 right past the last cell, 6 left past the first, 7 beyond the group's end,
// 8 below zero, otherwise 0. The cursor is written back even with event 7, so the caller may have
// to clamp it.
int grid_move(int columns, int group, int move, int *cursor) {
  const int n = namein_kanji_group_size(group);
  const int d = columns < 1 ? 1 : columns, r = n % d, q = n / d;
  int c = *cursor, ev = 0;
  switch (move) {
    case kMoveRight:
      ++c;
      if (c % d == 0) ev = 1;
      if (c >= n) {
        if (in_cross_groups(group)) {
          // Start of the last row, so the neighbour is entered at that height: from cell 84 of 85
          // in five columns this gives 80.
          c = r ? n - r : n - d;
          ev = 5;
        } else {
          c = 0;
          ev = 1;
        }
      }
      break;
    case kMoveLeft:
      if (c % d == 0) ev = 2;
      // Event 7 replaces 2 here, so no Down follows. From 109 a Down would aim for 119 and wrap to
      // the top in a neighbour of fewer than 120 cells.
      if (group == 46 && c == 110) ev = 7;
      --c;
      if (c < 0) {
        if (in_cross_groups(group)) {
          c = d - 1;
          ev = 6;
        } else {
          c = n - 1;
          ev = 2;
        }
      }
      break;
    case kMoveUp:
      c -= d;
      if (c < 0) {
        // Lands in the same column of the last row, or one row higher where that row is too short.
        // With 88 cells in 5 columns, cell 3 goes to -2, then 88, then 83.
        c += (q + 1) * d;
        ev = 3;
        if (c >= n) c -= d;
      }
      break;
    case kMoveDown:
      if (c == n - 1) {
        c %= d;
      } else {
        c += d;
        if (c >= n) {
          c -= (q + 1) * d;
          ev = 4;
          if (c < 0) c += d;
        }
      }
      break;
    case kMoveLastColumn:
      c = d - 1;
      break;
    case kMoveIntoGroup:
      if (c >= n) c = r ? n - r : n - d;
      break;
    default:
      break;
  }
  if (c >= n) ev = 7;
  // Reached with an empty group, where the cursor settles on 0.
  if (c < 0) {
    c = 0;
    ev = 8;
  }
  *cursor = c;
  return ev;
}

void shopname_entry_start(uint8_t *edited) {
  std::memset(&g_en, 0, sizeof g_en);
  const bool j = region_j();
  g_en.home_mode = j ? kModeKana : kModeSymbols;
  g_en.page_type = j ? 0 : 2;
  g_en.group = g_en.saved_group = j ? 51 : 47;
  g_en.edited = edited;
  // At most 32 bytes of the stored name, without a lone lead byte at the end.
  std::memcpy(g_en.name, edited + kOptShopName, kCfgShopNameMax);
  g_en.name[kCfgShopNameMax] = 0;
  const int len = name_length();
  int i = 0;
  while (i < len) {
    if (sjis_lead(static_cast<uint8_t>(g_en.name[i]))) {
      // A lone lead byte would pair with the first byte of the next added character and garble the
      // name, so it is cut off.
      if (i + 1 >= len) {
        g_en.name[i] = 0;
        break;
      }
      i += 2;
    } else {
      ++i;
    }
  }
}

// After the page closes, one more frame returns 0 before the result turns to 1, and it stays 1
// until the entry is started again.
int32_t shopname_entry_step() {
  switch (g_en.entry_step) {
    case 0:
      if (page_step()) g_en.entry_step = 1;
      return 0;
    case 1:
      g_en.entry_step = 2;
      return 0;
    default:
      return 1;
  }
}

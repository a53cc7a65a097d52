// The settings image writer.
#include "tools/datakit/settings_image.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {
// Builds the 8192-byte settings image in memory, and derives damaged copies and named variants
// from it. The image holds four sections, each with a marker byte inside it and a CRC right behind
// it. dk_settings_image fills the fields and seals the sections last; a later edit inside a
// section needs dk_settings_seal again, unless a wrong checksum is the aim, as in some cases of
// dk_settings_damaged. The remaining functions choose a copy's path, write the bytes, and supply
// the calendar arithmetic for a year of bookkeeping.
constexpr size_t kSize = 8192;
// The marker is an offset from the start of the image, not of the section. It lies within the
// range the CRC covers, so changing it also breaks the checksum.
struct section {
  size_t begin, size, marker;
  uint8_t mark;
};
// The CRC takes the two bytes after each section: the first ends at 156, has its CRC at 156..157,
// and the next starts at 160.
constexpr section kSections[4] = {{0, 156, 124, 'S'}, {160, 276, 404, 'R'}, {440, 3336, 3744, 'B'}, {3780, 448, 4196, 'T'}};

// Values are stored low byte first, whatever the host's byte order.
void put16(std::vector<uint8_t> &b, size_t off, uint16_t v) {
  b[off] = static_cast<uint8_t>(v);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t> &b, size_t off, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[off + k] = static_cast<uint8_t>(v >> (8 * k));
}
// Copying the bits into an integer lets put32 fix the byte order: 1.0 is 0x3F800000 and is stored
// as 00 00 80 3F.
void putf(std::vector<uint8_t> &b, size_t off, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  put32(b, off, v);
}
}  // namespace

// CRC-16 with polynomial 0x1021, highest bit first, starting from 0 and with no final inversion;
// the single byte 0x01 gives 0x1021. A block of zeros gives 0, so a blank section has a matching
// checksum and is told apart by its missing marker.
uint16_t dk_settings_crc16(const uint8_t *data, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
    for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// Each CRC is stored outside the range it covers, so sealing again gives the same bytes.
void dk_settings_seal(std::vector<uint8_t> &b) {
  for (const section &s : kSections) put16(b, s.begin + s.size, dk_settings_crc16(b.data() + s.begin, s.size));
}

std::vector<uint8_t> dk_settings_image(const dk_settings_options &o) {
  std::vector<uint8_t> b(kSize, 0);
  for (const section &s : kSections) b[s.marker] = s.mark;
  // Ranking: RECORD SAVING on and the twenty factory rows.
  put32(b, 160, 1);
  const bool japanese = o.region == 'J';
  const uint8_t jp[5] = {54, 34, 39, 255, 255}, latin[5] = {14, 23, 4, 11, 255};
  for (int i = 0; i < 20; ++i) {
    // Each row has 12 bytes: five name codes from 0, flags from 5, the score at 8. Row 19 ends at
    // 403, just before the section's marker at 404.
    size_t r = 164 + 12 * static_cast<size_t>(i);
    std::memcpy(&b[r], japanese ? jp : latin, 5);
    b[r + 6] = 1;  // factory row
    // Scores fall by 10 per row, from 57300 down to 57110, so the table starts out in order.
    put32(b, r + 8, 57300u - 10u * static_cast<uint32_t>(i));
  }
  // Clock and bookkeeping.
  b[441] = japanese ? 9 : 0;
  // This is the shortest time that bookkeeping_year fills in; all ones is the largest value, which
  // no recorded time can exceed.
  put32(b, 448 + 3236, 0xFFFFFFFFu);
  // Sound and game options.
  b[3781] = 20;
  // Option k lies at 3784 + k, so entry 21 is SETTING AREA at 3805.
  const uint8_t game[23] = {3, 1, 3, 20, 1, 0, 0, 0, 1, 0, 100, 100, 100, 100, 100, 100, 100, 100, 100, 0, 0, 0, 1};
  std::memcpy(&b[3784], game, sizeof game);
  // Coins: rows 0, 1 coin and 1 credit per purchase on both slots, 2 to start, 1 to continue.
  const uint8_t coin[12] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 1, 0, 0};
  std::memcpy(&b[4092], coin, sizeof coin);
  // The steps below replace defaults written above, so they have to follow the table copies.
  if (o.fully_set_up) {
    b[440] = 1;                     // clock set
    b[3784 + 21] = o.setting_area;  // SETTING AREA
    // SHOP NAME (k25; DISPLAY SHOP NAME k22 stays on): full-width Shift-JIS katakana, the
    // row-13 symbol 0x8740 and the kanji 0x889F.
    const uint8_t shop[] = {0x83, 0x51, 0x81, 0x5B, 0x83, 0x80, 0x87, 0x40, 0x88, 0x9F};
    std::memcpy(&b[3784 + 25], shop, sizeof shop);
    put16(b, 4106, 0x0F);           // guns 0..3 calibrated
    // A gun's record has 20 bytes: two 16-bit values, then four floats from offset 4.
    for (int g = 0; g < 4; ++g) {
      size_t r = 4108 + 20 * static_cast<size_t>(g);
      put16(b, r, 0);
      put16(b, r + 2, 0);
      for (int k = 0; k < 4; ++k) putf(b, r + 4 + 4 * static_cast<size_t>(k), 1.0f);
    }
  }
  b[3844] = o.online ? 1 : 0;  // the online service switch
  // This replaces entry 5 of the options table, so it must come after the copy and before the
  // seal.
  b[3784 + 5] = o.event_mode;  // EVENT MODE
  dk_settings_seal(b);
  return b;
}

// The image is taken by value, so the caller's stays intact. The bad_crc cases alter a byte inside
// a section and leave its CRC stale. The marker and volume cases seal again, so that the checksum
// holds and just the one field is wrong.
std::vector<uint8_t> dk_settings_damaged(std::vector<uint8_t> b, dk_damage d) {
  switch (d) {
    case dk_damage::bad_crc_system: b[10] ^= 0x5A; break;
    case dk_damage::bad_crc_ranking: b[170] ^= 0x5A; break;
    case dk_damage::bad_crc_clock: b[448 + 3244] ^= 0x5A; break;
    case dk_damage::bad_crc_options: b[3790] ^= 0x5A; break;
    case dk_damage::no_marker_options:
      b[4196] = 0;
      dk_settings_seal(b);
      break;
    case dk_damage::truncated: b.resize(100); break;
    // The CRCs still match here, since zeros sum to zero; what is lost is the markers.
    case dk_damage::all_zero: b.assign(kSize, 0); break;
    case dk_damage::master_volume_31:
      b[3781] = 31;
      dk_settings_seal(b);
      break;
  }
  return b;
}

std::filesystem::path dk_settings_copy_path(const std::vector<std::filesystem::path> &drives, int n) {
  // With one drive both the path and its folder are shared by all copies, which differ by the
  // number in the file name; with two drives they go to the second. From three drives on, copy n
  // uses drive n + 1, so copy 1 goes to drives[2]. An index past the list, or an empty list, makes
  // at() throw.
  size_t drive = drives.size() <= 1 ? 0 : drives.size() == 2 ? 1 : static_cast<size_t>(n) + 1;
  return drives.at(drive) / "J42" / ("GxJ42" + std::to_string(n) + ".CFG");
}

bool dk_settings_write(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
  std::error_code ec;
  // An error here is dropped, since opening the file then fails and reports it.
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

// The result runs from 1 to 9, so no day is without coins: day 1 gives 2, day 9 gives 1, day 31
// gives 5.
int dk_bookkeeping_year_coins(int day_of_month) { return day_of_month % 9 + 1; }

namespace {
// Counts days from 1970-01-01, which gives 0. Years are taken to begin in March, so a leap day
// falls at the end and the month lengths follow one formula; January and February therefore belong
// to the year before. An era is 400 years, or 146097 days.
int64_t dk_days(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400, yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}
void add32(std::vector<uint8_t> &b, size_t off, uint32_t v) {
  uint32_t old = static_cast<uint32_t>(b[off]) | static_cast<uint32_t>(b[off + 1]) << 8 |
                 static_cast<uint32_t>(b[off + 2]) << 16 | static_cast<uint32_t>(b[off + 3]) << 24;
  put32(b, off, old + v);
}
void putd(std::vector<uint8_t> &b, size_t off, double d) { std::memcpy(&b[off], &d, sizeof d); }

void bookkeeping_year(std::vector<uint8_t> &b) {
  const size_t bk = 448;
  b[bk] = 1;  // bookkeeping on
  // Both ends are included, which makes 365 days, so each calendar day occurs once.
  const int64_t first = dk_days(2026, 1, 4), last = dk_days(2027, 1, 3);
  for (int64_t day = first; day <= last; ++day) {
    // The date of the day number, by counting from 1 January of its year.
    const int year = day >= dk_days(2027, 1, 1) ? 2027 : 2026;
    int64_t left = day - dk_days(year, 1, 1);
    // February has 28 days here because neither 2026 nor 2027 is a leap year.
    static const int kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 1;
    while (left >= kLength[month - 1]) left -= kLength[month++ - 1];
    const int dom = static_cast<int>(left) + 1;
    // Each month takes 31 slots, and 1 January is slot 1. The cap puts 29, 30 and 31 December all
    // in slot 370, which is why coins are added to the word: 3 + 4 + 5 = 12.
    const int slot = std::min((month - 1) * 31 + dom, 370);
    const uint32_t coins = static_cast<uint32_t>(dk_bookkeeping_year_coins(dom));
    const size_t off = bk + 4 + 4 * static_cast<size_t>(slot);
    uint32_t word = static_cast<uint32_t>(b[off]) | static_cast<uint32_t>(b[off + 1]) << 8 |
                    static_cast<uint32_t>(b[off + 2]) << 16 | static_cast<uint32_t>(b[off + 3]) << 24;
    // The low 30 bits count coins, bit 30 marks the slot as filled and bit 31 is the year's
    // parity. 4 January 2026 with 5 coins gives 0x40000005, 1 January 2027 with 2 gives
    // 0xC0000002.
    word = ((word & 0x3FFFFFFFu) + coins) | 0x40000000u | static_cast<uint32_t>(year & 1) << 31;
    put32(b, off, word);
    // Day 0 gives 4, so Sunday is 0 and Saturday 6.
    const int weekday = static_cast<int>(((day % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    add32(b, bk + 2972 + 4 * static_cast<size_t>(weekday), coins);
    // The day of the month picks one of 24 counters, so day 24 goes to counter 0 and day 25 to
    // counter 1.
    add32(b, bk + 3028 + 4 * static_cast<size_t>(dom % 24), coins);
  }
  put32(b, bk + 3220, 3 * 3600 + 25 * 60 + 7);  // active time 3H25M 7S
  put32(b, bk + 3224, 5000);                    // play time
  put32(b, bk + 3232, 400);                     // longest
  put32(b, bk + 3236, 65);                      // shortest
  put32(b, bk + 3244, 30);                      // games started
  put32(b, bk + 3248, 12);                      // continuations
  putd(b, bk + 3256, 20.0);
  putd(b, bk + 3264, 6.0);
  putd(b, bk + 3272, 3.0);
  putd(b, bk + 3280, 1.0);
  // The stamp is noon of the last day filled above.
  put32(b, bk + 3288, dk_utc_seconds(2027, 1, 3, 12));
}
// Players' rows in the ranking section (valid word at 160, 20 rows of 12 bytes from 164).
void ranking_rows(std::vector<uint8_t> &b, const std::string &name) {
  const bool kana = name == "ranking-kana";
  // Guns on the screen as the sensor sees them (left and up gains -1): a sight can reach the
  // grids' keys on both screens.
  for (size_t g = 0; g < 4; ++g) {
    putf(b, 4108 + 20 * g + 4, -1.0f);
    putf(b, 4108 + 20 * g + 12, -1.0f);
  }
  // For "ranking-off" the rows are still written; only the valid word is cleared.
  put32(b, 160, name == "ranking-off" ? 0 : 1);
  for (size_t i = 0; i < 20; ++i) {
    const size_t row = 164 + 12 * i;
    uint8_t codes[5] = {static_cast<uint8_t>(i % 26), static_cast<uint8_t>(25 - i % 26), 255, 255, 255};
    // Scores run from 1900 in row 0 to 0 in row 19, all below the factory rows' lowest.
    uint32_t score = 1900 - 100 * static_cast<uint32_t>(i);
    if (kana) {
      codes[0] = static_cast<uint8_t>(54 + i);
      codes[1] = static_cast<uint8_t>(80 - i);
      score = 57300 - 10 * static_cast<uint32_t>(i);
      // Row 3 replaces its codes with 200 and 255, outside the 54..80 the other rows use in their
      // first two.
      if (i == 3) codes[0] = 200, codes[1] = 255;
      if (i == 6) score = 57300 - 10 * 7;  // rows 6 and 7 out of order
      if (i == 7) score = 57300 - 10 * 6;
    }
    std::memcpy(&b[row], codes, 5);
    // The factory image sets byte 6, so it has to be cleared explicitly.
    b[row + 5] = 0;  // new mark
    b[row + 6] = 0;  // entered by players
    b[row + 7] = 0;
    put32(b, row + 8, score);
  }
}
}  // namespace

// Seconds since 1970 in UTC: 2 January 1970 at hour 1 gives 90000. The result is unsigned, so
// earlier dates wrap.
uint32_t dk_utc_seconds(int year, int month, int day, int hour) {
  return static_cast<uint32_t>(dk_days(year, month, day) * 86400 + hour * 3600);
}

bool dk_settings_apply_variant(std::vector<uint8_t> &b, const std::string &name) {
  // The variants write at fixed offsets, so an image of another size, such as a truncated one, is
  // refused untouched.
  if (b.size() != kSize) return false;
  if (name == "clock-unset") b[440] = 0;
  else if (name == "guns-uncalibrated") put16(b, 4106, 0);
  else if (name == "area-unset") b[3784 + 21] = 0;
  else if (name == "exhibition-on") b[4192] = 1;
  else if (name == "bookkeeping-year") bookkeeping_year(b);
  else if (name == "shop-name") {
    // Sixteen two-byte characters, 0x89BA to 0x89C9, fill 32 of the 33 cleared bytes, which leaves
    // a zero at the end.
    std::memset(&b[3784 + 25], 0, 33);
    for (int i = 0; i < 16; ++i) {
      b[3784 + 25 + 2 * static_cast<size_t>(i)] = 0x89;
      b[3784 + 26 + 2 * static_cast<size_t>(i)] = static_cast<uint8_t>(0xBA + i);
    }
  } else if (name == "ranking-low" || name == "ranking-off" || name == "ranking-kana") {
    ranking_rows(b, name);
  } else {
    // An unknown name leaves the image as it was.
    return false;
  }
  // The edits above lie inside the sections, so the checksums have to be computed anew.
  dk_settings_seal(b);
  return true;
}

/*
 * Turns the soldier record's rank, sex and home-area numbers into display text. The public
 * functions all hand their own table to one bounded lookup, so a number outside the table yields
 * "--" instead of reading past its end. The results are string literals: callers may keep the
 * pointers and must not free them.
 */
#include "game/soldier_names.h"

namespace {
constexpr const char *kNone = "--";
constexpr const char *kRanks[19] = {
    "Private E-1",       "Private E-2", "Private 1st Class", "Corporal",           "Sergeant",
    "Staff Sergeant",    "Master Sergeant", "Warrant Officer", "Second Lieutenant", "Lieutenant",
    "Captain",           "Major",       "Lieutenant Colonel", "Colonel",           "Brigadier",
    "Major General",     "Lieutenant General", "General",    "Field Marshal"};
constexpr const char *kSexes[2] = {"female", "male"};
constexpr const char *kAreas[47] = {
    kNone,      "HOKKAI",   "AOMORI",  "IWATE",    "MIYAGI",    "AKITA",     "YAMAGATA", "FUKUSHIMA",
    "IBARAKI",  "TOCHIGI",  "GUNMA",   "SAITAMA",  "CHIBA",     "TOKYO",     "KANAGAWA", "NIIGATA",
    "TOYAMA",   "ISHIKAWA", "FUKUI",   "YAMANASHI", "NAGANO",   "GIFU",      "SHIZUOKA", "AICHI",
    "MIE",      "SHIGA",    "KYOTO",   "OSAKA",    "HYOGO",     "NARA",      "WAKAYAMA", "TOTTORI",
    "SHIMANE",  "OKAYAMA",  "HIROSHIMA", "YAMAGUCHI", "TOKUSHIMA", "KAGAWA",  "EHIME",    "KOCHI",
    "FUKUOKA",  "SAGA",     "NAGASAKI", "KUMAMOTO", "OITA",      "MIYAZAKI", "KAGOSHIMA"};

// N is deduced from the array passed, so the bound follows a table that grows. Rank 18 gives
// "Field Marshal", 19 gives "--".
template <int N>
const char *pick(const char *const (&table)[N], int i) {
  return i >= 0 && i < N ? table[i] : kNone;
}
}  // namespace

const char *soldier_rank_name(int rank) { return pick(kRanks, rank); }
const char *soldier_sex_name(int sex) { return pick(kSexes, sex); }
const char *soldier_area_name(int area) { return pick(kAreas, area); }

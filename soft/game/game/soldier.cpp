// The soldier record of a card holder: card fields in and out, the online totals and their
// 152-byte form, a game's statistics added into either, and the display name.
#include "game/soldier.h"

#include "core/log.h"
#include "core/region.h"
#include "core/settings.h"
#include "game/hud.h"
#include "game/game_flow.h"
#include "game/namein.h"
#include "game/namein_local.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "game/results.h"
#include "game/stage_links.h"
#include "game/weapon.h"
#include "gfx/text.h"
#include "io/card_data.h"
#include "io/card_ops.h"
#include "stage/stage_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Keeps, for each player, the soldier record that mirrors the card, the online totals and a buffer
// for the display name. Card fields are read into the record, and soldier_new_card_defaults then
// fills a blank one and passes title and rank to the player slot. At a stage's end its counters
// are added to the record, the totals or both, and the record is written back to the card. The
// totals come from and go to a fixed 152-byte form, and soldier_totals_merge joins them with the
// record and the slot. Rank is written from the slot, so the slot must hold it before any write.
soldier_record g_soldiers[kPlayers];
soldier_totals g_totals[kPlayers];
char g_names[kPlayers][64];

bool ok(int p) { return p >= 0 && p < kPlayers; }

// "soldier.name0".."soldier.name4" take one digit, the arrays two.
const char *field_name(char *out, int size, const char *prefix, int i) {
  std::snprintf(out, static_cast<size_t>(size), std::strcmp(prefix, "soldier.name") == 0 ? "%s%d" : "%s%02d",
                prefix, i);
  return out;
}
uint64_t get(int slot, const char *name) { return carddata_get_field(slot, name); }
uint64_t get_n(int slot, const char *prefix, int i) {
  char name[40];
  return carddata_get_field(slot, field_name(name, sizeof name, prefix, i));
}
// A value too wide for its field is stored as the field's maximum.
void put(int slot, const char *name, uint64_t value) {
  int pos = 0, width = 0;
  // A name the card layout does not know is skipped without a message.
  if (!carddata_find_field(name, &pos, &width)) return;
  // A 4-bit field has a maximum of 15, so 20 is stored as 15 instead of losing its high bits.
  // Width 64 is handled apart because shifting a 64-bit value by 64 is undefined.
  const uint64_t max = width >= 64 ? ~0ull : (1ull << width) - 1;
  carddata_set_field(slot, name, std::min(value, max));
}
void put_n(int slot, const char *prefix, int i, uint64_t value) {
  char name[40];
  put(slot, field_name(name, sizeof name, prefix, i), value);
}

// The record's numbers with their card fields; the ten counters from kFirstCounter on stand in
// this order in the service's 152 bytes.
template <class T>
struct card_field {
  T soldier_fields::*member;
  const char *card;
};
constexpr card_field<uint16_t> kShortFields[] = {{&soldier_fields::card_limit, "soldier.card_limit"},
                                                 {&soldier_fields::play_count, "soldier.playcount"},
                                                 {&soldier_fields::continue_count, "soldier.continue"}};
constexpr card_field<uint32_t> kLongFields[] = {
    {&soldier_fields::clear_time, "soldier.clear_time"},   {&soldier_fields::total_score, "soldier.total_score"},
    {&soldier_fields::hit_count, "soldier.hitcount"},      {&soldier_fields::bullet_count, "soldier.bulletcount"},
    {&soldier_fields::best_combo, "soldier.combo"},        {&soldier_fields::criticals, "soldier.critical"},
    {&soldier_fields::damage_count, "soldier.damagecount"}, {&soldier_fields::friends, "soldier.friends"},
    {&soldier_fields::kill_humans, "soldier.killhumans"},  {&soldier_fields::kill_helis, "soldier.killhelis"},
    {&soldier_fields::kill_tanks, "soldier.killtanks"},    {&soldier_fields::kill_vehicles, "soldier.killvehicles"}};
// Skips clear_time and total_score, which the 152 bytes hold at places of their own. The assertion
// catches a changed number of rows but not a changed order, and moving a counter's row would move
// its bytes.
constexpr int kFirstCounter = 2, kCounters = 10;
static_assert(kFirstCounter + kCounters == sizeof kLongFields / sizeof kLongFields[0]);

// The flag arrays of a record or totals with their card fields: f(card prefix, flags, count).
template <class R, class F>
void each_flag_array(R &r, F f) {
  f("soldier.medal", r.medals, 32);
  f("soldier.l_medal", r.service_medals, 8);
  f("soldier.weapon", r.weapons, 40);
}

int country_of_region() {
  switch (machine_get_region_char()) {
    case 'J': return 0;
    case 'A': return 1;
    case 'K': return 2;
    default: return 3;
  }
}

// The cabinet's area code into the slot's card operation.
void store_area(int p) {
  const int area = carddata_get_area_code();
  // An area code below 0 is stored as 255. Without a card operation for the slot nothing happens.
  if (card_op *op = cardrw_get_op(soldier_card_slot(p))) op->area = static_cast<uint8_t>(area < 0 ? 255 : area);
}

void write_identity_fields(int p, const soldier_record &r) {
  const int slot = soldier_card_slot(p);
  // The version written is fixed at 4, whatever the record holds. A card written once therefore no
  // longer reads as version 0, which soldier_new_card_defaults takes for a blank card.
  put(slot, "soldier.local_ver", 4);
  for (int i = 0; i < 5; ++i) put_n(slot, "soldier.name", i, r.name[i]);
  put(slot, "soldier.country_area", r.country_area);
  put(slot, "soldier.age", r.age);
  put(slot, "soldier.sex", r.sex);
  put(slot, "soldier.area", r.home_area);
  put(slot, "soldier.l3_ok", r.online_flag ? 1 : 0);
}

// Reads the bank of the current stage only, which is why the callers add it up; adding the same
// stage twice would count it twice.
uint32_t stage_counter(int p, int c) { return stats_bank_get(p, kBankStage, c); }

// Step 1 of the additions: the counters the card and the totals both sum up.
void add_counters(int p, soldier_fields &f) {
  f.continue_count = static_cast<uint16_t>(f.continue_count + stage_counter(p, kStatContinues));
  f.hit_count += stage_counter(p, kStatHits);
  f.bullet_count += stage_counter(p, kStatShots);
  f.criticals += stage_counter(p, kStatCritical);
  f.damage_count += stage_counter(p, kStatDamage);
  f.kill_humans += stage_counter(p, kStatKillHuman);
  f.kill_tanks += stage_counter(p, kStatKillTank);
  // Kept crossed as stored cards hold them: helicopters from the vehicle counter and back.
  f.kill_helis += stage_counter(p, kStatKillHeli);
  f.kill_vehicles += stage_counter(p, kStatKillVehicle);
}

// Copies the slot's flags over the old ones instead of joining them, so a medal the slot lacks is
// cleared here. Flags from the card or the service must be in the slot first; soldier_totals_merge
// puts them there.
template <class R>
void take_flags(int p, R &r) {
  const player_slot *s = player_get_slot(p);
  for (int w = 0; w < kPlayerWeapons; ++w) r.weapons[w] = s->weapons[w].collected ? 1 : 0;
  for (int m = 0; m < 32; ++m) r.medals[m] = s->medals[m] ? 1 : 0;
  for (int m = 0; m < 8; ++m) r.service_medals[m] = s->service_medals[m] ? 1 : 0;
}

// Route positions start at 0: with six stages, position 5 is the last.
bool on_last_stage() { return game_get_route_pos() >= stage_order_count() - 1; }
bool run_cleared() { return on_last_stage() && game_get_stage_cleared(); }

// A rank above the limit becomes the highest rank, not 0, and is logged with the player counted
// from 1.
uint8_t clamp_rank(unsigned rank, int p, const char *what) {
  if (rank <= kSoldierMaxRank) return static_cast<uint8_t>(rank);
  sys_log("SOLDIER: player %d %s rank %u out of range, taken as %d\n", p + 1, what, rank, kSoldierMaxRank);
  return kSoldierMaxRank;
}

// Little-endian writer and reader of the 152 bytes.
struct le_out {
  uint8_t *b;
  void u8(int at, unsigned v) { b[at] = static_cast<uint8_t>(v); }
  void u16(int at, unsigned v) { u8(at, v & 0xff), u8(at + 1, (v >> 8) & 0xff); }
  void u32(int at, uint32_t v) { u16(at, v & 0xffff), u16(at + 2, v >> 16); }
};
struct le_in {
  const uint8_t *b;
  uint8_t u8(int at) const { return b[at]; }
  uint16_t u16(int at) const { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
  // The upper half is widened to unsigned before the shift; as a signed int, a half of 0x8000 or
  // more would run into the sign bit.
  uint32_t u32(int at) const { return u16(at) | static_cast<uint32_t>(u16(at + 2)) << 16; }
};

// Languages 6 and 7 have their own title texts; all others use index 0.
int language_text_index() {
  const int lang = hud_get_language();
  return lang == 6 ? 6 : lang == 7 ? 7 : 0;
}
}  // namespace

soldier_record *soldier_get(int p) { return ok(p) ? &g_soldiers[p] : nullptr; }
soldier_totals *soldier_totals_get(int p) { return ok(p) ? &g_totals[p] : nullptr; }
// Slots run against the player numbers: player 0 has slot 3, player 1 slot 2.
int soldier_card_slot(int p) { return 3 - p; }

void soldier_clear(int p) {
  if (!ok(p)) return;
  g_soldiers[p] = soldier_record{};
  // The number is held as digit characters, so an empty one is sixteen '0' characters and not zero
  // bytes. soldier_has_number relies on this.
  std::memset(g_soldiers[p].card_id, '0', sizeof g_soldiers[p].card_id);
}
void soldier_totals_clear(int p) {
  if (ok(p)) g_totals[p] = soldier_totals{};
}

// Clears what play has earned but keeps the identity, the card number, the rank, the play count
// and the card limit.
void soldier_clear_counters(int p) {
  if (!ok(p)) return;
  soldier_record &r = g_soldiers[p];
  r.continue_count = 0;
  r.clear_time = r.total_score = 0;
  r.hit_count = r.bullet_count = r.best_combo = r.criticals = r.damage_count = r.friends = 0;
  r.kill_humans = r.kill_helis = r.kill_tanks = r.kill_vehicles = 0;
  std::memset(r.medals, 0, sizeof r.medals);
  std::memset(r.service_medals, 0, sizeof r.service_medals);
  std::memset(r.weapons, 0, sizeof r.weapons);
}

// A number counts only if every character is a digit and at least one is not '0'. All zeros means
// that none has been assigned.
int soldier_has_number(const soldier_record *r) {
  if (!r) return 0;
  bool zero = true;
  for (char c : r->card_id) {
    if (c < '0' || c > '9') return 0;
    if (c != '0') zero = false;
  }
  return zero ? 0 : 1;
}

void soldier_read_card(int p) {
  if (!ok(p)) return;
  const int slot = soldier_card_slot(p);
  soldier_record &r = g_soldiers[p];
  r.local_version = static_cast<uint8_t>(get(slot, "soldier.local_ver"));
  r.online_flag = static_cast<uint8_t>(get(slot, "soldier.l3_ok"));
  r.country_area = static_cast<uint8_t>(get(slot, "soldier.country_area"));
  for (int i = 0; i < 5; ++i) r.name[i] = static_cast<uint8_t>(get_n(slot, "soldier.name", i));
  r.sex = static_cast<uint8_t>(get(slot, "soldier.sex"));
  r.age = static_cast<uint8_t>(get(slot, "soldier.age"));
  r.home_area = static_cast<uint8_t>(get(slot, "soldier.area"));
  for (const auto &f : kShortFields) r.*f.member = static_cast<uint16_t>(get(slot, f.card));
  for (const auto &f : kLongFields) r.*f.member = static_cast<uint32_t>(get(slot, f.card));
  // The rank is limited on reading, so the record and the slot it is later copied to stay in
  // range.
  r.rank = clamp_rank(static_cast<unsigned>(get(slot, "soldier.rank")), p, "card");
  bool digits = true;
  for (int i = 0; i < 16; ++i) {
    const uint64_t d = get_n(slot, "soldier.card_id", i);
    if (d > 9) digits = false;
    // The mask keeps the character close to the digits even for a bad value: 12 gives '<'. One
    // such digit makes the whole number void below.
    r.card_id[i] = static_cast<char>('0' + (d & 15));
  }
  if (!digits) {
    sys_log("SOLDIER: player %d card id holds a digit above 9, taken as no number\n", p + 1);
    std::memset(r.card_id, '0', sizeof r.card_id);
  }
  each_flag_array(r, [&](const char *card, uint8_t *flags, int n) {
    for (int i = 0; i < n; ++i) flags[i] = static_cast<uint8_t>(get_n(slot, card, i));
  });
}

void soldier_new_card_defaults(int p) {
  if (!ok(p)) return;
  soldier_record &r = g_soldiers[p];
  // Version 0 marks a card without soldier data. These defaults must be set before the title is
  // chosen, since name[0] decides it.
  if (r.local_version == 0) {
    r.local_version = 4;
    r.name[0] = 255;
    r.age = 127;
    r.sex = 2;
    r.home_area = static_cast<uint8_t>(cfg_get_setting_area());
    r.country_area = static_cast<uint8_t>(country_of_region());
  }
  player_slot *s = player_get_slot(p);
  // The first name byte selects the kind: 254 means a ready-made title with its index in name[1],
  // 255 means no name and leaves the slot's title alone, and anything else is an entered name,
  // shown through title 253.
  if (r.name[0] == 254) {
    if (r.name[1] < kPlayerTitles) {
      s->title = r.name[1];
    } else {
      sys_log("SOLDIER: player %d card title %u out of range\n", p + 1, r.name[1]);
      // An unknown title falls back to one per player: 30 for player 0, 31 for player 1.
      s->title = static_cast<uint8_t>(30 + p);
    }
  } else if (r.name[0] != 255) {
    s->title = 253;
  }
  s->rank = r.rank;
}

void soldier_write_card(int p) {
  if (!ok(p)) return;
  const int slot = soldier_card_slot(p);
  const soldier_record &r = g_soldiers[p];
  write_identity_fields(p, r);
  for (const auto &f : kShortFields) put(slot, f.card, r.*f.member);
  for (const auto &f : kLongFields) put(slot, f.card, r.*f.member);
  // Taken from the slot, not from the record, so a promotion in this game is saved even if
  // soldier_add_stage has not run since.
  put(slot, "soldier.rank", player_get_slot(p)->rank);
  each_flag_array(r, [&](const char *card, const uint8_t *flags, int n) {
    for (int i = 0; i < n; ++i) put_n(slot, card, i, flags[i] ? 1 : 0);
  });
  // A number assigned in this game goes onto the card with the rest.
  if (soldier_has_number(&r))
    for (int i = 0; i < 16; ++i) put_n(slot, "soldier.card_id", i, static_cast<uint64_t>(r.card_id[i] - '0'));
  store_area(p);
}

// Writes who the soldier is and the number, but no counters, flags or rank. Unlike
// soldier_write_card it writes the number even when it is all zeros.
void soldier_write_identity(int p) {
  if (!ok(p)) return;
  const soldier_record &r = g_soldiers[p];
  write_identity_fields(p, r);
  const int slot = soldier_card_slot(p);
  for (int i = 0; i < 16; ++i) {
    const char c = r.card_id[i];
    // Anything that is not a digit is written as 0, since the subtraction would otherwise give a
    // huge unsigned value.
    put_n(slot, "soldier.card_id", i, c >= '0' && c <= '9' ? static_cast<uint64_t>(c - '0') : 0);
  }
  store_area(p);
}

void soldier_write_area_only(int p) {
  if (ok(p)) store_area(p);
}

void soldier_add_stage(int p) {
  if (!ok(p)) return;
  soldier_record &r = g_soldiers[p];
  r.rank = player_get_slot(p)->rank;
  add_counters(p, r);
  r.best_combo = std::max(r.best_combo, stage_counter(p, kStatBestCombo));
  r.friends = 1;
  take_flags(p, r);
  // Keeps the best game score, not a sum: a record of 5000 and a game at 7200 give 7200. The game
  // bank is read because the score runs across stages.
  r.total_score = std::max(r.total_score, stats_bank_get(p, kBankGame, kStatScore));
  if (run_cleared()) r.clear_time = static_cast<uint32_t>(game_get_play_frames());
}

void soldier_totals_add_stage(int p) {
  if (!ok(p)) return;
  soldier_totals &t = g_totals[p];
  soldier_record &r = g_soldiers[p];
  t.rank = player_get_slot(p)->rank;
  t.play_count = static_cast<uint16_t>(t.play_count + r.play_count);
  // The plays have moved into the totals. Clearing them keeps the next stage, or a merge, from
  // adding them again.
  r.play_count = 0;
  add_counters(p, t);
  take_flags(p, t);
  t.best_combo = std::max(t.best_combo, stage_counter(p, kStatBestCombo));
  t.total_score = std::max(t.total_score, stats_bank_get(p, kBankGame, kStatScore));
  const uint32_t frames = static_cast<uint32_t>(game_get_play_frames());
  // A time of 0 means never cleared, so the first clear always counts. After that only a faster
  // one does: 36000 frames stay when a later run takes 40000.
  if (run_cleared() && (t.clear_time == 0 || frames < t.clear_time)) t.clear_time = frames;
}

// Joins the card's record into the totals and hands the combined weapons and medals to the slot.
// Only play_count is cleared in the record, so a second call would add the other counters again;
// run it once for each set of totals.
void soldier_totals_merge(int p) {
  if (!ok(p)) return;
  soldier_totals &t = g_totals[p];
  soldier_record &r = g_soldiers[p];
  player_slot *s = player_get_slot(p);
  t.rank = r.rank;
  t.play_count = static_cast<uint16_t>(t.play_count + r.play_count);
  r.play_count = 0;
  t.continue_count = static_cast<uint16_t>(t.continue_count + r.continue_count);
  t.hit_count += r.hit_count;
  t.bullet_count += r.bullet_count;
  t.criticals += r.criticals;
  t.damage_count += r.damage_count;
  t.kill_humans += r.kill_humans;
  t.kill_helis += r.kill_helis;
  t.kill_tanks += r.kill_tanks;
  t.kill_vehicles += r.kill_vehicles;
  t.friends = 0;
  // Starts at 1, so weapon 0 keeps its state in the slot and the totals.
  for (int w = 1; w < kPlayerWeapons; ++w) {
    // Collected in any of the three places counts as collected.
    const uint8_t v = (t.weapons[w] || r.weapons[w] || s->weapons[w].collected) ? 1 : 0;
    t.weapons[w] = v;
    s->weapons[w].collected = v;
    // The first test keeps weapon_get within its table. Weapons 11 and 12 are marked as collected
    // but get neither ownership nor rounds here.
    if (w < kWeaponRows && w != 11 && w != 12) {
      s->weapons[w].owned = v;
      s->weapons[w].rounds = weapon_get(w)->magazine;
      // Set to the full interval, as if the wait after a shot were already over.
      s->weapons[w].since_shot = weapon_get(w)->fire_interval;
    }
  }
  // The chained assignment stores the joined flag in both the totals and the slot; the record
  // keeps its own.
  for (int m = 0; m < 32; ++m) s->medals[m] = t.medals[m] = (t.medals[m] || r.medals[m] || s->medals[m]) ? 1 : 0;
  for (int m = 0; m < 8; ++m)
    s->service_medals[m] = t.service_medals[m] =
        (t.service_medals[m] || r.service_medals[m] || s->service_medals[m]) ? 1 : 0;
  if (r.total_score) t.total_score = std::max(t.total_score, r.total_score);
  // Both sides can be 0 for no time, so a plain minimum would let 0 win. With 0 in the totals and
  // 30000 in the record the result is 30000.
  if (r.clear_time && (t.clear_time == 0 || r.clear_time < t.clear_time)) t.clear_time = r.clear_time;
  t.best_combo = std::max(t.best_combo, r.best_combo);
}

// ---- the 152 bytes ----------------------------------------------------------------------------
void soldier_totals_encode(const soldier_totals *t, uint8_t out[kSoldierTotalsBytes]) {
  // Bytes 29 to 31 are not written below, so clearing first gives them a fixed value.
  std::memset(out, 0, kSoldierTotalsBytes);
  le_out o{out};
  o.u8(0, t->local_version), o.u8(1, t->online_flag), o.u8(2, t->country_area), o.u8(3, t->spare0);
  for (int i = 0; i < 5; ++i) o.u8(4 + i, t->name[i]);
  o.u8(9, t->sex), o.u8(10, t->age), o.u8(11, t->home_area);
  o.u16(12, t->card_limit), o.u16(14, t->play_count), o.u16(16, t->continue_count), o.u16(18, t->spare1);
  o.u32(20, t->clear_time), o.u32(24, t->total_score);
  o.u8(28, t->rank);
  // Counter i stands at 32 + 4 * i: hit_count at 32, kill_vehicles at 68. They end at byte 71, and
  // the flag arrays follow at 72, 104 and 112 up to byte 151.
  for (int i = 0; i < kCounters; ++i) o.u32(32 + 4 * i, t->*kLongFields[kFirstCounter + i].member);
  std::memcpy(out + 72, t->medals, 32);
  std::memcpy(out + 104, t->service_medals, 8);
  std::memcpy(out + 112, t->weapons, 40);
}

// Reads the offsets soldier_totals_encode writes; a change to one needs the same change in the
// other. The input is not taken as it stands: rank is limited, and flags become 0 or 1 with a log
// line when they were larger.
void soldier_totals_decode(const uint8_t in[kSoldierTotalsBytes], soldier_totals *t) {
  le_in b{in};
  *t = soldier_totals{};
  t->local_version = b.u8(0);
  t->online_flag = b.u8(1) ? 1 : 0;
  t->country_area = b.u8(2), t->spare0 = b.u8(3);
  for (int i = 0; i < 5; ++i) t->name[i] = b.u8(4 + i);
  t->sex = b.u8(9), t->age = b.u8(10), t->home_area = b.u8(11);
  t->card_limit = b.u16(12), t->play_count = b.u16(14), t->continue_count = b.u16(16), t->spare1 = b.u16(18);
  t->clear_time = b.u32(20), t->total_score = b.u32(24);
  if (b.u8(28) > kSoldierMaxRank) sys_log("SOLDIER: online rank %u out of range\n", b.u8(28));
  t->rank = static_cast<uint8_t>(std::min<int>(b.u8(28), kSoldierMaxRank));
  for (int i = 0; i < kCounters; ++i) t->*kLongFields[kFirstCounter + i].member = b.u32(32 + 4 * i);
  bool wide = false;
  auto flags = [&](uint8_t *dst, int at, int n) {
    for (int i = 0; i < n; ++i) {
      if (in[at + i] > 1) wide = true;
      dst[i] = in[at + i] ? 1 : 0;
    }
  };
  flags(t->medals, 72, 32);
  flags(t->service_medals, 104, 8);
  flags(t->weapons, 112, 40);
  if (wide || b.u8(1) > 1) sys_log("SOLDIER: online flag bytes above 1 taken as 1\n");
}

void soldier_upload_record(int p, uint8_t out[kSoldierTotalsBytes]) {
  if (!ok(p)) return;
  // Works on a copy, so the identity from the card's record goes into the upload without changing
  // the stored totals. Counters, rank and flags come from the totals. For an invalid player, out
  // is left unwritten.
  soldier_totals t = g_totals[p];
  const soldier_record &r = g_soldiers[p];
  t.local_version = r.local_version;
  t.online_flag = r.online_flag;
  t.country_area = r.country_area;
  std::memcpy(t.name, r.name, 5);
  t.sex = r.sex, t.age = r.age, t.home_area = r.home_area;
  t.card_limit = r.card_limit;
  soldier_totals_encode(&t, out);
}

// ---- display name -----------------------------------------------------------------------------
const char *player_name_text_ex(int p, int title) {
  if (!ok(p)) return "";
  char *out = g_names[p];
  out[0] = 0;
  const int lang = language_text_index();
  if (title == 253) {
    namein_name_text(g_soldiers[p].name, lang == 6, out, sizeof g_names[p]);
  } else {
    std::snprintf(out, sizeof g_names[p], "%s", player_title_text(title, p, lang));
  }
  return out;
}
const char *player_name_text(int p) {
  const player_slot *s = player_get_slot(p);
  return s ? player_name_text_ex(p, s->title) : "";
}

int player_draw_name_ex(int player, int title, int mode, uint32_t flags, uint32_t colour, int x, int y) {
  if (!ok(player)) return 0;
  const char *text = player_name_text_ex(player, title);
  // Passed through "%s" so that a percent sign in a name is not read as a format. The return value
  // counts bytes, which need not equal the characters drawn.
  text_print_at(mode, flags, colour, x, y, "%s", text);
  return static_cast<int>(std::strlen(text));
}
int player_draw_name(int player, int mode, uint32_t flags, uint32_t colour, int x, int y) {
  const player_slot *s = player_get_slot(player);
  return s ? player_draw_name_ex(player, s->title, mode, flags, colour, x, y) : 0;
}

// ---- the card facts the stage scripts and props ask for ----------------------------------------
int card_player_has_card(int p) { return player_card_active(p); }
// Needs a card_present of exactly 1; a medal the slot holds without that does not count.
int card_player_has_medal(int p, int medal) {
  const player_slot *s = player_get_slot(p);
  return s && s->card_present == 1 && medal >= 0 && medal < 32 && s->medals[medal] ? 1 : 0;
}
// The slot's rank is the one the card is written with.
int card_player_rank(int p) {
  const player_slot *s = player_get_slot(p);
  return s ? s->rank : 0;
}

// The soldier record: card fields in and out through the card layout, the 152-byte user data
// against hand-made offsets, the additions of a game, the merge and the display name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/region.h"
#include "game/namein.h"
#include "game/namein_labels.h"
#include "game/soldier.h"
#include "io/card_data.h"
#include "tests/soft/game/game/player_rig.h"

namespace {
// Fixture for the records on cards: layout 4, region 'J', and an empty record and totals for each
// player, so that no test sees values of another. set() and get() reach the card fields by name,
// past the soldier record, which lets a test check either side alone.
struct Soldier : player_rig {
  void SetUp() override {
    player_rig::SetUp();
    machine_region_reset_for_tests();
    machine_set_region(0);  // 'J'
    carddata_init();
    carddata_select_layout(4);
    for (int p = 0; p < kPlayers; ++p) soldier_clear(p), soldier_totals_clear(p);
  }
  void TearDown() override { machine_region_reset_for_tests(); }
  static void set(int p, const char *name, uint64_t v) { carddata_set_field(soldier_card_slot(p), name, v); }
  static uint64_t get(int p, const char *name) { return carddata_get_field(soldier_card_slot(p), name); }
};

// Reads the lowest byte first: 0D 0C 0B 0A gives 0x0A0B0C0D. The top byte is cast before the
// shift, because a value of 0x80 or more would not fit a signed int after 24 places.
uint32_t le32(const uint8_t *b, int at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }
uint16_t le16(const uint8_t *b, int at) { return uint16_t(b[at] | b[at + 1] << 8); }
}  // namespace

// The fields get mostly distinct values, so that two swapped ones show up, and the bytes are read
// at fixed offsets without the help of the decoder.
TEST(SoldierBytes, EveryFieldSitsAtItsOffset) {
  soldier_totals t{};
  t.local_version = 4, t.online_flag = 1, t.country_area = 2, t.spare0 = 9;
  for (int i = 0; i < 5; ++i) t.name[i] = uint8_t(10 + i);
  t.sex = 1, t.age = 33, t.home_area = 13;
  t.card_limit = 0x1234, t.play_count = 0x0506, t.continue_count = 0x0708;
  t.clear_time = 0x0A0B0C0D, t.total_score = 0x11223344, t.rank = 17;
  t.hit_count = 101, t.bullet_count = 102, t.best_combo = 103, t.criticals = 104, t.damage_count = 105;
  t.friends = 106, t.kill_humans = 107, t.kill_helis = 108, t.kill_tanks = 109, t.kill_vehicles = 110;
  t.medals[0] = t.medals[31] = 1, t.service_medals[7] = 1, t.weapons[0] = t.weapons[39] = 1;
  uint8_t b[kSoldierTotalsBytes];
  soldier_totals_encode(&t, b);
  EXPECT_EQ(b[0], 4);
  EXPECT_EQ(b[1], 1);
  EXPECT_EQ(b[2], 2);
  EXPECT_EQ(b[4], 10);
  EXPECT_EQ(b[8], 14);
  EXPECT_EQ(b[9], 1);
  EXPECT_EQ(b[10], 33);
  EXPECT_EQ(b[11], 13);
  EXPECT_EQ(le16(b, 12), 0x1234);
  EXPECT_EQ(le16(b, 14), 0x0506);
  EXPECT_EQ(le16(b, 16), 0x0708);
  // The 16-bit count before it ends at byte 17; the 32-bit time starts at the next multiple of
  // four.
  EXPECT_EQ(le32(b, 20), 0x0A0B0C0Du);
  EXPECT_EQ(le32(b, 24), 0x11223344u);
  EXPECT_EQ(b[28], 17);
  // Three filler bytes after the rank, which bring the counters to offset 32; they must be written
  // as zero.
  EXPECT_EQ(b[29] | b[30] | b[31], 0);
  // Ten counters of four bytes fill 32 to 71.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(le32(b, 32 + 4 * i), uint32_t(101 + i)) << i;
  // The flags take one byte each: 32 medals from 72, 8 service medals from 104 and 40 weapons from
  // 112, whose last is byte 151, the end of the 152.
  EXPECT_EQ(b[72], 1);
  EXPECT_EQ(b[103], 1);
  EXPECT_EQ(b[111], 1);
  EXPECT_EQ(b[112], 1);
  EXPECT_EQ(b[151], 1);
  soldier_totals back{};
  soldier_totals_decode(b, &back);
  uint8_t again[kSoldierTotalsBytes];
  soldier_totals_encode(&back, again);
  // The round trip is compared as encoded bytes and not as structs, whose padding need not match.
  EXPECT_EQ(std::memcmp(b, again, sizeof b), 0);
}

TEST(SoldierBytes, ABadOnlineRecordIsBoundedWhereItWouldIndex) {
  uint8_t b[kSoldierTotalsBytes];
  // No byte is below 2, so each flag arrives as something other than 0 or 1: the online flag is 3
  // and the first medal 74. Decoding must turn them into 1.
  for (int i = 0; i < kSoldierTotalsBytes; ++i) b[i] = uint8_t(2 + i % 254);
  b[4] = 200;   // a name code outside every grid: kept
  b[28] = 200;  // rank
  soldier_totals t{};
  soldier_totals_decode(b, &t);
  // The rank is held to its maximum, while the name code passes unchanged.
  EXPECT_EQ(t.rank, kSoldierMaxRank);
  EXPECT_EQ(t.name[0], 200);
  EXPECT_EQ(t.online_flag, 1);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(t.medals[i], 1);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(t.weapons[i], 1);
}

TEST_F(Soldier, ANewCardGetsTheDefaultsAndKeepsThePlayersTitle) {
  // The machine's area setting, which a new card takes over as its home area.
  cfg_get_block()->bytes[kCfgGameOptions + kOptSettingArea] = 13;
  player_get_slot(0)->title = 30;
  soldier_read_card(0);
  // Follows the read, here and in the other card tests: it completes the record that the read has
  // just filled.
  soldier_new_card_defaults(0);
  const soldier_record *r = soldier_get(0);
  EXPECT_EQ(r->local_version, 4);
  // 255 is the code of an empty place in the name.
  EXPECT_EQ(r->name[0], 255);
  EXPECT_EQ(r->age, 127);
  EXPECT_EQ(r->sex, 2);
  EXPECT_EQ(r->home_area, 13);
  EXPECT_EQ(r->country_area, 0);
  EXPECT_EQ(player_get_slot(0)->title, 30);
  EXPECT_FALSE(soldier_has_number(r));
}

TEST_F(Soldier, CardTitlesAndNames) {
  const struct {
    // A first code of 254 marks a title card, with the title in the second code. Title 7 is taken;
    // 99 is out of range, so the player keeps 31. Ordinary codes give 253, which shows the card's
    // own name, and an empty name leaves 31 in place.
    int name0, name1, title;
  } cases[] = {{254, 7, 7}, {254, 99, 31}, {3, 4, 253}, {255, 0, 31}};
  for (const auto &c : cases) {
    player_get_slot(1)->title = 31;
    set(1, "soldier.local_ver", 4);
    set(1, "soldier.name0", uint64_t(c.name0));
    set(1, "soldier.name1", uint64_t(c.name1));
    soldier_read_card(1);
    soldier_new_card_defaults(1);
    EXPECT_EQ(player_get_slot(1)->title, c.title) << c.name0 << " " << c.name1;
  }
}

TEST_F(Soldier, AnOddCardIsBoundedAndLoggedAndItsCombosStay) {
  set(0, "soldier.local_ver", 4);
  set(0, "soldier.rank", 31);
  set(0, "soldier.sex", 3);
  set(0, "soldier.area", 63);
  set(0, "soldier.combo", 1023);
  // Sixteen digit fields with two-figure names, one of which holds 12 and so is no decimal digit.
  for (int i = 0; i < 16; ++i) set(0, ("soldier.card_id" + std::string(i < 10 ? "0" : "") + std::to_string(i)).c_str(), i == 5 ? 12 : 1);
  soldier_read_card(0);
  soldier_new_card_defaults(0);
  const soldier_record *r = soldier_get(0);
  EXPECT_EQ(r->rank, 18);
  // The bounded rank goes to the player's slot as well, from where soldier_write_card() takes it.
  EXPECT_EQ(player_get_slot(0)->rank, 18);
  EXPECT_EQ(r->sex, 3);
  EXPECT_EQ(r->home_area, 63);
  EXPECT_EQ(r->best_combo, 1023u);
  // One bad digit voids the whole number, not just its own place.
  EXPECT_EQ(std::string(r->card_id, 16), std::string(16, '0'));
  soldier_write_card(0);
  // 1023 fills the combo field completely and must come back from the card unchanged.
  EXPECT_EQ(get(0, "soldier.combo"), 1023u);
}

TEST_F(Soldier, WritingStoresEveryFieldAndCapsValuesTooWide) {
  soldier_record *r = soldier_get(2);
  r->local_version = 0;
  r->name[0] = 5, r->name[4] = 9;
  r->sex = 1, r->age = 40, r->home_area = 27, r->online_flag = 1;
  // 2000 has to be stored as 1023. Plain truncation to ten bits would give 2000 - 1024 = 976, and
  // the 1 << 23 below would become 0.
  r->card_limit = 7, r->play_count = 2000;  // 10-bit field
  r->hit_count = 1u << 23;                  // 22-bit field
  r->kill_helis = 3, r->kill_vehicles = 4;
  r->weapons[3] = 1, r->medals[30] = 1, r->service_medals[2] = 1;
  std::memcpy(r->card_id, "1234567890123456", 16);
  // The rank is set in the slot and not in the record, because the write reads it from there.
  player_get_slot(2)->rank = 9;
  soldier_write_card(2);
  // The record said 0: the write stores the current version regardless.
  EXPECT_EQ(get(2, "soldier.local_ver"), 4u);
  EXPECT_EQ(get(2, "soldier.name0"), 5u);
  EXPECT_EQ(get(2, "soldier.name4"), 9u);
  EXPECT_EQ(get(2, "soldier.age"), 40u);
  EXPECT_EQ(get(2, "soldier.area"), 27u);
  EXPECT_EQ(get(2, "soldier.l3_ok"), 1u);
  EXPECT_EQ(get(2, "soldier.rank"), 9u);
  EXPECT_EQ(get(2, "soldier.playcount"), 1023u);
  EXPECT_EQ(get(2, "soldier.hitcount"), (1u << 22) - 1);
  EXPECT_EQ(get(2, "soldier.killhelis"), 3u);
  EXPECT_EQ(get(2, "soldier.weapon03"), 1u);
  EXPECT_EQ(get(2, "soldier.medal30"), 1u);
  EXPECT_EQ(get(2, "soldier.l_medal02"), 1u);
  // The number is text in the record but one numeric field per digit on the card, so '1' is stored
  // as 1.
  EXPECT_EQ(get(2, "soldier.card_id00"), 1u);
  EXPECT_EQ(get(2, "soldier.card_id15"), 6u);
  // Cleared first, so that what is read back can only come from the card.
  soldier_clear(2);
  soldier_read_card(2);
  EXPECT_EQ(std::string(soldier_get(2)->card_id, 16), "1234567890123456");
  EXPECT_EQ(soldier_get(2)->kill_vehicles, 4u);
}

TEST_F(Soldier, AdditionsKeepTheBestAndStoreOnlyACleared)  {
  soldier_record *r = soldier_get(0);
  soldier_totals *t = soldier_totals_get(0);
  r->best_combo = t->best_combo = 50;
  r->total_score = t->total_score = 90000;
  // The stage brings lower values than those stored, a score of 100 against 90000 and a combo of
  // 20 against 50. Both must stay as they are, neither replaced nor added to.
  stats_add_score(0, 100);
  stats_get_record(0)->bank[kBankStage][kStatBestCombo] = 20;
  stats_get_record(0)->bank[kBankStage][kStatKillHeli] = 2;
  stats_get_record(0)->bank[kBankStage][kStatKillVehicle] = 5;
  r->play_count = 3;
  soldier_add_stage(0);
  soldier_totals_add_stage(0);
  EXPECT_EQ(r->best_combo, 50u);
  EXPECT_EQ(t->best_combo, 50u);
  EXPECT_EQ(r->total_score, 90000u);
  EXPECT_EQ(t->total_score, 90000u);
  EXPECT_EQ(r->kill_helis, 2u);
  EXPECT_EQ(r->kill_vehicles, 5u);
  // The three plays move from the record to the totals, and the record's count returns to 0, so
  // they are not counted twice.
  EXPECT_EQ(t->play_count, 3);
  EXPECT_EQ(r->play_count, 0);
  EXPECT_EQ(r->clear_time, 0u);  // not on the last stage
  // The last stage: failed, then cleared.
  game_get_flow()->route_pos = static_cast<int8_t>(stage_order_count() - 1);
  // On the last stage the play time may be stored, but only once the stage is cleared; the first
  // pair of calls is still a failure.
  game_get_run_state()->play_frames = 5000;
  soldier_add_stage(0);
  soldier_totals_add_stage(0);
  EXPECT_EQ(r->clear_time, 0u);
  EXPECT_EQ(t->clear_time, 0u);
  game_set_stage_cleared();
  soldier_add_stage(0);
  soldier_totals_add_stage(0);
  EXPECT_EQ(r->clear_time, 5000u);
  EXPECT_EQ(t->clear_time, 5000u);
  // A slower run of 7000 frames must not replace 5000. A stored 0 means no time yet, or it would
  // have beaten the first one.
  game_get_run_state()->play_frames = 7000;
  soldier_totals_add_stage(0);
  EXPECT_EQ(t->clear_time, 5000u);  // the best stays
}

TEST_F(Soldier, MergingOrsTheFlagsIntoTheSlotAndAddsTheCounters) {
  soldier_record *r = soldier_get(0);
  soldier_totals *t = soldier_totals_get(0);
  player_slot *s = player_get_slot(0);
  // Each side has flags that the other lacks, so a plain copy in either direction would lose one.
  t->weapons[2] = 1, r->weapons[5] = 1, t->medals[1] = 1, r->medals[2] = 1;
  t->hit_count = 10, r->hit_count = 5, t->friends = 1;
  t->total_score = 100, r->total_score = 0;
  t->clear_time = 900, r->clear_time = 800;
  r->play_count = 2;
  soldier_totals_merge(0);
  EXPECT_EQ(t->weapons[2], 1);
  EXPECT_EQ(t->weapons[5], 1);
  // The merged weapon reaches the player's slot as both collected and owned.
  EXPECT_EQ(s->weapons[5].collected, 1);
  EXPECT_EQ(s->weapons[5].owned, 1);
  EXPECT_EQ(s->medals[1], 1);
  EXPECT_EQ(s->medals[2], 1);
  // Counters add up, 10 + 5 = 15, but friends does not: 1 in the totals and 0 in the record give
  // 0.
  EXPECT_EQ(t->hit_count, 15u);
  EXPECT_EQ(t->friends, 0u);
  EXPECT_EQ(t->total_score, 100u);
  // The shorter time wins here, whereas the score above keeps the higher value.
  EXPECT_EQ(t->clear_time, 800u);
  EXPECT_EQ(t->play_count, 2);
  EXPECT_EQ(r->play_count, 0);
}

TEST_F(Soldier, TheDisplayNameIsTheCardNameOrTheTitle) {
  soldier_record *r = soldier_get(0);
  // Empty places may lie between the letters: 1, 255, 2, 255, 255 must be shown as the labels of 1
  // and 2 joined without a gap.
  r->name[0] = 1, r->name[1] = 255, r->name[2] = 2, r->name[3] = r->name[4] = 255;
  // 253 selects the name from the card; other values select a title text.
  player_get_slot(0)->title = 253;
  // The same codes have kana or Latin labels, so the expected text follows the language in use.
  const bool ja = hud_lang_is_japanese();
  const std::string expect = std::string(ja ? namein_kana_label(1) : namein_latin_label(1)) +
                             (ja ? namein_kana_label(2) : namein_latin_label(2));
  EXPECT_EQ(player_name_text(0), expect);
  player_get_slot(0)->title = 7;
  EXPECT_EQ(std::string(player_name_text(0)), player_title_text(7, 0, hud_get_language()));
  player_get_slot(0)->title = 120;  // outside the table: the player's own default
  EXPECT_EQ(std::string(player_name_text(0)), player_title_text(30, 0, hud_get_language()));
}

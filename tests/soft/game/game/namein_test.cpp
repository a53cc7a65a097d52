// The character tables, titles and refusal lists; the name checks; the ranking's team-name entry
// and the profile screen's pad and grid, driven by sights and triggers.
#include <algorithm>
#include <set>

#include "platform/os/text_codec.h"
#include "tests/soft/game/game/namein_rig.h"

namespace {
// Builds the expected CP932 bytes from a UTF-8 literal, because the kana labels, the Japanese
// titles and the kana refusal list are compared in CP932.
std::string sjis(const char *utf8) {
  char out[64];
  EXPECT_GE(os_utf8_to_cp932(utf8, out, sizeof out), 0) << utf8;
  return out;
}
const uint8_t kEmpty[5] = {255, 255, 255, 255, 255};

// In the kana grid the characters end at 80, with BACK and END at 81 and 82; in the Latin grid
// they end at 51, with 52 and 53. Codes past END, -1 and the empty-slot mark 255 give an empty
// label, not a null pointer.
TEST(NameinTables, LabelsOfBothGridsAndTheirBounds) {
  struct label_case {
    bool kana;
    int code;
    std::string label;
  } cases[] = {
      {true, 0, sjis("ア")},  {true, 45, sjis("ン")}, {true, 46, sjis("ガ")}, {true, 80, sjis("ー")},
      {true, 81, "BACK"},     {true, 82, "END"},      {true, 83, ""},         {true, -1, ""},
      {true, 255, ""},        {false, 0, "A"},        {false, 25, "Z"},       {false, 26, "a"},
      {false, 51, "z"},       {false, 52, "BACK"},    {false, 53, "END"},     {false, 54, ""},
      {false, -1, ""},
  };
  for (const label_case &c : cases)
    EXPECT_EQ(c.kana ? namein_kana_label(c.code) : namein_latin_label(c.code), c.label) << c.kana << " " << c.code;
}

// Keys stand 63 pixels apart from y 96. Kana run down columns of five: code 34 is column 6, row 4,
// so x = 56 + 6 * 63 = 434 and y = 96 + 4 * 63 = 348. Code 45 stands in column 9, row 2, so code /
// 5 no longer gives the place there; 46 starts afresh at column 10. Latin keys run along rows of
// 13: code 51 is row 3, column 12, at 182 + 12 * 63 = 938.
TEST(NameinTables, GridKeysStandInTheirColumnsAndRows) {
  struct key_case {
    bool kana;
    int code, x, y, half_w, kind;
  } cases[] = {
      {true, 0, 56, 96, 30, kKeyCharacter},     {true, 34, 434, 348, 30, kKeyCharacter},
      {true, 37, 497, 222, 30, kKeyCharacter},  {true, 45, 623, 222, 30, kKeyCharacter},
      {true, 46, 686, 96, 30, kKeyCharacter},   {true, 80, 1064, 348, 30, kKeyCharacter},
      {true, 81, 1176, 96, 72, kKeyBack},       {true, 82, 1176, 160, 72, kKeyEnd},
      {false, 0, 182, 96, 30, kKeyCharacter},   {false, 13, 182, 159, 30, kKeyCharacter},
      {false, 51, 938, 285, 30, kKeyCharacter}, {false, 52, 1176, 96, 72, kKeyBack},
      {false, 53, 1176, 160, 72, kKeyEnd},
  };
  for (const key_case &c : cases) {
    const namein_key &k = (c.kana ? namein_kana_keys() : namein_latin_keys())[c.code];
    SCOPED_TRACE(std::to_string(c.code));
    // The tables are indexed by code, so a key's position in the array and its code must stay
    // equal.
    EXPECT_EQ(k.code, c.code);
    EXPECT_EQ(k.x, c.x);
    EXPECT_EQ(k.y, c.y);
    EXPECT_EQ(k.half_w, c.half_w);
    EXPECT_EQ(k.kind, c.kind);
  }
  EXPECT_EQ(profile_pad_keys()[13].x, 234);
  EXPECT_STREQ(profile_pad_keys()[12].label_en, "Male");
}

// The arguments are title code, player and language. Codes end at 33; a later one falls back to
// entry 30 + player, so 34 for player 2 reads entry 32, and 253, the title set with a typed name,
// reads entry 31 for player 1.
TEST(NameinTables, TitlesByLanguageAndOutOfRangeCodes) {
  EXPECT_EQ(player_title_text(0, 0, 6), sjis("エース"));
  EXPECT_STREQ(player_title_text(0, 0, 7), "ACE");
  EXPECT_STREQ(player_title_text(5, 0, 1), "THUNDER");
  EXPECT_STREQ(player_title_text(33, 2, 0), "EAGLE");
  EXPECT_STREQ(player_title_text(34, 2, 0), "CRAB");  // 30 + player
  EXPECT_STREQ(player_title_text(253, 1, 0), "RABBIT");
  EXPECT_EQ(player_title_entry(34), nullptr);
  EXPECT_EQ(player_title_entry(-1), nullptr);
}

// Both lists end with an empty string. A word must fit the five characters of a name and consist
// of characters the grid offers, otherwise no typed name could match it.
TEST(NameinTables, RefusalListsAreTypeableWordsWithoutRepeats) {
  int n = 0;
  std::set<std::string> seen;
  const char *const *sj = namein_refusal_kana();
  for (const char *const *w = namein_refusal_kana_utf8(); **w; ++w, ++n) {
    int kana = 0;
    for (const char *s = *w; *s;) {
      int used = 0;
      // An assertion that stops the test: for a character outside the grid, used may stay 0 and
      // the loop would not advance.
      ASSERT_GE(namein_kana_code_utf8(s, &used), 0) << *w;
      s += used;
      ++kana;
    }
    EXPECT_TRUE(kana >= 2 && kana <= 5) << *w;
    EXPECT_TRUE(seen.insert(*w).second) << "twice: " << *w;
    // The CP932 list runs parallel to the UTF-8 one, index by index, up to the terminator checked
    // below.
    EXPECT_EQ(sj[n], sjis(*w)) << *w;
  }
  EXPECT_EQ(n, kRefusalKanaWords);
  EXPECT_STREQ(sj[n], "");
  n = 0;
  seen.clear();
  for (const char *const *w = namein_refusal_latin(); **w; ++w, ++n) {
    const std::string word = *w;
    EXPECT_TRUE(word.size() >= 2 && word.size() <= 5) << word;
    // Capitals are enough, since the check treats both cases alike: lower-case code 31 counts as
    // 31 - 26 = 5.
    EXPECT_EQ(word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << word;
    EXPECT_TRUE(seen.insert(word).second) << "twice: " << word;
  }
  EXPECT_EQ(n, kRefusalLatinWords);
}

// Verdicts are -1 for empty, 0 for accepted and 1 for refused. The name is compared as a whole
// after its 255 slots are dropped, so 61, 255, 5 equals 61, 5, while a listed word behind another
// letter passes.
TEST(NameinChecks, EmptyRefusedAndAccepted) {
  struct check_case {
    const char *what;
    bool kana;
    uint8_t name[5];
    int verdict;
  } cases[] = {
      {"empty", true, {255, 255, 255, 255, 255}, -1},
      {"empty Latin", false, {255, 255, 255, 255, 255}, -1},
      {"listed kana", true, {61, 5, 255, 255, 255}, 1},       // バカ
      {"255 skipped", true, {61, 255, 5, 255, 255}, 1},       // バ _ カ
      {"unlisted kana", true, {0, 1, 255, 255, 255}, 0},      // アイ
      {"listed capitals", false, {5, 20, 2, 10, 255}, 1},    // FUCK
      {"listed lower case", false, {31, 46, 28, 36, 255}, 1},  // fuck
      {"mixed case", false, {5, 46, 2, 36, 255}, 1},          // FuCk
      {"unlisted", false, {0, 1, 255, 255, 255}, 0},          // AB
      {"a word inside a longer name", false, {0, 5, 20, 2, 10}, 0},
  };
  for (const check_case &c : cases)
    EXPECT_EQ(c.kana ? namein_check_kana(c.name) : namein_check_latin(c.name), c.verdict) << c.what;
}

// ---- the ranking's team-name entry ----
class RankingNamein : public NameinRig {
 protected:
  std::vector<uint8_t> name() {
    ranking_row r{};
    ranking_namein_copy_name(&r);
    return {r.name, r.name + 5};
  }
  int step() {
    return frame([] { return ranking_namein_frame(); });
  }
  // Restarts the entry and lets the fade-in pass before the first shot. Tests call it again to
  // begin a new entry within the same test.
  void faded_in() {
    ranking_namein_init();
    for (int i = 0; i < 11; ++i) step();
  }
  // The count-down as drawn in the next frame.
  std::string countdown() {
    // Reading the count-down costs one frame of its own time. The sight is moved off the grid with
    // the trigger up, so this frame types nothing.
    aim(0, -100, -100);
    step();
    for (const nm_drawn &d : rec.drawn)
      if (d.kind == 't' && d.x == 1176 && d.y == 285) return d.name;
    return "";
  }
};

TEST_F(RankingNamein, TypedLettersAndEndStoreTheirCodes) {
  faded_in();
  shoot(0, "A", [] { return ranking_namein_frame(); });
  shoot(0, "b", [] { return ranking_namein_frame(); });
  shoot(0, "END", [] { return ranking_namein_frame(); });
  // Each frame clears the recorded drawing, so this looks at the END frame alone.
  EXPECT_FLOAT_EQ(rec.find("b")->sx, 0.2f) << "the key shot in the frame before pops";
  EXPECT_EQ(name(), (std::vector<uint8_t>{0, 27, 255, 255, 255}));
  EXPECT_EQ(std::count(rec.se.begin(), rec.se.end(), 5), 3);
  EXPECT_EQ(rec.se.back(), 287);
  // The blinking name for 62 frames (the END frame among them), then ten frames of fading out.
  int frames = 1;
  while (!step()) ++frames;
  EXPECT_EQ(frames, 62 + 10);
}

// The outcome is the same for a refused word in either case and for no letters at all: the entry
// does not ask again but stores a default name, which depends on the region's grid.
TEST_F(RankingNamein, RefusedOrEmptyNamesBecomeTheDefaultName) {
  for (const std::vector<std::string> &typed :
       {std::vector<std::string>{"F", "U", "C", "K"}, std::vector<std::string>{"f", "u", "c", "k"},
        std::vector<std::string>{}}) {
    faded_in();
    for (const std::string &k : typed) shoot(0, k, [] { return ranking_namein_frame(); });
    shoot(0, "END", [] { return ranking_namein_frame(); });
    EXPECT_EQ(name(), (std::vector<uint8_t>{14, 23, 4, 11, 255})) << typed.size();
  }
  region('J');
  faded_in();
  shoot(0, "END", [] { return ranking_namein_frame(); });
  EXPECT_EQ(name(), (std::vector<uint8_t>{54, 34, 39, 255, 255}));
}

// The display is the frames left divided by 30, rounded down. One press gives back 150 frames, so
// 300 becomes 449 and 10 turns to 14. Five more would pass 900 and are cut there, hence 29 and not
// 39.
TEST_F(RankingNamein, SixPressesGiveTimeBackUpTo900) {
  faded_in();
  for (int i = 0; i < 589; ++i) step();
  EXPECT_EQ(countdown(), "10");  // 300 frames left
  shoot(0, "BACK", [] { return ranking_namein_frame(); });  // an empty name still counts
  EXPECT_EQ(countdown(), "14");  // 449
  for (int i = 0; i < 5; ++i) shoot(0, i % 2 ? "BACK" : "Q", [] { return ranking_namein_frame(); });
  EXPECT_EQ(countdown(), "29");  // never beyond 900
  for (int i = 0; i < 300; ++i) step();
  EXPECT_EQ(countdown(), "19");
  // Without the limit of six presses this shot would lift the display to about 24.
  shoot(0, "Q", [] { return ranking_namein_frame(); });  // the seventh adds nothing
  EXPECT_EQ(countdown(), "19");
}

TEST_F(RankingNamein, ATimeOutKeepsAnAcceptedTypedName) {
  faded_in();
  shoot(0, "A", [] { return ranking_namein_frame(); });
  shoot(0, "B", [] { return ranking_namein_frame(); });
  // Drops the sounds of the two letters, so that the list below holds only what the time-out
  // plays: a single 5, without the 287 that follows END.
  rec.se.clear();
  int frames = 0;
  while (!step() && frames < 2000) ++frames;
  EXPECT_EQ(name(), (std::vector<uint8_t>{0, 1, 255, 255, 255}));
  EXPECT_EQ(rec.se, std::vector<int>{5});
}

// ---- the profile screen ----
class ProfileScreen : public NameinRig {
 protected:
  // Player p's card: age (127 unset) and name character 0 (255 none, 254 a title).
  void card(int p, int age, int name0) {
    player_get_slot(p)->card_present = 1;
    soldier_get(p)->age = static_cast<uint8_t>(age);
    soldier_get(p)->name[0] = static_cast<uint8_t>(name0);
  }
  int step() {
    return frame([] { return profile_screen(); });
  }
  // Pad keys are placed relative to the player's lane, so lane[0] is added; grid keys already
  // carry two-screen coordinates. The key is looked up by its English label in any region.
  void pad(int p, const std::string &label) {
    const profile_key *keys = profile_pad_keys();
    for (int i = 0; i < kProfileKeys; ++i)
      if (label == keys[i].label_en) {
        aim(p, player_get_slot(p)->lane[0] + keys[i].x, keys[i].y, true);
        step();
        return;
      }
    ADD_FAILURE() << label;
  }
  int grid_shot(int p, const std::string &label) {
    return shoot(p, label, [] { return profile_screen(); });
  }
};

// The pack is requested only when somebody has something to enter, so the list stays empty here.
TEST_F(ProfileScreen, NothingToEnterEndsInTheFirstFrame) {
  profile_screen_init();
  EXPECT_EQ(step(), 1) << "no card";
  card(1, 30, 0);
  profile_screen_init();
  EXPECT_EQ(step(), 1) << "a card with sex, age and name";
  EXPECT_TRUE(rec.requested.empty());
}

// OK is ignored until two digits and a sex are in. The digits go 0, 05, back to 0, then 00, which
// shows that BACK removes just the last one.
TEST_F(ProfileScreen, ThePadTakesSexAndTwoDigitsBeforeOk) {
  card(0, 127, 0);
  profile_screen_init();
  EXPECT_EQ(rec.requested, std::vector<std::string>{"SELECTS"});
  step();
  pad(0, "OK");
  pad(0, "0");
  pad(0, "OK");
  pad(0, "5");
  pad(0, "BACK");
  pad(0, "0");
  EXPECT_FALSE(rec.shows("ZL_NMOKBAN"));
  pad(0, "OK");  // two digits, no sex yet
  EXPECT_EQ(soldier_get(0)->age, 127);
  pad(0, "Female");
  // One more frame, so that the OK plate is drawn with the sex already chosen.
  step();
  EXPECT_TRUE(rec.shows("ZL_NMOKBAN"));
  EXPECT_TRUE(rec.shows("Female"));
  EXPECT_EQ(std::count(rec.se.begin(), rec.se.end(), 287), 0);
  pad(0, "OK");
  // Age 0 is a real value; the mark for an unset age is 127, so a test for zero would be wrong.
  EXPECT_EQ(soldier_get(0)->age, 0);  // 00 is an age
  EXPECT_EQ(soldier_get(0)->sex, 0);
  EXPECT_EQ(std::count(rec.se.begin(), rec.se.end(), 287), 1);
  // Nobody needs a name: the cover fades in and the screen ends.
  EXPECT_TRUE(run_until_done([] { return profile_screen(); }, 20));
}

TEST_F(ProfileScreen, TheSightStaysInItsLaneAndTheJapanesePadUsesGlyphSet4) {
  region('J');
  card(1, 127, 0);
  profile_screen_init();
  step();
  // Lane 1 spans x 320 to 640, both ends included. A sight outside is written back into the slot
  // at the nearer edge, and the sight picture follows the corrected value.
  aim(1, 1000, 300);
  step();
  EXPECT_EQ(player_get_slot(1)->sight_x, 640);
  aim(1, 10, 300);
  step();
  EXPECT_EQ(player_get_slot(1)->sight_x, 320);
  EXPECT_EQ(rec.find("ZL_SIGHT03")->x, 320);
  const nm_drawn *sex = rec.find("yz");
  ASSERT_NE(sex, nullptr);
  EXPECT_EQ(sex->flags, 0x40004u);
  EXPECT_EQ(sex->x, 320 + 60);
  EXPECT_TRUE(rec.shows("{|"));
  EXPECT_EQ(rec.find("w")->flags, 0x60004u);
}

// On a time-out the card keeps its unset age. The name is present, so no grid follows the pad.
TEST_F(ProfileScreen, APadLeftAloneTimesOutAndKeepsAge127) {
  card(0, 127, 0);
  profile_screen_init();
  int frames = 0;
  while (!rec.shows("ZL_MAIAWAZU") && frames < 1000) {
    step();
    ++frames;
  }
  EXPECT_EQ(frames, 901);  // the pack is there at once: 900 pad frames
  int pictures = 0;
  // The loop is entered with the first picture frame already drawn, so it is counted too.
  while (rec.shows("ZL_MAIAWAZU")) {
    ++pictures;
    step();
  }
  EXPECT_EQ(pictures, 62);
  EXPECT_EQ(soldier_get(0)->age, 127);
}

// The shots alternate between the players to show that each has an entry of his own: one refusal
// neither stops nor clears the other's name.
TEST_F(ProfileScreen, TwoCardHoldersNameThemselvesOnTheGridAtOnce) {
  card(0, 40, 255);
  card(2, 40, 254);  // playing under a title: offered the grid too
  soldier_get(2)->name[1] = 7;
  profile_screen_init();
  step();  // the pack is there: the pads have nothing to do
  step();
  EXPECT_TRUE(rec.shows("ZL_NMPLATE02U"));
  grid_shot(0, "A");
  grid_shot(2, "F");
  grid_shot(0, "B");
  for (const char *k : {"U", "C", "K"}) grid_shot(2, k);
  // Player 2's word is refused: the message for 90 frames, the name cleared, the time running.
  grid_shot(2, "END");
  EXPECT_EQ(rec.se.back(), 225);
  int message = 0;
  while (rec.shows("ZL_CMOUNAMAIRE")) {
    ++message;
    step();
  }
  EXPECT_GE(message, 89);
  EXPECT_LE(message, 90);
  // A refusal clears the typed entry only. The soldier's record is written on acceptance, so the
  // title mark 254 is still there.
  EXPECT_EQ(namein_entry(2)->name[0], 255);
  EXPECT_EQ(soldier_get(2)->name[0], 254);
  grid_shot(0, "END");
  EXPECT_EQ(rec.se.back(), 287);
  EXPECT_EQ((std::vector<uint8_t>(soldier_get(0)->name, soldier_get(0)->name + 5)),
            (std::vector<uint8_t>{0, 1, 255, 255, 255}));
  EXPECT_EQ(player_get_slot(0)->title, 253);
  grid_shot(2, "x");
  grid_shot(2, "END");
  // Lower-case x is 26 + 23 = 49. Acceptance also replaces the mark 254 and sets the slot's title
  // to 253.
  EXPECT_EQ(soldier_get(2)->name[0], 49);
  EXPECT_EQ(player_get_slot(2)->title, 253);
  EXPECT_TRUE(run_until_done([] { return profile_screen(); }, 200));
}

TEST_F(ProfileScreen, AnEmptyNameIsTurnedAwayWithItsOwnMessage) {
  card(3, 40, 255);
  profile_screen_init();
  step();
  step();
  grid_shot(3, "END");
  EXPECT_TRUE(rec.shows("ZL_CNAMAIRE"));
  // Lane 3 begins at 3 * 320 = 960; the message is placed relative to the lane.
  EXPECT_EQ(rec.find("ZL_CNAMAIRE")->x, 960 + 161);
}

// The per-player functions are called directly, without frame(), so the drawing of both calls
// stays in the recorder. Their states must be reset first, as no screen init runs here. A player
// without a card reports 1, yet the darkened backdrop is still drawn.
TEST_F(ProfileScreen, TheGridPlayerOfAPlayerWithoutCardIsDoneAtOnce) {
  namein_reset_states();
  EXPECT_EQ(namein_grid_player(1), 1);
  profile_reset_states();
  EXPECT_EQ(profile_entry_player(1), 1);
  EXPECT_EQ(rec.find("ZL_BACKNET")->argb, 0xFF606060u);
  (void)kEmpty;
}
}  // namespace

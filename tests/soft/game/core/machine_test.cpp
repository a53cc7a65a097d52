// Machine identity: installation settings, game codes, cabinet variants, the machine id and its
// text from an identification block, the screen gap, the version label and the hidden id view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/machine.h"

namespace {
struct drawn {
  std::vector<std::string> texts;
  std::vector<std::pair<int, int>> cursor;
  std::vector<uint32_t> colours;
  std::vector<std::pair<int, int>> offsets;  // screen, pixels
  std::vector<std::vector<int>> rects;
  std::vector<std::string> printed_at;
};
drawn g_drawn;
bool g_switch[18], g_prev[18];
int g_coins = 0;

void locate(int c, int r) { g_drawn.cursor.push_back({c, r}); }
void colour(uint32_t c) { g_drawn.colours.push_back(c); }
void print(const char *t) { g_drawn.texts.push_back(t); }
void print_at(int font, int x, int y, uint32_t argb, const char *t) {
  g_drawn.printed_at.push_back(std::to_string(font) + " " + std::to_string(x) + "," + std::to_string(y) + " " +
                               std::to_string(argb) + " " + t);
}
void rect(int x1, int y1, int x2, int y2, uint32_t argb) {
  g_drawn.rects.push_back({x1, y1, x2, y2, static_cast<int>(argb >> 24)});
}
void x_offset(int screen, int px) { g_drawn.offsets.push_back({screen, px}); }
int down(int sw) { return g_switch[sw]; }
int pressed(int sw) { return g_switch[sw] && !g_prev[sw]; }
int coins() { return g_coins; }

const machine_links kRecording = {locate, colour, print, print_at, rect, x_offset, down, pressed, coins};

class Machine : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_reset_for_tests();
    machine_region_reset_for_tests();
    machine_set_links(&kRecording);
    g_drawn = drawn{};
    std::memset(g_switch, 0, sizeof g_switch);
    std::memset(g_prev, 0, sizeof g_prev);
    g_coins = 0;
    ini_load_text("", 0);
  }
  void TearDown() override {
    machine_reset_for_tests();
    machine_region_reset_for_tests();
    unsetenv("HB_EDITION");
    unsetenv("HB_SPEC");
  }
  // One attract frame with P1 START held or not.
  void frame(bool start) {
    std::memcpy(g_prev, g_switch, sizeof g_switch);
    g_switch[0] = start;
    machine_id_view_step();
  }
  void frames(int n, bool start = false) {
    for (int i = 0; i < n; ++i) frame(start);
  }
  // Wait, four presses within a second, then hold: the view opens.
  void unlock(int wait = 100, int gap = 1, int hold = 61) {
    frames(wait);
    for (int p = 0; p < 3; ++p) {
      frame(true);
      frames(gap);
    }
    frames(hold, true);  // the fourth press, held
    frame(false);
  }
};

TEST_F(Machine, InstallationSettingsTakeEffectOncePerRun) {
  EXPECT_STREQ(machine_get_game_code(), "G*J42");
  EXPECT_EQ(machine_get_spec_char(), '*');
  EXPECT_EQ(machine_get_region_char(), '*');
  machine_set_edition(-1);  // stays unset
  EXPECT_STREQ(machine_get_game_code(), "G*J42");
  EXPECT_STREQ(machine_game_code_at(), "GNJ42");
  machine_set_edition(3);
  machine_set_edition(1);
  EXPECT_STREQ(machine_get_game_code(), "GEJ42");
  machine_set_spec(7);  // above the range: index 0
  EXPECT_EQ(machine_get_spec_char(), 'A');
  machine_set_spec(1);
  EXPECT_EQ(machine_get_spec_char(), 'A');
  machine_set_region(4);
  machine_set_region(0);
  EXPECT_EQ(machine_get_region_char(), 'K');
  EXPECT_EQ(machine_get_revision_char(), 'B');
  EXPECT_EQ(machine_get_year(), 2004);
  EXPECT_EQ(machine_get_base_revision(), 'A');
}

TEST_F(Machine, GameCodesByEdition) {
  const char *codes[] = {"GNJ42", "GMJ42", "GKJ42", "GEJ42", "GQJ42"};
  for (int e = 0; e < 5; ++e) {
    machine_reset_for_tests();
    machine_set_edition(e);
    EXPECT_STREQ(machine_get_game_code(), codes[e]);
    EXPECT_STREQ(machine_game_code_at(), codes[e]);
  }
}

TEST_F(Machine, SettingsComeFromTheEnvironmentOrTheIni) {
  setenv("HB_EDITION", "k", 1);
  ini_load_text("SPEC 1\nEDITION 4\n", 17);
  machine_apply_install_settings();
  EXPECT_STREQ(machine_get_game_code(), "GKJ42");
  EXPECT_EQ(machine_get_spec_char(), 'B');
  machine_reset_for_tests();
  setenv("HB_EDITION", "x", 1);  // not a setting: the INI's value holds
  setenv("HB_SPEC", "0", 1);
  machine_apply_install_settings();
  EXPECT_STREQ(machine_get_game_code(), "GQJ42");
  EXPECT_EQ(machine_get_spec_char(), 'A');
}

struct variant_case {
  int edition, region, spec_letter;  // -1 unset
  int variant;
};

TEST_F(Machine, CabinetVariantByEditionRegionAndSpec) {
  const variant_case cases[] = {
      {0, 0, 1, 1},  {1, 0, 0, 0},  {2, 4, 0, 0},  {2, 0, 0, 1},  {2, 0, 1, 0},  {3, 1, 0, 0},
      {3, 1, 1, 0},  {3, 2, 0, 1},  {3, 2, 1, 0},  {4, 0, 0, 0},  {-1, -1, -1, 1}, {2, -1, -1, 0},
  };
  for (const variant_case &c : cases) {
    SCOPED_TRACE(testing::Message() << "edition " << c.edition << " region " << c.region << " SPEC " << c.spec_letter);
    machine_reset_for_tests();
    machine_region_reset_for_tests();
    machine_set_edition(c.edition);
    machine_set_region(c.region);
    machine_set_spec(c.spec_letter);
    machine_decide_variant();
    EXPECT_EQ(machine_get_cabinet_variant(), c.variant);
  }
}

TEST_F(Machine, IdFromTheIdentificationBlock) {
  const uint8_t copy[12] = {0x10, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB};
  machine_compose_id_from(copy, 1);
  uint8_t id[kMachineIdSize];
  EXPECT_EQ(machine_get_id(id), 0);
  const uint8_t want[kMachineIdSize] = {0x01, 0x40, 0x88, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x11};
  EXPECT_EQ(std::memcmp(id, want, sizeof want), 0);
  char text[kMachineIdTextSize];
  machine_format_id(id, text);
  EXPECT_STREQ(text, "0140-8822-3344-5566-7711");
  machine_draw_id_boot();
  ASSERT_EQ(g_drawn.texts.size(), 1u);
  EXPECT_EQ(g_drawn.texts[0], "0140-8822-3344-5566-7711");
  EXPECT_EQ(g_drawn.cursor[0], std::make_pair(108, 28));
  EXPECT_EQ(g_drawn.colours[0], 0xFFFFFFFFu);
}

TEST_F(Machine, WithoutARunningBusTheIdIsMissingAndZero) {
  const uint8_t copy[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  machine_compose_id_from(copy, 1);
  machine_compose_id_from(copy, 0);
  uint8_t id[kMachineIdSize];
  EXPECT_EQ(machine_get_id(id), 1);
  for (uint8_t b : id) EXPECT_EQ(b, 0);
  machine_compose_id();  // the real board: no bus in this test
  EXPECT_EQ(machine_get_id(id), 1);
  machine_draw_id_boot();
  EXPECT_EQ(g_drawn.texts.back(), "0000-0000-0000-0000-0000");
}

TEST_F(Machine, ScreenGapOnlyOnAFullScreenTwoScreenVariantOne) {
  machine_set_edition(1);  // variant 0
  machine_decide_variant();
  sys_set_screen_gap(1);
  EXPECT_TRUE(g_drawn.offsets.empty());
  machine_reset_for_tests();
  machine_set_links(&kRecording);
  machine_set_edition(0);  // variant 1
  machine_decide_variant();
  ini_load_text("FULLSCREEN 1\nNR_SCREEN 2\n", 25);
  sys_set_screen_gap(1);
  sys_set_screen_gap(0);
  using p = std::pair<int, int>;
  EXPECT_EQ(g_drawn.offsets, (std::vector<p>{{0, -8}, {1, 8}, {0, 0}, {1, 0}}));
  g_drawn.offsets.clear();
  ini_load_text("FULLSCREEN 0\nNR_SCREEN 2\n", 25);
  sys_set_screen_gap(1);
  ini_load_text("FULLSCREEN 1\nNR_SCREEN 1\n", 25);
  sys_set_screen_gap(1);
  EXPECT_TRUE(g_drawn.offsets.empty());
}

TEST_F(Machine, VersionLabel) {
  sys_draw_version_label();
  ASSERT_EQ(g_drawn.rects.size(), 1u);
  EXPECT_EQ(g_drawn.rects[0], (std::vector<int>{24, 14, 89, 34, 0x80}));
  ASSERT_EQ(g_drawn.printed_at.size(), 1u);
  EXPECT_EQ(g_drawn.printed_at[0], "1 26,16 " + std::to_string(0xFF909090u) + " Ver1.01");
}

TEST_F(Machine, HiddenIdViewOpensOnTheSequenceAndEndsAfter600Frames) {
  const uint8_t copy[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  machine_compose_id_from(copy, 1);
  machine_reset_id_view();
  unlock();
  frame(false);
  EXPECT_EQ(machine_id_view_state(), 3);
  frames(3);
  ASSERT_FALSE(g_drawn.texts.empty());
  EXPECT_EQ(g_drawn.texts.back(), "0140-0802-0304-0506-0701");
  EXPECT_EQ(g_drawn.cursor.back(), std::make_pair(28, 28));
  frames(600);
  EXPECT_EQ(machine_id_view_state(), 1);
  const size_t shown = g_drawn.texts.size();
  frames(10);
  EXPECT_EQ(g_drawn.texts.size(), shown);
}

TEST_F(Machine, TheSequenceFailsWhenTooEarlyTooSlowOrReleased) {
  struct attempt {
    const char *name;
    int wait, gap, hold;
    int state;
  };
  const attempt attempts[] = {
      {"as it should be", 100, 1, 61, 3},
      {"pressed before three seconds", 30, 1, 61, 1},
      {"presses more than a second apart", 100, 12, 61, 1},
      {"held too short", 100, 1, 30, 1},
  };
  for (const attempt &a : attempts) {
    SCOPED_TRACE(a.name);
    SetUp();
    machine_reset_id_view();
    unlock(a.wait, a.gap, a.hold);
    frame(false);
    EXPECT_EQ(machine_id_view_state(), a.state);
  }
}

TEST_F(Machine, ACoinOrAnyStartEndsTheIdView) {
  struct ender {
    const char *name;
    void (*act)();
  };
  const ender enders[] = {
      {"a coin", [] { g_coins = 1; }},
      {"START of player 3 held", [] { g_switch[4] = true; }},
      {"P1 START pressed", [] { g_switch[0] = true; }},
  };
  for (const ender &e : enders) {
    SCOPED_TRACE(e.name);
    SetUp();
    machine_reset_id_view();
    unlock();
    frames(5);
    ASSERT_EQ(machine_id_view_state(), 3);
    std::memcpy(g_prev, g_switch, sizeof g_switch);
    e.act();
    machine_id_view_step();
    EXPECT_EQ(machine_id_view_state(), 0);
  }
}
}  // namespace

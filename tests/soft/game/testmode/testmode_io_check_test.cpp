// I/O CHECK on the rig: INPUT CHECK's map and exits, LAMP CHECK's bytes, the raw I/O page, and
// GUN CHECK against the simulated sensor units on an in-memory line.
#include <cmath>
#include <string>
#include <vector>

#include "io/gunsensor.h"
#include "testmode/test_checks.h"
#include "tests/soft/game/io/io_harness.h"
#include "tests/soft/game/testmode/testmode_rig.h"
#include "tools/iobsim/iobsim.h"

namespace {
// The board as the pages see it: buttons set by the test, lamp bytes recorded as the board would
// get them (set sends only a change).
struct fake_board {
  int opt[4] = {}, shoulder[4] = {}, sense[4] = {}, coin[2] = {};
  int no_board = 0;
  int last = -1;
  std::vector<std::pair<int, int>> sent;  // frame, byte
  int frame = 0;
};
fake_board *g_board = nullptr;
int32_t set_lamps(uint8_t b) {
  if (b == g_board->last) return -1;
  g_board->last = b;
  g_board->sent.push_back({g_board->frame, b});
  return 0;
}
int32_t force_lamps(uint8_t b) {
  g_board->last = b;
  g_board->sent.push_back({g_board->frame, b});
  return 0;
}
const test_io_links kFakeIo = {
    [](int p) { return g_board->opt[p]; },      [](int p) { return g_board->shoulder[p]; },
    [](int p) { return g_board->sense[p]; },    [](int i) { return g_board->coin[i]; },
    set_lamps,                                  force_lamps,
    [] { return g_board->no_board; },
};

class IoCheck : public TestModeRig {
 protected:
  fake_board board;
  void SetUp() override {
    TestModeRig::SetUp();
    g_board = &board;
    test_set_io_links(&kFakeIo);
  }
  void TearDown() override {
    test_set_io_links(nullptr);
    g_board = nullptr;
    TestModeRig::TearDown();
  }
  void frame() {
    rig.step();
    ++board.frame;
  }
  void tap(const char *name) {
    rig.press(name);
    frame();
    frame();
  }
  // I/O CHECK open with one of its pages running.
  void open_page(const char *caption) {
    to_menu();
    open(kTeIoCheck);
    ASSERT_TRUE(cursor_to(caption)) << rig.all_text();
    tap("P1S");
  }
  const tm_drawn *at(int x, int y, const std::string &text) {
    for (const tm_drawn &d : rig.drawn())
      if (d.x == x && d.y == y && d.text == text) return &d;
    return nullptr;
  }
};

TEST_F(IoCheck, InputCheckShowsEachInputAndLeavesOnlyOnTheTriggerAndStart) {
  open_page("INPUT CHECK");
  ASSERT_TRUE(rig.shows("INPUT CHECK")) << rig.all_text();
  board.opt[2] = 1;
  board.coin[1] = 1;
  rig.hold("P4T", 3);
  rig.press("P1S");  // START alone shows, does not leave
  frame();
  const tm_drawn *start = at(80, 128, "          ON");
  ASSERT_NE(start, nullptr) << rig.all_text();
  EXPECT_EQ(start->color, 0xFFFF8000u);
  EXPECT_NE(at(400, 192, "          ON"), nullptr);  // OPTION of player 3
  EXPECT_NE(at(560, 160, "          ON"), nullptr);  // TRIGGER of player 4
  EXPECT_NE(at(80, 160, "         OFF"), nullptr);
  EXPECT_NE(at(320, 396, "                ON"), nullptr);  // COIN MECH2
  EXPECT_EQ(at(320, 396, "                ON")->color, 0xFFFF8000u);
  frame();
  EXPECT_TRUE(rig.shows("HOLD P1 GUN TRIGGER AND PRESS P1 START BUTTON = EXIT"));
  rig.hold("P1T", 4);
  frame();
  rig.press("P1S");
  frame();
  frame();
  EXPECT_FALSE(rig.shows("HOLD P1 GUN TRIGGER AND PRESS P1 START BUTTON = EXIT"));
  EXPECT_TRUE(rig.shows("INPUT CHECK"));  // the menu again, its item
  // TEST and SERVICE held together also leave.
  tap("P1S");
  ASSERT_TRUE(rig.shows("HOLD P1 GUN TRIGGER AND PRESS P1 START BUTTON = EXIT"));
  rig.hold("TEST", 3);
  rig.hold("SERV", 3);
  frame();
  frame();
  EXPECT_FALSE(rig.shows("HOLD P1 GUN TRIGGER AND PRESS P1 START BUTTON = EXIT"));
}

TEST_F(IoCheck, InProductionCheckModeStartAloneLeavesInputCheck) {
  test_set_check_mode();
  open_page("INPUT CHECK");
  ASSERT_TRUE(rig.shows("HOLD P1 GUN TRIGGER AND PRESS P1 START BUTTON = EXIT"));
  tap("P1S");
  EXPECT_FALSE(rig.shows("HOLD P1 GUN TRIGGER AND PRESS P1 START BUTTON = EXIT"));
}

TEST_F(IoCheck, LampAutoStepsEveryThirtyFramesAndTurnsAllOffOnLeaving) {
  open_page("LAMP CHECK");
  ASSERT_TRUE(rig.shows("LAMP CHECK"));
  board.sent.clear();
  tap("P1T");  // ALL -> AUTO
  const tm_drawn *autoline = rig.find("AUTO");
  ASSERT_NE(autoline, nullptr);
  EXPECT_EQ(autoline->color, kTmRed);
  const int from = 0;
  for (int i = 0; i < 2 * 151 + 5; ++i) frame();
  // The AUTO counter started one frame before `from` went by; bytes relative to the first 8.
  ASSERT_GE(board.sent.size(), 10u);
  int t0 = -1;
  for (auto &[f, b] : board.sent)
    if (b == 8 && t0 < 0 && f >= from) t0 = f;
  ASSERT_GE(t0, 0);
  std::vector<std::pair<int, int>> rel;
  for (auto &[f, b] : board.sent)
    if (f >= t0) rel.push_back({f - t0, b});
  const std::vector<std::pair<int, int>> want = {{0, 8},   {30, 4},  {60, 2},  {90, 1},  {120, 15},
                                                  {151, 8}, {181, 4}, {211, 2}, {241, 1}, {271, 15}};
  ASSERT_GE(rel.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(rel[i], want[i]) << i;
  // AUTO shows ON while selected; the lit player line shows ON.
  EXPECT_EQ(at(428, 132, " ON")->color, kTmRed);
  tap("P1S");  // done: the page forces every lamp off
  EXPECT_EQ(board.sent.back().second, 0);
  // Leaving the screen turns them off too.
  tap("P1T");
  board.sent.clear();
  tap("P1S");
  ASSERT_TRUE(rig.shows("LAMP CHECK"));
  tap("P1T");
  tap("P1T");  // P1 START line
  frame();
  EXPECT_EQ(board.last, 8);
  io_check_exit();
  EXPECT_EQ(board.last, 0);
}

TEST_F(IoCheck, TheRawPageCyclesTheLampsAndKnowsAMissingBoard) {
  io_test_page_init();
  std::vector<std::string> shown;
  std::vector<std::pair<int, int>> sent;
  for (int f = 0; f < 212; ++f) {
    board.frame = f;
    rig.step_with(io_test_page_run);
    const tm_drawn *lamp = nullptr;
    for (size_t i = 0; i < rig.drawn().size(); ++i)
      if (rig.drawn()[i].text == "-- LAMP --\n") lamp = &rig.drawn()[i + 1];
    ASSERT_NE(lamp, nullptr);
    shown.push_back(lamp->text);
  }
  EXPECT_EQ(shown[0], "\n");
  EXPECT_EQ(shown[29], "\n");
  EXPECT_EQ(shown[30], "00\n");
  EXPECT_EQ(shown[119], "02\n");
  EXPECT_EQ(shown[149], "03\n");
  EXPECT_EQ(shown[150], "OFF\n");
  EXPECT_EQ(shown[180], "ALL\n");
  EXPECT_EQ(shown[210], "OFF\n");
  EXPECT_EQ(shown[211], "\n");  // the cycle starts again
  const std::vector<std::pair<int, int>> want = {{30, 8}, {60, 4}, {90, 2}, {120, 1}, {150, 0}, {180, 15}, {210, 0}};
  EXPECT_EQ(board.sent, want);
  EXPECT_TRUE(rig.shows("P1START + P2START = EXIT\n"));
  rig.hold("P1S", 3);
  rig.step_with(io_test_page_run);
  rig.press("P2S");
  EXPECT_EQ(rig.step_with(io_test_page_run), 1);

  board.no_board = 1;
  rig.step_with(io_test_page_run);
  std::vector<std::string> texts;
  for (const tm_drawn &d : rig.drawn()) texts.push_back(d.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"I/O TEST\n", "P1START + P2START = EXIT\n", "I/O BOARD NOT USE\n"}));
}

// ---- GUN CHECK on the simulated sensor units ----

class GunCheck : public IoCheck {
 protected:
  io_rig io;
  void start(const std::string &scenario, int units = 2) {
    io.scenario(scenario);
    gunsensor_set_port(io.sensor_port());
    gunsensor_init(units, 1);
    for (int i = 0; i < 200; ++i) poll();
  }
  void TearDown() override {
    gunsensor_detach_port();
    IoCheck::TearDown();
  }
  void poll() {
    gunsensor_poll_step();
    rig_advance(3);
  }
  void gframe() {
    for (int i = 0; i < 12; ++i) poll();
    frame();
  }
  void gtap(const char *name) {
    rig.press(name);
    gframe();
    gframe();
  }
  void aim(int gun, int x, int y) {
    std::string err;
    ASSERT_TRUE(iobsim_command(io.sim, "gunpos " + std::to_string(gun) + " " + std::to_string(x) + " " +
                                           std::to_string(y), &err))
        << err;
    for (int i = 0; i < 4; ++i) gframe();
  }
  void open_gun_page() {
    to_menu();
    open(kTeIoCheck);
    ASSERT_TRUE(cursor_to("GUN CHECK")) << rig.all_text();
    gtap("P1S");
    ASSERT_TRUE(rig.shows("FREQUENCY ID : 0\n") || rig.shows("FREQUENCY ID : 1\n")) << rig.all_text();
  }
  // Five shots of gun g at the raw readings.
  void shoot(int g, const int (&raw)[5][2]) {
    const std::string trig = std::string("P") + static_cast<char>('1' + g) + "T";
    for (const auto &r : raw) {
      aim(g, r[0], r[1]);
      gtap(trig.c_str());
    }
  }
  gunsensor_cal stored(int g) {
    gunsensor_cal c;
    const uint8_t *r = cfg_get_block()->bytes + kCfgGunCalibration + 20 * g;
    c.centre_x = static_cast<int16_t>(r[0] | r[1] << 8);
    c.centre_y = static_cast<int16_t>(r[2] | r[3] << 8);
    std::memcpy(&c.gain_left, r + 4, 16);
    return c;
  }
};

constexpr int kShots[5][2] = {{26, 128}, {229, 128}, {128, 26}, {128, 191}, {128, 128}};

TEST_F(GunCheck, FiveShotsCalibrateAndYesWritesTheGunDataToBothFiles) {
  start("");
  ASSERT_EQ(cfg_save(), 1);
  open_gun_page();
  EXPECT_TRUE(rig.shows("PLAYER 4\n"));  // two units, four guns
  rig.hold("TEST", 3);
  rig.press("P2T");
  gframe();
  gframe();
  ASSERT_TRUE(rig.shows(" P2  CALIBRATION")) << rig.all_text();
  // An off-screen shot is not taken.
  std::string err;
  ASSERT_TRUE(iobsim_command(io.sim, "gun_offscreen 1 1", &err));
  aim(1, 26, 128);
  gtap("P2T");
  ASSERT_TRUE(iobsim_command(io.sim, "gun_offscreen 1 0", &err));
  // The first target still: the blue square at (128, 240).
  bool square = false;
  for (const tm_drawn &d : rig.drawn())
    if (d.kind == 'f' && d.color == 0xFF0000FFu && d.x == 112 && d.y == 224) square = true;
  EXPECT_TRUE(square);
  shoot(1, kShots);
  gframe();
  ASSERT_TRUE(rig.shows("   GUN CHECK    ")) << rig.all_text();
  const gunsensor_cal *c = gunsensor_get_calibration(1);
  // x: trunc(raw / 255 * 1280) - 640 = -510, 509, 2, 2, 2; y: trunc(raw / 255 * 480) - 240.
  EXPECT_EQ(c->centre_x, 2);
  EXPECT_EQ(c->centre_y, 0);
  EXPECT_FLOAT_EQ(c->gain_left, 512.0f / -512.0f);
  EXPECT_FLOAT_EQ(c->gain_right, 512.0f / 507.0f);
  EXPECT_FLOAT_EQ(c->gain_up, 192.0f / -192.0f);
  EXPECT_FLOAT_EQ(c->gain_down, 112.0f / 119.0f);
  // Leaving asks; YES writes the record in both files.
  gtap("P1S");
  ASSERT_TRUE(rig.shows("YOU HAVE NOT SAVED YET.  SAVE CHANGES NOW?")) << rig.all_text();
  gtap("P1T");  // YES
  gtap("P1S");
  EXPECT_TRUE(rig.shows("NOW SAVING"));
  for (int i = 0; i < 70; ++i) gframe();
  EXPECT_FLOAT_EQ(stored(1).gain_right, 512.0f / 507.0f);
  for (int n = 0; n < 2; ++n) {
    const std::vector<uint8_t> f = file(n);
    ASSERT_GE(f.size(), static_cast<size_t>(kCfgSize));
    EXPECT_EQ(0, std::memcmp(f.data() + kGunDataOffset, cfg_get_block()->bytes + kGunDataOffset, kGunDataSize)) << n;
  }
}

TEST_F(GunCheck, NoRestoresTheDriverAndStartCancelsACalibration) {
  start("");
  open_gun_page();
  const gunsensor_cal before = *gunsensor_get_calibration(0);
  // P1 START in the middle of a calibration gives up; the driver's record stays.
  rig.hold("TEST", 3);
  rig.press("P1T");
  gframe();
  gframe();
  ASSERT_TRUE(rig.shows(" P1  CALIBRATION"));
  aim(0, 26, 128);
  gtap("P1T");
  gtap("P1S");
  EXPECT_TRUE(rig.shows("   GUN CHECK    "));
  EXPECT_EQ(gunsensor_get_calibration(0)->gain_left, before.gain_left);
  // Identical shots are taken again, not turned into clamped gains.
  rig.hold("TEST", 3);
  rig.press("P1T");
  gframe();
  gframe();
  const int same[5][2] = {{128, 128}, {128, 128}, {128, 128}, {128, 128}, {128, 128}};
  shoot(0, same);
  EXPECT_TRUE(rig.shows(" P1  CALIBRATION"));
  shoot(0, kShots);
  gframe();
  EXPECT_TRUE(rig.shows("   GUN CHECK    "));
  EXPECT_NE(gunsensor_get_calibration(0)->gain_right, before.gain_right);
  gtap("P1S");
  ASSERT_TRUE(rig.shows("YOU HAVE NOT SAVED YET.  SAVE CHANGES NOW?"));
  gtap("P1S");  // NO
  EXPECT_TRUE(rig.shows("NO MODIFICATION"));
  EXPECT_EQ(gunsensor_get_calibration(0)->gain_right, before.gain_right);
  EXPECT_EQ(saves_written(), 0);
}

TEST_F(GunCheck, TheEraseHoldAsksOnLeavingAndNoPutsTheMaskBack) {
  start("");
  open_gun_page();
  const int mask = cfg_get_block()->bytes[kCfgGunMask];
  ASSERT_NE(mask, 0);
  EXPECT_FALSE(rig.shows("NOT CALIBRATED"));
  rig.hold("P3S", 160);
  rig.hold("P4S", 160);
  for (int i = 0; i < 151; ++i) gframe();
  EXPECT_TRUE(rig.shows("CALIBRATION DATA ERASED!"));
  EXPECT_EQ(cfg_get_block()->bytes[kCfgGunMask], 0);
  EXPECT_EQ(test_guns_calibrated(), 0);
  for (int i = 0; i < 12; ++i) gframe();
  EXPECT_TRUE(rig.shows("NOT CALIBRATED"));
  gtap("P1S");
  ASSERT_TRUE(rig.shows("YOU HAVE NOT SAVED YET.  SAVE CHANGES NOW?")) << rig.all_text();
  gtap("P1S");
  EXPECT_EQ(cfg_get_block()->bytes[kCfgGunMask], mask);
}

TEST_F(GunCheck, ServiceFlipsTheFrequencyAndAsks) {
  start("");
  open_gun_page();
  gtap("SERV");
  EXPECT_TRUE(rig.shows("YOU HAVE NOT SAVED YET.  SAVE CHANGES NOW?")) << rig.all_text();
}

TEST_F(GunCheck, OneUnitShowsTwoGunsWithItsDipLinesAndLeds) {
  // A driver started for one unit asks only unit 0; unit 1 is never present.
  start("sensor_units 1\nsensor_info 0 0x3C\ngun_led 1 0x201", 1);
  open_gun_page();
  EXPECT_TRUE(rig.shows("PLAYER 2\n"));
  EXPECT_FALSE(rig.shows("PLAYER 3\n"));
  EXPECT_TRUE(rig.shows("BOARD 1 VER  : 3\n"));
  EXPECT_TRUE(rig.shows("    DIP SW 1 : O N"));
  EXPECT_TRUE(rig.shows("    DIP SW 2 : O N"));
  // TEST with gun 3's trigger starts nothing: its unit is not there.
  rig.hold("TEST", 3);
  rig.press("P3T");
  gframe();
  gframe();
  EXPECT_FALSE(rig.shows(" P3  CALIBRATION"));
  gframe();  // TEST let go
  gtap("P2S");  // LED BOARD CHECK
  for (int i = 0; i < 20; ++i) gframe();
  ASSERT_TRUE(rig.shows("LED BOARD CHECK")) << rig.all_text();
  // Gun 1's word 0x201: marks 0 (bit 9) and 9 (bit 0) lit.
  const tm_drawn *m0 = rig.find_cell(40 + 20 + 4, 22), *m1 = rig.find_cell(40 + 20 + 0, 22), *m9 = rig.find_cell(40 + 28, 22);
  ASSERT_NE(m0, nullptr);
  EXPECT_EQ(m0->color, 0xFFFFC000u);
  EXPECT_EQ(m1->color, 0xFF000000u);
  EXPECT_EQ(m9->color, 0xFFFFC000u);
  gtap("P1S");
  EXPECT_TRUE(rig.shows("   GUN CHECK    "));
}
}  // namespace

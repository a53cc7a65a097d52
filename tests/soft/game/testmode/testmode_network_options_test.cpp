// NETWORK OPTIONS on the rig: the switch, a double flip, SAVE writing the switch alone while the
// client posts the rest, FACTORY + SAVE greying NETWORK CHECK, and the check page's stored texts.
#include <cstring>
#include <string>

#include "testmode/test_checks.h"
#include "tests/soft/game/testmode/testmode_rig.h"

namespace {
class NetworkOptions : public TestModeRig {
 protected:
  void SetUp() override {
    TestModeRig::SetUp();
    setup('J', "good", true);
    test_set_online_booted();
  }
  void tap(const char *name) {
    rig.press(name);
    rig.step();
    rig.step();
  }
  void enter() {
    to_menu();
    open(kTeNetworkOptions);
    rig.step();
    ASSERT_TRUE(rig.shows("  NETWORK OPTIONS  ")) << rig.all_text();
  }
};

TEST_F(NetworkOptions, ADoubleFlipClosesWithoutAsking) {
  enter();
  ASSERT_TRUE(cursor_to("LUDNET"));
  EXPECT_EQ(rig.find_cell(37, rig.find("LUDNET")->y)->text, "ON");
  tap("P1S");
  EXPECT_EQ(rig.find_cell(37, rig.find("LUDNET")->y)->text, "OFF");
  tap("P1S");
  ASSERT_TRUE(cursor_to("EXIT"));
  tap("P1S");
  until_menu(5);
  EXPECT_EQ(test_get_menu_view().state, 3);
  EXPECT_EQ(saves_written(), 0);
}

TEST_F(NetworkOptions, SaveWritesTheSwitchAloneAndKeepsWhatTheClientStored) {
  ASSERT_EQ(cfg_save(), 1);
  enter();
  ASSERT_TRUE(cursor_to("LUDNET"));
  tap("P1S");  // off
  // The client stores its information meanwhile.
  std::memcpy(cfg_get_block()->bytes + kCfgNetworkOptions + 4, "10.1.2.3", 9);
  ASSERT_TRUE(cursor_to("SAVE AND EXIT"));
  tap("P1S");
  EXPECT_TRUE(rig.shows("NOW SAVING"));
  until_menu();
  EXPECT_EQ(live(kCfgNetworkOptions), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(cfg_get_block()->bytes + kCfgNetworkOptions + 4)), "10.1.2.3");
  for (int n = 0; n < 2; ++n) {
    const std::vector<uint8_t> f = file(n);
    ASSERT_GE(f.size(), static_cast<size_t>(kCfgSize));
    EXPECT_EQ(f[kCfgNetworkOptions], 0) << n;
    EXPECT_EQ(std::memcmp(f.data() + kCfgNetworkOptions + 4, "10.1.2.3", 9), 0) << n;
  }
}

TEST_F(NetworkOptions, FactoryAndSaveGreyNetworkCheckUntilTheNextBoot) {
  enter();
  const tm_drawn *check = rig.find("NETWORK CHECK");
  ASSERT_NE(check, nullptr);
  EXPECT_NE(check->color, kTmGrey);
  ASSERT_TRUE(cursor_to("FACTORY SETTINGS"));
  tap("P1S");
  EXPECT_EQ(rig.find("NETWORK CHECK")->color, kTmGrey);  // the factory switch is off
  ASSERT_TRUE(cursor_to("SAVE AND EXIT"));
  tap("P1S");
  until_menu();
  EXPECT_EQ(test_get_online_booted(), 0);
  cfg_get_block()->bytes[kCfgNetworkOptions] = 1;
  open(kTeNetworkOptions);
  rig.step();
  ASSERT_NE(rig.find("NETWORK CHECK"), nullptr) << rig.all_text();
  EXPECT_EQ(rig.find("NETWORK CHECK")->color, kTmGrey);
  // The cursor passes over it.
  ASSERT_TRUE(cursor_to("LUDNET"));
  tap("P1T");
  EXPECT_EQ(rig.find("FACTORY SETTINGS")->color, kTmRed);
}

TEST_F(NetworkOptions, NetworkCheckShowsTheStoredTextsBounded) {
  uint8_t *n = cfg_get_block()->bytes + kCfgNetworkOptions;
  std::memset(n + 4, '7', 16);  // no terminator within the field
  std::memset(n + 52, 'd', 64);
  const uint8_t mac[6] = {0x00, 0x1b, 0x2c, 0x3d, 0x4e, 0xff};
  std::memcpy(n + 180, mac, 6);
  enter();
  ASSERT_TRUE(cursor_to("NETWORK CHECK"));
  tap("P1S");
  EXPECT_TRUE(rig.shows(" NETWORK CHECK"));
  EXPECT_EQ(rig.find_cell(42, 15)->text, std::string(15, '7'));
  EXPECT_EQ(rig.find_cell(42, 18)->text, std::string(63, 'd'));
  EXPECT_EQ(rig.find_cell(42, 23)->text, "00:1b:2c:3d:4e:ff");
  EXPECT_EQ(rig.find_cell(42, 11)->text, "0/0 (  -%)");
  tap("P1S");
  EXPECT_TRUE(rig.shows("  NETWORK OPTIONS  "));
}
}  // namespace

// CARD R/W CHECK in the developer program: MAGC DBG is listed and E flips EXHIBITION MODE,
// saved to both files while the cursor stays.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/os/drives.h"
#include "tests/soft/game/testmode/testmode_card_rig.h"
#include "tools/datakit/settings_image.h"

namespace {
// Works the card check screen with drive C mapped to an emptied directory, then compares the
// setting in memory with the bytes on disk. SetUp maps the drive before the base rig starts, so
// the rig already runs on the new mapping. The test steps the screen frame by frame, and file()
// reads back settings copy 0 or 1.
class CardCheckDev : public CardScreenRig {
 protected:
  std::filesystem::path drive = std::filesystem::absolute("drive_card_dev");
  void SetUp() override {
    std::filesystem::remove_all(drive);
    std::filesystem::create_directories(drive / "J42");
    setenv("HB_DRIVES", ("C=" + drive.string()).c_str(), 1);
    os_drives_reload();
    CardScreenRig::SetUp();
  }
  // A file that can't be opened gives an empty vector, which the test's size check catches before
  // any byte is indexed.
  std::vector<uint8_t> file(int n) const {
    std::ifstream f(dk_settings_copy_path({drive}, n), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }
};

TEST_F(CardCheckDev, ExhibitionModeFlipsOnEAndIsSavedInBothFiles) {
  ASSERT_EQ(test_developer_build(), 1);
  start();
  card_check_init();
  frame();
  frame();
  EXPECT_TRUE(trig.shows("MAGC DBG"));
  EXPECT_FALSE(trig.shows("EXHIBITION MODE"));
  trig.hold("K69", 1);  // E
  frame();
  frame();
  frame();
  EXPECT_TRUE(trig.shows("NOW SAVING"));
  const tm_drawn *item = trig.find("EXHIBITION MODE");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(trig.find_cell(37, item->y)->text, "ON\n");
  EXPECT_EQ(trig.find_cell(37, item->y)->color, kTmRed);
  // The cursor stays while the save runs.
  trig.press("P1T");
  frame();
  EXPECT_EQ(trig.find("EXIT")->color, kTmRed);
  // The files are read only after these sixty frames, once the saving message has gone, so a
  // half-written copy isn't compared.
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_FALSE(trig.shows("NOW SAVING"));
  EXPECT_EQ(cfg_get_exhibition(), 1);
  for (int n = 0; n < 2; ++n) {
    const std::vector<uint8_t> f = file(n);
    ASSERT_GE(f.size(), static_cast<size_t>(kCfgSize));
    EXPECT_EQ(f[kCfgExhibition], 1) << n;
  }
  trig.hold("K69", 1);
  for (int i = 0; i < 64; ++i) frame();
  EXPECT_EQ(cfg_get_exhibition(), 0);
  EXPECT_FALSE(trig.shows("EXHIBITION MODE"));
}
}  // namespace

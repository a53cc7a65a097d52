// The drive table built from the configured drive map.
#include "core/drive_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/os/drives.h"

namespace {

void use_drives(const char *drives) {
  if (drives)
    setenv("HB_DRIVES", drives, 1);
  else
    unsetenv("HB_DRIVES");
  os_drives_reload();
  file_scan_drives();
}

TEST(DriveInfo, FixedDrivesInMapOrder) {
  use_drives("C=drive_test_c;D=drive_test_d");
  EXPECT_EQ(file_count_drives(DRIVE_FIXED), 2);
  EXPECT_STREQ(file_get_drive(DRIVE_FIXED, 0), "C:\\");
  EXPECT_STREQ(file_get_drive(DRIVE_FIXED, 1), "D:\\");
  EXPECT_EQ(file_get_drive(DRIVE_FIXED, 2), nullptr);
  EXPECT_EQ(file_get_drive(DRIVE_FIXED, -1), nullptr);
  EXPECT_EQ(file_count_drives(DRIVE_CDROM), 0);
  EXPECT_EQ(file_get_drive(DRIVE_CDROM, 0), nullptr);
  EXPECT_EQ(file_get_drive_table().count, 2);
  // The roots are game paths: the platform maps them to the configured folders.
  std::string folder = os_host_path((std::string(file_get_drive(DRIVE_FIXED, 1)) + "J42\\x.cfg").c_str());
  EXPECT_EQ(folder.rfind("drive_test_d", 0), 0u) << folder;
  EXPECT_NE(folder.find("J42/x.cfg"), std::string::npos) << folder;
}

TEST(DriveInfo, OnlyTheDefaultDrive) {
  use_drives(nullptr);
  EXPECT_EQ(file_count_drives(DRIVE_FIXED), 1);
  EXPECT_STREQ(file_get_drive(DRIVE_FIXED, 0), "C:\\");
  EXPECT_EQ(file_get_drive(DRIVE_FIXED, 1), nullptr);
}

}  // namespace

namespace {

// The CD-ROM entry follows the fixed drives and maps like them; the settings copies never see it.
TEST(DriveInfo, CdromEntryAfterTheFixedDrives) {
  setenv("HB_CDROM", "Q=drive_test_cd", 1);
  use_drives("C=drive_test_c;D=drive_test_d");
  EXPECT_EQ(file_count_drives(DRIVE_FIXED), 2);
  EXPECT_EQ(file_count_drives(DRIVE_CDROM), 1);
  EXPECT_STREQ(file_get_drive(DRIVE_CDROM, 0), "Q:\\");
  EXPECT_EQ(file_get_drive_table().entries[2].type, DRIVE_CDROM);
  EXPECT_EQ(os_host_path("Q:/cd_update/x").rfind("drive_test_cd/cd_update/x", 0), 0u);
  setenv("HB_CDROM", "C=clash", 1);  // a fixed drive's letter: no CD-ROM drive
  use_drives("C=drive_test_c");
  EXPECT_EQ(file_count_drives(DRIVE_CDROM), 0);
  EXPECT_EQ(os_cdrom_letter(), 0);
  unsetenv("HB_CDROM");
  use_drives(nullptr);
}

}  // namespace

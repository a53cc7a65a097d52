// HB_ settings read through their declared default and range: values that cannot be used are
// logged once with the value taken; data files open only when they are regular files.
#include "platform/os/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/os/drives.h"
#include "platform/os/file_commit.h"
#include "platform/os/program_dir.h"

namespace {

struct int_case {
  const char *value;  // null: unset
  int expect;
  const char *logged;  // text the log line holds, null: nothing logged
};

TEST(OsSettings, IntegersTakeTheirDefaultOrClampAndSayWhy) {
  const int_case cases[] = {
      {nullptr, 7, nullptr}, {"", 7, nullptr},  {"12", 12, nullptr},
      {"abc", 7, "\"abc\" cannot be used: not a number, using 7"},
      {"-5", 1, "outside 1..20, using 1"},  {"99", 20, "outside 1..20, using 20"},
      {"3x", 7, "not a number"},
  };
  int n = 0;
  for (const int_case &c : cases) {
    const std::string key = "HB_TEST_INT_" + std::to_string(n++);  // one key per case: logged once each
    if (c.value) setenv(key.c_str(), c.value, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(os_setting_int(key.c_str(), 7, 1, 20), c.expect) << (c.value ? c.value : "unset");
    EXPECT_EQ(os_setting_int(key.c_str(), 7, 1, 20), c.expect);
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.logged) {
      EXPECT_NE(log.find(key + "=\"" + c.value + "\""), std::string::npos) << log;
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
      EXPECT_EQ(log.find(key, log.find(key) + 1), std::string::npos) << "logged once: " << log;
    } else {
      EXPECT_EQ(log, "");
    }
  }
}

TEST(OsSettings, AFrameLimitTypedWrongNeverMeansNoLimit) {
  // HB_FRAMES: 0 or unset runs without end; junk or a negative count takes 300, logged.
  const int_case cases[] = {{nullptr, 0, nullptr}, {"0", 0, nullptr}, {"120", 120, nullptr},
                            {"abc", 300, "using 300"}, {"-5", 300, "using 300"}};
  int n = 0;
  for (const int_case &c : cases) {
    const std::string key = "HB_TEST_FRAMES_" + std::to_string(n++);
    if (c.value) setenv(key.c_str(), c.value, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(os_setting_int_or(key.c_str(), 0, 0, INT_MAX, 300), c.expect) << (c.value ? c.value : "unset");
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.logged) EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    else EXPECT_EQ(log, "");
  }
}

TEST(OsFiles, DataFilesOpenOnlyWhenRegular) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::current_path() / "regular_files";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "plain") << "data";
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  std::FILE *f = os_fopen_regular((dir / "plain").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char b[8] = {};
  EXPECT_EQ(std::fread(b, 1, sizeof b, f), 4u);
  std::fclose(f);
  for (const char *mode : {"rb", "wb", "ab"}) {  // without a peer each of these would block
    errno = 0;
    EXPECT_EQ(os_fopen_regular((dir / "fifo").c_str(), mode), nullptr) << mode;
  }
  errno = 0;
  EXPECT_EQ(os_fopen_regular(dir.c_str(), "rb"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  f = os_fopen_regular((dir / "new").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::is_regular_file(dir / "new"));
}

// Relative drive folders are taken against the folder the program was started from, before it
// enters its own folder; absolute ones and items that are not drives stay as they were.
TEST(OsProgramDir, RelativeDrivesFollowTheStartFolder) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / ("hb_drives_" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "e" / "J42");
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(root.c_str()) != 0) _exit(2);
    setenv("HB_DRIVES", "E=e;F=/abs/f;junk;G=./g/h", 1);
    setenv("HB_STATE_DIR", "state", 1);
    if (os_enter_program_dir() != 0) _exit(3);
    const std::string r = root.string();
    int bad = 0;
    bad |= std::string(getenv("HB_DRIVES")) != "E=" + r + "/e;F=/abs/f;junk;G=" + r + "/./g/h";
    bad |= (std::string(getenv("HB_STATE_DIR")) != r + "/state") << 1;
    bad |= (os_start_dir() != r) << 2;
    char cwd[4096];
    bad |= (!getcwd(cwd, sizeof cwd) || os_program_dir() != cwd) << 3;
    os_drives_reload();
    bad |= (os_host_path("E:\\J42\\X.BIN") != r + "/e/J42/X.BIN") << 4;
    std::fflush(stdout);
    _exit(bad ? 10 + bad : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::filesystem::remove_all(root);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 + failed checks' bits";
}

}  // namespace

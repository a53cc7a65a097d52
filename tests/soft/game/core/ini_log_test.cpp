// The INI reader against a table of texts, and the log on standard output, in "./LOG/GAMELOG.txt"
// and on the serial debug port (a pseudo-terminal standing in for "COM1").
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/ini.h"
#include "core/log.h"

namespace {
struct ini_case {
  const char *name;
  const char *text;
  const char *key;
  int expect;
};

const ini_case kCases[] = {
    {"plain pair", "FULLSCREEN 0\n", "FULLSCREEN", 0},
    {"comment hides its line", "# NOT_USE_IOB 1\nFULLSCREEN 0\n", "NOT_USE_IOB", kIniAbsent},
    {"after a comment", "# NOT_USE_IOB 1\nFULLSCREEN 0\n", "FULLSCREEN", 0},
    {"tabs and CR LF", "NR_SCREEN\t1\r\nLOG_ON 1\r\n", "LOG_ON", 1},
    {"case matters", "fullscreen 0\n", "FULLSCREEN", kIniAbsent},
    {"junk value reads absent", "NR_SCREEN 12a\n", "NR_SCREEN", kIniAbsent},
    {"sign is not a digit", "NR_SCREEN -1\n", "NR_SCREEN", kIniAbsent},
    {"long value saturates", "NR_SCREEN 99999999999999999999\n", "NR_SCREEN", 0x7FFFFFFF},
    {"first of two wins", "A 1\nA 2\n", "A", 1},
    {"31-character key ends reading", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA 1\nB 2\n", "B", kIniAbsent},
    {"30-character key is kept", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA 5\n", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", 5},
    {"comment up to 0x1A", "#x\x1A" "B 3\n", "B", 3},
    {"key without value", "B", "B", kIniAbsent},
};

class IniText : public ::testing::TestWithParam<ini_case> {};

TEST_P(IniText, ReadsAsExpected) {
  const ini_case &c = GetParam();
  ini_load_text(c.text, static_cast<int>(std::strlen(c.text)));
  EXPECT_EQ(ini_get_int(c.key), c.expect) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, IniText, ::testing::ValuesIn(kCases));

TEST(Ini, SeventeenthPairIsNotRead) {
  std::string text;
  for (int i = 0; i < 17; ++i) text += "K" + std::to_string(i) + " " + std::to_string(i) + "\n";
  EXPECT_EQ(ini_load_text(text.data(), static_cast<int>(text.size())), 16);
  EXPECT_EQ(ini_get_int("K15"), 15);
  EXPECT_EQ(ini_get_int("K16"), kIniAbsent);
}

// Runs fn in a child process (standard output is redirected there) and returns its exit code.
template <class F>
int in_child(F fn) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    fn();
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const char *path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// "../HALBERN.INI" is read only when it is a regular file: a FIFO there would block the start.
TEST(Ini, LoadReadsOnlyARegularFile) {
  char tmpl[] = "/tmp/hb_ini_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl, bin = root + "/bin", ini = root + "/HALBERN.INI";
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(ini.c_str(), 0644), 0);
  EXPECT_EQ(in_child([&] {
              if (chdir(bin.c_str()) != 0) _exit(2);
              alarm(10);  // a blocking open would end the child here
              ini_load();
              _exit(ini_get_int("NR_SCREEN") == kIniAbsent ? 0 : 3);
            }),
            0);
  ASSERT_EQ(unlink(ini.c_str()), 0);
  std::ofstream(ini) << "NR_SCREEN 1\n";
  EXPECT_EQ(in_child([&] {
              if (chdir(bin.c_str()) != 0) _exit(2);
              ini_load();
              _exit(ini_get_int("NR_SCREEN") == 1 ? 0 : 3);
            }),
            0);
  unlink(ini.c_str());
  rmdir(bin.c_str());
  rmdir(root.c_str());
}

TEST(Log, LogOffLeavesStandardOutputAlone) {
  const char *text = "LOG_ON 0\nLOG_FILE_ON 1\n";
  ini_load_text(text, static_cast<int>(std::strlen(text)));
  sys_read_log_switches();
  EXPECT_EQ(sys_log_on(), 0);
  EXPECT_EQ(sys_log_file_on(), 0);
}

TEST(Log, FileLogGoesToGamelogInTheLogFolder) {
  std::remove("./LOG/GAMELOG.txt");
  in_child([] {
    const char *text = "LOG_ON 1\nLOG_FILE_ON 1\n";
    ini_load_text(text, static_cast<int>(std::strlen(text)));
    sys_read_log_switches();
    sys_open_debug_logs();
    sys_log("hello %d\n", 42);
  });
  EXPECT_EQ(slurp("./LOG/GAMELOG.txt"), "hello 42\n");
}

TEST(Log, SerialLogGoesToCom1) {
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  setenv("HB_COM1", name, 1);
  in_child([] {
    const char *text = "LOG_ON 1\nLOG_SERIAL_ON 1\n";
    ini_load_text(text, static_cast<int>(std::strlen(text)));
    sys_read_log_switches();
    sys_open_debug_logs();
    sys_log("on the wire\n");
  });
  char buf[128] = {};
  fcntl(master, F_SETFL, O_NONBLOCK);
  ssize_t n = read(master, buf, sizeof buf - 1);
  ASSERT_GT(n, 0);
  EXPECT_NE(std::string(buf).find("on the wire"), std::string::npos);
  close(master);
  close(slave);
}

TEST(Log, FailedSerialOpenKeepsLoggingOnStandardOutput) {
  setenv("HB_COM1", "/nonexistent/tty", 1);
  // The child's standard output is a pipe: what reaches it is what the parent reads.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    const char *text = "LOG_ON 1\nLOG_SERIAL_ON 1\n";
    ini_load_text(text, static_cast<int>(std::strlen(text)));
    sys_read_log_switches();
    sys_open_debug_logs();
    sys_log("still here\n");
    sys_log_flush();
    std::fflush(stdout);
    _exit(sys_log_serial_on() == 0 ? 7 : 1);
  }
  close(out[1]);
  std::string got;
  char buf[256];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_NE(got.find("cannot open /nonexistent/tty"), std::string::npos) << got;
  EXPECT_NE(got.find("still here\n"), std::string::npos) << got;
}
}  // namespace

// The whole program headless on the kit's data set: the boot load reads every motion and model
// type, the weapons come last; a damaged motion type file stops it with the data-file code.
#include "tests/soft/game/core/program_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct run_result {
  int status = -1;
  std::string log;
};

run_result run(const std::string &name, bool damage) {
  run_result r;
  const fs::path root = fs::current_path() / ("load_run_" + name);
  fs::remove_all(root);
  const std::string kit = std::string("'") + HB_DATAKIT_EXE + "' --out '" + root.string() + "' > /dev/null";
  EXPECT_EQ(std::system(kit.c_str()), 0);
  if (damage) {
    // The first joint's depth (type block at 6: J, K, then the depths) becomes 19.
    std::fstream f(root / "data" / "anime" / "anime_type.bin", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(10);
    f.put(19).put(0);
  }
  const fs::path out = root / "out.txt";
  const std::string exe = program_in(root / "bin", HALBERN_BIN);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir((root / "bin").c_str()) != 0) _exit(90);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    setenv("HB_STATE_DIR", (root / "state").c_str(), 1);
    setenv("HB_CLOCK", "fast", 1);
    setenv("HB_FRAMES", damage ? "3000" : "560", 1);
    setenv("HB_KEYS", "D3:RETURN:down", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    setenv("TSAN_OPTIONS", "report_thread_leaks=0", 1);
    execl(exe.c_str(), "halbern", static_cast<char *>(nullptr));
    _exit(91);
  }
  r.status = wait_exit(pid);
  r.log = slurp(out) + slurp(root / "bin" / "LOG" / "GAMELOG.txt");
  return r;
}

TEST(load_program, boot_load_reads_every_type_and_the_weapons) {
  const run_result r = run("good", false);
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_NE(r.log.find("model: pack GUNS loaded"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("load: 9 motion types, 88 motions, 27 model types"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("FATAL ERROR"), std::string::npos) << r.log;
}

TEST(load_program, damaged_motion_types_stop_with_the_data_code) {
  const run_result r = run("damaged", true);
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_NE(r.log.find("load: invalid file anime_type.bin: depth"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("FATAL ERROR 5-1020-0004"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("load: 2 motion types"), std::string::npos) << r.log;
}

}  // namespace

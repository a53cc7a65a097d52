// The simulator program takes live command lines from a FIFO: it starts before any writer, reads
// whole lines however they are split across writes, and goes on when writers come and go.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/soft/game/core/program_runner.h"

namespace fs = std::filesystem;

namespace {
bool wait_for_text(const fs::path &file, const std::string &text) {
  for (int i = 0; i < 250; ++i) {
    if (slurp(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void write_all(const fs::path &fifo, const std::string &text) {
  const int fd = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
}

// The simulator on a fresh FIFO in `name`; its pid.
pid_t start_sim(const std::string &name, fs::path *fifo, fs::path *out) {
  const fs::path dir = fs::current_path() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  *fifo = dir / "commands.fifo";
  *out = dir / "sim.txt";
  if (mkfifo(fifo->c_str(), 0600) != 0) return -1;
  return spawn_headless(dir, *out,
                        {IOBSIM_BIN, "--bus", (dir / "bus.link").string(), "--sensor", (dir / "sensor.link").string(),
                         "--commands", fifo->string(), "--seconds", "30"},
                        {});
}

TEST(IobsimCommands, AFifoWithoutWriterHoldsNothingUp) {
  fs::path fifo, out;
  pid_t sim = start_sim("commands_fifo_idle", &fifo, &out);
  ASSERT_GT(sim, 0);
  ASSERT_TRUE(wait_for_text(out, "iobsim: ready")) << slurp(out);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // some polls of the FIFO
  kill(sim, SIGTERM);
  EXPECT_TRUE(wait_for_text(out, "iobsim: resets")) << "the simulator did not end: " << slurp(out);
  kill(sim, SIGKILL);
  wait_exit(sim);
}

TEST(IobsimCommands, LinesFromAFifoRunAsTheyComeFromWriterAfterWriter) {
  fs::path fifo, out;
  pid_t sim = start_sim("commands_fifo", &fifo, &out);
  ASSERT_GT(sim, 0);
  ASSERT_TRUE(wait_for_text(out, "iobsim: ready")) << slurp(out);
  // Unknown commands are reported by their line: the report shows what the simulator read.
  write_all(fifo, "press start0\nfirst_unknown 1\n");
  EXPECT_TRUE(wait_for_text(out, "\"first_unknown 1\"")) << slurp(out);
  {  // A second writer, its line in two writes.
    const int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "second_un", 9), 9);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(write(fd, "known 2\nrelease start0\n", 23), 23);
    close(fd);
  }
  EXPECT_TRUE(wait_for_text(out, "\"second_unknown 2\"")) << slurp(out);
  kill(sim, SIGTERM);
  EXPECT_EQ(wait_exit(sim), 0);
  const std::string text = slurp(out);
  EXPECT_EQ(text.find("press start0\""), std::string::npos) << "a good line is no error: " << text;
  EXPECT_EQ(text.find("\"second_un\""), std::string::npos) << "a half line waits for its end: " << text;
}
}  // namespace

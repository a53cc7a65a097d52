// The whole program, headless, region J, the online service on: the board simulator's card slots
// on pseudo-terminals and the online double on loopback with the kit's card scenario. Coins and
// START, a new card in player 1's slot (slot 3), the entry screen: the card is taken into play,
// numbered by the service and the number written onto the card. Each step goes to the simulator
// once the program's log shows its text.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "io/card_data.h"
#include "tests/soft/game/core/program_runner.h"
#include "tests/tools/onlinesim/onlinesim_runner.h"

namespace fs = std::filesystem;

namespace {
size_t find_after(const std::string &log, const std::string &what, size_t from) {
  return from == std::string::npos ? std::string::npos : log.find(what, from);
}

class CardRun : public ::testing::Test {
 protected:
  fs::path root = fs::current_path() / "card_run";
  std::string state;

  void SetUp() override {
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    state = (root / "state").string();
    pid_t kit = spawn_headless(root, root / "datakit.txt", {DATAKIT_BIN, "--out", root.string()},
                               {"HB_STATE_DIR=" + state, "HB_REGION=J", "DATAKIT_ONLINE=1"});
    ASSERT_EQ(wait_exit(kit), 0) << slurp(root / "datakit.txt");
    std::string ini = slurp(root / "HALBERN.INI");
    const size_t at = ini.find("NOT_USE_IOB 1");
    ASSERT_NE(at, std::string::npos);
    ini.replace(at, 13, "NOT_USE_IOB 0");
    std::ofstream(root / "HALBERN.INI") << ini;
    ASSERT_TRUE(fs::exists(root / "net" / "adapters.txt"));
  }

  // One run with the simulator and the double; the program's log.
  std::string run(onlinesim_runner &sim, const std::vector<std::pair<std::string, std::string>> &steps,
                  const std::string &until) {
    const fs::path dir = root / "run";
    fs::create_directories(dir);
    const fs::path commands = dir / "commands.txt";
    std::ofstream(commands).close();
    const fs::path bus = dir / "bus.link", sensor = dir / "sensor.link";
    pid_t iob = spawn_headless(dir, dir / "sim.txt",
                               {IOBSIM_BIN, "--bus", bus.string(), "--sensor", sensor.string(), "--commands",
                                commands.string(), "--seconds", "240"},
                               {});
    for (int i = 0; i < 200 && !(fs::exists(bus) && fs::exists(sensor)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(fs::exists(bus)) << slurp(dir / "sim.txt");
    fs::remove_all(root / "bin" / "LOG");
    pid_t game = spawn_headless(
        root / "bin", dir / "game.txt", {program_in(root / "bin", HALBERN_BIN)},
        {"HB_STATE_DIR=" + state, "HB_FRAMES=20000", "HB_COM2=" + bus.string(), "HB_COM1=" + sensor.string(),
         "HB_REGION=J", "HB_TRACE_FLOW=1", "HB_NET_ADAPTERS=" + (root / "net" / "adapters.txt").string(),
         "HB_LUDNET_KEY_FILE=" + onlinesim_runner::fixture_key_file(), "HB_LUDNET_DIRECTORY_HOST=127.0.0.1",
         "HB_LUDNET_DIRECTORY_PORT=" + std::to_string(sim.port()), "HB_NVRAM_DIR=" + (root / "nvram").string()});
    size_t taken = 0, from = 0;
    bool closed = false;
    int status = 0;
    while (waitpid(game, &status, WNOHANG) != game) {
      const std::string log = slurp(dir / "game.txt") + slurp(root / "bin" / "LOG" / "GAMELOG.txt");
      if (taken < steps.size()) {
        const size_t at = log.find(steps[taken].first, from);
        if (at != std::string::npos) {
          std::ofstream(commands, std::ios::app) << steps[taken++].second << "\n";
          from = at;
        }
      }
      if (taken == steps.size() && !closed && log.find(until, from) != std::string::npos) closed = kill(game, SIGTERM) == 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(taken, steps.size()) << "the run ended before the step for \"" << steps[taken].first << "\"";
    EXPECT_TRUE(closed) << "the run ended before its log showed \"" << until << "\"";
    kill(iob, SIGTERM);
    wait_exit(iob);
    return slurp(dir / "game.txt") + slurp(root / "bin" / "LOG" / "GAMELOG.txt");
  }
};

TEST_F(CardRun, ANewCardIsTakenIntoPlayNumberedAndTheNumberWritten) {
  onlinesim_runner sim;
  ASSERT_TRUE(sim.start((root / "cards" / "cards-j.json").string(), (root / "online.jsonl").string(),
                        {"--state", (root / "online_state.txt").string()}))
      << sim.error();
  const std::string saved = (root / "run" / "saved.bin").string();
  const std::string log = run(sim,
                              {{"arena bytes", "coin 2"},
                               // START from the warning on, with both credits in: a press before
                               // it (a loaded machine, a quick coin) would be lost in the boot.
                               {" top=2 sub=0 route=0 stage=0 run=0 slots=0000 lives=0,0,0,0 cont=0,0,0,0 credits=2",
                                "press start0"},
                               {" top=4 sub=1 ", "release start0"},
                               {"ENTRY: step 2", "card save 3 " + saved},
                               {"ENTRY: step 2", "card insert 3 " + (root / "cards" / "new.bin").string()}},
                              "ENTRY: step 9");
  const size_t in_play = log.find("CARD: player 1 card state 2");
  ASSERT_NE(in_play, std::string::npos) << log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
  const size_t numbered = find_after(log, "CARD: player 1 card state 4", in_play);
  ASSERT_NE(numbered, std::string::npos) << log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
  EXPECT_NE(find_after(log, "CARD: player 1 card state 2", numbered), std::string::npos);
  // The number on the card is the one the service assigned.
  std::ifstream f(saved, std::ios::binary);
  std::vector<uint8_t> img((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(img.size(), 65u);
  std::string number;
  for (int i = 0; i < 16; ++i) number += char('0' + carddata_read_bits(img.data() + 7, 400 + 4 * i, 4));
  EXPECT_EQ(number.size(), 16u);
  EXPECT_NE(number, std::string(16, '0'));
  EXPECT_EQ(carddata_read_bits(img.data() + 7, 0, 4), 4u);  // local version
  const std::string online = slurp(root / "online.jsonl");
  EXPECT_NE(online.find("numbering"), std::string::npos);
  EXPECT_NE(online.find("userdata"), std::string::npos);  // the entry's upload of the new card
  EXPECT_NE(slurp(root / "online_state.txt").find(number), std::string::npos) << number;
}
}  // namespace

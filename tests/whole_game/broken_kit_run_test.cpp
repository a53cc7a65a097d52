// The whole program on a data set with one file broken: a stage's model pack cut short, its enemy
// set missing or damaged, its camera path cut short, the attract's movie damaged, the settings
// pair's sections damaged. Each run ends with the fatal error's code in the dialog on both screens
// and a clean exit, or with the refusal logged and the game going on; never a crash.
#include "tests/soft/game/core/program_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void cut_short(const fs::path &f) {
  std::error_code ec;
  const auto size = fs::file_size(f, ec);
  ASSERT_FALSE(ec) << f;
  fs::resize_file(f, size / 2);
}

// Bytes from `at` overwritten with 0xFF (offsets and counts then point past the end).
void scribble(const fs::path &f, size_t at, size_t n) {
  std::fstream s(f, std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(s) << f;
  s.seekp(static_cast<std::streamoff>(at));
  s << std::string(n, '\xFF');
}

struct broken_case {
  const char *name;
  std::function<void(const fs::path &data)> damage;
  std::vector<std::string> kit_env;  // the kit's settings (DATAKIT_SETTINGS=...)
  bool plays;                        // a game is started with the boards (else the desk INI's run)
  std::vector<std::string> expect;   // texts the log shows, in order
  const char *fatal_code;            // the dialog's code; null when the game goes on
};

// EVENT MODE 1 plays stage id 2: the "S3" model pack, "S3_enemy.enm" and "S3_path.pat".
const std::vector<std::string> kEventGame = {"DATAKIT_SETTINGS=ranking-low", "DATAKIT_EVENT_MODE=1"};

const broken_case kCases[] = {
    {"model_pack", [](const fs::path &d) { cut_short(d / "model" / "mapS3_mdl.bin"); }, kEventGame, true,
     {" top=4 sub=1 ", "model: invalid file mapS3_mdl.bin", "FATAL ERROR 5-1020-"}, "5-1020-"},
    {"enemy_set_missing", [](const fs::path &d) { fs::remove(d / "eset" / "S3_enemy.enm"); }, kEventGame, true,
     {" top=4 sub=1 ", "S3_enemy.enm", "FATAL ERROR 5-1000-0000"}, "5-1000-0000"},
    {"enemy_set_damaged", [](const fs::path &d) { scribble(d / "eset" / "S3_enemy.enm", 0x08, 12); }, kEventGame, true,
     {" top=4 sub=1 ", "enemy set: invalid file S3_enemy.enm: table offset", "FATAL ERROR 5-1020-0004"}, "5-1020-0004"},
    {"camera_path", [](const fs::path &d) { cut_short(d / "path" / "S3_path.pat"); }, kEventGame, true,
     {" top=4 sub=1 ", "S3_path.pat", "FATAL ERROR 5-1020-0004"}, "5-1020-0004"},
    {"movie", [](const fs::path &d) { scribble(d / "tom" / "hbv0001.tom", 0, 64); }, {}, false,
     {"movie: cannot play", "hbv0001.tom", " top=3 sub=11 "}, nullptr},
    {"settings", nullptr, {"DATAKIT_SETTINGS=bad-crc-options"}, false,
     {"settings: damaged sections 0x08", "boot: done: test mode", "TEST enter"}, nullptr},
};

void PrintTo(const broken_case &c, std::ostream *os) { *os << c.name; }

class broken_kit : public ::testing::TestWithParam<broken_case> {};

TEST_P(broken_kit, ends_with_its_error_never_a_crash) {
  const broken_case &c = GetParam();
  const fs::path root = fs::current_path() / ("broken_" + std::string(c.name));
  const fs::path state = root / "state", cap = root / "cap";
  ASSERT_EQ(make_program_tree(root, DATAKIT_BIN, state.string(), c.plays, c.kit_env), "");
  if (c.damage) c.damage(root / "data");
  fs::create_directories(cap);
  program_in(root / "bin", HALBERN_BIN);
  std::vector<std::string> env = {"HB_TRACE_FLOW=1", "HB_STATE_DIR=" + state.string(), "HB_CAPTURE=" + cap.string(),
                                  "HB_KEYS=D3:RETURN:down", "HB_FRAMES=" + std::string(c.plays ? "20000" : "1500")};
  if (!c.plays) env.push_back("HB_CLOCK=fast");
  program_run p(root / "bin", root / "run");
  p.env = env;
  std::unique_ptr<board_sim> sim;
  if (c.plays) {
    sim = std::make_unique<board_sim>(root / "sim", IOBSIM_BIN);
    p.sim = sim.get();
    p.steps = game_start_steps();  // its last START taps go on until the stage or the error
  }
  // A fatal run ends by itself once the dialog closes; the others are ended after the last text.
  if (!c.fatal_code) p.until = c.expect.back();
  const program_result r = run_program(p);
  EXPECT_EQ(r.status, 0) << "the program did not end cleanly\n" << r.tail();
  size_t at = 0;
  for (const std::string &t : c.expect) {
    const size_t next = r.log.find(t, at);
    EXPECT_NE(next, std::string::npos) << "never came (in order): \"" << t << "\"\n" << r.tail();
    if (next != std::string::npos) at = next;
  }
  if (c.fatal_code) {
    EXPECT_NE(r.log.find("main loop ended"), std::string::npos) << r.tail();
    for (const char *screen : {"dialog1_screen0.png", "dialog1_screen1.png"})
      EXPECT_TRUE(fs::exists(cap / screen)) << screen << "\n" << r.tail();
  } else {
    EXPECT_EQ(r.log.find("FATAL ERROR"), std::string::npos) << r.tail();
  }
  for (const char *crash : {"AddressSanitizer", "runtime error:", "Segmentation"})
    EXPECT_EQ(r.log.find(crash), std::string::npos) << crash;
  if (!HasFailure()) fs::remove_all(root);  // a failed run's tree is kept for a look
}

INSTANTIATE_TEST_SUITE_P(variants, broken_kit, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<broken_case> &i) { return std::string(i.param.name); });

}  // namespace

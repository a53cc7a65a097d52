// The sound interface against the recording sound library: music memory, attract silence, the
// coin sound, settings, the SOUND task's start-up, and the "[ SOUND CHECK ]" screen.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/sound.h"
#include "core/task.h"
#include "platform/sound/sound_record.h"

namespace {

using calls = std::vector<sound_call>;
sound_call bgm(long id, long a = 0, long b = 0) { return {"PlayBgm", id, a, b}; }
sound_call se(long id, long a = 0, long b = 0) { return {"PlayAudioSub", id, a, b}; }
sound_call stop(long id) { return {"StopAudioSub", id, 0, 0}; }
sound_call master(long v) { return {"SetMasterVolume", v, 0, 0}; }

uint32_t g_options = 0;
uint32_t options_word() { return g_options; }

class SoundInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    snd_set_links(nullptr);
    snd_links l{};
    l.options_word = options_word;
    snd_set_links(&l);
    g_options = 0 | (20u << 8);
    snd_apply_settings();
    snd_set_attract_cycle(-1);
    sound_record_reset();
  }
  void TearDown() override { snd_set_links(nullptr); }
};

TEST_F(SoundInterface, MusicIsSentOnceUntilItIsStopped) {
  snd_play_bgm(7);
  snd_play_bgm(7);
  EXPECT_EQ(sound_record_take(), (calls{bgm(7)}));
  EXPECT_EQ(snd_get_state().current_bgm, 7);
  snd_stop_bgm();
  EXPECT_EQ(snd_get_state().current_bgm, kSndBgmNone);
  snd_play_bgm(7);
  EXPECT_EQ(sound_record_take(), (calls{bgm(0), bgm(7)}));
  // The _ex form sends even the current music, and remembers it.
  EXPECT_EQ(snd_play_bgm_ex(7, 0, 0), 1);
  EXPECT_EQ(snd_play_bgm_ex(-2, 0, 0), 1);
  snd_play_bgm(-2);
  snd_play_bgm(4);
  EXPECT_EQ(sound_record_take(), (calls{bgm(7), bgm(-2), bgm(4)}));
  // snd_reset_bgm forgets it without a call.
  snd_reset_bgm();
  snd_play_bgm(4);
  EXPECT_EQ(sound_record_take(), (calls{bgm(4)}));
  snd_play_bgm_always(4);
  snd_play_bgm_always(0);
  snd_play_bgm_always(0);
  EXPECT_EQ(sound_record_take(), (calls{bgm(0)}));
  EXPECT_EQ(snd_get_state().current_bgm, 0);
}

TEST_F(SoundInterface, AttractModesSilenceTheirCyclesButNeverTheCoin) {
  struct row {
    uint8_t mode;
    int expect[4];  // enable flag in cycles 0..3
  };
  const row rows[] = {
      {.mode = 0, .expect = {1, 1, 1, 1}},  // ALL THE TIME
      {.mode = 1, .expect = {0, 0, 0, 1}},  // ONCE EVERY 4CYCLES
      {.mode = 2, .expect = {0, 0, 0, 0}},  // COMPLETELY OFF
  };
  for (const row &r : rows) {
    g_options = r.mode | (20u << 8);
    snd_apply_settings();
    for (int cycle = 0; cycle < 4; ++cycle) {
      sound_record_clear();
      snd_set_attract_cycle(cycle);
      EXPECT_EQ(snd_is_enabled(), r.expect[cycle]) << "mode " << int(r.mode) << " cycle " << cycle;
      EXPECT_EQ(snd_play_se(30), r.expect[cycle]);
      snd_play_se_ex(31, 127, 0);
      snd_play_bgm(12);
      snd_play_se_always(6);
      calls want;
      if (r.expect[cycle]) want = {se(30), se(31, 127, 0), bgm(12)};
      want.push_back(se(6));
      EXPECT_EQ(sound_record_take(), want) << "mode " << int(r.mode) << " cycle " << cycle;
      snd_reset_bgm();
    }
    snd_set_attract_cycle(-1);
    EXPECT_EQ(snd_is_enabled(), 1) << "outside the attract cycle sound is on in mode " << int(r.mode);
  }
  // Unknown modes leave the flag as it was.
  g_options = 7 | (20u << 8);
  snd_apply_settings();
  snd_set_attract_cycle(0);
  EXPECT_EQ(snd_is_enabled(), 1);
  EXPECT_EQ(snd_play_bgm_ex(3, 0, 0), 1);
}

TEST_F(SoundInterface, DisabledSoundKeepsTheMusicMemory) {
  g_options = 2 | (20u << 8);
  snd_apply_settings();
  snd_set_attract_cycle(0);
  sound_record_clear();
  snd_play_bgm(5);
  EXPECT_EQ(snd_play_bgm_ex(5, 0, 0), 0);
  EXPECT_EQ(snd_get_state().current_bgm, kSndBgmNone);
  snd_play_bgm_always(5);  // the test mode plays whatever the flag
  EXPECT_EQ(sound_record_take(), (calls{bgm(5)}));
  EXPECT_EQ(snd_get_state().current_bgm, 5);
}

TEST_F(SoundInterface, ApplyingSettingsSetsTheMasterVolumeAndStopsAll) {
  g_options = 1 | (17u << 8) | (0xAAu << 16);
  snd_play_bgm(9);
  sound_record_clear();
  snd_apply_settings();
  EXPECT_EQ(sound_record_take(), (calls{master(17), stop(0), bgm(0)}));
  EXPECT_EQ(snd_get_state().options[0], 1);
  EXPECT_EQ(snd_get_state().options[1], 17);
  EXPECT_EQ(snd_get_state().options[2], 0xAA);
  EXPECT_EQ(snd_get_state().current_bgm, kSndBgmNone);
  snd_stop_effects();
  EXPECT_EQ(sound_record_take(), (calls{stop(0)}));
}

// The SOUND task through the task list.
int g_io_resets = 0, g_io_steps = 0, g_io_done_after = 0;
void io_reset() { ++g_io_resets; }
int io_output(int control) {
  EXPECT_EQ(control, 0);
  return ++g_io_steps >= g_io_done_after ? 1 : 0;
}

TEST_F(SoundInterface, TaskStartsSilentRunsTheOutputSequenceThenWatches) {
  snd_links l{};
  l.io_reset_seq = io_reset;
  l.io_seq_output = io_output;
  snd_set_links(&l);
  g_io_resets = g_io_steps = 0;
  g_io_done_after = 3;
  snd_play_bgm(8);
  sound_record_clear();
  task_list_init();
  task_node *node = task_register_always("SOUND", task_sound_step, 0x5002);
  ASSERT_NE(node, nullptr);
  task_run_all();
  EXPECT_EQ(sound_record_take(), (calls{{"SoundInit", 0, 0, 0}, master(0)}));
  EXPECT_EQ(snd_get_state().current_bgm, kSndBgmNone);
  EXPECT_EQ(node->step, 1);
  EXPECT_EQ(g_io_resets, 1);
  for (int i = 0; i < 3; ++i) task_run_all();
  EXPECT_EQ(g_io_steps, 3);
  EXPECT_EQ(g_io_resets, 2);
  EXPECT_EQ(node->step, 2);
  EXPECT_TRUE(sound_record_take().empty());
  // Codes other than 1 and 2 are ignored.
  for (int state : {0, 3, -1}) {
    sound_record_set_module_state(state);
    task_run_all();
    EXPECT_EQ(sound_record_take(), (calls{{"CheckSoundModule", 0, 0, 0}}));
  }
  EXPECT_EQ(task_find(0x5002), node);
  task_list_clear();
}

TEST_F(SoundInterface, WithoutIoBoardsTheTaskWatchesAtOnce) {
  snd_links l{};
  l.io_reset_seq = io_reset;
  l.io_seq_output = io_output;
  snd_set_links(&l);
  g_io_resets = g_io_steps = 0;
  const char ini[] = "NOT_USE_IOB 1\n";
  ini_load_text(ini, static_cast<int>(sizeof ini - 1));
  task_list_init();
  task_node *node = task_register_always("SOUND", task_sound_step, 0x5002);
  task_run_all();
  EXPECT_EQ(node->step, 2);
  task_run_all();
  EXPECT_EQ(sound_record_take(), (calls{{"SoundInit", 0, 0, 0}, master(0), {"CheckSoundModule", 0, 0, 0}}));
  EXPECT_EQ(g_io_resets + g_io_steps, 0);
  task_list_clear();
  ini_load_text("", 0);
}

TEST_F(SoundInterface, AFailedStartEndsTheTaskAndPlayStillCallsTheLibrary) {
  sound_record_set_init_result(3);
  task_list_init();
  ASSERT_NE(task_register_always("SOUND", task_sound_step, 0x5002), nullptr);
  task_run_all();
  EXPECT_EQ(sound_record_take(), (calls{{"SoundInit", 0, 0, 0}}));
  EXPECT_EQ(task_find(0x5002), nullptr) << "the task has ended";
  task_run_all();
  snd_play_se(1);
  EXPECT_EQ(sound_record_take(), (calls{se(1)}));
  task_list_clear();
}

// The developer screen, drawn into a line list and driven by scripted inputs.
struct drawn {
  std::vector<std::pair<uint32_t, std::string>> pieces;  // colour, text
  int column = -1, row = -1;
  uint32_t colour = 0;
  std::string all() const {
    std::string s;
    for (auto &p : pieces) s += p.second;
    return s;
  }
  uint32_t colour_of(const std::string &text) const {
    for (auto &p : pieces)
      if (p.second == text) return p.first;
    return 0;
  }
};
drawn g_drawn;
std::set<int> g_switches, g_keys_pressed, g_keys_down;

void t_locate(int c, int r) {
  g_drawn.column = c;
  g_drawn.row = r;
}
void t_color(uint32_t c) { g_drawn.colour = c; }
void t_print(const char *s) { g_drawn.pieces.push_back({g_drawn.colour, s}); }
int t_switch(int sw) { return g_switches.count(sw) > 0; }
int t_pressed(int vk) { return g_keys_pressed.count(vk) > 0; }
int t_down(int vk) { return g_keys_down.count(vk) > 0; }

class SoundCheck : public SoundInterface {
 protected:
  void SetUp() override {
    SoundInterface::SetUp();
    snd_links l{};
    l.text_locate = t_locate;
    l.text_set_color = t_color;
    l.text_print = t_print;
    l.switch_pressed = t_switch;
    l.key_pressed = t_pressed;
    l.key_down = t_down;
    snd_set_links(&l);
    snd_check_init();
  }
  // One frame with the given inputs.
  int frame(std::set<int> switches = {}, std::set<int> pressed = {}, std::set<int> down = {}) {
    g_drawn = drawn{};
    g_switches = switches;
    g_keys_pressed = pressed;
    g_keys_down = down;
    return snd_check_run();
  }
};

TEST_F(SoundCheck, DrawsTitleItemsAndHelpWithTheSelectionInGreen) {
  EXPECT_EQ(frame(), 0);
  EXPECT_EQ(g_drawn.column, 10);
  EXPECT_EQ(g_drawn.row, 2);
  const std::string want =
      "[ SOUND CHECK ]\n"
      "vol: 004\n"
      "se: Release :     \n"
      "    0x00000000\t[00000000] \n    0x00000000\t[00000000] \n    0x00000000\t[00000000] \n"
      "bgm: Release :     \n"
      "    0x00000000\t[00000000] \n    0x00000000\t[00000000] \n    0x00000000\t[00000000] \n"
      "*--------------------------------*\n"
      " UP/DOWN    : CHANGE MENU\n"
      " LEFT/RIGHT : CHANGE VALUE\n"
      "     WITH Z : APPLY TO PARAM 2\n"
      "     WITH X : APPLY TO PARAM 3\n"
      "     WITH A : 0x10 RATIO\n"
      "     WITH S : 0x100 RATIO\n"
      "     WITH D : 0x1000 RATIO\n"
      " P          : PLAY ONCE\n"
      " C          : PLAY CONTINUALLY\n"
      " L          : STOP PLAYING\n"
      " SPACE      : EXIT\n"
      "*--------------------------------*\n";
  EXPECT_EQ(g_drawn.all(), want);
  EXPECT_EQ(g_drawn.colour_of("vol: 004\n"), 0xFF00FF00u);
  EXPECT_EQ(g_drawn.colour_of("se: "), 0xFFFFFFFFu);
  EXPECT_EQ(g_drawn.colour_of("Release :     \n"), 0xFF404040u);  // not selected: grey
  EXPECT_EQ(sound_record_take(), (calls{master(4)}));

  frame({1});  // down to se
  EXPECT_EQ(g_drawn.colour_of("se: "), 0xFF00FF00u);
  EXPECT_EQ(g_drawn.colour_of("vol: 004\n"), 0xFFFFFFFFu);
  EXPECT_EQ(g_drawn.pieces[3].first, 0xFF8080FFu);  // the selected name in light blue
  EXPECT_TRUE(sound_record_take().empty()) << "the volume is sent only while it is selected";
}

TEST_F(SoundCheck, SelectionWrapsAndStartEnds) {
  frame({3});  // up from vol wraps to bgm
  EXPECT_EQ(g_drawn.colour_of("bgm: "), 0xFF00FF00u);
  frame({1});  // down from bgm wraps to vol
  EXPECT_EQ(g_drawn.colour_of("vol: 004\n"), 0xFF00FF00u);
  EXPECT_EQ(frame({0}), 1);
  snd_check_init();
  EXPECT_EQ(frame({}, {0x20}), 1);
}

TEST_F(SoundCheck, VolumeIsClampedAndSentEveryFrame) {
  for (int i = 0; i < 40; ++i) frame({}, {0x27});  // RIGHT
  EXPECT_NE(g_drawn.all().find("vol: 030\n"), std::string::npos);
  frame({}, {0x25}, {0x44});  // LEFT with D: -0x1000
  EXPECT_NE(g_drawn.all().find("vol: 000\n"), std::string::npos);
  calls c = sound_record_take();
  ASSERT_EQ(c.size(), 41u);
  EXPECT_EQ(c[0], master(5));
  EXPECT_EQ(c[39], master(30));
  EXPECT_EQ(c[40], master(0));
}

TEST_F(SoundCheck, ValuesEditAndPlayThroughTheLibrary) {
  frame({1});                      // se
  frame({}, {0x27}, {0x41});       // +0x10 to param 1
  frame({}, {0x27});               // +1
  frame({}, {0x27}, {0x5A, 0x53});  // +0x100 to param 2
  frame({}, {0x25}, {0x58});       // -1 to param 3
  EXPECT_NE(g_drawn.all().find("    0x00000011\t[00000017] \n    0x00000100\t[00000256] \n"
                               "    0xffffffff\t[-0000001] \n"),
            std::string::npos)
      << g_drawn.all();
  sound_record_clear();
  frame({}, {0x50});  // P: once
  EXPECT_EQ(sound_record_take(), (calls{se(17, 256, -1)}));
  frame({}, {0x43});  // C: now and once a second
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_EQ(sound_record_take(), (calls{se(17, 256, -1), se(17, 256, -1), se(17, 256, -1)}));
  frame({}, {0x4C});  // L: stop
  for (int i = 0; i < 40; ++i) frame();
  EXPECT_EQ(sound_record_take(), (calls{stop(0), bgm(0)}));

  frame({1});  // bgm
  frame({}, {0x25}, {});  // -1: the fade-out id
  frame({}, {0x25}, {});
  snd_play_bgm(4);
  sound_record_clear();
  frame({}, {0x50});
  EXPECT_EQ(sound_record_take(), (calls{bgm(-2)}));
  snd_play_bgm(4);  // the screen changed the music: the game's next request goes out
  EXPECT_EQ(sound_record_take(), (calls{bgm(4)}));
}

}  // namespace

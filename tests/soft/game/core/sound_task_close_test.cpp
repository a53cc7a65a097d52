// The SOUND task's module check raises the fatal codes, and the closing frame releases the library.
#include <gtest/gtest.h>

#include <string>

#include "core/fatal.h"
#include "core/main_loop.h"
#include "core/sound.h"
#include "core/task.h"
#include "platform/sound/sound_record.h"

namespace {

using calls = std::vector<sound_call>;
const sound_call kCheck{"CheckSoundModule", 0, 0, 0};

int g_io_done = 1;
int io_output(int) { return g_io_done; }

TEST(SoundTaskClose, ModuleFailuresAreFatalAndTheClosingFrameReleases) {
  snd_links l{};
  l.io_seq_output = io_output;
  snd_set_links(&l);
  task_list_init();
  task_node *node = task_register_always("SOUND", task_sound_step, 0x5002);
  task_run_all();  // start
  task_run_all();  // output sequence done at once
  ASSERT_EQ(node->step, 2);
  sound_record_clear();

  testing::internal::CaptureStdout();
  sound_record_set_module_state(1);
  task_run_all();
  sound_record_set_module_state(2);
  task_run_all();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("5-1040-0000"), std::string::npos) << out;
  EXPECT_NE(out.find("5-1040-0001"), std::string::npos) << out;
  EXPECT_TRUE(fatal_is_set());
  EXPECT_TRUE(sys_get_exit_request());
  EXPECT_EQ(sound_record_take(), (calls{kCheck, kCheck}));

  // A second task still waiting for the output sequence when the program closes.
  g_io_done = 0;
  task_node *waiting = task_register_always("SOUND2", task_sound_step, 0x5003);
  task_run_all();
  task_run_all();
  EXPECT_EQ(waiting->step, 1);
  sound_record_clear();

  EXPECT_EQ(sys_should_stop(), 0);  // sees the request: the next frame is the closing frame
  task_run_all();
  EXPECT_EQ(sound_record_take(), (calls{{"SoundRelease", 0, 0, 0}, {"SoundRelease", 0, 0, 0}}));
  EXPECT_EQ(task_find(0x5002), nullptr);
  EXPECT_EQ(task_find(0x5003), nullptr);
  task_list_clear();
  snd_set_links(nullptr);
}

}  // namespace

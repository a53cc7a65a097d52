// The sound interface: the SOUND task and the game's play rules over the sound library.
#include "core/sound.h"

#include <string>

#include "core/fatal.h"
#include "core/ini.h"
#include "core/log.h"
#include "core/main_loop.h"
#include "core/sound_local.h"
#include "core/task.h"
#include "platform/os/drives.h"
#include "platform/sound/sound.h"

namespace {

sound_state g_snd = {kSndBgmNone, 1, {0, 0, 0, 0}};

// SOUND task steps.
enum snd_task_step : int32_t {
  kStepStart = 0,   // start the library; then the I/O output sequence or the watch
  kStepIoOutput = 1,  // runs the main I/O board's output sequence until it is done
  kStepWatch = 2,   // checks the library every frame; releases it in the closing frame
};

int32_t finish_with_release(task_node *node) {
  SoundRelease();
  sys_log("SOUND: released\n");
  task_finish(node);
  return 1;
}

}  // namespace

const sound_state &snd_get_state() { return g_snd; }

int32_t task_sound_step(task_node *node) {
  const snd_links &links = snd_links_get();
  switch (node->step) {
    case kStepStart: {
      std::string bank = os_host_path((std::string(sys_get_data_dir()) + "\\sound").c_str());
      sound_set_bank_dir(bank.c_str());
      long r = SoundInit(nullptr);
      if (r != 0) {
        sys_log("SOUND: SoundInit failed (%ld); no sound for this run\n", r);
        task_finish(node);
        return 1;
      }
      sys_log("SOUND: started\n");
      SetMasterVolume(0);
      snd_reset_bgm();
      if (sys_get_no_iob()) {
        node->step = kStepWatch;
      } else {
        links.io_reset_seq();
        node->step = kStepIoOutput;
      }
      return 0;
    }
    case kStepIoOutput:
      // The library is up already: a close during the sequence must still release it.
      if (sys_is_closing()) return finish_with_release(node);
      if (links.io_seq_output(0) == 1) {
        links.io_reset_seq();
        node->step = kStepWatch;
      }
      return 0;
    case kStepWatch:
      if (sys_is_closing()) return finish_with_release(node);
      switch (CheckSoundModule()) {
        case kSoundNoDevice: fatal_halt(5, 1040, 0); break;
        case kSoundNoBank: fatal_halt(5, 1040, 1); break;
        default: break;
      }
      return 0;
    default:
      sys_log("SOUND: bad task step %d\n", node->step);
      task_finish(node);
      return 1;
  }
}

void snd_apply_settings() {
  uint32_t w = snd_links_get().options_word();
  for (int i = 0; i < 4; ++i) g_snd.options[i] = static_cast<uint8_t>(w >> (8 * i));
  SetMasterVolume(g_snd.options[1]);
  snd_stop_all();
}

void snd_set_attract_cycle(int cycle) {
  if (cycle == -1) {
    g_snd.enabled = 1;
    return;
  }
  switch (g_snd.options[0]) {
    case 0: g_snd.enabled = 1; break;
    case 1: g_snd.enabled = cycle == 3; break;
    case 2: g_snd.enabled = 0; break;
    default: break;
  }
}

int snd_is_enabled() { return g_snd.enabled; }

int snd_play_se(int id) {
  if (g_snd.enabled) PlayAudioSub(id, 0, 0);
  return g_snd.enabled;
}

void snd_play_se_ex(int id, int a, int b) {
  if (g_snd.enabled) PlayAudioSub(id, a, b);
}

void snd_play_se_always(int id) { PlayAudioSub(id, 0, 0); }

void snd_play_bgm(int id) {
  if (!g_snd.enabled || id == g_snd.current_bgm) return;
  PlayBgm(id, 0, 0);
  g_snd.current_bgm = id;
}

int snd_play_bgm_ex(int id, int a, int b) {
  if (g_snd.enabled) {
    PlayBgm(id, a, b);
    g_snd.current_bgm = id;
  }
  return g_snd.enabled;
}

void snd_play_bgm_always(int id) {
  if (id == g_snd.current_bgm) return;
  g_snd.current_bgm = id;
  PlayBgm(id, 0, 0);
}

void snd_stop_all() {
  g_snd.current_bgm = kSndBgmNone;
  StopAudioSub(0);
  PlayBgm(0, 0, 0);
}

void snd_stop_effects() { StopAudioSub(0); }

void snd_stop_bgm() {
  g_snd.current_bgm = kSndBgmNone;
  PlayBgm(0, 0, 0);
}

void snd_reset_bgm() { g_snd.current_bgm = kSndBgmNone; }

// Recording sound library for tests: keeps the calls, plays nothing.
#include "platform/sound/sound_record.h"

#include <string>

#include "platform/sound/sound.h"

namespace {
std::vector<sound_call> g_calls;
long g_init_result = 0;
int g_module_state = 0;
std::string g_bank_dir;

void rec(const char *op, long a = 0, long b = 0, long c = 0) { g_calls.push_back({op, a, b, c}); }
}  // namespace

const std::vector<sound_call> &sound_record_calls() { return g_calls; }
void sound_record_clear() { g_calls.clear(); }
std::vector<sound_call> sound_record_take() {
  std::vector<sound_call> out;
  out.swap(g_calls);
  return out;
}
void sound_record_set_init_result(long result) { g_init_result = result; }
void sound_record_set_module_state(int state) { g_module_state = state; }
void sound_record_reset() {
  g_calls.clear();
  g_init_result = 0;
  g_module_state = 0;
}

void sound_set_bank_dir(const char *dir) { g_bank_dir = dir ? dir : ""; }
long SoundInit(void *) {
  rec("SoundInit");
  return g_init_result;
}
void SoundRelease() { rec("SoundRelease"); }
int CheckSoundModule() {
  rec("CheckSoundModule");
  return g_module_state;
}
void SetMasterVolume(int volume) { rec("SetMasterVolume", volume); }
int PlayBgm(int id, int a, int b) {
  rec("PlayBgm", id, a, b);
  return id > 0;
}
int PlayAudioSub(int id, int a, int b) {
  rec("PlayAudioSub", id, a, b);
  return id > 0;
}
void StopAudioSub(int id) { rec("StopAudioSub", id); }
void SetVolume(int id, long centibels) { rec("SetVolume", id, centibels); }
void SetPanpot(int id, long pan) { rec("SetPanpot", id, pan); }
int sound_stream_open(long centibels, int *rate, int *channels) {
  rec("sound_stream_open", centibels);
  if (rate) *rate = 44100;
  if (channels) *channels = 2;
  return 1;
}
int sound_stream_write(const int16_t *, int count) { return count > 0 ? count : 0; }
void sound_stream_close() { rec("sound_stream_close"); }

// The recording build of the sound library (hb_sound_record): every call of sound.h is kept in
// order, with answers the test sets. Link it in place of hb_sound.
#pragma once
#include <string>
#include <vector>

struct sound_call {
  std::string op;  // "SoundInit", "PlayBgm", ...
  long a, b, c;    // the arguments in order, 0 where the call has fewer
  bool operator==(const sound_call &) const = default;
};

const std::vector<sound_call> &sound_record_calls();
void sound_record_clear();                       // forgets the calls; answers stay
std::vector<sound_call> sound_record_take();     // the calls so far, then clears them
void sound_record_set_init_result(long result);  // SoundInit's answer (default 0)
void sound_record_set_module_state(int state);   // CheckSoundModule's answer (default 0)
void sound_record_reset();                       // clears calls and answers

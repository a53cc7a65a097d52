// The sound library: effects and one background music by id, a master volume, and per-effect
// volume and pan, played from the sound bank named by a manifest. Two builds share this header:
// hb_sound (SDL2_mixer) and hb_sound_record (records every call, for tests).
//
// Bank: <bank dir>/"manifest.txt", one entry a line: "se|bgm <id> <file> <loop 0|1> <volume 0..100>",
// '#' starts a comment; file is a relative path below the bank dir (WAV or OGG). Effect and music
// ids are separate (1..65535). An id without a playable entry plays nothing and is logged once.
// All calls from one thread (the game's "MAIN LOOP"); every call is a no-op before SoundInit.
#pragma once
#include <cstdint>

// Module states of CheckSoundModule.
constexpr int kSoundReady = 0;
constexpr int kSoundNoDevice = 1;   // the audio device could not be opened
constexpr int kSoundNoBank = 2;     // the manifest is unreadable, or none of its lines or files load
constexpr int kSoundNotStarted = -1;

// Folder of the bank; read by the next SoundInit. Default "../data/sound".
void sound_set_bank_dir(const char *dir);

// Opens the device and loads the bank. 0 when the library is up (even when the device or bank
// failed: CheckSoundModule tells), 1 when it is already up. The window handle is unused.
long SoundInit(void *window);
// Stops everything, frees the bank and closes the device. Safe to call twice.
void SoundRelease();
// kSoundReady, kSoundNoDevice, kSoundNoBank; kSoundNotStarted outside SoundInit..SoundRelease.
// A device lost during play is logged once and reported as ready (the game goes on silently).
int CheckSoundModule();
// Master volume 0 (silent) .. 30 (full), linear in amplitude; clamped.
void SetMasterVolume(int volume);
// Music: id > 0 starts that music from its start (looping when the manifest says so), replacing
// the playing one (an id without playable music just stops it); 0 stops the music; -n fades the
// playing music out over n * 200 ms (n <= 50). fade_in_ms > 0 fades the new music in; reserved
// is unused. 1 when music started, else 0.
int PlayBgm(int id, int fade_in_ms, int reserved);
// Effect id > 0: one voice per id. A one-shot effect restarts; a looping one that still plays
// goes on. volume 1..127 overrides the manifest volume (127 full), 0 keeps it; pan 1..127 as
// SetPanpot, 0 centre. Volume offset and pan start at 0 dB and centre. 1 when started, else 0.
int PlayAudioSub(int id, int volume, int pan);
// Stops effect id; 0 stops every effect. Music goes on.
void StopAudioSub(int id);
// Volume of the playing effect id in hundredths of a decibel, -10000 (silent) .. 0; clamped.
void SetVolume(int id, long centibels);
// Pan of the playing effect id: 0 full left .. 127 full right (64 about centre); clamped.
void SetPanpot(int id, long pan);

// PCM stream (a movie's sound track): interleaved signed 16-bit frames at the device's rate and
// channel count, mixed with the sounds under the master volume at `centibels` (hundredths of a
// decibel, -10000 silent .. 0, clamped). Open and close from the thread of the other calls; one
// other thread may write between them.
// 1 with the device's rate and channel count; 0 without a device or while a stream is open.
int sound_stream_open(long centibels, int *rate, int *channels);
// Queues frames behind the ones still playing; returns the frames taken (at most a second waits,
// the rest is dropped). 0 while no stream is open.
int sound_stream_write(const int16_t *frames, int count);
// Ends the stream; what is still queued is dropped. Safe when none is open.
void sound_stream_close();

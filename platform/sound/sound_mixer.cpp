// The sound library over SDL2_mixer: the bank loaded at start, one voice per effect id, one music.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/os/file_commit.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_local.h"
#include "platform/sound/sound_manifest.h"

namespace {

constexpr int kChannels = 32;
constexpr int kRate = 44100;
constexpr int kMaxLoggedIds = 1024;

struct effect {
  Mix_Chunk *chunk;  // shared with other ids of the same file; null: plays nothing
  bool loop;
  int volume;        // percent
};

struct music {
  Mix_Music *mus;
  bool loop;
  int volume;
};

struct voice {
  int id;            // effect id last started on the channel, 0 none
  double base;       // 0..1 before the centibel offset
  double offset;     // from SetVolume
};

struct sound_lib {
  bool up = false;
  bool device = false;
  int status = kSoundNotStarted;
  std::string bank_dir = "../data/sound";
  std::map<std::string, Mix_Chunk *> chunk_files;
  std::map<std::string, Mix_Music *> music_files;
  std::map<int, effect> effects;
  std::map<int, music> musics;
  voice voices[kChannels] = {};
  int master = 30;
  int music_volume = 100;  // percent of the playing music's entry
  std::set<long> logged;   // (kind << 32 | id) already reported
  bool logged_full = false;
  bool lost_logged = false;
};

sound_lib g_lib;
std::atomic<int> g_device_lost{0};  // set by SDL's audio thread

// The PCM stream: a ring of samples written by one thread and mixed in by SDL's audio thread.
struct pcm_stream {
  std::mutex lock;
  bool open = false;
  int channels = 2;
  double gain = 1.0;    // the stream's level times the master volume
  double level = 1.0;   // the stream's level alone
  std::vector<int16_t> ring;
  size_t head = 0;      // next sample to mix
  size_t queued = 0;    // samples waiting
};
pcm_stream g_stream;

void SDLCALL mix_stream(void *, Uint8 *out, int bytes) {
  std::lock_guard<std::mutex> g(g_stream.lock);
  if (!g_stream.open || g_stream.ring.empty()) return;
  auto *pcm = reinterpret_cast<int16_t *>(out);
  const size_t n = std::min(static_cast<size_t>(bytes) / 2, g_stream.queued);
  const size_t cap = g_stream.ring.size();
  for (size_t i = 0; i < n; i++) {
    const double v = pcm[i] + g_stream.ring[(g_stream.head + i) % cap] * g_stream.gain;
    pcm[i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  g_stream.head = (g_stream.head + n) % cap;
  g_stream.queued -= n;
}

void sound_log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void sound_log(const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  std::printf("sound: %s\n", buf);
  std::fflush(stdout);
}

long log_key(int kind, int id) { return (static_cast<long>(kind) << 32) | static_cast<uint32_t>(id); }

// Logs an id once; kind 0 effects, 1 music. Ids whose file failed were reported at load.
void log_once(int kind, int id, const char *what) {
  long key = log_key(kind, id);
  if (g_lib.logged.count(key)) return;
  if (static_cast<int>(g_lib.logged.size()) >= kMaxLoggedIds) {
    if (!g_lib.logged_full) sound_log("too many unplayable ids; no further reports");
    g_lib.logged_full = true;
    return;
  }
  g_lib.logged.insert(key);
  sound_log("%s %d %s; it plays nothing", kind ? "music" : "effect", id, what);
}

int SDLCALL watch_events(void *, SDL_Event *ev) {
  if (ev->type == SDL_AUDIODEVICEREMOVED && !ev->adevice.iscapture)
    g_device_lost.store(1, std::memory_order_release);
  return 1;
}

// Data files are opened only when they are regular files: a FIFO or a device in the bank would
// hold the open, or the read, for ever.
bool read_text(const std::string &path, std::string *out) {
  std::FILE *f = os_fopen_regular(path.c_str(), "rb");
  if (!f) return false;
  const int64_t size = os_file_length(f);
  bool ok = size >= 0 && size <= static_cast<int64_t>(kSoundMaxManifest);
  if (ok) {
    out->resize(static_cast<size_t>(size));
    ok = std::fread(out->data(), 1, out->size(), f) == out->size();
  }
  std::fclose(f);
  return ok;
}

// The file as an SDL stream that closes it, or null (SDL's error set) when it is no regular file.
SDL_RWops *open_sound_file(const std::string &path) {
  std::FILE *f = os_fopen_regular(path.c_str(), "rb");
  if (!f) {
    SDL_SetError("not a readable regular file");
    return nullptr;
  }
  SDL_RWops *rw = SDL_RWFromFP(f, SDL_TRUE);
  if (!rw) std::fclose(f);
  return rw;
}

// Loads the manifest and its files; the module state for the bank.
int load_bank() {
  std::string path = g_lib.bank_dir + "/manifest.txt";
  std::string text;
  if (!read_text(path, &text)) {
    sound_log("cannot read manifest %s", path.c_str());
    return kSoundNoBank;
  }
  std::vector<std::string> errors;
  std::vector<sound_entry> entries = sound_parse_manifest(text, &errors);
  for (const std::string &e : errors) sound_log("%s: %s", path.c_str(), e.c_str());
  int loaded = 0;
  for (const sound_entry &e : entries) {
    std::string file = g_lib.bank_dir + "/" + e.file;
    if (e.kind == sound_kind::se) {
      auto it = g_lib.chunk_files.find(file);
      if (it == g_lib.chunk_files.end()) {
        SDL_RWops *rw = open_sound_file(file);
        Mix_Chunk *c = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
        if (!c) sound_log("cannot load %s: %s", file.c_str(), Mix_GetError());
        it = g_lib.chunk_files.emplace(file, c).first;
      }
      g_lib.effects[e.id] = effect{it->second, e.loop, e.volume};
      loaded += it->second != nullptr;
      if (!it->second) g_lib.logged.insert(log_key(0, e.id));  // reported with its file
    } else {
      auto it = g_lib.music_files.find(file);
      if (it == g_lib.music_files.end()) {
        SDL_RWops *rw = open_sound_file(file);
        Mix_Music *m = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr;
        if (!m) sound_log("cannot load %s: %s", file.c_str(), Mix_GetError());
        it = g_lib.music_files.emplace(file, m).first;
      }
      g_lib.musics[e.id] = music{it->second, e.loop, e.volume};
      loaded += it->second != nullptr;
      if (!it->second) g_lib.logged.insert(log_key(1, e.id));
    }
  }
  if (entries.empty() && errors.empty()) {
    sound_log("manifest %s lists no sounds", path.c_str());
    return kSoundReady;
  }
  if (loaded == 0) {
    sound_log("manifest %s has no playable entry", path.c_str());
    return kSoundNoBank;
  }
  sound_log("bank %s: %d entries, %d playable", g_lib.bank_dir.c_str(),
            static_cast<int>(entries.size()), loaded);
  return kSoundReady;
}

void apply_music_volume() {
  Mix_VolumeMusic(sound_mix_volume(sound_master_gain(g_lib.master) * g_lib.music_volume / 100.0));
}

void apply_voice_volume(int ch) {
  const voice &v = g_lib.voices[ch];
  Mix_Volume(ch, sound_mix_volume(v.base * v.offset));
}

// The channel on which effect id plays now, or -1.
int voice_of(int id, Mix_Chunk *chunk) {
  for (int ch = 0; ch < kChannels; ++ch)
    if (g_lib.voices[ch].id == id && Mix_Playing(ch) && Mix_GetChunk(ch) == chunk) return ch;
  return -1;
}

int free_channel() {
  for (int ch = 0; ch < kChannels; ++ch)
    if (!Mix_Playing(ch)) return ch;
  int ch = Mix_GroupOldest(-1);
  if (ch >= 0) Mix_HaltChannel(ch);
  return ch;
}

bool playing_ok() { return g_lib.up && g_lib.device; }

}  // namespace

void sound_set_bank_dir(const char *dir) {
  if (dir && *dir) g_lib.bank_dir = dir;
}

long SoundInit(void *) {
  if (g_lib.up) return 1;
  g_lib.up = true;
  g_lib.device = false;
  g_lib.master = 30;
  g_lib.music_volume = 100;
  g_lib.logged.clear();
  g_lib.logged_full = false;
  g_lib.lost_logged = false;
  g_device_lost.store(0, std::memory_order_relaxed);
  for (voice &v : g_lib.voices) v = voice{};
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    sound_log("no audio driver: %s", SDL_GetError());
    g_lib.status = kSoundNoDevice;
    return 0;
  }
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, 1024) != 0) {
    sound_log("cannot open the audio device (%s): %s", SDL_GetCurrentAudioDriver(), Mix_GetError());
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_lib.status = kSoundNoDevice;
    return 0;
  }
  g_lib.device = true;
  SDL_AddEventWatch(watch_events, nullptr);
  Mix_AllocateChannels(kChannels);
  Mix_MasterVolume(MIX_MAX_VOLUME);
  apply_music_volume();
  sound_log("device open (%s)", SDL_GetCurrentAudioDriver());
  g_lib.status = load_bank();
  return 0;
}

void SoundRelease() {
  if (!g_lib.up) return;
  sound_stream_close();
  if (g_lib.device) {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto &[name, c] : g_lib.chunk_files)
      if (c) Mix_FreeChunk(c);
    for (auto &[name, m] : g_lib.music_files)
      if (m) Mix_FreeMusic(m);
    SDL_DelEventWatch(watch_events, nullptr);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  g_lib.chunk_files.clear();
  g_lib.music_files.clear();
  g_lib.effects.clear();
  g_lib.musics.clear();
  g_lib.up = false;
  g_lib.device = false;
  g_lib.status = kSoundNotStarted;
  sound_log("released");
}

int CheckSoundModule() {
  if (!g_lib.up) return kSoundNotStarted;
  if (g_lib.status == kSoundReady && g_device_lost.load(std::memory_order_acquire) &&
      !g_lib.lost_logged) {
    g_lib.lost_logged = true;
    sound_log("audio device lost; the game goes on without sound");
  }
  return g_lib.status;
}

void SetMasterVolume(int volume) {
  g_lib.master = std::clamp(volume, 0, 30);
  {
    std::lock_guard<std::mutex> g(g_stream.lock);
    g_stream.gain = g_stream.level * sound_master_gain(g_lib.master);
  }
  if (!playing_ok()) return;
  Mix_MasterVolume(sound_mix_volume(sound_master_gain(g_lib.master)));
  apply_music_volume();
}

int PlayBgm(int id, int fade_in_ms, int) {
  if (!playing_ok()) return 0;
  if (id < 0) {
    int n = id < -50 ? 50 : -id;
    if (Mix_PlayingMusic()) Mix_FadeOutMusic(n * 200);
    return 0;
  }
  Mix_HaltMusic();  // also ends a fade-out at once, which the next start would wait for
  if (id == 0) return 0;
  auto it = g_lib.musics.find(id);
  if (it == g_lib.musics.end() || !it->second.mus) {
    log_once(1, id, it == g_lib.musics.end() ? "is not in the bank" : "failed to load");
    return 0;
  }
  g_lib.music_volume = it->second.volume;
  apply_music_volume();
  int loops = it->second.loop ? -1 : 0;
  int r = fade_in_ms > 0 ? Mix_FadeInMusic(it->second.mus, loops, std::min(fade_in_ms, 60000))
                         : Mix_PlayMusic(it->second.mus, loops);
  if (r != 0) {
    log_once(1, id, "cannot start");
    return 0;
  }
  return 1;
}

int PlayAudioSub(int id, int volume, int pan) {
  if (!playing_ok() || id <= 0) return 0;
  auto it = g_lib.effects.find(id);
  if (it == g_lib.effects.end() || !it->second.chunk) {
    log_once(0, id, it == g_lib.effects.end() ? "is not in the bank" : "failed to load");
    return 0;
  }
  const effect &e = it->second;
  int ch = voice_of(id, e.chunk);
  if (ch >= 0 && e.loop) return 1;
  if (ch >= 0) Mix_HaltChannel(ch);
  else ch = free_channel();
  if (ch < 0) return 0;
  voice &v = g_lib.voices[ch];
  v.id = id;
  v.base = volume >= 1 && volume <= 127 ? volume / 127.0 : e.volume / 100.0;
  v.offset = 1.0;
  apply_voice_volume(ch);
  sound_sides s = pan >= 1 && pan <= 127 ? sound_pan_sides(pan) : sound_sides{255, 255};
  Mix_SetPanning(ch, s.left, s.right);
  if (Mix_PlayChannel(ch, e.chunk, e.loop ? -1 : 0) < 0) {
    v.id = 0;
    return 0;
  }
  return 1;
}

void StopAudioSub(int id) {
  if (!playing_ok()) return;
  if (id == 0) {
    Mix_HaltChannel(-1);
    return;
  }
  auto it = g_lib.effects.find(id);
  if (it == g_lib.effects.end() || !it->second.chunk) return;
  int ch = voice_of(id, it->second.chunk);
  if (ch >= 0) Mix_HaltChannel(ch);
}

void SetVolume(int id, long centibels) {
  if (!playing_ok()) return;
  auto it = g_lib.effects.find(id);
  if (it == g_lib.effects.end() || !it->second.chunk) return;
  int ch = voice_of(id, it->second.chunk);
  if (ch < 0) return;
  g_lib.voices[ch].offset = sound_centibel_gain(centibels);
  apply_voice_volume(ch);
}

void SetPanpot(int id, long pan) {
  if (!playing_ok()) return;
  auto it = g_lib.effects.find(id);
  if (it == g_lib.effects.end() || !it->second.chunk) return;
  int ch = voice_of(id, it->second.chunk);
  if (ch < 0) return;
  sound_sides s = sound_pan_sides(pan);
  Mix_SetPanning(ch, s.left, s.right);
}

int sound_stream_open(long centibels, int *rate, int *channels) {
  int freq = 0, chans = 0;
  Uint16 format = 0;
  if (!playing_ok() || !Mix_QuerySpec(&freq, &format, &chans) || format != AUDIO_S16SYS || chans < 1) return 0;
  {
    std::lock_guard<std::mutex> g(g_stream.lock);
    if (g_stream.open) return 0;
    g_stream.open = true;
    g_stream.channels = chans;
    g_stream.level = sound_centibel_gain(centibels);
    g_stream.gain = g_stream.level * sound_master_gain(g_lib.master);
    g_stream.ring.assign(static_cast<size_t>(freq) * chans, 0);
    g_stream.head = g_stream.queued = 0;
  }
  Mix_SetPostMix(mix_stream, nullptr);
  if (rate) *rate = freq;
  if (channels) *channels = chans;
  return 1;
}

int sound_stream_write(const int16_t *frames, int count) {
  std::lock_guard<std::mutex> g(g_stream.lock);
  if (!g_stream.open || !frames || count <= 0) return 0;
  const size_t cap = g_stream.ring.size();
  const size_t ch = static_cast<size_t>(g_stream.channels);
  const size_t take = std::min(static_cast<size_t>(count), (cap - g_stream.queued) / ch);
  for (size_t i = 0; i < take * ch; i++) g_stream.ring[(g_stream.head + g_stream.queued + i) % cap] = frames[i];
  g_stream.queued += take * ch;
  return static_cast<int>(take);
}

void sound_stream_close() {
  bool was_open;
  {
    std::lock_guard<std::mutex> g(g_stream.lock);
    was_open = g_stream.open;
    g_stream.open = false;
    g_stream.queued = 0;
  }
  if (was_open && g_lib.device) Mix_SetPostMix(nullptr, nullptr);
}

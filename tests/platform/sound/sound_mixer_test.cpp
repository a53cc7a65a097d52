// The SDL2_mixer sound library: module states, once-only reports, and what it writes on SDL's
// disk audio driver, measured for frequency, level and left/right balance.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/sound.h"
#include "tools/datakit/sound_wav.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path &p, const std::string &text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}
void write(const fs::path &p, const wav_pcm &pcm) {
  fs::create_directories(p.parent_path());
  std::vector<uint8_t> b = wav_encode(pcm);
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), b.size());
}

int count(const std::string &haystack, const std::string &needle) {
  int n = 0;
  for (size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1)) ++n;
  return n;
}

class SoundMixer : public ::testing::Test {
 protected:
  fs::path bank = fs::current_path() / "bank_mixer";
  void SetUp() override {
    fs::remove_all(bank);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // 1 kHz at half of full scale, 0.8 s, at the device's rate so no resampling blurs the level.
    write(bank / "se/tone.wav", wav_tone(44100, 0.8, 1000.0, 0.5));
    write(bank / "bgm/music.wav", wav_tone(44100, 0.8, 500.0, 0.5));
    write(bank / "se/broken.wav", std::string("RIFF\x10\0\0\0WAVEjunk", 16));
    write(bank / "manifest.txt",
          "se 1 se/tone.wav 0 100\n"
          "se 2 se/tone.wav 0 50\n"
          "se 3 se/broken.wav 0 100\n"
          "se 4 se/missing.wav 0 100\n"
          "bgm 1 bgm/music.wav 1 50\n");
    sound_set_bank_dir(bank.c_str());
  }
  void TearDown() override {
    SoundRelease();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
};

TEST_F(SoundMixer, CallsBeforeStartDoNothingAndStartTwiceIsRefused) {
  EXPECT_EQ(CheckSoundModule(), kSoundNotStarted);
  EXPECT_EQ(PlayAudioSub(1, 0, 0), 0);
  EXPECT_EQ(PlayBgm(1, 0, 0), 0);
  SetVolume(1, -100);
  SetPanpot(1, 3);
  StopAudioSub(0);
  SoundRelease();
  EXPECT_EQ(SoundInit(nullptr), 0);
  EXPECT_EQ(SoundInit(nullptr), 1);
  EXPECT_EQ(CheckSoundModule(), kSoundReady);
  SoundRelease();
  SoundRelease();
  EXPECT_EQ(CheckSoundModule(), kSoundNotStarted);
}

TEST_F(SoundMixer, ModuleStatesTellDeviceAndBankFailures) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_EQ(SoundInit(nullptr), 0);
  EXPECT_EQ(CheckSoundModule(), kSoundNoDevice);
  EXPECT_EQ(PlayAudioSub(1, 0, 0), 0);
  SoundRelease();
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  fs::remove(bank / "manifest.txt");
  EXPECT_EQ(SoundInit(nullptr), 0);
  EXPECT_EQ(CheckSoundModule(), kSoundNoBank);
  SoundRelease();

  write(bank / "manifest.txt", "se 1 se/missing.wav 0 100\nbgm 1 nothing.ogg 1 50\n");
  EXPECT_EQ(SoundInit(nullptr), 0);
  EXPECT_EQ(CheckSoundModule(), kSoundNoBank);
  SoundRelease();

  write(bank / "manifest.txt", "garbage\nse x\n");
  EXPECT_EQ(SoundInit(nullptr), 0);
  EXPECT_EQ(CheckSoundModule(), kSoundNoBank);
  SoundRelease();

  // A manifest that lists nothing is a bank without sounds, not a fault.
  write(bank / "manifest.txt", "# no sounds\n");
  EXPECT_EQ(SoundInit(nullptr), 0);
  EXPECT_EQ(CheckSoundModule(), kSoundReady);
  EXPECT_EQ(PlayAudioSub(1, 0, 0), 0);
}

TEST_F(SoundMixer, UnplayableIdsPlayNothingAndAreReportedOnce) {
  testing::internal::CaptureStdout();
  ASSERT_EQ(SoundInit(nullptr), 0);
  EXPECT_EQ(CheckSoundModule(), kSoundReady);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(PlayAudioSub(3, 0, 0), 0);    // broken file
    EXPECT_EQ(PlayAudioSub(4, 0, 0), 0);    // missing file
    EXPECT_EQ(PlayAudioSub(77, 0, 0), 0);   // not in the manifest
    EXPECT_EQ(PlayBgm(77, 0, 0), 0);
  }
  EXPECT_EQ(PlayAudioSub(1, 0, 0), 1);
  EXPECT_EQ(PlayBgm(1, 0, 0), 1);
  EXPECT_EQ(PlayBgm(-2, 0, 0), 0);  // fades out
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(count(out, "se/broken.wav"), 1) << out;   // reported once, when the bank loads
  EXPECT_EQ(count(out, "se/missing.wav"), 1) << out;
  EXPECT_EQ(count(out, "failed to load"), 0) << out;
  EXPECT_EQ(count(out, "effect 77 is not in the bank"), 1) << out;
  EXPECT_EQ(count(out, "music 77 is not in the bank"), 1) << out;
  EXPECT_EQ(count(out, "cannot load"), 2) << out;
}

TEST_F(SoundMixer, ALostDeviceIsLoggedOnceAndPlayGoesOn) {
  ASSERT_EQ(SoundInit(nullptr), 0);
  testing::internal::CaptureStdout();
  SDL_Event ev{};
  ev.type = SDL_AUDIODEVICEREMOVED;
  ev.adevice.iscapture = 0;
  SDL_PushEvent(&ev);
  EXPECT_EQ(CheckSoundModule(), kSoundReady);
  EXPECT_EQ(CheckSoundModule(), kSoundReady);
  PlayAudioSub(1, 0, 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(count(out, "audio device lost"), 1) << out;
}

// What the disk driver wrote: interleaved stereo 16-bit at 44100 Hz.
struct capture {
  std::vector<int16_t> s;
  size_t frames() const { return s.size() / 2; }
};

struct measure {
  double rms_left, rms_right, freq;
};

// Runs `play` on the disk driver until `ms` of audio are written, then measures 0.2 s from 0.15 s after the first sound.
measure play_on_disk(const fs::path &raw, int ms, const std::function<void()> &play) {
  fs::remove(raw);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  EXPECT_EQ(SoundInit(nullptr), 0);
  EXPECT_EQ(CheckSoundModule(), kSoundReady);
  int rate = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  EXPECT_EQ(rate, 44100);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(format, AUDIO_S16SYS);
  play();
  // The driver writes at about real time; a loaded machine only makes it slower.
  const uintmax_t want = static_cast<uintmax_t>(44100) * 4 * ms / 1000;
  for (int waited = 0; waited < 10000; waited += 20) {
    std::error_code ec;
    if (fs::file_size(raw, ec) >= want && !ec) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  SoundRelease();
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  capture c;
  std::ifstream f(raw, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    c.s.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  size_t first = 0;
  while (first < c.frames() && c.s[2 * first] == 0 && c.s[2 * first + 1] == 0) ++first;
  const size_t start = first + 44100 * 15 / 100, n = 44100 / 5;
  measure m{0, 0, 0};
  EXPECT_GE(c.frames(), start + n) << "disk driver wrote " << c.frames() << " frames";
  if (c.frames() < start + n) return m;
  double sl = 0, sr = 0;
  int crossings = 0;
  for (size_t i = start; i < start + n; ++i) {
    double l = c.s[2 * i], r = c.s[2 * i + 1];
    sl += l * l;
    sr += r * r;
    double prev = c.s[2 * (i - 1)] + c.s[2 * (i - 1) + 1], cur = l + r;
    if (prev < 0 && cur >= 0) ++crossings;
  }
  m.rms_left = std::sqrt(sl / n);
  m.rms_right = std::sqrt(sr / n);
  m.freq = crossings / (static_cast<double>(n) / 44100);
  return m;
}

TEST_F(SoundMixer, DiskDriverShowsFrequencyLevelAndBalance) {
  const double full = 0.5 * 32767 / std::sqrt(2.0);  // RMS of the tone as stored
  struct row {
    const char *what;
    int master;
    long centibels, pan;
    double left, right;  // expected RMS as a fraction of the stored tone
  };
  const row rows[] = {
      {.what = "-6 dB, pan 96", .master = 30, .centibels = -600, .pan = 96,
       .left = 0.5 * 124 / 255.0, .right = 0.5},
      {.what = "half master, full left", .master = 15, .centibels = 0, .pan = 0, .left = 0.5, .right = 0},
      {.what = "full right", .master = 30, .centibels = 0, .pan = 127, .left = 0, .right = 1.0},
  };
  for (const row &r : rows) {
    measure m = play_on_disk(bank / "out.raw", 500, [&r] {
      SetMasterVolume(r.master);
      ASSERT_EQ(PlayAudioSub(1, 0, 0), 1);
      SetVolume(1, r.centibels);
      SetPanpot(1, r.pan);
    });
    EXPECT_NEAR(m.freq, 1000.0, 15.0) << r.what;
    EXPECT_NEAR(m.rms_left / full, r.left, 0.02) << r.what;
    EXPECT_NEAR(m.rms_right / full, r.right, 0.02) << r.what;
  }
}

TEST_F(SoundMixer, DiskDriverPlaysMusicAtItsVolumeAndEffectsOverridesTheirs) {
  const double full = 0.5 * 32767 / std::sqrt(2.0);
  measure m = play_on_disk(bank / "music.raw", 500, [] {
    SetMasterVolume(30);
    ASSERT_EQ(PlayBgm(1, 0, 0), 1);  // manifest volume 50
  });
  EXPECT_NEAR(m.freq, 500.0, 10.0);
  EXPECT_NEAR(m.rms_left / full, 0.5, 0.02);
  EXPECT_NEAR(m.rms_right / full, 0.5, 0.02);

  m = play_on_disk(bank / "se2.raw", 500, [] {
    SetMasterVolume(30);
    ASSERT_EQ(PlayAudioSub(2, 127, 1), 1);  // volume 127 overrides the manifest's 50; pan 1
  });
  EXPECT_NEAR(m.rms_left / full, 1.0, 0.02);
  EXPECT_NEAR(m.rms_right / full, 255.0 * 1 / 63.5 / 255, 0.02);
}

}  // namespace

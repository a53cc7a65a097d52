// The data kit's sound bank: WAV bytes as the format lays them out, and a generated bank that the
// library loads whole, with the speaker-check sounds on their sides.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sound/sound.h"
#include "platform/sound/sound_manifest.h"
#include "tools/datakit/sound_wav.h"

namespace fs = std::filesystem;

TEST(SoundBank, WavBytesFollowTheRiffLayout) {
  wav_pcm pcm;
  pcm.rate = 22050;
  pcm.channels = 2;
  pcm.samples = {1, -2, 0x1234, -32768};
  const std::vector<uint8_t> want = {
      'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E',  // RIFF size 36 + 8 data bytes
      'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,          // PCM, 2 channels
      0x22, 0x56, 0, 0,                                     // 22050 Hz
      0x88, 0x58, 0x01, 0,                                  // 88200 bytes per second
      4, 0, 16, 0,                                          // block 4, 16 bits
      'd', 'a', 't', 'a', 8, 0, 0, 0,
      1, 0, 0xFE, 0xFF, 0x34, 0x12, 0x00, 0x80,
  };
  EXPECT_EQ(wav_encode(pcm), want);
}

TEST(SoundBank, GeneratedBankCoversEveryIdAndLoadsWhole) {
  fs::path dir = fs::current_path() / "bank_generated";
  fs::remove_all(dir);
  ASSERT_EQ(sound_bank_write(dir), 0);
  std::ifstream f(dir / "manifest.txt");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<std::string> errors;
  std::vector<sound_entry> entries = sound_parse_manifest(text, &errors);
  EXPECT_TRUE(errors.empty());
  int effects = 0, musics = 0;
  for (const sound_entry &e : entries) {
    (e.kind == sound_kind::se ? effects : musics)++;
    EXPECT_TRUE(fs::exists(dir / e.file)) << e.file;
  }
  EXPECT_EQ(effects, 999);
  EXPECT_EQ(musics, 31);

  // Every file loads: the library reports all entries playable.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  sound_set_bank_dir(dir.c_str());
  testing::internal::CaptureStdout();
  ASSERT_EQ(SoundInit(nullptr), 0);
  EXPECT_EQ(CheckSoundModule(), kSoundReady);
  for (int id : {6, 36, 837, 844, 999}) EXPECT_EQ(PlayAudioSub(id, 0, 0), 1) << id;
  for (int id : {1, 5, 15, 16, 31}) EXPECT_EQ(PlayBgm(id, 0, 0), 1) << id;
  SoundRelease();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("1030 entries, 1030 playable"), std::string::npos) << out;

  // The scale tones alternate sides: 837 left only, 838 right only.
  SDL_AudioSpec fmt;
  Uint8 *buf = nullptr;
  Uint32 len = 0;
  for (int k = 0; k < 2; ++k) {
    std::string file = (dir / ("se/scale_" + std::to_string(k) + ".wav")).string();
    ASSERT_NE(SDL_LoadWAV(file.c_str(), &fmt, &buf, &len), nullptr) << SDL_GetError();
    ASSERT_EQ(fmt.channels, 2);
    double side[2] = {0, 0};
    const Sint16 *s = reinterpret_cast<const Sint16 *>(buf);
    for (Uint32 i = 0; i + 1 < len / 2; i += 2) {
      side[0] += std::abs(s[i]);
      side[1] += std::abs(s[i + 1]);
    }
    EXPECT_GT(side[k], 0);
    EXPECT_EQ(side[1 - k], 0);
    SDL_FreeWAV(buf);
  }
}

// What a child reports: the module state after SoundInit, and whether effect 2 and 3 play.
// 99 when it did not end within 10 s (an open of a FIFO blocking the load).
int load_bank_in_child(const fs::path &dir) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    sound_set_bank_dir(dir.c_str());
    if (SoundInit(nullptr) != 0) _exit(98);
    const int state = CheckSoundModule();
    const int plays = (PlayAudioSub(2, 0, 0) == 1 ? 1 : 0) | (PlayAudioSub(3, 0, 0) == 1 ? 2 : 0);
    SoundRelease();
    _exit(state * 10 + plays);
  }
  for (int i = 0; i < 1000; ++i) {
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 97;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return 99;
}

TEST(SoundBank, AFifoInTheBankIsRefusedInsteadOfBlockingTheLoad) {
  fs::path dir = fs::current_path() / "bank_fifo";
  fs::remove_all(dir);
  fs::create_directories(dir);
  wav_pcm pcm;
  pcm.rate = 22050;
  pcm.channels = 1;
  pcm.samples = std::vector<int16_t>(64, 1000);
  const std::vector<uint8_t> wav = wav_encode(pcm);
  std::ofstream(dir / "good.wav", std::ios::binary).write(reinterpret_cast<const char *>(wav.data()), wav.size());
  ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((dir / "manifest.txt").c_str(), 0644), 0);
  EXPECT_EQ(load_bank_in_child(dir), kSoundNoBank * 10) << "a FIFO as the manifest";
  fs::remove(dir / "manifest.txt");
  std::ofstream(dir / "manifest.txt") << "se 2 good.wav 0 100\nse 3 pipe.wav 0 100\n";
  EXPECT_EQ(load_bank_in_child(dir), kSoundReady * 10 + 1) << "a FIFO as a sound file";
}

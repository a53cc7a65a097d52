// A movie's sound track through the sound library's PCM stream on SDL's disk audio driver: the
// 48 kHz tone comes out of the 44.1 kHz device at its pitch, at the stream's level times the
// master volume.
#include "platform/movie/movie_decoder.h"
#include "platform/sound/sound.h"
#include "tools/datakit/movie_clip.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct output {
  double rms = 0;   // of the left channel where the tone sounds
  double hz = 0;    // from its zero crossings
  int peak = 0;     // largest sample anywhere
};

int to_stream(void *, const int16_t *frames, int count) { return sound_stream_write(frames, count); }

// Plays the clip's sound track through the stream at `centibels` and master volume `master`;
// what the device wrote.
output play(const fs::path &clip, long centibels, int master) {
  const fs::path raw = fs::current_path() / "disk_audio.raw";
  fs::remove(raw);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  const fs::path bank = fs::current_path() / "empty_bank";
  fs::create_directories(bank);
  std::ofstream(bank / "manifest.txt") << "# no sounds\n";
  sound_set_bank_dir(bank.c_str());
  SoundInit(nullptr);
  EXPECT_EQ(CheckSoundModule(), kSoundReady);
  SetMasterVolume(master);
  int rate = 0, channels = 0;
  EXPECT_EQ(sound_stream_open(centibels, &rate, &channels), 1);
  EXPECT_EQ(rate, 44100);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(sound_stream_open(centibels, &rate, &channels), 0);  // one stream at a time
  const movie_audio_sink sink{rate, channels, to_stream, nullptr};
  std::string error;
  movie_decoder *d = movie_dec_open_file(clip.c_str(), &sink, &error);
  EXPECT_NE(d, nullptr) << error;
  if (d) {
    EXPECT_TRUE(movie_dec_info(d).audio);
    for (int64_t step = 0; movie_dec_status_of(d, nullptr) == movie_dec_status::running; step++) {
      const movie_picture *p = movie_dec_take(d, step * 333333, true);
      movie_dec_give_back(d, p);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));  // the device plays it out
  movie_dec_close(d);
  sound_stream_close();
  SoundRelease();
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  std::ifstream f(raw, std::ios::binary);
  std::vector<int16_t> pcm;
  int16_t s;
  while (f.read(reinterpret_cast<char *>(&s), 2)) pcm.push_back(s);
  output out;
  size_t first = pcm.size(), last = 0;
  for (size_t i = 0; i < pcm.size(); i++)
    if (std::abs(pcm[i]) > 200) {
      first = std::min(first, i);
      last = i;
    }
  for (int16_t v : pcm) out.peak = std::max(out.peak, std::abs(static_cast<int>(v)));
  if (first >= last) return out;
  // The middle of the sounding stretch, left channel.
  const size_t a = (first + (last - first) / 4) & ~size_t{1}, b = (last - (last - first) / 4) & ~size_t{1};
  double sum = 0;
  int crossings = 0;
  for (size_t i = a; i + 2 < b; i += 2) {
    sum += static_cast<double>(pcm[i]) * pcm[i];
    crossings += (pcm[i] < 0) != (pcm[i + 2] < 0);
  }
  const double frames = static_cast<double>(b - a) / 2;
  out.rms = std::sqrt(sum / frames);
  out.hz = crossings / (frames / 44100.0) / 2;
  return out;
}

TEST(MovieSound, TheToneKeepsItsPitchAndFollowsTheStreamLevelAndTheMasterVolume) {
  const fs::path clip = fs::current_path() / "clips" / "tone.tom";
  movie_clip_spec spec;
  spec.frames = 30;  // one second of a 1 kHz tone at 48 kHz
  std::string error;
  ASSERT_TRUE(movie_clip_write(clip, spec, &error)) << error;

  const output full = play(clip, 0, 30);
  EXPECT_NEAR(full.hz, 1000.0, 10.0);
  EXPECT_NEAR(full.rms, 16384.0 / std::sqrt(2.0), 1200.0);

  const output quieter = play(clip, -400, 30);
  EXPECT_NEAR(quieter.hz, 1000.0, 10.0);
  EXPECT_NEAR(quieter.rms / full.rms, std::pow(10.0, -400.0 / 2000.0), 0.03);

  const output half_master = play(clip, -400, 15);
  EXPECT_NEAR(half_master.rms / full.rms, std::pow(10.0, -400.0 / 2000.0) * 0.5, 0.03);

  const output silent = play(clip, -10000, 30);
  EXPECT_EQ(silent.peak, 0);
}

}  // namespace

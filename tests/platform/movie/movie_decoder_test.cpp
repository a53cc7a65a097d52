// The movie decoder on clips from the data kit's writer: pictures and their colours, timing, the
// sound track after conversion, the clamped copy, and damaged or foreign input.
#include "platform/movie/movie_decoder.h"
#include "tools/datakit/movie_clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path clip(const std::string &name, const movie_clip_spec &spec) {
  const fs::path p = fs::current_path() / "clips" / name;
  if (!fs::exists(p)) {
    std::string error;
    EXPECT_TRUE(movie_clip_write(p, spec, &error)) << error;
  }
  return p;
}

movie_clip_spec red_blue(int frames = 12) {
  movie_clip_spec s;
  s.frames = frames;
  return s;
}

// Channels within a tolerance (0xRRGGBB).
::testing::AssertionResult near(uint32_t got, uint32_t want, int tol = 12) {
  for (int sh = 0; sh < 24; sh += 8)
    if (std::abs(static_cast<int>((got >> sh) & 255) - static_cast<int>((want >> sh) & 255)) > tol)
      return ::testing::AssertionFailure() << std::hex << "got 0x" << (got & 0xFFFFFF) << " want 0x" << want;
  return ::testing::AssertionSuccess();
}

struct pcm_capture {
  std::mutex lock;
  std::vector<int16_t> samples;
  int channels = 2;
  static int write(void *user, const int16_t *frames, int count) {
    auto *c = static_cast<pcm_capture *>(user);
    std::lock_guard<std::mutex> g(c->lock);
    c->samples.insert(c->samples.end(), frames, frames + static_cast<size_t>(count) * c->channels);
    return count;
  }
};

// Every picture, taken in order with the waiting take, each clock step one frame period.
std::vector<movie_picture> play_all(movie_decoder *d, std::vector<uint32_t> *first_pixels = nullptr) {
  std::vector<movie_picture> seen;
  const int64_t period = movie_dec_info(d).frame_period;
  for (int64_t step = 0; step < 10000 && movie_dec_status_of(d, nullptr) == movie_dec_status::running; step++) {
    const movie_picture *p = movie_dec_take(d, step * period, true);
    if (!p) continue;
    if (first_pixels && seen.empty()) first_pixels->assign(p->pixels, p->pixels + p->width * p->height);
    seen.push_back(*p);
    movie_dec_give_back(d, p);
  }
  return seen;
}

TEST(MovieDecoder, TheRedBlueClipDecodesInOrderWithItsColoursAndTiming) {
  pcm_capture pcm;
  const movie_audio_sink sink{44100, 2, pcm_capture::write, &pcm};
  std::string error;
  movie_decoder *d = movie_dec_open_file(clip("red_blue.tom", red_blue()).c_str(), &sink, &error);
  ASSERT_NE(d, nullptr) << error;
  const movie_info &info = movie_dec_info(d);
  EXPECT_EQ(info.width, 1024);
  EXPECT_EQ(info.height, 480);
  EXPECT_EQ(info.frame_period, 333333);
  EXPECT_TRUE(info.audio) << info.audio_problem;
  EXPECT_NEAR(static_cast<double>(info.duration), 12 * 333333.0, 1.5e6);

  std::vector<uint32_t> px;
  std::vector<movie_picture> seen = play_all(d, &px);
  ASSERT_EQ(seen.size(), 12u);
  for (size_t i = 0; i < seen.size(); i++) {
    EXPECT_EQ(seen[i].index, static_cast<int64_t>(i));
    EXPECT_NEAR(static_cast<double>(seen[i].pts), i * 1e7 / 30, 1000.0) << i;  // 0.1 ms
  }
  ASSERT_EQ(px.size(), 1024u * 480u);
  EXPECT_TRUE(near(px[240 * 1024 + 256], 0xFF0000));  // left half red
  EXPECT_TRUE(near(px[240 * 1024 + 768], 0x0000FF));  // right half blue
  EXPECT_TRUE(near(px[4 * 1024 + 100], 0xFFFFFF));    // top band white
  EXPECT_TRUE(near(px[4 * 1024 + 900], 0xFFFFFF));
  EXPECT_TRUE(near(px[(480 - 40) * 1024 + 8], 0x00FF00, 40));  // the bar at x 0..15 in frame 0
  EXPECT_EQ(movie_dec_status_of(d, nullptr), movie_dec_status::finished);
  EXPECT_EQ(movie_dec_skipped(d), 0);
  movie_dec_close(d);

  // The 1 kHz tone, resampled from 48 kHz: about 44100 * 12 / 30 frames crossing zero 2000 times a
  // second on each channel.
  const size_t frames = pcm.samples.size() / 2;
  EXPECT_NEAR(static_cast<double>(frames), 44100.0 * 12 / 30, 2000.0);
  int crossings = 0;
  double peak = 0;
  for (size_t i = 2000; i + 1 < frames; i++) {
    crossings += (pcm.samples[2 * i] < 0) != (pcm.samples[2 * i + 2] < 0);
    peak = std::max(peak, std::fabs(static_cast<double>(pcm.samples[2 * i])));
  }
  const double seconds = static_cast<double>(frames - 2001) / 44100.0;
  EXPECT_NEAR(crossings / seconds / 2.0, 1000.0, 15.0);
  EXPECT_NEAR(peak, 16384.0, 1200.0);
}

TEST(MovieDecoder, TheTakeShowsTheNewestPictureDueAndDropsTheOlderOnes) {
  movie_decoder *d = movie_dec_open_file(clip("red_blue.tom", red_blue()).c_str(), nullptr, nullptr);
  ASSERT_NE(d, nullptr);
  const int64_t period = movie_dec_info(d).frame_period;
  const movie_picture *p = movie_dec_take(d, 0, true);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->index, 0);
  movie_dec_give_back(d, p);
  EXPECT_EQ(movie_dec_take(d, period / 2, true), nullptr);  // picture 1 is not due yet
  p = movie_dec_take(d, 5 * period, true);                  // 1..4 are overtaken
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->index, 5);
  movie_dec_give_back(d, p);
  p = movie_dec_take(d, 100 * period, true);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->index, 11);
  movie_dec_give_back(d, p);
  EXPECT_EQ(movie_dec_status_of(d, nullptr), movie_dec_status::finished);
  movie_dec_close(d);
}

TEST(MovieDecoder, MemoryAndFileGiveTheSamePictures) {
  const fs::path p = clip("red_blue.tom", red_blue());
  std::ifstream f(p, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  movie_decoder *a = movie_dec_open_file(p.c_str(), nullptr, nullptr);
  movie_decoder *b = movie_dec_open_memory(bytes.data(), bytes.size(), nullptr, nullptr);
  ASSERT_TRUE(a && b);
  std::vector<uint32_t> pa, pb;
  EXPECT_EQ(play_all(a, &pa).size(), play_all(b, &pb).size());
  EXPECT_EQ(pa, pb);
  movie_dec_close(a);
  movie_dec_close(b);
}

TEST(MovieDecoder, OtherSampleRatesAreResampledToTheSinksRate) {
  for (int rate : {32000, 22050}) {
    movie_clip_spec s = red_blue(15);
    s.sample_rate = rate;
    pcm_capture pcm;
    pcm.channels = 1;  // and down to one channel
    const movie_audio_sink sink{44100, 1, pcm_capture::write, &pcm};
    movie_decoder *d = movie_dec_open_file(clip("rate" + std::to_string(rate) + ".tom", s).c_str(), &sink, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(movie_dec_info(d).audio) << rate << ": " << movie_dec_info(d).audio_problem;
    play_all(d);
    movie_dec_close(d);
    int crossings = 0;
    for (size_t i = 2000; i + 1 < pcm.samples.size(); i++) crossings += (pcm.samples[i] < 0) != (pcm.samples[i + 1] < 0);
    const double seconds = static_cast<double>(pcm.samples.size() - 2001) / 44100.0;
    EXPECT_NEAR(static_cast<double>(pcm.samples.size()), 44100.0 * 15 / 30, 2500.0) << rate;
    EXPECT_NEAR(crossings / seconds / 2.0, 1000.0, 15.0) << rate;
  }
}

TEST(MovieDecoder, AClipWithoutSoundPlaysItsPictures) {
  movie_clip_spec s = red_blue(6);
  s.tone_hz = 0;
  pcm_capture pcm;
  const movie_audio_sink sink{44100, 2, pcm_capture::write, &pcm};
  movie_decoder *d = movie_dec_open_file(clip("silent.tom", s).c_str(), &sink, nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(movie_dec_info(d).audio);
  EXPECT_TRUE(movie_dec_info(d).audio_problem.empty());
  EXPECT_EQ(play_all(d).size(), 6u);
  movie_dec_close(d);
  EXPECT_TRUE(pcm.samples.empty());
}

TEST(MovieDecoder, ATruncatedClipEndsAtTheBreakWithWholePicturesOnly) {
  const fs::path whole = clip("long.tom", red_blue(60));
  const fs::path cut = fs::current_path() / "clips" / "truncated.tom";
  fs::copy_file(whole, cut, fs::copy_options::overwrite_existing);
  fs::resize_file(cut, fs::file_size(whole) / 2);
  movie_decoder *d = movie_dec_open_file(cut.c_str(), nullptr, nullptr);
  ASSERT_NE(d, nullptr);
  std::vector<uint32_t> px;
  const size_t n = play_all(d, &px).size();
  EXPECT_GT(n, 5u);
  EXPECT_LT(n, 60u);
  EXPECT_NE(movie_dec_status_of(d, nullptr), movie_dec_status::running);
  EXPECT_TRUE(near(px[240 * 1024 + 256], 0xFF0000));
  movie_dec_close(d);
}

TEST(MovieDecoder, ForeignOrBrokenFilesAreRefusedWithAReason) {
  const fs::path dir = fs::current_path() / "clips";
  fs::create_directories(dir);
  std::ofstream(dir / "text.tom") << "This is not a movie, only a text file named like one.\n";
  std::ofstream(dir / "empty.tom");
  movie_clip_spec sound_only = red_blue(6);
  sound_only.video = false;
  const struct {
    fs::path path;
    const char *reason;
  } cases[] = {
      {dir / "missing.tom", "no such file"},
      {dir / "text.tom", "not a movie"},
      {dir / "empty.tom", "not a movie"},
      {clip("sound_only.tom", sound_only), "no video stream"},
  };
  for (const auto &c : cases) {
    std::string error;
    EXPECT_EQ(movie_dec_open_file(c.path.c_str(), nullptr, &error), nullptr) << c.path;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
  }
}

TEST(MovieDecoder, TheCopyTakesEachScreensColumnsBottomUpClampedToTheTexture) {
  // A picture whose word tells its column and row.
  auto picture = [](int w, int h, std::vector<uint32_t> &px) {
    px.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) px[static_cast<size_t>(y) * w + x] = static_cast<uint32_t>(y << 16 | x);
    return movie_picture{px.data(), w, h, 0, 0};
  };
  const struct {
    int w, h, screen, screens, tex_w;
    int copy_w, copy_h, first_column;
  } cases[] = {
      {1024, 480, 0, 2, 512, 512, 480, 0},     // left half to screen 0
      {1024, 480, 1, 2, 512, 512, 480, 512},   // right half to screen 1
      {1024, 480, 0, 1, 1024, 1024, 480, 0},   // one screen: the whole row
      {1280, 600, 1, 2, 512, 512, 512, 640},   // larger: clamped to 512 x 512
      {2000, 300, 0, 1, 1024, 1024, 300, 0},   // one screen, wider than its texture
      {1023, 480, 1, 2, 512, 511, 480, 511},   // odd width: exactly w / n columns
      {1024, 480, 2, 2, 512, 0, 0, 0},         // no such screen
  };
  for (const auto &c : cases) {
    std::vector<uint32_t> px;
    const movie_picture pic = picture(c.w, c.h, px);
    std::vector<uint32_t> tex(static_cast<size_t>(c.tex_w) * 512 + 1, 0xDEADBEEF);
    const movie_part_size got = movie_copy_part(pic, c.screen, c.screens, reinterpret_cast<uint8_t *>(tex.data()),
                                                c.tex_w * 4, c.tex_w, 512);
    EXPECT_EQ(got.width, c.copy_w) << c.w << "x" << c.h << " screen " << c.screen;
    EXPECT_EQ(got.height, c.copy_h) << c.w << "x" << c.h << " screen " << c.screen;
    EXPECT_EQ(tex.back(), 0xDEADBEEFu);  // nothing past the texture
    if (got.width <= 0) continue;
    // Texture row 0 holds the picture's last row; the last copied column is the part's last.
    EXPECT_EQ(tex[0], static_cast<uint32_t>((c.h - 1) << 16 | c.first_column));
    const int last_row = got.height - 1;
    EXPECT_EQ(tex[static_cast<size_t>(last_row) * c.tex_w + got.width - 1],
              static_cast<uint32_t>((c.h - 1 - last_row) << 16 | (c.first_column + got.width - 1)));
    if (got.width < c.tex_w) {
      EXPECT_EQ(tex[got.width], 0xDEADBEEFu);
    }
  }
}

}  // namespace

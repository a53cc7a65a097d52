// WAV encoding, generated tones and the sound bank of the data set.
#include "tools/datakit/sound_wav.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

void put16(std::vector<uint8_t> &b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t> &b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
void put_tag(std::vector<uint8_t> &b, const char *tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

bool write_bytes(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 22050;
constexpr int kEffectTones = 48;
constexpr int kLastEffect = 999;   // effect ids 1..999 cover every id the game plays
constexpr int kLastMusic = 31;
constexpr int kCoin = 6;
constexpr int kScaleFirst = 837;   // the speaker check's eight scale tones
constexpr int kPhaseLoud = 15, kPhaseSoft = 16;

}  // namespace

std::vector<uint8_t> wav_encode(const wav_pcm &pcm) {
  const uint32_t data_bytes = static_cast<uint32_t>(pcm.samples.size() * 2);
  const uint32_t block = static_cast<uint32_t>(pcm.channels * 2);
  std::vector<uint8_t> b;
  b.reserve(44 + data_bytes);
  put_tag(b, "RIFF");
  put32(b, 36 + data_bytes);
  put_tag(b, "WAVE");
  put_tag(b, "fmt ");
  put32(b, 16);
  put16(b, 1);  // PCM
  put16(b, static_cast<uint32_t>(pcm.channels));
  put32(b, static_cast<uint32_t>(pcm.rate));
  put32(b, static_cast<uint32_t>(pcm.rate) * block);
  put16(b, block);
  put16(b, 16);
  put_tag(b, "data");
  put32(b, data_bytes);
  for (int16_t s : pcm.samples) put16(b, static_cast<uint16_t>(s));
  return b;
}

wav_pcm wav_tone(int rate, double seconds, double freq, double amplitude, double decay) {
  wav_pcm pcm;
  pcm.rate = rate;
  pcm.channels = 1;
  const int n = static_cast<int>(std::lround(seconds * rate));
  const int ramp = std::max(1, rate / 200);
  pcm.samples.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / rate;
    double env = std::min({1.0, static_cast<double>(i) / ramp, static_cast<double>(n - 1 - i) / ramp});
    if (decay > 0) env *= std::exp(-decay * t);
    double v = amplitude * env * std::sin(2 * kPi * freq * t);
    pcm.samples[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
  }
  return pcm;
}

void wav_append(wav_pcm &a, const wav_pcm &b) {
  a.samples.insert(a.samples.end(), b.samples.begin(), b.samples.end());
}

wav_pcm wav_stereo(const wav_pcm &mono, double left, double right) {
  wav_pcm out;
  out.rate = mono.rate;
  out.channels = 2;
  out.samples.reserve(mono.samples.size() * 2);
  for (int16_t s : mono.samples) {
    out.samples.push_back(static_cast<int16_t>(std::clamp(std::lround(s * left), -32768L, 32767L)));
    out.samples.push_back(static_cast<int16_t>(std::clamp(std::lround(s * right), -32768L, 32767L)));
  }
  return out;
}

int sound_bank_write(const std::filesystem::path &dir) {
  std::string manifest =
      "# Sound bank: kind id file loop volume (percent). Effect and music ids are separate.\n"
      "# Effects are short tones (48 pitches shared by id), music loops of four notes.\n";
  auto add = [&manifest](const char *kind, int id, const std::string &file, int loop, int vol) {
    char line[160];
    std::snprintf(line, sizeof line, "%s %d %s %d %d\n", kind, id, file.c_str(), loop, vol);
    manifest += line;
  };
  auto name = [](const char *fmt, int n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, n);
    return std::string(buf);
  };

  for (int k = 0; k < kEffectTones; ++k) {
    double freq = 220.0 * std::pow(2.0, k / 12.0);
    if (!write_bytes(dir / name("se/tone_%02d.wav", k), wav_encode(wav_tone(kRate, 0.15, freq, 0.5, 12.0))))
      return -1;
  }
  wav_pcm coin = wav_tone(kRate, 0.06, 987.77, 0.5);
  wav_append(coin, wav_tone(kRate, 0.25, 1318.51, 0.5, 8.0));
  if (!write_bytes(dir / "se/coin.wav", wav_encode(coin))) return -1;
  static const double kScale[8] = {523.25, 587.33, 659.26, 698.46, 783.99, 880.00, 987.77, 1046.50};
  for (int k = 0; k < 8; ++k) {
    wav_pcm tone = wav_tone(kRate, 0.4, kScale[k], 0.5);
    if (!write_bytes(dir / name("se/scale_%d.wav", k), wav_encode(wav_stereo(tone, k % 2 ? 0 : 1, k % 2 ? 1 : 0))))
      return -1;
  }
  for (int id = 1; id <= kLastEffect; ++id) {
    std::string file;
    if (id == kCoin) file = "se/coin.wav";
    else if (id >= kScaleFirst && id < kScaleFirst + 8) file = name("se/scale_%d.wav", id - kScaleFirst);
    else file = name("se/tone_%02d.wav", id % kEffectTones);
    add("se", id, file, 0, 100);
  }

  for (int id = 1; id <= kLastMusic; ++id) {
    double root = 110.0 * std::pow(2.0, (id % 12) / 12.0);
    static const int kSteps[4] = {0, 4, 7, 12};
    wav_pcm loop;
    loop.rate = kRate;
    for (int s : kSteps) wav_append(loop, wav_tone(kRate, 0.5, root * std::pow(2.0, s / 12.0), 0.4));
    std::string file;
    if (id == kPhaseLoud) file = "bgm/phase_in.wav";
    else if (id == kPhaseSoft) file = "bgm/phase_out.wav";
    else file = name("bgm/bgm_%02d.wav", id);
    wav_pcm out = id == kPhaseLoud  ? wav_stereo(loop, 1, 1)
                  : id == kPhaseSoft ? wav_stereo(loop, 1, -1)
                                     : loop;
    if (!write_bytes(dir / file, wav_encode(out))) return -1;
    add("bgm", id, file, 1, 70);
  }
  return write_bytes(dir / "manifest.txt", std::vector<uint8_t>(manifest.begin(), manifest.end())) ? 0 : -1;
}

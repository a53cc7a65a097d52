// Generated sounds for the sound bank: PCM WAV encoding and simple tones.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

struct wav_pcm {
  int rate = 22050;
  int channels = 1;
  std::vector<int16_t> samples;  // interleaved
};

// A 16-bit PCM RIFF/WAVE file of the samples, little-endian, field by field.
std::vector<uint8_t> wav_encode(const wav_pcm &pcm);
// A sine of freq Hz, amplitude 0..1 of full scale, with 5 ms ramps at both ends; decay > 0 makes
// it fall exponentially (1/s). Mono.
wav_pcm wav_tone(int rate, double seconds, double freq, double amplitude, double decay = 0.0);
// Appends b's samples to a (same rate and channels).
void wav_append(wav_pcm &a, const wav_pcm &b);
// Mono to stereo with per-side factors (e.g. 1, 0 left only; 1, -1 out of phase).
wav_pcm wav_stereo(const wav_pcm &mono, double left, double right);

// Writes the bank: <dir>/manifest.txt, <dir>/se/*.wav, <dir>/bgm/*.wav. 0, negative on failure.
int sound_bank_write(const std::filesystem::path &dir);

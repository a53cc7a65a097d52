// Synthetic movie clips written with FFmpeg's encoders (MPEG-1 video, MP2 sound, MPEG program
// stream): the data set's attract movie and the tests' fixtures.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

struct movie_clip_spec {
  int width = 1024, height = 480;
  int frames = 60;
  int fps = 30;
  uint32_t left = 0xFF0000, right = 0x0000FF;  // 0xRRGGBB of the left and right halves
  int band_rows = 16;                          // white rows at the top
  bool bar = true;                             // a green bar, 16 wide, 8 pixels further each frame (rows h-80..h-17)
  int tone_hz = 1000;                          // sine tone on both channels at half scale; 0: no sound track
  int sample_rate = 48000;
  bool video = true;                           // false: a sound track alone
  bool grain = false;                          // a moving fine grain over the picture (costly to decode)
};

// Writes the clip; false with a reason.
bool movie_clip_write(const std::filesystem::path &path, const movie_clip_spec &spec, std::string *error);
// The bar's left column in frame n of a clip of the given width.
int movie_clip_bar_x(int frame, int width);

// Data-kit writer of the attract movie: 88 seconds of 1024x480 at 30 frames a second, a flat
// colour per screen half, a white band on top, a moving bar and a 48 kHz stereo tone.
// DATAKIT_MOVIE_SECONDS=n (1..88) writes a shorter one, for whole runs that wait on the attract's
// cycle (the captions past its end are not shown).
#include "platform/os/settings.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/movie_clip.h"

#include <cstdio>

namespace {
int write_movie(const datakit_context &ctx) {
  movie_clip_look look;
  look.frames = 30 * os_setting_int("DATAKIT_MOVIE_SECONDS", 88, 1, 88);
  look.left = 0xC02020;   // screen 0
  look.right = 0x2040C0;  // screen 1
  look.tone_hz = 440;
  std::string error;
  if (!movie_clip_write(ctx.data_dir() / "tom" / "hbv0001.tom", look, &error)) {
    std::fprintf(stderr, "datakit: movie: %s\n", error.c_str());
    return -1;
  }
  return 0;
}
}  // namespace

DATAKIT_WRITER("movie", write_movie);

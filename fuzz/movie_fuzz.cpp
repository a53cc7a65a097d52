// Feeds arbitrary bytes to the movie decoder through its memory input: open, decode (pictures and
// sound) and the clamped copy into one- and two-screen textures.
#include "platform/movie/movie_decoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
int discard(void *, const int16_t *, int count) { return count; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const movie_audio_sink sink{44100, 2, discard, nullptr};
  movie_decoder *d = movie_dec_open_memory(data, size, &sink, nullptr);
  if (!d) return 0;
  const movie_info &info = movie_dec_info(d);
  if (info.width <= 0 || info.height <= 0 || info.width > movie_max_side || info.height > movie_max_side)
    __builtin_trap();
  // Exactly the textures' size, so that a copy past them is caught.
  std::vector<uint8_t> two(512 * 4 * 512), one(1024 * 4 * 512);
  for (int step = 0; step < 48 && movie_dec_status_of(d, nullptr) == movie_dec_status::running; step++) {
    const movie_picture *p = movie_dec_take(d, step * info.frame_period, true);
    if (!p) continue;
    if (p->width != info.width || p->height != info.height) __builtin_trap();
    for (int s = 0; s < 2; s++) movie_copy_part(*p, s, 2, two.data(), 512 * 4, 512, 512);
    movie_copy_part(*p, 0, 1, one.data(), 1024 * 4, 1024, 512);
    movie_dec_give_back(d, p);
  }
  movie_dec_close(d);
  return 0;
}

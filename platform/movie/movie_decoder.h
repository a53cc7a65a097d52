// Movie decoding (FFmpeg): a movie file, or its bytes in memory, probed by content, demuxed and
// decoded on a decoder thread of its own. Pictures become 32-bit X8R8G8B8 words in a small ring of
// CPU buffers that the caller takes from; the sound track is converted to the caller's PCM format
// and handed to its sink. The decoder waits only on its buffers, never on the clock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int movie_max_side = 4096;  // larger pictures are refused

// Where the sound track goes: interleaved signed 16-bit frames at `rate` Hz with `channels`
// channels (1..8). `write` runs on the decoder thread and returns the frames it took; frames that
// do not fit are dropped, the decoder never waits for the sink.
struct movie_audio_sink {
  int rate;
  int channels;
  int (*write)(void *user, const int16_t *frames, int count);
  void *user;
};

struct movie_info {
  int width, height;     // of every picture, 1..movie_max_side
  int64_t duration;      // 100-ns units; 0 when the file does not say
  int64_t frame_period;  // 100-ns units, from the stream's frame rate (1/30 s when it has none)
  bool audio;            // a sound track is being converted for the sink
  std::string audio_problem;  // why a sound track present in the file plays nothing; empty otherwise
};

// A decoded picture, held by the caller between movie_dec_take and movie_dec_give_back.
struct movie_picture {
  const uint32_t *pixels;  // width x height X8R8G8B8 words, row 0 the top of the picture
  int width, height;
  int64_t pts;             // presentation time in 100-ns units from the movie's start
  int64_t index;           // 0 for the first picture shown
};

enum class movie_dec_status {
  running,   // pictures may still come
  finished,  // the stream has ended (or broke off) and every picture has been taken
  failed,    // a read error or a decoder that cannot go on; nothing more comes
};

struct movie_decoder;

// Opens a host path (content probed; the name says nothing of the format) and starts the decoder
// thread. Null with a reason in `error` when the file is missing, not a movie, has no usable video
// stream or an unusable frame size. `audio` may be null (the sound track is then ignored).
movie_decoder *movie_dec_open_file(const char *host_path, const movie_audio_sink *audio, std::string *error);
// The same over bytes in memory (they must outlive the decoder).
movie_decoder *movie_dec_open_memory(const uint8_t *data, size_t size, const movie_audio_sink *audio,
                                     std::string *error);
const movie_info &movie_dec_info(const movie_decoder *dec);

// The newest picture whose time has come at `clock` (100-ns units since the start) that is newer
// than the last one taken; null when there is none. Older ready pictures are dropped. With `wait`,
// first waits until the decoder has a picture later than `clock` (or has stopped), so the choice
// does not depend on how fast the decoder runs. The picture stays valid until movie_dec_give_back.
const movie_picture *movie_dec_take(movie_decoder *dec, int64_t clock, bool wait);
void movie_dec_give_back(movie_decoder *dec, const movie_picture *pic);

// The decoder's state; `error` (may be null) gets the reason of a failure.
movie_dec_status movie_dec_status_of(movie_decoder *dec, std::string *error);
// Packets that failed to decode and were skipped, pictures of a wrong size that were dropped.
int movie_dec_skipped(movie_decoder *dec);

// Stops the decoder thread and frees everything. Null is ignored.
void movie_dec_close(movie_decoder *dec);

// The frame copy into one screen's texture: with `screens` screens, screen i takes columns
// i*w/screens up to (i+1)*w/screens of every picture row, at most tex_w columns and tex_h rows.
// Texture row r gets picture row h-1-r (rows bottom-up, as the draw flips them). Returns the
// width and height copied (the rectangle the texture then holds at (0, 0)).
struct movie_part_size {
  int width, height;
};
movie_part_size movie_copy_part(const movie_picture &pic, int screen, int screens, uint8_t *dst, int pitch,
                                int tex_w, int tex_h);

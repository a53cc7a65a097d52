// Movie decoding over libavformat, libavcodec, libswscale and libswresample.
//
// Threads: the decoder thread owns every FFmpeg object after the open; the caller only touches the
// picture ring, under the decoder's mutex. A ring slot is free, being filled (by the decoder,
// outside the lock), ready (queued in presentation order) or held (by the caller). The decoder
// waits for a free slot; the caller waits (when asked to) for a ready picture.
#include "platform/movie/movie_decoder.h"

#include "platform/os/thread.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace {

constexpr int kSlots = 3;
// Ticks of 100 ns, the unit of each time that leaves the decoder; the default period below comes
// to 333333 of them.
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr AVRational kTickBase{1, static_cast<int>(kTicksPerSecond)};
constexpr int64_t kDefaultPeriod = kTicksPerSecond / 30;
constexpr int kIoBuffer = 32 * 1024;
// A picture counts as due this much before its time: container timestamps are rounded (to 90 kHz
// ticks or to milliseconds), and a clock that steps whole frame periods must not miss it by a tick.
constexpr int64_t kDueSlack = kTicksPerSecond / 1000;
constexpr int kMaxAudioRate = 384000;
constexpr int kMaxAudioChannels = 16;
// The containers a movie may come in; demuxers that open further files or URLs are left out.
constexpr const char *kFormats = "mpeg,mpegts,mpegvideo,avi,mov,matroska,ogg,asf,flv";

enum class slot_state { free, filling, ready, held };

struct slot {
  // Sized once during the open and not resized later, so pic.pixels can point into it for as long
  // as the decoder lives.
  std::vector<uint32_t> pixels;
  movie_picture pic{};
  slot_state state = slot_state::free;
};

std::string av_error_text(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

void quiet_ffmpeg() {
  static std::once_flag once;
  // The log level is global to the process, so this silences libav messages for other users of the
  // library as well.
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace

struct movie_decoder {
  // Input.
  const uint8_t *mem = nullptr;
  size_t mem_size = 0, mem_pos = 0;
  AVIOContext *avio = nullptr;
  AVFormatContext *fmt = nullptr;
  int vstream = -1, astream = -1;
  AVCodecContext *vdec = nullptr, *adec = nullptr;
  AVRational vtb{1, 30};
  int64_t start_ts = AV_NOPTS_VALUE;  // first timestamp of the video stream
  // Counts pictures delivered, not frames decoded: a dropped frame uses up no number.
  int64_t next_index = 0;

  // Conversion.
  SwsContext *sws = nullptr;
  SwrContext *swr = nullptr;
  // The input format the current resampler was built for; put_sound compares each frame against
  // it.
  int swr_rate = 0, swr_format = -1, swr_channels = 0;
  movie_audio_sink sink{};
  std::vector<int16_t> pcm;
  AVFrame *frame = nullptr;
  AVPacket *packet = nullptr;

  movie_info info{};

  // Shared with the caller.
  std::mutex lock;
  std::condition_variable space;  // a slot became free, or stop
  std::condition_variable ready;  // a picture became ready, or the decoder stopped
  slot slots[kSlots];
  std::deque<int> queue;  // ready slots, oldest first
  bool stop = false;
  // It is also set after a read error or a stop, so that a caller waiting in movie_dec_take is
  // released in those cases too.
  bool done = false;      // input ended and the decoders were drained
  bool broken = false;    // stopped on an error
  std::string error;
  std::atomic<int> skipped{0};

  os_thread *thread = nullptr;
};

namespace {

int read_memory(void *opaque, uint8_t *buf, int size) {
  auto *d = static_cast<movie_decoder *>(opaque);
  size_t left = d->mem_size - d->mem_pos;
  // The end has to be reported as AVERROR_EOF; libavformat does not take a return of 0 as the end
  // of the input.
  if (left == 0) return AVERROR_EOF;
  size_t n = std::min(left, static_cast<size_t>(size));
  std::memcpy(buf, d->mem + d->mem_pos, n);
  d->mem_pos += n;
  return static_cast<int>(n);
}

// A position equal to the size is allowed, and the next read then reports the end. On a bad
// request mem_pos stays where it was.
int64_t seek_memory(void *opaque, int64_t offset, int whence) {
  auto *d = static_cast<movie_decoder *>(opaque);
  const int64_t size = static_cast<int64_t>(d->mem_size);
  int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    // This is a question about the length, not a move, so the position is left alone.
    case AVSEEK_SIZE: return size;
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(d->mem_pos); break;
    case SEEK_END: base = size; break;
    default: return AVERROR(EINVAL);
  }
  // Bounding the offset by the size first keeps base + offset from overflowing.
  if (offset > size || offset < -size) return AVERROR(EINVAL);
  const int64_t pos = base + offset;
  if (pos < 0 || pos > size) return AVERROR(EINVAL);
  d->mem_pos = static_cast<size_t>(pos);
  return pos;
}

// Call this only when no decoder thread is running: never started, or already joined. It also
// serves a half-built decoder, since the FFmpeg free functions used here accept members that are
// still null.
void free_all(movie_decoder *d) {
  sws_freeContext(d->sws);
  swr_free(&d->swr);
  av_frame_free(&d->frame);
  av_packet_free(&d->packet);
  avcodec_free_context(&d->vdec);
  avcodec_free_context(&d->adec);
  // The container goes before the AVIOContext because it still refers to it through pb.
  avformat_close_input(&d->fmt);
  if (d->avio) {
    // libavformat may have replaced the buffer given at the open, so the one to free is whatever
    // the context holds now.
    av_freep(&d->avio->buffer);
    avio_context_free(&d->avio);
  }
  delete d;
}

AVCodecContext *open_decoder(const AVStream *st, std::string *why) {
  const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) {
    *why = "no decoder for its format";
    return nullptr;
  }
  AVCodecContext *c = avcodec_alloc_context3(codec);
  if (!c) {
    *why = "out of memory";
    return nullptr;
  }
  int r = avcodec_parameters_to_context(c, st->codecpar);
  // Decoding stays on the calling thread, with no codec workers and no frame-threading delay.
  c->thread_count = 1;
  if (r >= 0) r = avcodec_open2(c, codec, nullptr);
  if (r < 0) {
    *why = "decoder does not open: " + av_error_text(r);
    // This also sets c to null, so the return below reports the failure.
    avcodec_free_context(&c);
  }
  return c;
}

// The resampler for the decoder's current input format; false when it cannot be made.
bool setup_resampler(movie_decoder *d, int rate, int format, const AVChannelLayout &layout) {
  swr_free(&d->swr);
  // Zero marks that no resampler exists. After a failure, a frame with a positive rate cannot
  // match it, so put_sound does not go on to use the null swr.
  d->swr_rate = 0;
  if (rate <= 0 || rate > kMaxAudioRate || layout.nb_channels <= 0 || layout.nb_channels > kMaxAudioChannels ||
      format < 0)
    return false;
  AVChannelLayout in{}, out{};
  // Some streams give only a channel count. The default layout for that count stands in, so 2
  // channels are taken as stereo.
  if (layout.order == AV_CHANNEL_ORDER_UNSPEC || !av_channel_layout_check(&layout))
    av_channel_layout_default(&in, layout.nb_channels);
  else if (av_channel_layout_copy(&in, &layout) < 0)
    return false;
  av_channel_layout_default(&out, d->sink.channels);
  int r = swr_alloc_set_opts2(&d->swr, &out, AV_SAMPLE_FMT_S16, d->sink.rate, &in,
                              static_cast<AVSampleFormat>(format), rate, 0, nullptr);
  av_channel_layout_uninit(&in);
  av_channel_layout_uninit(&out);
  if (r < 0 || swr_init(d->swr) < 0) {
    swr_free(&d->swr);
    return false;
  }
  // The format is recorded only after swr_init succeeded, so a nonzero swr_rate means that swr is
  // usable.
  d->swr_rate = rate;
  d->swr_format = format;
  d->swr_channels = layout.nb_channels;
  return true;
}

// Opens the streams of an opened container; false with the reason.
bool open_streams(movie_decoder *d, const movie_audio_sink *audio, std::string *error) {
  int r = avformat_find_stream_info(d->fmt, nullptr);
  if (r < 0) {
    *error = "not a movie (" + av_error_text(r) + ")";
    return false;
  }
  d->vstream = av_find_best_stream(d->fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (d->vstream < 0) {
    *error = "no video stream";
    return false;
  }
  AVStream *vs = d->fmt->streams[d->vstream];
  const int w = vs->codecpar->width, h = vs->codecpar->height;
  if (w <= 0 || h <= 0) {
    *error = "no frame size";
    return false;
  }
  // The limit is checked before the decoder is opened and the ring is allocated: at 4096x4096 one
  // slot already takes 64 MiB.
  if (w > movie_max_side || h > movie_max_side) {
    *error = "frame size " + std::to_string(w) + "x" + std::to_string(h) + " above " +
             std::to_string(movie_max_side);
    return false;
  }
  std::string why;
  d->vdec = open_decoder(vs, &why);
  if (!d->vdec) {
    *error = "video: " + why;
    return false;
  }
  d->info.width = w;
  d->info.height = h;
  d->vtb = vs->time_base.num > 0 && vs->time_base.den > 0 ? vs->time_base : AVRational{1, 30};
  // This may be AV_NOPTS_VALUE; put_picture then takes the first timestamp it meets as the start.
  d->start_ts = vs->start_time;
  AVRational rate = av_guess_frame_rate(d->fmt, vs, nullptr);
  d->info.frame_period = kDefaultPeriod;
  // Rates outside 1 to 240 per second are treated as unknown and keep the default period. For
  // 30000/1001 the result is 10000000 * 1001 / 30000, rounded to 333667 ticks.
  if (rate.num > 0 && rate.den > 0 && av_q2d(rate) >= 1.0 && av_q2d(rate) <= 240.0)
    d->info.frame_period = av_rescale(kTicksPerSecond, rate.den, rate.num);
  // The container's duration is in microseconds and wins over the stream's own: 2000000 becomes
  // 20000000 ticks. If neither is known, info.duration stays 0.
  if (d->fmt->duration != AV_NOPTS_VALUE && d->fmt->duration > 0)
    d->info.duration = av_rescale_q(d->fmt->duration, AVRational{1, AV_TIME_BASE}, kTickBase);
  else if (vs->duration != AV_NOPTS_VALUE && vs->duration > 0)
    d->info.duration = av_rescale_q(vs->duration, d->vtb, kTickBase);

  // Passing the video stream as the related one makes the search prefer sound from the same
  // program.
  const int as = av_find_best_stream(d->fmt, AVMEDIA_TYPE_AUDIO, -1, d->vstream, nullptr, 0);
  // Without a usable sink no audio decoder is opened and astream stays -1, so sound packets match
  // no stream in decoder_main.
  if (as >= 0 && audio && audio->write && audio->rate > 0 && audio->channels > 0 && audio->channels <= 8) {
    d->sink = *audio;
    d->adec = open_decoder(d->fmt->streams[as], &why);
    if (!d->adec) {
      // Trouble with the sound does not fail the open. The reason goes to audio_problem and the
      // movie plays silently.
      d->info.audio_problem = why;
    } else if (!setup_resampler(d, d->adec->sample_rate, d->adec->sample_fmt, d->adec->ch_layout)) {
      d->info.audio_problem = "sound track cannot be converted";
      avcodec_free_context(&d->adec);
    } else {
      // Set last, once both the decoder and the resampler exist, because decoder_main sends
      // packets by this number.
      d->astream = as;
      d->info.audio = true;
    }
  }
  d->frame = av_frame_alloc();
  d->packet = av_packet_alloc();
  if (!d->frame || !d->packet) {
    *error = "out of memory";
    return false;
  }
  for (slot &s : d->slots) s.pixels.assign(static_cast<size_t>(w) * h, 0);
  return true;
}

// A slot for the next picture (filling), or -1 when the decoder is to stop.
int wait_free_slot(movie_decoder *d) {
  // Claiming the slot under the lock as filling is what lets put_picture write its pixels without
  // the lock. The wait ends when movie_dec_take drops pictures, when one is given back, or when
  // the decoder is closed.
  std::unique_lock<std::mutex> g(d->lock);
  for (;;) {
    if (d->stop) return -1;
    for (int i = 0; i < kSlots; i++)
      if (d->slots[i].state == slot_state::free) {
        d->slots[i].state = slot_state::filling;
        return i;
      }
    d->space.wait(g);
  }
}

void put_picture(movie_decoder *d, const AVFrame *f) {
  const bool damaged = (f->flags & AV_FRAME_FLAG_CORRUPT) || f->decode_error_flags;
  // The slots hold exactly info.width x info.height words, so a frame of another size after a
  // mid-stream change has to be dropped before it reaches them.
  if (f->width != d->info.width || f->height != d->info.height || damaged || f->format < 0) {
    d->skipped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  const int i = wait_free_slot(d);
  // The decoder is stopping; the frame is let go without counting as skipped.
  if (i < 0) return;
  slot &s = d->slots[i];
  const int w = d->info.width, h = d->info.height;
  // Source and target sizes are equal, so only the pixel format changes. BGR0 bytes read as a
  // little-endian word give X8R8G8B8. The cached context is rebuilt only when the frame's format
  // changes.
  d->sws = sws_getCachedContext(d->sws, w, h, static_cast<AVPixelFormat>(f->format), w, h, AV_PIX_FMT_BGR0,
                                SWS_POINT, nullptr, nullptr, nullptr);
  uint8_t *dst[4] = {reinterpret_cast<uint8_t *>(s.pixels.data()), nullptr, nullptr, nullptr};
  const int dst_pitch[4] = {w * 4, 0, 0, 0};
  const bool ok = d->sws && sws_scale(d->sws, f->data, f->linesize, 0, h, dst, dst_pitch) == h;

  int64_t ts = f->best_effort_timestamp;
  int64_t pts;
  if (ts == AV_NOPTS_VALUE) {
    // Without a timestamp the time is counted in frame periods: picture 3 at the default period is
    // due at 999999.
    pts = d->next_index * d->info.frame_period;
  } else {
    if (d->start_ts == AV_NOPTS_VALUE) d->start_ts = ts;
    // Times are made relative to the start of the stream. With a 1/90000 time base, a start of
    // 90000 and a timestamp of 93000, the 3000 units become 333333 ticks.
    pts = av_rescale_q(ts - d->start_ts, d->vtb, kTickBase);
  }
  // The lock is taken only now, after the slow conversion, so the caller is not held up by it.
  std::lock_guard<std::mutex> g(d->lock);
  if (!ok) {
    // No notify is needed, because the decoder thread itself is the only one that waits for free
    // slots.
    s.state = slot_state::free;
    d->skipped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // Timestamps before the stream's start are clamped to 0. The index advances only here, for a
  // picture that really enters the queue.
  s.pic = movie_picture{s.pixels.data(), w, h, std::max<int64_t>(pts, 0), d->next_index++};
  s.state = slot_state::ready;
  d->queue.push_back(i);
  d->ready.notify_all();
}

void put_sound(movie_decoder *d, const AVFrame *f) {
  // The sound format can change in mid-stream; the resampler is then rebuilt for the new input
  // while the output stays in the sink's format.
  if (f->sample_rate != d->swr_rate || f->format != d->swr_format || f->ch_layout.nb_channels != d->swr_channels) {
    if (!setup_resampler(d, f->sample_rate, f->format, f->ch_layout)) {
      d->skipped.fetch_add(1, std::memory_order_relaxed);
      return;
    }
  }
  // An upper bound in frames per channel, which includes samples the resampler still holds from
  // earlier calls.
  const int room = swr_get_out_samples(d->swr, f->nb_samples);
  if (room <= 0) return;
  d->pcm.resize(static_cast<size_t>(room) * d->sink.channels);
  // The output is interleaved, so a single plane pointer is enough whatever the channel count.
  uint8_t *out = reinterpret_cast<uint8_t *>(d->pcm.data());
  // extended_data is used because planar sound with more than 8 channels does not fit in the
  // frame's data array.
  const int n = swr_convert(d->swr, &out, room, const_cast<const uint8_t **>(f->extended_data), f->nb_samples);
  // The count is in frames, not single samples. The sink's return value is not looked at, so what
  // it did not take is lost.
  if (n > 0) d->sink.write(d->sink.user, d->pcm.data(), n);
}

// Sends a packet (null: drains) to a decoder and takes what it gives.
void decode(movie_decoder *d, AVCodecContext *c, const AVPacket *p) {
  int r = avcodec_send_packet(c, p);
  if (r < 0 && r != AVERROR_EOF) {
    d->skipped.fetch_add(1, std::memory_order_relaxed);
    // A refused packet is given up, but a drain goes on to collect the frames the decoder still
    // holds.
    if (p) return;
  }
  for (;;) {
    r = avcodec_receive_frame(c, d->frame);
    // Receiving until EAGAIN empties the decoder, so it can accept the next packet without a
    // retry. AVERROR_EOF ends a drain.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    if (r < 0) {
      d->skipped.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    if (c == d->vdec) put_picture(d, d->frame);
    else put_sound(d, d->frame);
    av_frame_unref(d->frame);
    // One packet or a drain can yield several frames, so stop is checked after each of them and a
    // close need not wait for the rest. The guard ends with the loop body, before put_picture
    // locks the same mutex again.
    std::lock_guard<std::mutex> g(d->lock);
    if (d->stop) return;
  }
}

bool stopping(movie_decoder *d) {
  std::lock_guard<std::mutex> g(d->lock);
  return d->stop;
}

void decoder_main(void *arg) {
  auto *d = static_cast<movie_decoder *>(arg);
  std::string failure;
  for (;;) {
    if (stopping(d)) break;
    const int r = av_read_frame(d->fmt, d->packet);
    if (r == AVERROR(EAGAIN)) continue;
    if (r < 0) {
      // An error at the physical end of the input counts as a normal end, so a truncated movie
      // finishes with the pictures it has.
      if (r != AVERROR_EOF && !avio_feof(d->fmt->pb)) failure = "read error: " + av_error_text(r);
      break;
    }
    if (d->packet->stream_index == d->vstream) decode(d, d->vdec, d->packet);
    else if (d->packet->stream_index == d->astream && d->swr) decode(d, d->adec, d->packet);
    av_packet_unref(d->packet);
  }
  if (failure.empty() && !stopping(d)) {
    // Decoders hold back frames for reordering; a null packet makes them give up the last ones.
    // This can block on the ring until the caller takes pictures or closes.
    decode(d, d->vdec, nullptr);
    if (d->adec && d->swr) decode(d, d->adec, nullptr);
  }
  std::lock_guard<std::mutex> g(d->lock);
  d->done = true;
  if (!failure.empty()) {
    d->broken = true;
    d->error = failure;
  }
  d->ready.notify_all();
}

movie_decoder *finish_open(movie_decoder *d, const char *url, const movie_audio_sink *audio, std::string *error) {
  std::string why;
  // An open from memory arrives with its context already made and its pb set.
  if (!d->fmt) d->fmt = avformat_alloc_context();
  AVDictionary *opts = nullptr;
  av_dict_set(&opts, "format_whitelist", kFormats, 0);
  // Input from memory goes through its own AVIOContext and needs no protocol; a path may use plain
  // files only.
  av_dict_set(&opts, "protocol_whitelist", d->avio ? "none" : "file", 0);
  // On failure this call frees the context and sets d->fmt to null, so free_all does not free it
  // twice.
  int r = d->fmt ? avformat_open_input(&d->fmt, url, nullptr, &opts) : AVERROR(ENOMEM);
  av_dict_free(&opts);
  if (r < 0) {
    why = r == AVERROR(ENOENT) ? "no such file" : "not a movie (" + av_error_text(r) + ")";
  } else if (open_streams(d, audio, &why)) {
    // The thread starts last, because from then on it owns the FFmpeg objects that the open has
    // been using.
    d->thread = os_thread_start(decoder_main, d, "MOVIE DECODE");
    if (d->thread) return d;
    why = "cannot start the decoder thread";
  }
  if (error) *error = why;
  // Reached only when no thread is running, so nothing has to be joined.
  free_all(d);
  return nullptr;
}

}  // namespace

movie_decoder *movie_dec_open_file(const char *host_path, const movie_audio_sink *audio, std::string *error) {
  quiet_ffmpeg();
  auto *d = new movie_decoder;
  return finish_open(d, host_path ? host_path : "", audio, error);
}

movie_decoder *movie_dec_open_memory(const uint8_t *data, size_t size, const movie_audio_sink *audio,
                                     std::string *error) {
  quiet_ffmpeg();
  auto *d = new movie_decoder;
  d->mem = data;
  // A null pointer counts as empty input, so the first read reports the end.
  d->mem_size = data ? size : 0;
  // The buffer has to come from av_malloc, because libavformat may free or replace it.
  auto *buf = static_cast<uint8_t *>(av_malloc(kIoBuffer));
  d->fmt = avformat_alloc_context();
  if (buf) d->avio = avio_alloc_context(buf, kIoBuffer, 0, d, read_memory, nullptr, seek_memory);
  if (!d->avio || !d->fmt) {
    // Without an AVIOContext nothing else owns the buffer. Once there is one, free_all releases
    // the buffer through it.
    if (!d->avio) av_free(buf);
    if (error) *error = "out of memory";
    free_all(d);
    return nullptr;
  }
  d->fmt->pb = d->avio;
  // This flag keeps avformat_close_input away from pb, which free_all releases itself.
  d->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  return finish_open(d, "", audio, error);
}

// The info is written only before the thread starts, so it can be read without the lock until the
// decoder is closed.
const movie_info &movie_dec_info(const movie_decoder *dec) { return dec->info; }

const movie_picture *movie_dec_take(movie_decoder *d, int64_t clock, bool wait) {
  clock += kDueSlack;
  std::unique_lock<std::mutex> g(d->lock);
  for (;;) {
    bool freed = false;
    // The front is dropped only when its successor is due as well. With pictures at 0, 333333 and
    // 666666 and a clock of 333000, slack included 343000, the first is dropped and the second is
    // returned.
    while (d->queue.size() >= 2 && d->slots[d->queue[1]].pic.pts <= clock) {
      d->slots[d->queue.front()].state = slot_state::free;
      d->queue.pop_front();
      freed = true;
    }
    // The decoder may be waiting for just these slots, so it is woken before this call goes to
    // sleep itself.
    if (freed) d->space.notify_all();
    // A later picture settles the choice; a full ring (pictures out of order) can take no more.
    const bool later = std::any_of(d->queue.begin(), d->queue.end(),
                                   [&](int i) { return d->slots[i].pic.pts > clock; });
    if (!wait || later || d->done || d->queue.size() >= kSlots) break;
    d->ready.wait(g);
  }
  // What is left at the front may still lie in the future; it stays queued for a later call.
  if (d->queue.empty() || d->slots[d->queue.front()].pic.pts > clock) return nullptr;
  slot &s = d->slots[d->queue.front()];
  d->queue.pop_front();
  s.state = slot_state::held;
  // The slots are a fixed array inside the decoder, so the address stays valid and identifies the
  // slot when the picture comes back.
  return &s.pic;
}

void movie_dec_give_back(movie_decoder *d, const movie_picture *pic) {
  if (!pic) return;
  std::lock_guard<std::mutex> g(d->lock);
  // The slot is found by the address of its picture. A pointer from elsewhere, or one whose slot
  // is not held, changes nothing.
  for (slot &s : d->slots)
    if (&s.pic == pic && s.state == slot_state::held) s.state = slot_state::free;
  d->space.notify_all();
}

movie_dec_status movie_dec_status_of(movie_decoder *d, std::string *error) {
  std::lock_guard<std::mutex> g(d->lock);
  // A failure is reported at once, even while ready pictures are still queued. The finished state
  // waits until the queue is empty.
  if (d->broken) {
    if (error) *error = d->error;
    return movie_dec_status::failed;
  }
  return d->done && d->queue.empty() ? movie_dec_status::finished : movie_dec_status::running;
}

int movie_dec_skipped(movie_decoder *d) { return d->skipped.load(std::memory_order_relaxed); }

void movie_dec_close(movie_decoder *d) {
  if (!d) return;
  {
    std::lock_guard<std::mutex> g(d->lock);
    // Setting stop under the lock keeps the decoder from missing the wakeup between its check and
    // its wait.
    d->stop = true;
    d->space.notify_all();
  }
  // The thread has to end before anything is freed. A picture still held by the caller becomes
  // invalid with the close.
  if (d->thread) os_thread_join(d->thread);
  free_all(d);
}

movie_part_size movie_copy_part(const movie_picture &pic, int screen, int screens, uint8_t *dst, int pitch,
                                int tex_w, int tex_h) {
  if (!pic.pixels || !dst || screens < 1 || screen < 0 || screen >= screens || pic.width <= 0 || pic.height <= 0)
    return {0, 0};
  const int part = pic.width / screens;
  // For a 1280 wide picture on 2 screens, part is 640 and screen 1 starts at column 640.
  const int x0 = screen * pic.width / screens;
  // The limit of pitch / 4 keeps each copied row inside its destination row, even if the texture
  // is said to be wider.
  const int w = std::min({part, tex_w, pitch / 4});
  const int h = std::min(pic.height, tex_h);
  if (w <= 0 || h <= 0) return {0, 0};
  for (int r = 0; r < h; r++) {
    // Rows are read from the bottom up, so a texture that is too short loses the top of the
    // picture: 1080 rows into 720 copy rows 1079 down to 360.
    const uint32_t *src = pic.pixels + static_cast<size_t>(pic.height - 1 - r) * pic.width + x0;
    std::memcpy(dst + static_cast<size_t>(r) * pitch, src, static_cast<size_t>(w) * 4);
  }
  return {w, h};
}

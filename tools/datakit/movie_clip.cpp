// Movie clip writer over libavformat and libavcodec. Pictures are drawn in RGB and converted to
// YUV 4:2:0 with libswscale once; the encoder settings favour speed (no motion search, fixed
// quantiser, a key picture every ten seconds).
#include "tools/datakit/movie_clip.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Encodes a synthetic clip picture by picture into an MPEG program stream, with an optional cache
// of finished files in front. The still part of the picture is drawn once in RGB and converted to
// YUV; for every frame compose copies it and paints grain and bar into the planes, and encode
// hands the result to the codec and the muxer. Sound is generated in the same loop, just far
// enough to cover the pictures so far. One writer owns the FFmpeg objects, so a failed step can
// return at once. Streams must exist before the header is written, and the encoders must be
// drained before the trailer.
std::string av_text(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// Owns what encode_clip allocates, so each early return releases it. The pointers start null and
// the free calls accept null, which covers a failure halfway through the setup. The output file is
// closed before the format context is freed, because its handle is kept in that context.
struct writer {
  AVFormatContext *fmt = nullptr;
  AVCodecContext *venc = nullptr, *aenc = nullptr;
  AVStream *vs = nullptr, *as = nullptr;
  AVFrame *vframe = nullptr, *aframe = nullptr, *background = nullptr;
  AVPacket *packet = nullptr;
  SwsContext *sws = nullptr;
  ~writer() {
    sws_freeContext(sws);
    av_frame_free(&vframe);
    av_frame_free(&aframe);
    av_frame_free(&background);
    av_packet_free(&packet);
    avcodec_free_context(&venc);
    avcodec_free_context(&aenc);
    if (fmt) {
      if (fmt->pb) avio_closep(&fmt->pb);
      avformat_free_context(fmt);
    }
  }
};

// Sends a frame (null: flush) and writes the packets that come out (none without a stream).
int encode(writer &w, AVCodecContext *c, AVStream *st, AVFrame *f) {
  // One frame sent may yield no packet or several, so the loop below empties the encoder after
  // each send.
  int r = avcodec_send_frame(c, f);
  if (r < 0) return r;
  for (;;) {
    r = avcodec_receive_packet(c, w.packet);
    // EAGAIN means the encoder wants another frame, EOF that a flush has finished; both are the
    // normal way out.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
    if (r < 0) return r;
    if (!st) {  // a stream left out of the clip
      av_packet_unref(w.packet);
      continue;
    }
    // The muxer may choose its own stream time base when the header is written. At 30 frames a
    // second and a 90 kHz stream clock, tick 1 of the encoder becomes 3000.
    av_packet_rescale_ts(w.packet, c->time_base, st->time_base);
    w.packet->stream_index = st->index;
    // The muxer takes over the packet's data and leaves the packet blank, so it can be reused
    // without the unref of the branch above.
    r = av_interleaved_write_frame(w.fmt, w.packet);
    if (r < 0) return r;
  }
}

// The picture without the bar, drawn in RGB (0x00RRGGBB: B, G, R, 0 in memory).
void draw_background(std::vector<uint32_t> &rgb, const movie_clip_look &s) {
  // With an odd width the middle column goes to the right half: 5 columns split into 2 and 3.
  const int half = s.width / 2;
  for (int y = 0; y < s.height; y++)
    for (int x = 0; x < s.width; x++)
      rgb[static_cast<size_t>(y) * s.width + x] = y < s.band_rows ? 0xFFFFFF : x < half ? s.left : s.right;
}

// Copies the background planes into the frame and paints the green bar straight into them (its
// edges fall on even columns and rows, so the chroma samples are whole).
void compose(AVFrame *f, const AVFrame *bg, const movie_clip_look &s, int n) {
  // Copying whole planes also wipes the previous picture's bar and grain. The row copy uses the
  // background's line size for both frames, which holds because both are allocated with the same
  // format, size and default alignment. Chroma rows round up, so an odd height keeps its last row.
  for (int p = 0; p < 3; p++) {
    const int rows = p ? (s.height + 1) / 2 : s.height;
    for (int y = 0; y < rows; y++)
      std::memcpy(f->data[p] + static_cast<size_t>(y) * f->linesize[p],
                  bg->data[p] + static_cast<size_t>(y) * bg->linesize[p], static_cast<size_t>(bg->linesize[p]));
  }
  // Grain changes brightness alone and starts below the band, which stays flat white. It goes in
  // before the bar, so the bar stays flat too.
  if (s.grain) {
    for (int y = s.band_rows; y < s.height; y++) {
      uint8_t *row = f->data[0] + static_cast<size_t>(y) * f->linesize[0];
      for (int x = 0; x < s.width; x++) {
        // The hash depends on x + 3n and y + n, so the pattern slides 3 columns left and 1 row up
        // with each frame. Unsigned arithmetic lets the products wrap.
        const uint32_t h = static_cast<uint32_t>(x + 3 * n) * 2654435761u ^ static_cast<uint32_t>(y + n) * 40503u;
        // The top five bits give 0..31, hence an offset of -16..15; the clamp keeps luma within
        // the limited range 16..235.
        row[x] = static_cast<uint8_t>(std::clamp(row[x] + static_cast<int>(h >> 27) - 16, 16, 235));
      }
    }
  }
  // The bar starts 80 rows above the bottom, so a small picture has no room for it. At the
  // smallest height, 96, it covers rows 16..79.
  if (!s.bar || s.height < 96) return;
  // Green (0, 255, 0) in limited-range BT.601.
  constexpr uint8_t kY = 145, kU = 54, kV = 34;
  // Even coordinates make the bar cover whole 2x2 chroma blocks. For 1024x480, frame 10 gives x0 =
  // 80 and y0 = 400: luma columns 80..95 and chroma columns 40..47.
  const int x0 = movie_clip_bar_x(n, s.width) & ~1, y0 = (s.height - 80) & ~1;
  for (int y = y0; y < y0 + 64; y++) std::memset(f->data[0] + static_cast<size_t>(y) * f->linesize[0] + x0, kY, 16);
  for (int y = y0 / 2; y < (y0 + 64) / 2; y++) {
    std::memset(f->data[1] + static_cast<size_t>(y) * f->linesize[1] + x0 / 2, kU, 8);
    std::memset(f->data[2] + static_cast<size_t>(y) * f->linesize[2] + x0 / 2, kV, 8);
  }
}

}  // namespace

// The bar returns to the left edge before it would leave the picture: at width 1024, frame 125
// gives 1000 and frame 126 gives 0. The width test also keeps the divisor above zero.
int movie_clip_bar_x(int frame, int width) { return width > 16 ? (frame * 8) % (width - 16) : 0; }

namespace {
bool encode_clip(const std::filesystem::path &path, const movie_clip_look &s, std::string *error) {
  // Code 0 stands for a failure without an FFmpeg error, so no library text is added.
  auto fail = [&](const std::string &what, int code) {
    if (error) *error = what + (code ? ": " + av_text(code) : std::string());
    return false;
  };
  // The frame rate divides the sample counts further down, so zero has to be refused here.
  if (s.width <= 0 || s.height <= 0 || s.frames <= 0 || s.fps <= 0) return fail("bad clip size", 0);
  // This setting is global to the process and stays in force after the clip is done.
  av_log_set_level(AV_LOG_QUIET);  // the encoders' rate-control notes are of no use here
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  writer w;
  // The format is named outright, so the file's extension plays no part in choosing it.
  int r = avformat_alloc_output_context2(&w.fmt, nullptr, "mpeg", path.c_str());
  if (r < 0 || !w.fmt) return fail("no muxer", r);

  const AVCodec *vc = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  if (!vc) return fail("no MPEG-1 encoder", 0);
  if (!s.video && s.tone_hz <= 0) return fail("a clip needs pictures or sound", 0);
  w.venc = avcodec_alloc_context3(vc);
  w.venc->width = s.width;
  w.venc->height = s.height;
  w.venc->pix_fmt = AV_PIX_FMT_YUV420P;
  w.venc->time_base = AVRational{1, s.fps};
  w.venc->framerate = AVRational{s.fps, 1};
  w.venc->gop_size = 300;
  w.venc->max_b_frames = 0;
  // This flag makes the encoder hold the quantiser given by global_quality, which is expressed in
  // lambda units, hence the conversion factor.
  w.venc->flags |= AV_CODEC_FLAG_QSCALE;
  w.venc->global_quality = FF_QP2LAMBDA * 6;
  w.venc->thread_count = 1;
  av_opt_set(w.venc->priv_data, "motion_est", "zero", 0);
  // Encoder flags have to be set before avcodec_open2, which reads them.
  if (w.fmt->oformat->flags & AVFMT_GLOBALHEADER) w.venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if ((r = avcodec_open2(w.venc, vc, nullptr)) < 0) return fail("video encoder", r);
  // The video encoder runs even for a clip of sound alone, since the picture loop paces the sound.
  // Without a stream, vs stays null and encode drops the packets. The parameters are copied after
  // opening, when the encoder has filled them in.
  if (s.video) {
    w.vs = avformat_new_stream(w.fmt, nullptr);
    w.vs->time_base = w.venc->time_base;
    avcodec_parameters_from_context(w.vs->codecpar, w.venc);
  }

  if (s.tone_hz > 0) {
    const AVCodec *ac = avcodec_find_encoder(AV_CODEC_ID_MP2);
    if (!ac) return fail("no MP2 encoder", 0);
    w.aenc = avcodec_alloc_context3(ac);
    w.aenc->sample_fmt = AV_SAMPLE_FMT_S16;
    w.aenc->sample_rate = s.sample_rate;
    av_channel_layout_default(&w.aenc->ch_layout, 2);
    w.aenc->bit_rate = 128000;
    w.aenc->time_base = AVRational{1, s.sample_rate};
    if ((r = avcodec_open2(w.aenc, ac, nullptr)) < 0) return fail("sound encoder", r);
    w.as = avformat_new_stream(w.fmt, nullptr);
    w.as->time_base = w.aenc->time_base;
    avcodec_parameters_from_context(w.as->codecpar, w.aenc);
  }

  // The header describes the streams, so it is written after both have been added.
  if ((r = avio_open(&w.fmt->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) return fail("cannot write " + path.string(), r);
  if ((r = avformat_write_header(w.fmt, nullptr)) < 0) return fail("header", r);

  w.packet = av_packet_alloc();
  w.vframe = av_frame_alloc();
  w.vframe->format = AV_PIX_FMT_YUV420P;
  w.vframe->width = s.width;
  w.vframe->height = s.height;
  if ((r = av_frame_get_buffer(w.vframe, 0)) < 0) return fail("picture buffer", r);
  // BGR0 is the byte order of a 0x00RRGGBB word in little-endian memory. Source and target sizes
  // are equal, so the picture is converted without being resized.
  w.sws = sws_getContext(s.width, s.height, AV_PIX_FMT_BGR0, s.width, s.height, AV_PIX_FMT_YUV420P, SWS_POINT,
                         nullptr, nullptr, nullptr);
  if (!w.sws) return fail("colour conversion", 0);
  w.background = av_frame_alloc();
  w.background->format = AV_PIX_FMT_YUV420P;
  w.background->width = s.width;
  w.background->height = s.height;
  if ((r = av_frame_get_buffer(w.background, 0)) < 0) return fail("picture buffer", r);
  {
    // The RGB buffer lives in this block alone and is released once the planes are filled.
    std::vector<uint32_t> rgb(static_cast<size_t>(s.width) * s.height);
    draw_background(rgb, s);
    const uint8_t *src[4] = {reinterpret_cast<const uint8_t *>(rgb.data()), nullptr, nullptr, nullptr};
    const int src_pitch[4] = {s.width * 4, 0, 0, 0};
    sws_scale(w.sws, src, src_pitch, 0, s.height, w.background->data, w.background->linesize);
  }
  if (w.aenc) {
    w.aframe = av_frame_alloc();
    w.aframe->format = AV_SAMPLE_FMT_S16;
    w.aframe->sample_rate = s.sample_rate;
    // The frame size is known only after the encoder is opened; MP2 takes 1152 samples per channel
    // at a time.
    w.aframe->nb_samples = w.aenc->frame_size;
    av_channel_layout_default(&w.aframe->ch_layout, 2);
    if ((r = av_frame_get_buffer(w.aframe, 0)) < 0) return fail("sound buffer", r);
  }

  // Sound is written in whole encoder frames, so it may run past this total: 60 pictures at 30 a
  // second ask for 96000 samples, and 84 frames of 1152 give 96768.
  const int64_t total_samples = static_cast<int64_t>(s.frames) * s.sample_rate / s.fps;
  int64_t samples = 0;
  for (int n = 0; n < s.frames; n++) {
    // The encoder may still hold a reference to the last picture's buffer; without this call
    // compose could overwrite data in use.
    if ((r = av_frame_make_writable(w.vframe)) < 0) return fail("picture buffer", r);
    compose(w.vframe, w.background, s, n);
    w.vframe->pts = n;
    if ((r = encode(w, w.venc, w.vs, w.vframe)) < 0) return fail("video encoding", r);
    // The sound track keeps up with the pictures written so far.
    const int64_t due = static_cast<int64_t>(n + 1) * s.sample_rate / s.fps;
    // At 48 kHz and 30 pictures a second, the first picture needs 1600 samples and gets two frames
    // (2304); the second needs 3200 and gets one more (3456).
    while (w.aenc && samples < due && samples < total_samples) {
      if ((r = av_frame_make_writable(w.aframe)) < 0) return fail("sound buffer", r);
      auto *pcm = reinterpret_cast<int16_t *>(w.aframe->data[0]);
      for (int i = 0; i < w.aframe->nb_samples; i++) {
        // Time counts from the start of the clip, not of the frame, so the sine continues without
        // a jump between frames.
        const double t = static_cast<double>(samples + i) / s.sample_rate;
        const auto v = static_cast<int16_t>(std::lround(16384.0 * std::sin(2.0 * M_PI * s.tone_hz * t)));
        pcm[2 * i] = pcm[2 * i + 1] = v;
      }
      // The time stamp is the frame's first sample, so it is taken before the counter moves on.
      w.aframe->pts = samples;
      samples += w.aframe->nb_samples;
      if ((r = encode(w, w.aenc, w.as, w.aframe)) < 0) return fail("sound encoding", r);
    }
  }
  // A null frame makes each encoder give up what it still holds; these packets have to reach the
  // muxer before the trailer closes the file.
  if ((r = encode(w, w.venc, w.vs, nullptr)) < 0) return fail("video encoding", r);
  if (w.aenc && (r = encode(w, w.aenc, w.as, nullptr)) < 0) return fail("sound encoding", r);
  if ((r = av_write_trailer(w.fmt)) < 0) return fail("trailer", r);
  return true;
}

// The name of a clip's copy in the cache: every field of its look.
std::string cache_name(const movie_clip_look &s) {
  // A new field of the look that affects the clip must be added here, or two different clips would
  // share one cached file.
  char name[160];
  std::snprintf(name, sizeof name, "clip_%dx%d_%d_%d_%06X_%06X_%d_%d_%d_%d_%d_%d.tom", s.width, s.height, s.frames,
                s.fps, s.left & 0xFFFFFFu, s.right & 0xFFFFFFu, s.band_rows, s.bar ? 1 : 0, s.tone_hz, s.sample_rate,
                s.video ? 1 : 0, s.grain ? 1 : 0);
  return name;
}
}  // namespace

// With DATAKIT_CACHE naming a folder, a clip encoded once is copied from there the next time (the
// build removes the folder when this writer changes); the copy is written whole before it is named.
bool movie_clip_write(const std::filesystem::path &path, const movie_clip_look &look, std::string *error) {
  namespace fs = std::filesystem;
  const char *cache = std::getenv("DATAKIT_CACHE");
  if (!cache || !*cache) return encode_clip(path, look, error);
  const fs::path cached = fs::path(cache) / cache_name(look);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  // If the cached copy is absent or cannot be copied, the clip is encoded as usual.
  if (fs::is_regular_file(cached, ec) && fs::copy_file(cached, path, fs::copy_options::overwrite_existing, ec))
    return true;
  if (!encode_clip(path, look, error)) return false;
  // From here on the clip itself is finished, so a failure to fill the cache leaves the result
  // true.
  fs::create_directories(cached.parent_path(), ec);
  // The process id keeps parallel runs from writing the same partial file. The rename stays within
  // one folder, so a reader finds either no cached clip or a whole one.
  const fs::path part = cached.string() + "." + std::to_string(getpid());
  if (fs::copy_file(path, part, fs::copy_options::overwrite_existing, ec)) fs::rename(part, cached, ec);
  if (ec) fs::remove(part, ec);
  return true;
}

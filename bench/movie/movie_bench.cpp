// The attract movie per frame: a bare libavcodec decode of its stream, the player's MOVIE step
// (decode, conversion and the copy into both screens' textures) on the GL backend, and the GL
// frame with and without the movie drawn. Run headless (SDL_VIDEODRIVER=offscreen) on Mesa.
#include "core/ini.h"
#include "core/movie.h"
#include "gfx/display.h"
#include "platform/d3d/direct3d.h"
#include "platform/os/clock.h"
#include "tools/datakit/movie_clip.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The attract movie's kind of stream (the data kit's settings), 300 frames long, and the same
// with a moving grain, which costs the decoder what camera pictures would.
const char *const kClips[] = {"hbv0001.tom", "grain.tom"};

const fs::path &movie_dir() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / "bench_movie";
    movie_clip_spec spec;
    spec.frames = 300;
    spec.left = 0xC02020;
    spec.right = 0x2040C0;
    spec.tone_hz = 440;
    std::string error;
    if (!movie_clip_write(d / "tom" / kClips[0], spec, &error)) std::abort();
    spec.grain = true;
    if (!movie_clip_write(d / "tom" / kClips[1], spec, &error)) std::abort();
    return d;
  }();
  return dir;
}

struct bare_decoder {
  AVFormatContext *fmt = nullptr;
  AVCodecContext *dec = nullptr;
  AVPacket *pkt = av_packet_alloc();
  AVFrame *frame = av_frame_alloc();
  int stream = -1;
  const char *clip = kClips[0];
  void open() {
    const std::string path = (movie_dir() / "tom" / clip).string();
    avformat_open_input(&fmt, path.c_str(), nullptr, nullptr);
    avformat_find_stream_info(fmt, nullptr);
    stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec *c = avcodec_find_decoder(fmt->streams[stream]->codecpar->codec_id);
    dec = avcodec_alloc_context3(c);
    avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar);
    dec->thread_count = 1;
    avcodec_open2(dec, c, nullptr);
  }
  void close() {
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
  }
  // One more picture, starting over at the end.
  void next() {
    for (;;) {
      if (avcodec_receive_frame(dec, frame) == 0) return;
      if (av_read_frame(fmt, pkt) < 0) {
        close();
        open();
        continue;
      }
      if (pkt->stream_index == stream) avcodec_send_packet(dec, pkt);
      av_packet_unref(pkt);
    }
  }
};

void BM_bare_decode(benchmark::State &state) {
  av_log_set_level(AV_LOG_QUIET);
  bare_decoder d;
  d.clip = kClips[state.range(0)];
  d.open();
  for (auto _ : state) {
    d.next();
    benchmark::DoNotOptimize(d.frame->data[0]);
  }
  d.close();
}

bool start_renderer() {
  setenv("HB_DESIGN_LOCAL_DIR", movie_dir().c_str(), 1);
  const char ini[] = "NR_SCREEN 2\nDEVELOP_MODE 1\n";
  ini_load_text(ini, static_cast<int>(std::strlen(ini)));
  sys_read_develop_mode();
  os_clock_set_fast(true);  // the MOVIE step waits for the picture due instead of the clock
  d3d_set_object_factory(nullptr);
  int r = 0;
  for (int i = 0; i < 10 && r == 0; i++) r = gfx_init_step();
  return r == 1;
}

void play(const char *clip) {
  if (movie_is_active()) return;
  movie_request_play(clip, 1);
  movie_step();
}

// movie = 0: the frame alone; 1: the MOVIE step alone; 2: the MOVIE step and the frame drawing it.
void run(benchmark::State &state, int movie) {
  if (!start_renderer()) {
    state.SkipWithError("renderer did not start");
    return;
  }
  const char *clip = kClips[state.range(0)];
  if (movie) play(clip);
  for (auto _ : state) {
    if (movie) {
      play(clip);
      movie_step();
    }
    if (movie != 1) benchmark::DoNotOptimize(gfx_render_frame());
  }
  movie_release();
  gfx_shutdown();
}

void BM_movie_step_gl(benchmark::State &state) { run(state, 1); }
void BM_frame_gl(benchmark::State &state) { run(state, 0); }
void BM_frame_with_movie_gl(benchmark::State &state) { run(state, 2); }

}  // namespace

// Argument: 0 the attract movie, 1 the grained clip.
BENCHMARK(BM_bare_decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_movie_step_gl)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_frame_gl)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_frame_with_movie_gl)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

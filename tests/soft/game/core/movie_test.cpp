// The movie player on recording devices with the recording sound library: textures, copies and
// the draw of each screen, requests and volumes, bad files, a lost device and the tear-down.
#include "../gfx/render_fixture.h"

#include "core/ini.h"
#include "core/movie.h"
#include "platform/os/clock.h"
#include "platform/sound/sound_record.h"
#include "tools/datakit/movie_clip.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The path is fixed at the first call, so a later change of the working directory does not move
// it.
const fs::path &data_dir() {
  static const fs::path d = fs::current_path() / "movie_data";
  return d;
}

// A file already there under this name is kept whatever its spec, even from an earlier run. One
// name must therefore stand for one spec; a changed spec needs a new name or the old file deleted.
// A failed write ends only this helper, and the calling test goes on without the clip.
void make_clip(const std::string &name, const movie_clip_spec &spec) {
  const fs::path p = data_dir() / "tom" / name;
  if (fs::exists(p)) return;
  std::string error;
  ASSERT_TRUE(movie_clip_write(p, spec, &error)) << error;
}

// At the default size two screens take 512 x 480 each, and one screen takes the full 1024.
movie_clip_spec clip(int frames, int w = 1024, int h = 480) {
  movie_clip_spec s;
  s.frames = frames;
  s.width = w;
  s.height = h;
  return s;
}

// Lines of a device log from `from` on that start with `prefix`.
std::vector<std::string> lines(const std::vector<std::string> &log, size_t from, const std::string &prefix) {
  std::vector<std::string> out;
  // `from` is a log size noted earlier, so only lines added since then count. rfind with position
  // 0 can match only at the start of a line.
  for (size_t i = from; i < log.size(); i++)
    if (log[i].rfind(prefix, 0) == 0) out.push_back(log[i]);
  return out;
}

class movie : public renderer_test {
protected:
  void SetUp() override {
    os_clock_set_fast(true);
    setenv("HB_DESIGN_LOCAL_DIR", data_dir().c_str(), 1);
    make_clip("red_blue.tom", clip(8));
    // The record outlives a test. The volume test takes the first open it finds, which has to be
    // its own.
    sound_record_reset();
  }
  void TearDown() override {
    // The movie goes before the base class's tear-down, the order gfx_shutdown keeps too. Tests
    // whose movie has already ended also come through here, so the call must work with nothing
    // playing.
    movie_release();
    // The volume is kept from movie to movie and would otherwise reach the next test's open.
    movie_set_volume(0);
    renderer_test::TearDown();
  }
  bool start_screens(int screens) {
    g_test_adapters = screens;
    const bool ok = start(true, "NR_SCREEN " + std::to_string(screens) + "\nDEVELOP_MODE 1\n");
    sys_read_develop_mode();
    return ok;
  }
  // One frame of the program: the renderer's, then the MOVIE task's.
  int32_t frame() {
    // Rendering comes first, so a picture copied by movie_step is drawn by the next frame's render
    // at the earliest.
    gfx_render_frame();
    return movie_step();
  }
};

TEST_F(movie, each_screen_gets_a_staging_and_a_drawing_texture_and_its_half_of_every_frame) {
  ASSERT_TRUE(start_screens(2));
  // Taken after the start, so that the textures the renderer made for itself are not counted as
  // the movie's.
  const size_t from0 = log(0).size(), from1 = log(1).size();
  EXPECT_EQ(movie_request_play("red_blue.tom", 1), 1);
  EXPECT_EQ(movie_is_active(), 1);  // before the MOVIE task has opened it
  EXPECT_EQ(movie_step(), 0);       // opens
  EXPECT_EQ(movie_request_play("red_blue.tom", 1), 0);  // refused while playing
  for (size_t from : {from0, from1}) {
    const std::vector<std::string> &l = log(from == from0 ? 0 : 1);
    // 512 x 512, one level, X8R8G8B8: system memory, then the default pool; the cleared copy.
    EXPECT_EQ(lines(l, from, "create_texture"),
              (std::vector<std::string>{"create_texture 512 512 1 0 22 2 -> ok", "create_texture 512 512 1 0 22 0 -> ok"}));
    EXPECT_EQ(lines(l, from, "copy_rects"), std::vector<std::string>{"copy_rects 0 0 512 512 -> 0 0 ok"});
  }
  movie_draw_call c{};
  EXPECT_FALSE(movie_draw_call_for(0, &c));  // nothing copied yet
  const size_t copied0 = log(0).size();
  EXPECT_EQ(frame(), 0);
  EXPECT_EQ(movie_frames_copied(), 1);
  EXPECT_FALSE(movie_draw_call_for(0, &c));  // the first frame is not drawn
  // Half of the 1024 x 480 picture: 512 wide, 480 high. The texture is 512 high, so its last 32
  // rows keep what the clearing copy put there, and the source rectangle below stops at 480.
  EXPECT_EQ(lines(log(0), copied0, "copy_rects"), std::vector<std::string>{"copy_rects 0 0 512 480 -> 0 0 ok"});
  EXPECT_EQ(frame(), 0);
  for (int s = 0; s < 2; s++) {
    ASSERT_TRUE(movie_draw_call_for(s, &c));
    d3d_surface_desc desc{};
    c.texture->get_level_desc(0, &desc);
    EXPECT_EQ(desc.pool, d3d_pool_default);
    EXPECT_EQ(desc.format, d3d_fmt_x8r8g8b8);
    EXPECT_EQ(c.source.left, 0);
    EXPECT_EQ(c.source.top, 0);
    EXPECT_EQ(c.source.right, 512);
    EXPECT_EQ(c.source.bottom, 480);
    EXPECT_EQ(c.width, 512);
    EXPECT_EQ(c.height, 512);
    EXPECT_EQ(c.color, 0xFFFFFFFFu);
    EXPECT_EQ(c.flags, 5u);
    EXPECT_EQ(c.set_format, 1);
  }
  // The callback draws one rectangle with the movie's texture on each screen.
  const size_t drawn = log(1).size();
  gfx_render_frame();
  const std::vector<std::string> after = lines(log(1), drawn, "draw_primitive_up");
  EXPECT_GE(after.size(), 2u);  // the movie and the final copy

  // Frames copied stop counting at 4; the movie ends by itself and everything goes.
  int guard = 0;
  while (movie_is_active() && guard++ < 100) frame();
  EXPECT_EQ(movie_is_active(), 0);
  EXPECT_EQ(movie_frames_copied(), 0);
  EXPECT_FALSE(movie_draw_call_for(0, &c));
  int64_t cur = 0, stop = 0;
  EXPECT_EQ(movie_get_positions(&cur, &stop), 0);
  EXPECT_EQ(cur, -1);
  EXPECT_EQ(stop, -1);
  // There are four slots, numbered from 0. Getting 0 to 3 in order shows that all of them were
  // empty; a slot still held by the movie would shift the numbers.
  for (int i = 0; i < 4; i++) EXPECT_EQ(gfx_add_frame_callback(+[] {}), i);  // the movie's slot is free
  gfx_clear_frame_callbacks();
  // Nothing of the movie is left in the default pool: the device resets.
  device(0)->force_loss(0);
  EXPECT_EQ(device(0)->test_cooperative_level(), d3d_err_device_not_reset);
  // A reset is refused while default-pool resources are alive. gfx_reset_device gives up those the
  // renderer knows of, so a texture left over from the movie would make the last check fail.
  EXPECT_EQ(device(0)->reset(gfx_get_display()->screen[0].present), d3d_err_invalid_call);  // the renderer's own
  gfx_reset_device(0);
  EXPECT_EQ(device(0)->test_cooperative_level(), d3d_ok);
}

TEST_F(movie, one_screen_takes_the_whole_row_into_one_wide_texture) {
  ASSERT_TRUE(start_screens(1));
  const size_t from = log(0).size();
  ASSERT_EQ(movie_request_play("red_blue.tom", 1), 1);
  movie_step();
  frame();
  frame();
  EXPECT_EQ(lines(log(0), from, "create_texture"),
            (std::vector<std::string>{"create_texture 1024 512 1 0 22 2 -> ok", "create_texture 1024 512 1 0 22 0 -> ok"}));
  movie_draw_call c{};
  ASSERT_TRUE(movie_draw_call_for(0, &c));
  EXPECT_EQ(c.source.right, 1024);
  EXPECT_EQ(c.source.bottom, 480);
  EXPECT_EQ(c.width, 1024);
}

TEST_F(movie, a_larger_movie_is_clamped_to_the_textures_and_other_modes_draw_nothing) {
  // Each screen's half is 640 x 600, more than the 512 x 512 texture in both directions, so both
  // sides are cut to 512.
  make_clip("large.tom", clip(4, 1280, 600));
  ASSERT_TRUE(start_screens(2));
  ASSERT_EQ(movie_request_play("large.tom", 1), 1);
  movie_step();
  // Noted after the open, because the clearing copy has the same text as a clamped frame's copy
  // and would make three lines instead of two.
  const size_t from = log(1).size();
  frame();
  frame();
  EXPECT_EQ(lines(log(1), from, "copy_rects"), std::vector<std::string>(2, "copy_rects 0 0 512 512 -> 0 0 ok"));
  movie_draw_call c{};
  ASSERT_TRUE(movie_draw_call_for(1, &c));
  EXPECT_EQ(c.source.right, 512);
  EXPECT_EQ(c.source.bottom, 512);
  movie_request_stop();
  frame();
  EXPECT_EQ(movie_is_active(), 0);

  ASSERT_EQ(movie_request_play("red_blue.tom", 2), 1);
  movie_step();
  // Three frames go past the second copy, from which a movie in mode 1 has a draw call, so the
  // refusal below comes from the mode.
  for (int i = 0; i < 3; i++) frame();
  EXPECT_GE(movie_frames_copied(), 2);
  EXPECT_FALSE(movie_draw_call_for(0, &c));  // decoded, not drawn
}

TEST_F(movie, the_volume_is_clamped_and_taken_by_the_next_open) {
  const struct {
    int32_t set, kept;
  } cases[] = {{-20000, -10000}, {100, 0}, {-400, -400}, {-10000, -10000}};
  for (const auto &c : cases) {
    movie_set_volume(c.set);
    EXPECT_EQ(movie_get_volume(), c.kept) << c.set;
  }
  ASSERT_TRUE(start_screens(2));
  movie_set_volume(-400);
  ASSERT_EQ(movie_request_play("red_blue.tom", 1), 1);
  movie_set_volume(-1000);  // after the request, before the open: still taken
  movie_step();
  movie_set_volume(0);  // during play: the next movie's
  const auto &calls = sound_record_calls();
  auto open = std::find_if(calls.begin(), calls.end(), [](const sound_call &c) { return c.op == std::string("sound_stream_open"); });
  ASSERT_NE(open, calls.end());
  EXPECT_EQ(open->a, -1000);
  movie_release();
  EXPECT_EQ(sound_record_calls().back().op, std::string("sound_stream_close"));
}

TEST_F(movie, positions_follow_the_movie_clock_one_frame_period_a_frame) {
  ASSERT_TRUE(start_screens(2));
  int64_t cur = 0, stop = 0;
  EXPECT_EQ(movie_get_positions(&cur, &stop), 0);
  ASSERT_EQ(movie_request_play("red_blue.tom", 1), 1);
  movie_step();
  std::vector<int64_t> seen;
  for (int i = 0; i < 4; i++) {
    frame();
    ASSERT_EQ(movie_get_positions(&cur, &stop), 1);
    seen.push_back(cur);
  }
  // These are multiples of 1000000 / 3 with the fraction dropped: frame 2 gives 666666 and frame 3
  // gives 1000000. Adding up 333333 each time would give 999999 at frame 3, so the rounding must
  // not build up.
  EXPECT_EQ(seen, (std::vector<int64_t>{0, 333333, 666666, 1000000}));
  // Eight periods are 2666664. The wide margin, about four and a half frames, takes the stop
  // position as an estimate only.
  EXPECT_NEAR(static_cast<double>(stop), 8 * 333333.0, 1.5e6);
}

TEST_F(movie, a_missing_or_foreign_file_or_a_long_path_ends_the_movie_at_once_with_one_log_line) {
  ASSERT_TRUE(start_screens(2));
  std::ofstream(data_dir() / "tom" / "text.tom") << "not a movie\n";
  // Longer than 255 by itself, whatever folder is put before it.
  const std::string long_name(300, 'x');
  const struct {
    std::string name, log;
  } cases[] = {
      {"missing.tom", "no such file"},
      {"text.tom", "not a movie"},
      {long_name, "path longer than 255"},
  };
  for (const auto &c : cases) {
    // The request is accepted even for a bad name; the error shows only when movie_step opens the
    // file.
    ASSERT_EQ(movie_request_play(c.name.c_str(), 1), 1);
    ::testing::internal::CaptureStdout();
    // An EXPECT, not an ASSERT: leaving the test here would leave the capture of standard output
    // running.
    EXPECT_EQ(movie_step(), -1) << c.name;
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(movie_is_active(), 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find(c.log), std::string::npos) << out;
    EXPECT_NE(out.find(c.name.substr(0, 20)), std::string::npos) << out;
    // The failed request is dropped, so this step does not try the file again.
    EXPECT_EQ(movie_step(), 0);  // idle again
  }
}

TEST_F(movie, a_truncated_file_plays_to_the_break_and_ends) {
  make_clip("whole.tom", clip(40));
  // The cut copy is made anew each time, and whole.tom stays complete for later runs.
  const fs::path cut = data_dir() / "tom" / "cut.tom";
  fs::copy_file(data_dir() / "tom" / "whole.tom", cut, fs::copy_options::overwrite_existing);
  fs::resize_file(cut, fs::file_size(cut) / 2);
  ASSERT_TRUE(start_screens(2));
  ASSERT_EQ(movie_request_play("cut.tom", 1), 1);
  EXPECT_EQ(movie_step(), 0);
  int frames = 0;
  while (movie_is_active() && frames < 100) {
    frame();
    frames++;
  }
  EXPECT_EQ(movie_is_active(), 0);
  // More than 5 shows that the part before the break was played, fewer than 40 that the end came
  // before the full length.
  EXPECT_GT(frames, 5);
  EXPECT_LT(frames, 40);
}

TEST_F(movie, a_lost_screen_gives_its_texture_up_for_the_reset_and_the_movie_goes_on) {
  // Thirty frames outlast the ten run here, so the movie cannot end by itself before the checks.
  make_clip("long.tom", clip(30));
  ASSERT_TRUE(start_screens(2));
  ASSERT_EQ(movie_request_play("long.tom", 1), 1);
  movie_step();
  for (int i = 0; i < 3; i++) frame();
  device(1)->force_loss(1);
  for (int i = 0; i < 6; i++) frame();
  EXPECT_EQ(device(1)->test_cooperative_level(), d3d_ok);
  movie_draw_call c{};
  ASSERT_TRUE(movie_draw_call_for(1, &c));  // recreated
  ASSERT_TRUE(movie_draw_call_for(0, &c));
  EXPECT_EQ(movie_is_active(), 1);
  int64_t before = 0, after = 0, stop = 0;
  movie_get_positions(&before, &stop);
  frame();
  movie_get_positions(&after, &stop);
  // The margin of 1 is for the dropped fractions: a step is 333333 or 333334, as from 666666 to
  // 1000000.
  EXPECT_NEAR(static_cast<double>(after - before), 333333.0, 1.0);
}

TEST_F(movie, without_a_free_callback_slot_the_movie_plays_undrawn_and_says_so_once) {
  ASSERT_TRUE(start_screens(2));
  for (int i = 0; i < 4; i++) gfx_add_frame_callback(+[] {});
  ASSERT_EQ(movie_request_play("red_blue.tom", 1), 1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(movie_step(), 0);
  for (int i = 0; i < 3; i++) frame();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_NE(out.find("no free frame-callback slot"), std::string::npos) << out;
  EXPECT_EQ(movie_frames_copied(), 3);
  movie_release();
  // 4 is the answer when the table is full. A lower number would mean that the release had freed a
  // slot the movie never owned.
  for (int i = 0; i < 4; i++) EXPECT_EQ(gfx_add_frame_callback(+[] {}), 4);  // the others' slots stay
  gfx_clear_frame_callbacks();
}

TEST_F(movie, the_renderer_shutdown_releases_a_playing_movie) {
  ASSERT_TRUE(start_screens(2));
  ASSERT_EQ(movie_request_play("red_blue.tom", 1), 1);
  movie_step();
  frame();
  gfx_shutdown();  // releases the movie before the devices
  EXPECT_EQ(movie_is_active(), 0);
  int64_t cur = 0, stop = 0;
  EXPECT_EQ(movie_get_positions(&cur, &stop), 0);
  EXPECT_EQ(movie_step(), 0);
}

}  // namespace

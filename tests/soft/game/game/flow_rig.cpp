// The game-flow test rig.
#include "tests/soft/game/game/flow_rig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/coin.h"
#include "core/ini.h"
#include "core/main_loop.h"
#include "core/settings.h"
#include "core/sound.h"
#include "core/thread_table.h"
#include "game/game_flow.h"
#include "game/screens.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/load.h"
#include "gfx/math.h"
#include "gfx/model_table.h"
#include "io/dio.h"
#include "io/gunsensor.h"
#include "io/input.h"
#include "io/wcdio.h"
#include "platform/crt/rand.h"
#include "platform/d3d/direct3d.h"
#include "platform/d3d/recording.h"
#include "testmode/test_mode.h"
#include "tools/datakit/campath_kit.h"

namespace {
d3d_object *make_recording() { return d3d_create_recording_object(2, d3d_default_caps(), 0); }

void join_threads() {
  for (int i = 0; i < 20000; i++) {
    thread_join_all_done();
    thread_reap();
    bool running = false;
    for (int k = 0; k < kThreadSlots; k++) {
      worker_thread *w = thread_slot(k);
      if (w && w->in_use.load() && std::string(w->name) == "MODELNAME") running = true;
    }
    if (!running) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void write_file(const std::string &path, const std::vector<uint8_t> &b) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Every stage's camera-path file in the data folder the game reads ("../data"): one path of
// 180 keys without markers, so a stage ends after 90 frames unless something ends it first.
void write_stage_paths() {
  kit_campath c;
  c.paths.push_back(kit_campath_line(0, 180, 0, 1.6f, -4, 8, 0, {}));
  const std::vector<uint8_t> b = kit_campath_file(c);
  std::filesystem::create_directories("../data/path");
  for (const auto &[name, id] : kit_campath_names()) write_file("../data/path/" + name, b);
}

bool loader_idle() { return mdl_is_queue_empty() && !mdl_loader_busy(); }

// Steps the model loader until its queue is taken and it is idle. The file reads behind a load
// finish in their own time; a step count bounds a loader that never settles.
void settle_loader() {
  for (long i = 0; i < 50000000 && !loader_idle(); ++i) {
    mdl_loader_step();
    std::this_thread::yield();
  }
}
}  // namespace

int flow_field(const std::string &line, const std::string &name) {
  const std::string key = " " + name + "=";
  const size_t at = line.find(key);
  if (at == std::string::npos) return -1;
  return std::atoi(line.c_str() + at + key.size());
}

std::vector<std::string> stage_trace_lines(const std::string &log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("stage: ", 0) == 0) out.push_back(l.substr(7));
  return out;
}

size_t find_trace_line(const std::vector<std::string> &lines, const std::string &text, size_t from) {
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return i;
  return lines.size();
}

flow_rig::flow_rig(const std::string &ini, const std::function<void()> &setup) {
  sys_reset_for_tests();
  write_stage_paths();
  ini_load_text(ini.c_str(), static_cast<int>(ini.size()));
  cfg_fill_defaults(cfg_get_block());
  if (setup) setup();
  mtx_init_dispatch();  // the matrix routines, as the system start fills them (camera hooks use them)
  rnd_seed(0);
  crt_srand(1);
  sound_record_reset();
  snd_set_links(nullptr);
  snd_apply_settings();
  d3d_set_object_factory(make_recording);
  for (int i = 0; i < 20 && gfx_init_step() != 1; i++) {
  }
  rig_start_io(io);
  gunsensor_set_port(io.sensor_port());
  gunsensor_init(2, 1);
  for (int g = 0; g < 4; ++g) {
    gunsensor_set_calibration(g, gunsensor_cal{0, 0, -1.0f, 1.0f, -1.0f, 1.0f});
    gunsensor_set_smoothing(g, 0);
  }
  EXPECT_TRUE(rig_run_until([] { return input_poll_bus_start() == 1; }, 20000));
  EXPECT_TRUE(rig_run_until([] { return dio_start_result() == 1 && wcdio_start_result() == 1; }, 2000));
  input_raw_reset();
  input_logical_reset();
  coin_init();
  sys_set_display_stage(2);
  sys_choose_mode();
  node.step = 0;
  node.step2 = 1;  // GAMEMAIN's start-up is the main loop's business
}

flow_rig::~flow_rig() {
  gfx_shutdown();
  join_threads();
  d3d_set_object_factory(nullptr);
  ini_load_text("", 0);
  sys_reset_for_tests();
}

void flow_rig::at_frame(int f, const std::string &line) { lines_.emplace(f, line); }
void flow_rig::at_frame(int f, std::function<void()> fn) { calls_.emplace(f, std::move(fn)); }

void flow_rig::step() {
  for (auto [it, end] = lines_.equal_range(frame); it != end; ++it) {
    std::string err;
    EXPECT_TRUE(iobsim_command(io.sim, it->second, &err)) << err;
  }
  for (int i = 0; i < 8; ++i) {  // the gun sensors' poller, every 3 ms
    gunsensor_poll_step();
    rig_advance(3);
  }
  rig_frame();
  coin_update();
  for (auto [it, end] = calls_.equal_range(frame); it != end; ++it) it->second();
  if (end_demos && game_in_stage_intro()) intro_allow_end();
  const int mode = sys_get_mode();
  last = mode == 1 ? game_main_run(&node) : test_mode_step(&node);
  if (last < 0) {  // as GAMEMAIN: the other mode starts from its step 0
    node.step = 0;
    if (last != -2) sys_toggle_mode();
  }
  if (render) {
    for (int sc = 0; sc < gfx_max_screens; ++sc)
      if (gfx_get_display()->screen[sc].device) draw_log(sc).clear();  // this frame's calls only
    gfx_render_frame();
  }
  char line[256];
  game_flow_format(line, sizeof line);
  const char *tail = std::strstr(line, " top=");
  if (tail && last_trace_ != tail) {
    last_trace_ = tail;
    trace.emplace_back(line);
  }
  for (sound_call &c : sound_record_take()) sounds.push_back(c);
  if (loads_) settle_loader();
  ++frame;
}

bool flow_rig::boot_load() {
  // The boot load waits for the gun pack inside a step, so the loader runs beside it here; a
  // plain thread that never sleeps, since the game's loader thread would sleep on the rig's clock.
  std::atomic<bool> stop{false};
  std::thread loader([&] {
    while (!stop.load()) {
      mdl_loader_step();
      std::this_thread::yield();
    }
  });
  load_reset_arena();
  int r = 0;
  for (int i = 0; i < 20000 && r != 1 && !load_failed(); ++i) {
    r = load_run_step();
    for (long k = 0; k < 50000000 && !loader_idle(); ++k) std::this_thread::yield();
  }
  stop = true;
  loader.join();
  if (r != 1) return false;
  mdl_set_resident_mark();
  mtx_init_dispatch();  // the kit's scenery is placed with the math routines
  loads_ = true;
  return true;
}

void flow_rig::use_kit_path(int stage, const char *file) {
  write_file(std::string("../data/path/") + file, kit_campath_file(kit_stage_campath(stage, false)));
}

void flow_rig::run(int frames) {
  for (int i = 0; i < frames; ++i) step();
}

bool flow_rig::run_until(const std::function<bool()> &pred, int limit) {
  for (int i = 0; i < limit; ++i) {
    step();
    if (pred()) return true;
  }
  return false;
}

std::vector<std::string> &flow_rig::draw_log(int s) { return d3d_recording_log(gfx_get_display()->screen[s].device); }

std::vector<int> flow_rig::field_path(const std::string &name) const {
  std::vector<int> out;
  for (const std::string &l : trace) {
    const int v = flow_field(l, name);
    if (out.empty() || out.back() != v) out.push_back(v);
  }
  return out;
}

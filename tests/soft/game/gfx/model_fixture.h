// Model tests: the kit's packs written into a folder of the test, the renderer started on it
// (recording devices or GL) and the real loader thread, or the loader stepped by hand.
#pragma once
#include "render_fixture.h"

#include "core/fatal.h"
#include "core/main_loop.h"
#include "core/thread_table.h"
#include "gfx/load.h"
#include "gfx/math.h"
#include "gfx/model_files.h"
#include "gfx/model_table.h"
#include "gfx/xform.h"
#include "platform/os/clock.h"
#include "tools/datakit/model_kit.h"
#ifdef HB_DATAKIT_EXE
#include "tools/datakit/anime_kit.h"  // kit_game_packs
#endif

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

// The model GL tests' view: from `eye` towards `at` through a narrow frustum, one white light along
// -z over `ambient`, depth on, no fog, no culling.
inline void set_lit_view(vec3 eye, vec3 at, uint32_t ambient) {
  d3d_device *d = g_gfx_device;
  matrix44 view, proj;
  xf_look_at_rh(&view, eye, at, {0, 1, 0});
  xf_perspective_off_center_rh(&proj, -0.4f, 0.4f, -0.3f, 0.3f, 1, 100);
  d->set_transform(d3d_ts_view, xf_to_device(view));
  d->set_transform(d3d_ts_projection, xf_to_device(proj));
  d3d_light l{};
  l.type = d3d_light_directional;
  l.diffuse = {1, 1, 1, 1};
  l.direction = {0, 0, -1};
  d->set_light(0, l);
  d->light_enable(0, 1);
  d->set_render_state(d3d_rs_lighting, 1);
  d->set_render_state(d3d_rs_ambient, ambient);
  d->set_render_state(d3d_rs_zenable, 1);
  d->set_render_state(d3d_rs_zwriteenable, 1);
  d->set_render_state(d3d_rs_fogenable, 0);
  d->set_render_state(d3d_rs_cullmode, d3d_cull_none);
}

// One folder per case, so that cases of one binary may run side by side.
inline std::string model_data_dir(const std::string &name) {
  const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string c = t ? std::string("_") + t->test_suite_name() + "." + t->name() : std::string();
  return (std::filesystem::current_path() / ("model_data_" + name + c)).string();
}

// A fresh data folder `<name>/data` with the kit's shader textures, made the data directory.
inline std::string fresh_data_dir(const std::string &name) {
  const std::string root = model_data_dir(name);
  std::filesystem::remove_all(root);
  const std::string kit = std::string("'") + HB_DATAKIT_EXE + "' --out '" + root + "' --only shader > /dev/null";
  EXPECT_EQ(std::system(kit.c_str()), 0);
  const std::string dir = root + "/data";
  setenv("HB_DESIGN_LOCAL_DIR", dir.c_str(), 1);
  return dir;
}

// Writes `packs` (default: the kit's) into a fresh data folder.
inline std::string use_model_data(const std::string &name, const std::vector<kit_pack> &packs = kit_model_packs()) {
  const std::string dir = fresh_data_dir(name);
  EXPECT_TRUE(kit_write_model_tree(dir, packs));
  return dir;
}

inline std::string use_broken_model_data(const char *variant) {
  const std::string dir = fresh_data_dir(std::string("broken_") + variant);
  EXPECT_TRUE(kit_write_broken_model_tree(dir, variant));
  return dir;
}

// Waits (up to 20 s) for a condition; false on time-out.
inline bool wait_for(const std::function<bool()> &cond) {
  for (int i = 0; i < 20000; i++) {
    if (cond()) return true;
    os_sleep_ms(1);
  }
  return cond();
}

class model_test : public renderer_test {
protected:
  void SetUp() override {
    sys_reset_for_tests();
    fatal_reset_for_tests();
  }
  void TearDown() override {
    stop_loader();
    renderer_test::TearDown();
    join_index_thread();
    unsetenv("HB_DESIGN_LOCAL_DIR");
    sys_reset_for_tests();
    fatal_reset_for_tests();
  }
  void start_loader() {
    loader_ = thread_create(mdl_loader_thread, "MODELLOAD", 2);
    ASSERT_NE(loader_, nullptr);
    loader_->start();
  }
  void stop_loader() {
    if (!loader_) return;
    loader_->request_stop();
    wait_for([&] { return loader_->finished.load() != 0; });
    thread_join_all_done();
    thread_reap();
    loader_ = nullptr;
  }
  // The renderer in develop mode on the data folder; with `thread` the real loader runs the boot
  // packs, otherwise the test steps the loader (`pump`).
  bool start_models(bool recording, bool thread = true, const std::string &ini = "NR_SCREEN 2\n") {
    set_ini("DEVELOP_MODE 1\n" + ini);
    sys_read_develop_mode();
    d3d_set_object_factory(recording ? make_recording_object : nullptr);
    if (thread) start_loader();
    for (int i = 0; i < 200000; i++) {
      const int r = gfx_init_step();
      if (r == 1) return started_ = true;
      if (r < 0) return false;
      if (!thread) pump();
      else os_sleep_ms(1);
    }
    return false;
  }
  // Steps the loader by hand until its queue is taken and it is idle.
  void pump(int limit = 10000) {
    for (int i = 0; i < limit; i++) {
      mdl_loader_step();
      if (mdl_is_queue_empty() && !mdl_loader_busy()) return;
    }
  }
#ifdef HB_DATAKIT_EXE
  // The kit's game packs and motion data written into folder `name` (`edit` may change the tree at
  // its root first), the renderer started on GL, the boot load run to its end, then `packs` loaded.
  void boot_kit(const std::string &name, std::initializer_list<const char *> packs,
                const std::function<void(const std::string &)> &edit = {}) {
    const std::string dir = use_model_data(name, kit_game_packs());
    const std::string root = dir.substr(0, dir.size() - 5);
    const std::string kit = std::string("'") + HB_DATAKIT_EXE + "' --out '" + root + "' --only anime > /dev/null";
    ASSERT_EQ(std::system(kit.c_str()), 0);
    if (edit) edit(root);
    ASSERT_TRUE(start_models(false));
    mtx_init_dispatch();
    load_reset_arena();
    int frames = 0;
    while (load_run_step() == 0 && frames < 20000 && !load_failed()) frames++, os_sleep_ms(1);
    char fatal[18];
    fatal_last_text(fatal);
    ASSERT_FALSE(load_failed()) << fatal;
    for (const char *p : packs) ASSERT_EQ(mdl_load_pack_wait(mdl_find_pack(p)), 1) << p;
    load_reset_objects();
  }
#endif
  static int pack(const char *name) { return mdl_find_pack(name); }
  static model_handle model(const char *p, const char *name) { return mdl_find_model(p, name); }
  worker_thread *loader_ = nullptr;
};

// The fatal code last raised ("" when none).
inline std::string last_fatal() {
  char text[18];
  fatal_last_text(text);
  return text;
}

// The loader: requests and tickets, the stack-like unloads, the resident mark, refused requests,
// bad files and device resets (recording devices; the real loader thread unless stepped by hand).
#include "model_fixture.h"

#include "gfx/model_local.h"
#include "gfx/prim2d.h"

#include <thread>

namespace {

class model_loader : public model_test {
protected:
  std::vector<int32_t> counters() {
    std::vector<int32_t> c(6);
    mdl_get_counters(c.data());
    return c;
  }
};

TEST_F(model_loader, loaded_pack_completes_at_once_and_reads_nothing) {
  use_model_data("again");
  ASSERT_TRUE(start_models(true));
  const auto before = counters();
  const size_t log_before = log(0).size();
  EXPECT_EQ(mdl_load_pack_wait(pack("CMN")), 1);
  EXPECT_EQ(counters(), before);
  EXPECT_EQ(mdl_count_loaded_packs(), 4);
  for (size_t i = log_before; i < log(0).size(); i++) EXPECT_EQ(log(0)[i].rfind("create_", 0), std::string::npos);
}

// Stepped by hand so that the unload arrives while the load is half done.
TEST_F(model_loader, unload_behind_a_load_cancels_it_and_frees_everything_after) {
  use_model_data("cancel");
  ASSERT_TRUE(start_models(true, false));
  mdl_set_resident_mark();
  const auto mark = counters();
  mdl_request_load(pack("GUNS"));
  pump();
  ASSERT_EQ(mdl_is_load_done(), 1);
  ASSERT_EQ(mdl_count_loaded_packs(), 5);
  mdl_request_load(pack("TEST"));
  for (int i = 0; i < 6; i++) mdl_loader_step();  // models made, textures under way
  ASSERT_EQ(mdl_count_loaded_packs(), 6);
  EXPECT_EQ(mdl_is_load_done(), 0);
  mdl_unload_from_row(4);  // GUNS and everything after it
  EXPECT_EQ(mdl_get_model(model("GUNS", "GUN_BOX")), nullptr);  // hidden at once
  pump();
  EXPECT_EQ(mdl_is_load_done(), 1);  // the cancelled load completed, as failed
  EXPECT_EQ(mdl_count_loaded_packs(), 4);
  EXPECT_EQ(counters(), mark);
  EXPECT_EQ(mdl_get_pack_row(pack("TEST")), -1);
  for (int s = 0; s < 2; s++)
    for (int i = mark[1]; i < mdl_slots; i++) ASSERT_EQ(mdl_tab().vb[s][i], nullptr) << s << " " << i;
  for (int i = mark[2]; i < mdl_slots; i++) ASSERT_EQ(mdl_tab().tex[0][i], nullptr) << i;
  // The freed rows take the next load from the mark again.
  mdl_request_load(pack("TEST"));
  pump();
  EXPECT_EQ(mdl_get_loaded_pack(pack("TEST"))->first_model, mark[1]);
}

TEST_F(model_loader, unloading_a_resident_pack_frees_only_above_the_mark) {
  use_model_data("resident");
  ASSERT_TRUE(start_models(true));
  mdl_set_resident_mark();
  const auto mark = counters();
  const model_handle kept = model("TEST", "ZL_BOX");
  ASSERT_EQ(mdl_load_pack_wait(pack("TEST")), 1);
  ASSERT_NE(mdl_get_model(kept), nullptr);
  mdl_unload_from_row(1);  // a resident row
  EXPECT_EQ(mdl_get_model(kept), nullptr);
  ASSERT_TRUE(wait_for([] { return mdl_count_loaded_packs() == 4; }));
  ASSERT_TRUE(wait_for([] { return mdl_is_queue_empty() && !mdl_loader_busy(); }));
  EXPECT_EQ(counters(), mark);
  EXPECT_NE(mdl_get_model(model("GCMN", "GC_BOX")), nullptr);
  // A handle kept over the unload draws nothing.
  const size_t from = log(0).size();
  mdl_draw(kept);
  mdl_draw_simple(kept);
  EXPECT_EQ(log(0).size(), from);
  // Unloading the stage packs of a fresh load.
  ASSERT_EQ(mdl_load_pack_wait(pack("TEST")), 1);
  mdl_unload_nonresident();
  ASSERT_TRUE(wait_for([] { return mdl_count_loaded_packs() == 4; }));
  EXPECT_EQ(mdl_get_model(kept), nullptr);
}

// The 2D queue takes raw texture pointers and draws them in the next frame. An unload between
// the two leaves the pointers to the loader, which may free the pack's textures at once: they must
// stay alive until that frame is drawn (under ASan a use after free otherwise).
TEST_F(model_loader, textures_queued_before_an_unload_live_until_the_frame_is_drawn) {
  use_model_data("queued");
  ASSERT_TRUE(start_models(true, false));
  mdl_set_resident_mark();
  mdl_request_load(pack("TEST"));
  pump();
  const model_handle first = static_cast<model_handle>(static_cast<uint32_t>(pack("TEST")) << 24);
  d3d_texture *queued[2] = {mdl_get_texture(first, 0), mdl_get_texture(first, 1)};
  ASSERT_NE(queued[0], nullptr);
  ASSERT_NE(queued[1], nullptr);
  prim2d_draw_sprite(0, 0, 64, 64, 0, 0, 1, 1, 0, 0xFFFFFFFFu, queued, 5, 2, 0);
  mdl_unload_nonresident();
  pump();  // the loader has taken the unload and emptied the slots
  ASSERT_EQ(mdl_count_loaded_packs(), 4);
  EXPECT_EQ(mdl_get_texture(first, 0), nullptr);
  EXPECT_EQ(queued[0]->ref_count(), 1u);  // still alive: the loader only let go of it
  for (int s = 0; s < 2; s++) log(s).clear();
  gfx_render_frame();
  for (int s = 0; s < 2; s++) {  // the sprite (two triangles from vertex 0) drew with its texture
    const std::vector<std::string> &l = log(s);
    size_t at = 2;
    while (at < l.size() && l[at] != "draw_primitive 4 0 2") at++;
    ASSERT_LT(at, l.size()) << s;
    EXPECT_EQ(l[at - 2], "set_texture 0 texture") << s;
  }
  // A later load takes the same slots again.
  mdl_request_load(pack("TEST"));
  pump();
  EXPECT_NE(mdl_get_texture(first, 0), nullptr);
}

TEST_F(model_loader, cancelled_waiter_ends_with_failure) {
  use_model_data("waiter");
  ASSERT_TRUE(start_models(true));
  mdl_set_resident_mark();
  mdl_loader_hold();
  int result = -1;
  std::thread waiter([&] { result = mdl_load_pack_wait(pack("TEST")); });
  ASSERT_TRUE(wait_for([] { return !mdl_is_queue_empty(); }));
  mdl_request_unload(pack("TEST"));
  mdl_loader_resume();
  waiter.join();
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(wait_for([] { return mdl_is_queue_empty() && !mdl_loader_busy(); }));
  EXPECT_EQ(mdl_count_loaded_packs(), 4);
}

TEST_F(model_loader, full_ring_and_bad_packs_are_refused_as_done) {
  use_model_data("full");
  ASSERT_TRUE(start_models(true));
  mdl_loader_hold();
  for (int i = 0; i < 31; i++) {
    mdl_request_load(pack("CMN"));
    ASSERT_EQ(mdl_is_load_done(), 0) << i;
  }
  mdl_request_load(pack("CMN"));  // the 32nd does not fit
  EXPECT_EQ(mdl_is_load_done(), 1);
  mdl_request_load(-1);
  EXPECT_EQ(mdl_is_load_done(), 1);
  mdl_request_load(mdl_get_pack_count());
  EXPECT_EQ(mdl_is_load_done(), 1);
  mdl_loader_resume();
  EXPECT_EQ(mdl_load_pack_wait(-1), 0);
  ASSERT_TRUE(wait_for([] { return mdl_is_queue_empty() != 0; }));
  EXPECT_EQ(mdl_load_pack_wait(pack("GUNS")), 1);
  EXPECT_EQ(mdl_count_loaded_packs(), 5);
}

// Each broken variant: the load fails with 5-1020-0004 naming the file and the field, frees what it
// took, and the next good load still works.
TEST_F(model_loader, broken_files_fail_their_load_and_name_file_and_field) {
  for (const kit_broken_variant &v : kit_broken_model_variants()) {
    SCOPED_TRACE(v.name);
    use_broken_model_data(v.name);
    sys_reset_for_tests();
    fatal_reset_for_tests();
    testing::internal::CaptureStdout();
    const bool started = start_models(true, false);
    std::vector<int32_t> before;
    if (started && std::string(v.pack) == "TEST") {
      before = counters();
      mdl_request_load(pack("TEST"));
      pump();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(started);
    EXPECT_EQ(last_fatal(), "5-1020-0004");
    const std::string file = std::filesystem::path(v.file).filename().string();
    EXPECT_NE(out.find(std::string(": ") + v.field), std::string::npos) << out;
    if (std::string(v.name) != "boot_missing") {
      EXPECT_NE(out.find(file), std::string::npos) << out;
    }
    if (!before.empty()) {
      EXPECT_EQ(mdl_is_load_done(), 1);
      EXPECT_EQ(counters(), before);  // what the failed load took is free again
      EXPECT_EQ(mdl_get_pack_row(pack("TEST")), -1);
      EXPECT_EQ(mdl_count_loaded_packs(), 4);
    }
    stop_loader();
    gfx_shutdown();
  }
}

// A lost device on screen 1, then 0, then during the boot packs: every pack comes back.
TEST_F(model_loader, reset_screen_gets_every_loaded_pack_back) {
  use_model_data("reset");
  ASSERT_TRUE(start_models(true));
  ASSERT_EQ(mdl_load_pack_wait(pack("TEST")), 1);
  auto filled = [&](int s) {
    int vbs = 0, texs = 0;
    for (int i = 0; i < mdl_slots; i++) vbs += mdl_tab().vb[s][i] != nullptr, texs += mdl_tab().tex[s][i] != nullptr;
    return std::pair<int, int>(vbs, texs);
  };
  const auto want0 = filled(0), want1 = filled(1);
  ASSERT_GT(want1.first, 10);
  for (int s : {1, 0}) {
    const size_t from = log(s).size();
    device(s)->force_loss(1);
    for (int f = 0; f < 4; f++) gfx_render_frame();
    ASSERT_EQ(device(s)->test_cooperative_level(), d3d_ok) << s;
    EXPECT_EQ(filled(0), want0) << s;
    EXPECT_EQ(filled(1), want1) << s;
    int made = 0;
    for (size_t i = from; i < log(s).size(); i++) made += log(s)[i].rfind("create_vertex_buffer", 0) == 0;
    EXPECT_GE(made, (s ? want1 : want0).first);
    EXPECT_NE(mdl_get_model(model("TEST", "ZL_BOX")), nullptr);
  }
}

TEST_F(model_loader, reset_during_boot_packs_completes_them_on_every_screen) {
  use_model_data("boot_reset");
  set_ini("DEVELOP_MODE 1\nNR_SCREEN 2\n");
  sys_read_develop_mode();
  d3d_set_object_factory(make_recording_object);
  int r = 0;
  bool lost = false;
  for (int i = 0; i < 100000 && r == 0; i++) {
    r = gfx_init_step();
    if (!lost && mdl_count_loaded_packs() == 1) {
      device(1)->force_loss(1);
      lost = true;
    }
    mdl_loader_step();
  }
  ASSERT_EQ(r, 1);
  ASSERT_TRUE(lost);
  for (int f = 0; f < 4; f++) gfx_render_frame();
  pump();
  started_ = true;
  int v0 = 0, v1 = 0;
  for (int i = 0; i < mdl_slots; i++) v0 += mdl_tab().vb[0][i] != nullptr, v1 += mdl_tab().vb[1][i] != nullptr;
  EXPECT_EQ(v0, v1);
  EXPECT_EQ(mdl_count_loaded_packs(), 4);
}

}  // namespace

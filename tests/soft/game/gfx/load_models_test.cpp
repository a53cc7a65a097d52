// The loader with the model loader thread on the kit's packs (recording devices): the boot load,
// enemy sets with their "B" packs, set items naming a model, followers and drawn handles.
#include "gfx/dlist.h"
#include "gfx/load.h"
#include "gfx/motion.h"
#include "gfx/obj_draw.h"
#include "gfx/object.h"
#include "model_fixture.h"
#include "gfx/xform.h"
#include "platform/d3dx/texture.h"
#include "tools/datakit/anime_kit.h"

#include <cstdlib>
#include <cstring>

namespace {

class load_models : public model_test {
protected:
  void start(const std::vector<kit_pack> &packs = kit_game_packs()) {
    const std::string dir = use_model_data("load_models", packs);
    const std::string root = dir.substr(0, dir.size() - 5);
    const std::string kit = std::string("'") + HB_DATAKIT_EXE + "' --out '" + root + "' --only anime > /dev/null";
    ASSERT_EQ(std::system(kit.c_str()), 0);
    ASSERT_TRUE(start_models(true));
    mtx_init_dispatch();
    load_reset_arena();
    int frames = 0;
    while (load_run_step() == 0 && frames < 20000 && !load_failed()) frames++, os_sleep_ms(1);
    ASSERT_FALSE(load_failed()) << last_fatal();
  }
  int run_set(const std::function<int()> &step) {
    for (int i = 0; i < 20000; i++) {
      if (step() == 1) return 1;
      if (load_failed()) return -1;
      os_sleep_ms(1);
    }
    return 0;
  }
};

TEST_F(load_models, BootLoadThenSetsWithTheirBPacks) {
  start();
  EXPECT_EQ(model_type_count(), static_cast<int>(kit_default_model_types().size()));
  const model_type *e0 = model_type_find("ENEMY00");
  ASSERT_NE(e0, nullptr);
  EXPECT_EQ(e0->level_count, 1);
  EXPECT_EQ(e0->joints[0].model, mdl_find_model("ENEMY00", "BODY"));
  EXPECT_EQ(model_type_find("PLAYER01")->file->levels[1].body, mdl_find_model("PLAYER01", "SKIN"));
  EXPECT_EQ(e0->variation_mask, 0b11);  // codes 20, 21 (group 0) and 30 (group 1)
  EXPECT_EQ(load_demo_type_missing(), 0);
  EXPECT_NE(mdl_get_pack_row(mdl_find_pack("GUNS")), -1);

  // Before the objects are reset the sets wait; then "S3_enemy" loads its packs and "BENEMY00".
  EXPECT_EQ(load_stage_eset(2, 1), 0);
  load_reset_objects();
  EXPECT_EQ(mdl_get_pack_row(mdl_find_pack("BENEMY00")), -1);
  ASSERT_EQ(run_set([] { return load_stage_eset(2, 1); }), 1) << last_fatal();
  EXPECT_NE(mdl_get_pack_row(mdl_find_pack("DOG01")), -1);
  EXPECT_NE(mdl_get_pack_row(mdl_find_pack("BENEMY00")), -1);
  EXPECT_EQ(load_eset_item_count(), 14);  // with the stage's vehicles and its boss
  EXPECT_EQ(load_eset_model_id(2), mdl_find_model("ENEMY01", "LIMB"));
  EXPECT_EQ(load_eset_model_id(0), static_cast<model_handle>(-1));  // a plain pack name
  EXPECT_EQ(load_eset_model_id(4), mdl_find_model("CMN", "ZL_TARGET01"));  // the shooting targets
  EXPECT_EQ(load_eset_model_id(6), static_cast<model_handle>(-1));
  model_object *o = load_eset_create_object(0);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->type, e0);
  EXPECT_EQ(load_eset_create_object(2), nullptr);  // "ENEMY01_LIMB" is no model type

  // A set the list lacks is a data error.
  load_reset_objects();
  EXPECT_EQ(run_set([] { return load_eset_set("NOSUCH"); }), -1);
  EXPECT_EQ(last_fatal(), "5-1020-0004");
}

TEST_F(load_models, FollowersDrawWithTheirOwner) {
  start();
  dlist_init();
  dlist_init_work_pools();
  model_object *o = obj_create_by_type("ENEMY00");
  ASSERT_NE(o, nullptr);
  // "PACK" carries the follower flag, but only as an attachment: no joint follows.
  obj_spawn_joint_followers(o);
  for (model_joint *j = o->first_joint; j; j = j->next) EXPECT_EQ(j->follower, nullptr);
  model_joint *head = obj_find_joint(o, "N_head");
  const_cast<joint_def *>(head->def)->model = mdl_find_model("ENEMY00", "PACK");
  obj_spawn_joint_followers(o);
  ASSERT_NE(head->follower, nullptr);
  display_object *owner = dlist_create_object(nullptr, nullptr, nullptr);
  o->owner = owner;
  obj_set_pos_rot(o, 1, 2, 3, 0, 0, 0);
  motion_play(o, "walk");
  obj_update(o);
  dlist_update();
  EXPECT_EQ(head->follower->model, head->def->model);
  EXPECT_NEAR(head->follower->position.x, head->world.m[3][0], 1e-5f);
  EXPECT_TRUE(head->follower->flags & dobj_active);
  owner->flags &= ~dobj_active;
  dlist_update();
  EXPECT_FALSE(head->follower->flags & dobj_active);  // drawn exactly when the owner is
  obj_delete(o);
  EXPECT_EQ(head->follower, nullptr);
}

TEST_F(load_models, WithoutTheSecondDemoMaster) {
  std::vector<kit_pack> packs = kit_game_packs();
  for (auto &p : packs)
    if (p.name == "DEMOMASTER02") p.extra_file.clear();
  start(packs);
  EXPECT_EQ(model_type_find("DEMOMASTER02"), nullptr);
  EXPECT_EQ(load_demo_type_missing(), 1);
}

// The GL backend: the rigid figure walks by its root delta with a gun in each hand (the left one
// turned), the skinned one beside it; PNGs of the walk are kept in the test folder.
model_object *g_rigid = nullptr, *g_skinned = nullptr;
void draw_figures() {
  set_lit_view({0, 1, 10}, {0, 1, 0}, 0xFF404040);
  mdl_reset_stage_cache();
  obj_draw(g_rigid);
  obj_draw(g_skinned);
}

class load_models_gl : public load_models {
protected:
  void TearDown() override {
    gfx_remove_frame_callback(draw_figures);
    load_models::TearDown();
  }
  // Mean x of the lit pixels in rows y0..y1; -1 when none.
  static double lit_x(const std::vector<uint8_t> &px, int y0, int y1) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = 0; x < 640; x++)
        if ((rgb_at(px, x, y) & 0xFFFFFF) > 0x101010) sum += x, n++;
    return n ? sum / n : -1;
  }
};

TEST_F(load_models_gl, FiguresWalkByTheirRootDelta) {
  const std::string dir = use_model_data("load_models_gl", kit_game_packs());
  const std::string root = dir.substr(0, dir.size() - 5);
  ASSERT_EQ(std::system((std::string("'") + HB_DATAKIT_EXE + "' --out '" + root + "' --only anime > /dev/null").c_str()), 0);
  ASSERT_TRUE(start_models(false));
  mtx_init_dispatch();
  load_reset_arena();
  for (int i = 0; i < 20000 && load_run_step() == 0 && !load_failed(); i++) os_sleep_ms(1);
  ASSERT_FALSE(load_failed()) << last_fatal();
  g_rigid = obj_create_by_type("ENEMY00");
  g_skinned = obj_create_by_type("PLAYER01");
  ASSERT_TRUE(g_rigid && g_skinned);
  obj_set_pos_rot(g_rigid, -2, 0, 0, 0, 90, 0);
  obj_set_pos_rot(g_skinned, -2, 0, -3, 0, 90, 0);
  for (model_object *o : {g_rigid, g_skinned}) motion_set_cur_root_trans(o, 0), motion_play(o, "walk"), motion_set_cur_root_trans(o, 3);
  obj_attach_guns(g_rigid, 1, 1);
  gfx_set_clear_color(0xFF000000);
  gfx_add_frame_callback(draw_figures);
  std::vector<double> xs;
  for (int f = 0; f <= 40; f++) {
    obj_update_all();
    gfx_render_frame();
    if (f % 10) continue;
    const auto px = front(0);
    d3dx_save_png(("walk_" + std::to_string(f) + ".png").c_str(), px.data(), 640, 480);
    xs.push_back(lit_x(px, 0, 480));
  }
  // 0.05 a frame after the first, none across the seam (frame 29 to 0 holds the same pose).
  EXPECT_NEAR(g_rigid->position.x, -2 + 0.05f * 39, 1e-3f);
  ASSERT_EQ(xs.size(), 5u);
  for (size_t i = 0; i < xs.size(); i++) ASSERT_GE(xs[i], 0) << "nothing drawn in shot " << i;
  // The final copy may mirror the screen: the figures move steadily one way.
  const double step = xs[1] - xs[0];
  EXPECT_GT(std::abs(step), 20.0);
  for (size_t i = 2; i < xs.size(); i++) EXPECT_GT((xs[i] - xs[i - 1]) * step, 0) << i;
}

}  // namespace

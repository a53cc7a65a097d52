// The actors over real model objects: the kit's figure "man1", vehicle "car1" with its crew figure
// "crew1", and walker "walk1", read by the loader's readers from the kit's own files.
#include "actor_fixture.h"

#include "core/fatal.h"
#include "game/game_flow.h"
#include "gfx/load.h"
#include "gfx/load_local.h"
#include "gfx/motion.h"
#include "gfx/object.h"
#include "stage/actor_crew.h"
#include "stage/actor_legs.h"
#include "stage/actor_links.h"
#include "stage/actor_toolkit.h"
#include "stage/enemy_set.h"
#include "stage/hit.h"
#include "tests/soft/game/stage/kit_types.h"

#include <cstring>

namespace {

class actor_links : public actor_test {
protected:
  void SetUp() override {
    actor_test::SetUp();
    fatal_reset_for_tests();
    ASSERT_TRUE(kit_types::load({"man1", "crew1", "car1", "walk1", "ENEMY00"}));
  }
  void TearDown() override {
    actor_test::TearDown();
    load_reset_objects();
    fatal_reset_for_tests();
  }
  // An actor of a category carrying a new model object of a type, posed once.
  actor *with_model(int category, const char *type, vec3 at = {0, 0, 0}) {
    actor *a = spawn(category, 0);
    a->model = obj_create_by_type(type);
    EXPECT_NE(a->model, nullptr) << type;
    if (!a->model) return a;
    obj_set_pos_rot(a->model, at.x, at.y, at.z, 0, 0, 0);
    obj_update_tree(a->model);
    return a;
  }
  static int joint_of(model_object *o, const char *name) {
    model_joint *j = obj_find_joint(o, name);
    return j ? joint_index(j) : -1;
  }
};

TEST_F(actor_links, a_figure_is_hit_in_the_head_only_on_its_head_joint) {
  actor *a = with_model(cat_er, "man1", {2, 0, 5});
  ASSERT_NE(a->model, nullptr);
  EXPECT_STREQ(actor_links_type_name(a->model), "man1");
  actor_kill_class_set(a);  // the kill-class row of "man1": a soldier worth 500
  EXPECT_EQ(a->kill_class, 1);
  EXPECT_EQ(a->score, 500);
  struct {
    int joint;
    int head;
  } cases[] = {{joint_of(a->model, "N_head"), 1}, {joint_of(a->model, "N_trunkB"), 0}, {255, 0}};
  for (const auto &c : cases) {
    shoot(a, 1, 0);
    a->display->hit.record.joint = static_cast<uint8_t>(c.joint);
    EXPECT_EQ(actor_head_hit(a), c.head) << c.joint;
  }
  a->display->hit.hit_prev = 0;
  a->display->hit.record.joint = static_cast<uint8_t>(joint_of(a->model, "N_head"));
  EXPECT_EQ(actor_head_hit(a), 0);  // no hit this frame
  // Positions: the root joint (hip at 1.0) and the head 0.6 above it, where the figure stands.
  vec3 root{}, head{};
  actor_links_root_pos(a->model, &root);
  ASSERT_EQ(actor_links_joint_pos(a->model, "N_head", &head), 1);
  EXPECT_NEAR(root.x, 2, 1e-4f);
  EXPECT_NEAR(root.y, 1.0f, 1e-4f);
  EXPECT_NEAR(root.z, 5, 1e-4f);
  EXPECT_NEAR(head.y, 1.6f, 1e-4f);
  EXPECT_EQ(actor_links_joint_pos(a->model, "N_tail", &head), 0);
  // Joints by index, with their models' names; a hidden one stays hidden.
  int n = 0;
  for (model_joint *j = actor_links_joint_at(a->model, 0); j; j = actor_links_joint_at(a->model, ++n)) {
    pose p{};
    EXPECT_EQ(actor_links_joint_world(a->model, j, &p), 1);
  }
  EXPECT_EQ(n, 7);
  EXPECT_STREQ(actor_links_joint_model_name(actor_links_joint_at(a->model, 2)), "N_head");
  EXPECT_EQ(actor_links_joint_model_name(actor_links_joint_at(a->model, 4)), nullptr);  // "N_lweapon": none
  actor_links_joint_hide(actor_links_joint_at(a->model, 2));
  EXPECT_TRUE(actor_links_joint_at(a->model, 2)->flags & joint_hidden);
}

// The kit's soldiers: a player shot swept through the head sphere is a head shot, one through the
// chest is not; the soldier's display object is made as the enemy set makes it.
TEST_F(actor_links, a_kit_soldier_shot_through_its_head_sphere_is_a_head_shot) {
  actor *a = spawn(cat_er, 0, false);
  enemy_placement e{};
  e.category = cat_er;
  e.model_entry = 0xFF;
  ASSERT_NE(actor_create_objects(a, &e), nullptr);
  a->model = obj_create_by_type("ENEMY00");
  ASSERT_NE(a->model, nullptr);
  obj_set_pos_rot(a->model, 0, 0, 5, 0, 0, 0);
  obj_update_tree(a->model);
  actor_links_root_pos(a->model, &a->display->position);
  vec3 head{}, chest{};
  ASSERT_EQ(actor_links_joint_pos(a->model, "N_head", &head), 1);
  ASSERT_EQ(actor_links_joint_pos(a->model, "Chest", &chest), 1);
  struct {
    const char *aim;
    vec3 at;
    int head;
  } cases[] = {{"head", {head.x, head.y + 0.1f, head.z}, 1}, {"chest", chest, 0}};
  for (const auto &c : cases) {
    obj_add_hit_spheres(a->model, a->display, 1);
    const vec3 from{c.at.x, c.at.y, 0};
    const vec3 step{0, 0, 10};
    ASSERT_EQ(hit_sweep_test(nullptr, nullptr, &from, &step, 0, 1, 0, nullptr, nullptr, nullptr, nullptr), 1) << c.aim;
    hit_frame_end();
    EXPECT_EQ(actor_head_hit(a), c.head) << c.aim;
    hit_frame_end();
  }
}

// On stage 7 a model whose type draws from the "ENEMY10" pack wears head glints from its INIT
// on; they go with the actor. Elsewhere, and for other packs, none.
TEST_F(actor_links, on_stage_7_an_enemy10_model_wears_head_glints_until_its_actor_goes) {
  struct {
    int stage;
    const char *pack;
    bool glints;
  } cases[] = {{7, "ENEMY10", true}, {7, "ENEMY00", false}, {1, "ENEMY10", false}};
  for (const auto &c : cases) {
    game_get_flow()->stage_id = static_cast<int8_t>(c.stage);
    actor *a = spawn_plain();
    a->model = obj_create_by_type("ENEMY00");
    ASSERT_NE(a->model, nullptr);
    a->model->owner = a->display;
    mt_level &level = const_cast<model_type_file *>(a->model->type->file)->levels[0];
    const char *kept = level.pack;
    level.pack = c.pack;
    actor_frame();
    level.pack = kept;
    display_object *glints = static_cast<display_object *>(a->attached_effect);
    EXPECT_EQ(glints != nullptr, c.glints) << c.stage << " " << c.pack;
    actor_delete(a);
    if (glints) {
      EXPECT_EQ(glints->header, nullptr) << "removed with the actor";
    }
  }
  game_get_flow()->stage_id = 0;
}

TEST_F(actor_links, the_crew_figure_sits_at_the_vehicles_null_rises_and_is_hit_in_the_head) {
  actor *car = with_model(cat_er, "car1", {10, 0, 0});
  ASSERT_NE(car->model, nullptr);
  display_object *crew = actor_crew_create(car, "crew1");
  ASSERT_NE(crew, nullptr);
  // Seated at "S_HUMAN" (0.6 below and 0.3 behind the body joint at 0.6), 0.3 down while hidden.
  actor_crew_update(crew);
  obj_update_tree(car->model);
  model_object *figure = car->model->first_child;
  ASSERT_NE(figure, nullptr);
  EXPECT_STREQ(actor_links_type_name(figure), "crew1");
  vec3 hip{};
  actor_links_root_pos(figure, &hip);
  EXPECT_NEAR(hip.x, 10, 1e-4f);
  EXPECT_NEAR(hip.y, 0.6f - 0.6f - 0.3f + 1.0f, 1e-4f);
  EXPECT_NEAR(hip.z, -0.3f, 1e-4f);
  EXPECT_EQ(motion_get_frame_count(figure, nullptr), 20);  // playing "cr_pirot"
  // Risen over 10 frames: 0.15 above the seat, the head nodded 90 degrees on top of the motion.
  actor_crew_rise(crew);
  for (int f = 0; f < crew_move_frames; f++) actor_crew_update(crew);
  obj_update_tree(car->model);
  actor_links_root_pos(figure, &hip);
  EXPECT_NEAR(hip.y, 0.6f - 0.6f + 0.15f + 1.0f, 1e-4f);
  model_joint *head = obj_find_joint(figure, "N_head");
  EXPECT_NEAR(head->override_rot.x, 90.0f, 1e-4f);
  // The vehicle moves: the figure goes with it.
  obj_set_pos_rot(car->model, 12, 0, 0, 0, 0, 0);
  obj_update_tree(car->model);
  actor_links_root_pos(figure, &hip);
  EXPECT_NEAR(hip.x, 12, 1e-4f);
  // A shot into the figure's head joint, then into its trunk.
  crew->hit.hit_prev = 1;
  crew->hit.record.joint = static_cast<uint8_t>(joint_of(figure, "N_head"));
  EXPECT_EQ(actor_crew_head_hit(car, crew), 1);
  crew->hit.record.joint = static_cast<uint8_t>(joint_of(figure, "N_trunkB"));
  EXPECT_EQ(actor_crew_head_hit(car, crew), 0);
  actor_crew_delete(crew);
  EXPECT_EQ(car->model->first_child, nullptr);
  // A vehicle without the null, or a type that does not exist, seats no figure.
  actor *man = with_model(cat_er, "man1");
  EXPECT_EQ(actor_links_create_crew(man->model, "crew1", "cr_pirot", "S_HUMAN"), nullptr);
  EXPECT_EQ(actor_links_create_crew(car->model, "nosuch", "cr_pirot", "S_HUMAN"), nullptr);
}

TEST_F(actor_links, the_walkers_legs_drive_its_joints_and_leave_the_right_calves) {
  actor *w = with_model(cat_eo, "walk1");
  ASSERT_NE(w->model, nullptr);
  actor_leg_ik(w, 0, 10.0f, 0.0f);
  const struct {
    const char *joint;
    bool driven;
  } joints[] = {{"N_trunkB", true}, {"N_hip", true},      {"N_lfoot", true},   {"N_rfoot", true},
                {"N_lthigh", true}, {"N_rthigh", true},   {"N_lcalfA", true},  {"N_lcalfB", true},
                {"N_rcalfA", false}, {"N_rcalfB", false}};
  for (const auto &j : joints) {
    model_joint *mj = obj_find_joint(w->model, j.joint);
    ASSERT_NE(mj, nullptr) << j.joint;
    EXPECT_EQ(((mj->flags >> joint_override_shift) & 7u) == 2u, j.driven) << j.joint;
  }
  EXPECT_NEAR(obj_find_joint(w->model, "N_hip")->override_rot.x, -5.0f, 1e-4f);  // half the pitch
}

}  // namespace

// Object drawing on a recording device: which handle is drawn with which world matrix.
#include "gfx/display.h"
#include "gfx/matrix_stack.h"
#include "gfx/model_files.h"
#include "gfx/obj_draw.h"
#include "motion_fixture.h"
#include "platform/d3d/recording.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Each test draws objects and compares what reached the device. The trace hook turns every "obj
// model" line into a record of handle, red mark and the world matrix the device holds at that
// moment, kept in drawing order in g_draws. The fixture gives bodies, joints and attachments
// separate handle ranges, so a list of numbers tells which piece was drawn and when. The device
// and the hook must be in place before obj_draw. The last tests need no matrices: they check gun
// attachment through joint fields and the animation checker through its own trace lines.
struct draw {
  int handle;
  bool red;
  matrix44 world;
};
std::vector<draw> g_draws;

void on_trace(const char *text) {
  int h = 0;
  // Trace lines of another form are dropped here, so other output cannot disturb the draw list.
  if (std::sscanf(text, "obj model %d", &h) != 1) return;
  d3d_matrix m{};
  // The matrix is read back while the trace call runs, so the drawing code has to set the world
  // transform before it traces. In the other order each record would hold the matrix of the model
  // before it.
  g_gfx_device->get_transform(d3d_ts_world, &m);
  draw d{h, std::string(text).find("red") != std::string::npos, {}};
  std::memcpy(&d.world, &m, sizeof d.world);
  g_draws.push_back(d);
}

class draw_test : public rig_test {
protected:
  d3d_device *dev = nullptr;
  model_object *o = nullptr;
  model_type *type = nullptr;
  void SetUp() override {
    rig_test::SetUp();
    // Two levels; attachments by code and level mask on joint 1 or the object.
    kit_model_type t = rig_model("DRAWN");
    // Both levels share the same joints; only the body handles set below tell them apart.
    t.levels.push_back(t.levels[0]);
    // After the two names come the level mask, the joint and the code. A0 has mask 1 (level 0),
    // joint -1 (the object itself) and code -1 (no switch); A1 has mask 2 (level 1), joint 1 and
    // code 75.
    t.attachments = {{"P", "A0", 1, -1, -1, {0, 0, 1}, {}},   {"P", "A1", 2, 1, 75, {}, {}},
                     {"P", "A2", 1, 1, 3, {}, {}},            {"P", "A3", 1, 1, 40, {}, {}},
                     {"P", "A4", 1, 1, 43, {}, {}},           {"P", "A5", 1, 1, 21, {}, {}}};
    ASSERT_EQ(1, rig_read(load_parse_model_type, "DRAWN_type.bin", kit_model_type_file(t)));
    type = model_type_find("DRAWN");
    // Distinct handles: bodies 100 + level, joint models 10 + joint, attachments 200 + entry.
    for (int l = 0; l < 2; l++) type->file->levels[l].body = static_cast<model_handle>(100 + l);
    // Joint 3 gets -1, the handle for no model, so the tip must never appear in a draw list.
    for (int j = 0; j < 4; j++) type->joints[j].model = static_cast<model_handle>(j == 3 ? -1 : 10 + j);
    for (int a = 0; a < 6; a++) type->file->attachments[a].model = static_cast<model_handle>(200 + a);
    type->attachment_masks[2][0] |= 1 << 3;  // the masks were built from the codes: 40, 43
    d3d_present_params pp;
    ASSERT_EQ(d3d_create_recording_device(pp, &dev), 0);
    g_gfx_device = dev;
    gfx_set_trace_hook(on_trace);
    o = obj_create_by_type("DRAWN");
    ASSERT_NE(o, nullptr);
  }
  void TearDown() override {
    // The hook goes first and the global device next, so nothing can trace into or read from the
    // device once it is destroyed. The null test matters because TearDown also runs when an
    // assertion in SetUp has failed.
    gfx_set_trace_hook(nullptr);
    g_gfx_device = nullptr;
    if (dev) dev->destroy();
    rig_test::TearDown();
  }
  std::vector<int> handles() {
    std::vector<int> h;
    for (auto &d : g_draws) h.push_back(d.handle);
    return h;
  }
  // Gives the first record of a handle, or null if it was not drawn. The pointer is good only
  // until g_draws is cleared or grows.
  const draw *find(int h) {
    for (auto &d : g_draws)
      if (d.handle == h) return &d;
    return nullptr;
  }
  // Fixes the level so that distance plays no part. The field is written directly because
  // obj_set_fixed_lod may store another value than it is given: object_test asks for 0 and finds
  // 1.
  void draw_level(int level) {
    o->flags |= obj_fixed_lod;
    o->fixed_lod = static_cast<int16_t>(level);
    g_draws.clear();
    obj_draw(o);
  }
};

TEST_F(draw_test, NothingBeforeTheFirstUpdate) {
  obj_draw(o);
  EXPECT_TRUE(g_draws.empty());
  // A null object must be accepted without a crash; there is nothing else to check.
  obj_draw(nullptr);
}

TEST_F(draw_test, BodyJointsAndAttachmentsByCodeAndLevel) {
  obj_set_pos_rot(o, 0, 0, 5, 0, 0, 0);
  obj_update(o);
  o->attachment_word = 0;
  draw_level(0);
  // Body, joint models (the tip has none), then attachments shown at level 0: -1, 40 (digit 0 is
  // the default of group 2 only in variation 2, so not here).
  EXPECT_EQ(handles(), (std::vector<int>{100, 10, 11, 12, 200}));
  // The body takes the object's own matrix, not the root joint's, while a joint model takes the
  // matrix of its joint.
  expect_matrix_near(find(100)->world, o->world);
  expect_matrix_near(find(11)->world, obj_get_joint(o, 1)->world);
  expect_matrix_near(find(200)->world, pose_deg({0, 0, 6}, {0, 0, 0}));  // (0,0,1) on the object
  // Level 1: its body and the piece coded 75 (level mask 2).
  draw_level(1);
  EXPECT_EQ(handles(), (std::vector<int>{101, 10, 11, 12, 201}));
  // Frame-switched piece 3 and the digit pieces of variation 2.
  o->attachment_word = 1u << 3;
  // Bit 2 allows variation 2. Without it the call below could be refused, as object_test shows for
  // a type with no variation pieces.
  type->variation_mask = 0b100;
  obj_set_variation(o, 2);
  draw_level(0);
  EXPECT_EQ(handles(), (std::vector<int>{100, 10, 11, 12, 200, 202, 203}));  // 40 is the default
  // Bit 23 selects code 43. Writing the whole word also clears bit 3, so piece 202 goes away
  // together with the default 203.
  o->attachment_word = 1u << 23;
  draw_level(0);
  EXPECT_EQ(handles(), (std::vector<int>{100, 10, 11, 12, 200, 204}));  // 43 replaces it
  draw_level(7);  // held to the last level
  EXPECT_EQ(handles().front(), 101);
}

TEST_F(draw_test, JointRulesShakeFlipRedAlternate) {
  obj_update(o);
  model_joint *root = obj_get_joint(o, 0), *left = obj_get_joint(o, 1), *right = obj_get_joint(o, 2);
  // Each change shows in one place of the list: 55 takes the place of root model 10, 66 is drawn
  // although model 12 is off, and 77 stays out because its joint is hidden.
  root->alternate = 55;
  left->flags |= joint_red;
  right->flags |= joint_model_off;
  right->attached = 66;
  right->flags |= joint_flip;
  obj_get_joint(o, 3)->flags |= joint_hidden;
  obj_get_joint(o, 3)->attached = 77;
  joint_start_shake(left);
  draw_level(0);
  EXPECT_EQ(handles(), (std::vector<int>{100, 55, 11, 66, 200}));
  EXPECT_TRUE(find(11)->red);
  // The shake is in the drawn matrix only. The stored joint matrix is unshaken, so the expected
  // one is made from it by taking 0.05 off x and z.
  matrix44 shaken = left->world;
  shaken.m[3][0] -= 0.05f;
  shaken.m[3][2] -= 0.05f;
  expect_matrix_near(find(11)->world, shaken);
  matrix44 turned;
  const vec3 zero{0, 0, 0}, half{0, 0, 180};
  // The flip is a half turn about z applied before the joint's matrix, so the model turns in place
  // and its origin stays on the joint.
  mtx_mul_pose4_deg(&turned, &zero, &half, &right->world);
  expect_matrix_near(find(66)->world, turned);
}

TEST_F(draw_test, LevelsByDistance) {
  struct row {
    // For 0.005 the square is 0.000025, below 0.01 squared (0.0001), so level 0. For 2 it is 4,
    // above 0.0001 but below 9, so level 1. 100 is past both thresholds and stays at the last
    // level.
    float z;
    int level;
  } rows[] = {{0, 0}, {0.005f, 0}, {2, 1}, {100, 1}};  // thresholds 0.01, 3: squared against d^2
  for (const row &r : rows) {
    obj_set_pos_rot(o, 0, 0, r.z, 0, 0, 0);
    EXPECT_EQ(obj_select_lod(o), r.level) << r.z;
  }
  model_object *one = obj_create_by_type("RIGMODEL");
  obj_set_pos_rot(one, 0, 0, 500, 0, 0, 0);
  EXPECT_EQ(obj_select_lod(one), 0);  // one level only
}

TEST_F(draw_test, GunsInBothHands) {
  kit_anime_type armed;
  armed.name = "ARMED";
  armed.joints = {"body", "N_lweapon", "N_rweapon"};
  armed.depth = {0, 1, 1};
  armed.mirror[0] = armed.mirror[1] = armed.mirror[2] = {0, 1, 2};
  // The joint set is read before the model type that names it.
  ASSERT_EQ(1, rig_read(load_parse_anime_types, "anime_type.bin", kit_anime_type_file({armed})));
  kit_model_type t;
  t.anime = "ARMED";
  t.joints = 3;
  t.levels.push_back({"ARMEDMODEL", "", {{"", {0, 1, 0}}, {"", {0.3f, 0, 0}}, {"", {-0.3f, 0, 0}}}});
  ASSERT_EQ(1, rig_read(load_parse_model_type, "ARMEDMODEL_type.bin", kit_model_type_file(t)));
  model_object *a = obj_create_by_type("ARMEDMODEL");
  ASSERT_NE(a, nullptr);
  model_joint *left = obj_find_joint(a, "N_lweapon"), *right = obj_find_joint(a, "N_rweapon");
  obj_attach_guns(a, 4, 2);
  EXPECT_EQ(left->attached, mdl_find_model("GUNS", "ZL_GLOCK"));
  EXPECT_TRUE(left->flags & joint_flip);
  // One call sets both hands. The -1 empties the left one and must also clear the flip left by the
  // gun before.
  obj_attach_guns(a, -1, 1);
  EXPECT_EQ(left->attached, static_cast<model_handle>(-1));
  EXPECT_FALSE(left->flags & joint_flip);
  EXPECT_EQ(right->attached, mdl_find_model("GUNS", "ZL_AK"));
  EXPECT_FALSE(right->flags & joint_flip);
  obj_attach_guns(a, 16, -7);  // outside the table: empty hands
  EXPECT_EQ(left->attached, static_cast<model_handle>(-1));
  EXPECT_EQ(right->attached, static_cast<model_handle>(-1));
  obj_attach_guns(nullptr, 1, 1);
}

}  // namespace

#include "gfx/anim_checker.h"

namespace {

std::vector<std::string> g_lines;
void on_checker_trace(const char *text) {
  // The eight characters compared are also the ones cut off, so g_lines holds bare panel text.
  if (std::strncmp(text, "checker ", 8) == 0) g_lines.push_back(text + 8);
}

TEST_F(rig_test, AnimationCheckerPanelsKeysAndExit) {
  // Free counts before the checker starts; after its exit all three pools must be back at these
  // values.
  const int objects = obj_free_count(), joints = joint_free_count(), tasks = motion_task_free_count();
  gfx_set_trace_hook(on_checker_trace);
  anim_checker_init();
  g_lines.clear();
  EXPECT_EQ(anim_checker_run(), 0);
  // Guards the fixed indexes up to 8 used below.
  ASSERT_GE(g_lines.size(), 9u);
  EXPECT_EQ(g_lines[0], "TYPE INFO");
  EXPECT_EQ(g_lines[1], "0/2 RIGMODEL");
  EXPECT_EQ(g_lines[3], "ANIME INFO");
  EXPECT_EQ(g_lines[4], "0 ten");
  EXPECT_EQ(g_lines[6], "MODEL INFO");
  EXPECT_EQ(g_lines[8], "CHECKER INFO");
  anim_checker_key(0x27);  // right: the next motion
  anim_checker_key(0x28);  // down: the next type, its first motion
  // Down went back to the first motion, so the earlier right no longer counts: two more steps lead
  // from 0 to 2, "once".
  anim_checker_key(0x27);
  anim_checker_key(0x27);
  g_lines.clear();
  anim_checker_run();
  EXPECT_EQ(g_lines[1], "1/2 BRIGMODEL");
  EXPECT_EQ(g_lines[4], "2 once");
  anim_checker_key(0x1B);
  // The key call returns nothing; the request to leave shows as a non-zero result of the next run.
  EXPECT_NE(anim_checker_run(), 0);
  anim_checker_exit();
  gfx_set_trace_hook(nullptr);
  EXPECT_EQ(obj_free_count(), objects);
  EXPECT_EQ(joint_free_count(), joints);
  EXPECT_EQ(motion_task_free_count(), tasks);
}

}  // namespace

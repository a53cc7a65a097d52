// Model objects on the rig: pools, refusals, hierarchy, types, nulls, hit parts and the world pass.
#include "gfx/object_local.h"
#include "motion_fixture.h"

#include <string>

namespace {

// The tests create objects from the loaded rig types, move, link, retype and delete them, then
// compare joint matrices, list links and pool counts. The rig's rest offsets explain most expected
// positions: root (0,1,0), left (1,0,0) and right (-1,0,0) under it, and tip (0,-1,0) under right.
// Matrices are current only after an update, so most tests set a position, update and then read.
// Hit parts go out through a sink that copies its arguments into g_hits.
struct hit_call {
  display_object *d;
  vec3 a, b;
  int shape, surface, hit_class, volume, joint;
  vec3 size;
  float radius;
};
std::vector<hit_call> g_hits;
void record_hit(display_object *d, const vec3 *a, const vec3 *b, int shape, int surface, int hit_class, int volume,
                int joint, const vec3 *size, float radius) {
  g_hits.push_back({d, *a, *b, shape, surface, hit_class, volume, joint, *size, radius});
}

// The translation is in the fourth row, so points are row vectors and a child's world matrix is
// its local one times its parent's.
vec3 row3(const matrix44 &m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }
void expect_vec_near(vec3 a, vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// One snapshot of all four pools. The defaulted comparison lets a single check show that a refused
// creation kept nothing in any of them.
struct counts {
  int objects, joints, tasks, channels;
  bool operator==(const counts &) const = default;
};
counts now() { return {obj_free_count(), joint_free_count(), motion_task_free_count(), process_free_count()}; }

using object_test = rig_test;

TEST_F(object_test, CreationBuildsTheSkeletonAndRestPose) {
  model_object *o = obj_create_by_type("RIGMODEL");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(obj_get_root_list(), o);
  EXPECT_EQ(obj_joint_count(o), 4);
  EXPECT_EQ(o->first_channel, o->last_channel);
  EXPECT_NEAR(o->vertical_offset, 0.5f, 1e-6f);
  model_joint *root = obj_get_joint(o, 0), *left = obj_find_joint(o, "left"), *tip = obj_find_joint(o, "tip");
  ASSERT_TRUE(root && left && tip);
  EXPECT_EQ(left->parent, root);
  EXPECT_EQ(tip->parent, obj_find_joint(o, "right"));
  EXPECT_EQ(root->first_child, left);
  EXPECT_EQ(left->next_sibling, obj_find_joint(o, "right"));
  EXPECT_EQ(joint_index(tip), 3);
  EXPECT_EQ(left->attached, static_cast<model_handle>(-1));
  expect_vec_near(row3(tip->world), {-1, 0, 0});  // (0,1,0) + (-1,0,0) + (0,-1,0)
  // The joint matrices are already filled in, but the pose does not count as valid until an
  // update; draw_test shows that such an object is not drawn.
  EXPECT_FALSE(o->flags & obj_pose_valid);
  EXPECT_EQ(obj_find_joint(o, "LEFT"), nullptr);  // exact names
  EXPECT_EQ(obj_create_by_type("NOSUCH"), nullptr);
}

TEST_F(object_test, ExhaustionRefusesAndGivesBack) {
  const counts start = now();
  std::vector<model_object *> made;
  for (int i = 0; i < obj_pool_size; i++) made.push_back(obj_create_by_type("RIGMODEL"));
  // Checking the last one is enough: nothing is freed in the loop, so an earlier refusal for lack
  // of room would repeat to the end.
  ASSERT_NE(made.back(), nullptr);
  const counts full = now();
  EXPECT_EQ(obj_create_by_type("RIGMODEL"), nullptr);
  EXPECT_EQ(now(), full);
  model_object *gone = made[40];
  obj_delete(gone);
  // Only one record is free, so it must be the one returned. That makes made[40] point to a live
  // object again, and the loop below deletes each record once.
  EXPECT_EQ(obj_create_by_type("RIGMODEL"), gone);  // the same record comes back
  for (model_object *o : made) obj_delete(o);
  EXPECT_EQ(now(), start);

  // Short of joints, and short of channels: nothing is taken.
  while (joint_free_count() > 3) ASSERT_NE(joint_alloc(), nullptr);
  // Three joints are left and the rig needs four, so creation must fail on joints while objects
  // are still free.
  const counts few_joints = now();
  EXPECT_EQ(obj_create_by_type("RIGMODEL"), nullptr);
  EXPECT_EQ(now(), few_joints);
  EXPECT_EQ(joint_alloc_chain(4), nullptr);
  // Gives back the joints taken above, whose pointers were not kept. Without this the next refusal
  // could still come from joints instead of channels.
  load_reset_objects();
  while (process_free_count() > 0) ASSERT_NE(process_alloc(), nullptr);
  const counts no_channels = now();
  EXPECT_EQ(obj_create_by_type("RIGMODEL"), nullptr);
  EXPECT_EQ(now(), no_channels);
}

TEST_F(object_test, HiddenJointChildrenHangFromItsParent) {
  model_object *o = obj_create_by_type("RIGMODEL");
  obj_set_pos_rot(o, 5, 0, 0, 0, 0, 0);
  // Set before the update, because the update is what passes over a hidden joint. Otherwise the
  // tip would hang from right and land at (4,0,0).
  obj_find_joint(o, "right")->flags |= joint_hidden;
  const matrix44 before = obj_find_joint(o, "right")->world;
  obj_update(o);
  // No motion: locals are the rest translations; tip = its local x root world.
  expect_vec_near(row3(obj_find_joint(o, "tip")->world), {5, 0, 0});  // (5,1,0) + (0,-1,0)
  // The hidden joint's own matrix is not recomputed and keeps its old value.
  expect_matrix_near(obj_find_joint(o, "right")->world, before);
}

TEST_F(object_test, HierarchyAttachDetachDelete) {
  model_object *p1 = obj_create_by_type("RIGMODEL"), *p2 = obj_create_by_type("RIGMODEL");
  model_object *x = obj_create_by_type("RIGMODEL"), *y = obj_create_by_type("RIGMODEL"), *z = obj_create_by_type("RIGMODEL");
  obj_attach(p1, nullptr, x);  // no joint: nothing
  EXPECT_EQ(x->parent, nullptr);
  obj_attach_to_joint(p1, "left", y);
  obj_attach_to_joint(p1, "left", x);
  // A new child goes to the head of the list, so y then x gives x, y.
  ASSERT_EQ(p1->first_child, x);
  EXPECT_EQ(x->next_sibling, y);
  // Attaching x takes its sibling chain along.
  obj_attach_to_joint(p2, "right", x);
  EXPECT_EQ(p2->first_child, x);
  EXPECT_EQ(y->parent, p2);
  obj_attach_to_joint(p2, "right", z);
  EXPECT_EQ(p2->first_child, z);
  EXPECT_EQ(z->next_sibling, x);
  // Attached children follow the parent joint.
  obj_set_pos_rot(p2, 0, 10, 0, 0, 0, 0);
  obj_set_pos_rot(y, 0, 0, 3, 0, 0, 0);
  obj_update_all();
  // p2's right joint is at (-1, 11, 0); y's root joint adds its rest (0, 1, 0) and y's position.
  expect_vec_near(row3(obj_get_joint(y, 0)->world), {-1, 12, 3});
  // Detaching takes x alone, while attaching it above moved y as well. That is why y stays with p2
  // and z now links to it.
  obj_detach(x);
  EXPECT_EQ(z->next_sibling, y);
  EXPECT_EQ(x->parent, nullptr);
  // Deleting the parent frees its children: each keeps its values and is updated once a frame.
  obj_attach_to_joint(p2, "right", x);
  // The list is x, z, y at this point. A child lost by the delete would gain 0 updates below, and
  // one listed twice would gain 2.
  const uint32_t before[] = {x->update_count, y->update_count, z->update_count};
  EXPECT_EQ(obj_delete(p2), 1);
  EXPECT_EQ(obj_delete(nullptr), 0);
  for (model_object *c : {x, y, z}) EXPECT_EQ(c->parent, nullptr);
  EXPECT_NEAR(y->position.z, 3.0f, 1e-6f);
  obj_update_all();
  EXPECT_EQ(x->update_count, before[0] + 1);
  EXPECT_EQ(y->update_count, before[1] + 1);
  EXPECT_EQ(z->update_count, before[2] + 1);
  // Freezing stops every object and pausing only x. The count of x stays at one update through
  // both.
  obj_freeze_all();
  obj_update_all();
  EXPECT_EQ(x->update_count, before[0] + 1);
  obj_unfreeze_all();
  obj_pause(x);
  obj_update_all();
  EXPECT_EQ(x->update_count, before[0] + 1);
}

TEST_F(object_test, TypesVariationsAndLevels) {
  model_object *o = obj_create_by_type("RIGMODEL");
  // The request is ignored, not an error: the object stays at variation 0.
  obj_set_variation(o, 3);  // the rig has no variation pieces
  EXPECT_EQ(obj_get_variation(o), 0);
  EXPECT_FALSE(obj_has_variation(o, 3));
  obj_set_fixed_lod(o, 0);
  EXPECT_EQ(o->fixed_lod, 1);
  EXPECT_TRUE(o->flags & obj_fixed_lod);
  model_joint *left = obj_find_joint(o, "left");
  EXPECT_EQ(joint_set_b_model(o, left), 1);
  EXPECT_EQ(left->alternate, model_type_find("BRIGMODEL")->joints[1].model);
  obj_set_joint_model(o, "left", 77);
  // The flags and the model 77 are set to tell the two type changes apart. The switch to the B
  // type drops the model but keeps the hidden flag; the reset form clears the flags and the
  // alternate too.
  left->flags |= joint_hidden | joint_model_off;
  // An unknown name gives 0, and the tests below rely on the object still having its old type.
  EXPECT_EQ(obj_change_type(o, "NOSUCH"), 0);
  EXPECT_EQ(obj_switch_to_b_type(o), 1);
  EXPECT_EQ(o->type, model_type_find("BRIGMODEL"));
  EXPECT_EQ(left->attached, static_cast<model_handle>(-1));
  EXPECT_TRUE(left->flags & joint_hidden);
  EXPECT_EQ(obj_switch_to_b_type(o), 0);  // once only
  EXPECT_EQ(joint_set_b_model(o, left), 0);
  EXPECT_EQ(obj_change_type_reset(o, "RIGMODEL"), 1);
  EXPECT_FALSE(left->flags & (joint_hidden | joint_model_off));
  EXPECT_EQ(left->alternate, static_cast<model_handle>(-1));
}

TEST_F(object_test, NullsUseTheirJointOrTheObject) {
  model_object *o = obj_create_by_type("RIGMODEL");
  obj_set_pos_rot(o, 0, 0, 2, 0, 0, 0);
  obj_update(o);
  matrix44 m;
  ASSERT_EQ(obj_get_null_matrix(o, "FAR", &m), 1);  // joint 9 does not exist
  // With no joint to use, the null's offset (1,2,3) is added to the object's position (0,0,2).
  expect_vec_near(row3(m), {1, 2, 5});
  pose p{};
  ASSERT_EQ(obj_get_null_pos_rot(o, "ON_LEFT", &p), 1);
  // The left joint is at (1,1,2) and the null lies 1 further along z.
  expect_vec_near(p.pos, {1, 1, 3});
  EXPECT_NEAR(p.rot.y, 90.0f, 1e-3f);
  model_joint *j = nullptr;
  // The local form hands back a joint, so it fails where the matrix form falls back to the object.
  EXPECT_EQ(obj_get_null_local(o, "FAR", &p, &j), 0);
  EXPECT_EQ(obj_get_null_local(o, "ON_LEFT", &p, &j), 1);
  EXPECT_EQ(j, obj_find_joint(o, "left"));
  EXPECT_EQ(obj_find_null(o, "nothing"), nullptr);
}

TEST_F(object_test, HitPartsPublishExactArguments) {
  model_object *o = obj_create_by_type("RIGMODEL");
  obj_update(o);
  obj_set_joint_scale(o, "left", 2.0f);
  // A made-up address that is only passed on and compared. The publishing calls must not read
  // through it.
  display_object *owner = reinterpret_cast<display_object *>(0x1000);
  g_hits.clear();
  obj_set_hit_sink(record_hit);
  obj_add_hit_spheres(o, owner, 4);
  obj_disable_joint_hits(o);
  obj_add_hit_spheres_mode(o, owner, 5, 0);
  obj_enable_joint_hits(o);
  obj_add_hit_spheres_mode(o, owner, 6, 0);
  obj_set_hit_sink(nullptr);
  // Three calls publish two parts each: entries 0 and 1, 2 and 3, 4 and 5. The check also guards
  // the indexes below.
  ASSERT_EQ(g_hits.size(), 6u);  // the part on joint 7 is skipped each time
  const hit_call &s = g_hits[0];
  EXPECT_EQ(s.d, owner);
  expect_vec_near(s.a, {1, 1, 0});
  expect_vec_near(s.b, {0, 0, 0});
  EXPECT_EQ(s.shape, 1);
  EXPECT_EQ(s.surface, 7);
  EXPECT_EQ(s.hit_class, 4);
  EXPECT_EQ(s.volume, 1);
  EXPECT_EQ(s.joint, 1);
  expect_vec_near(s.size, {1, 0.5f, 0.5f});
  EXPECT_NEAR(s.radius, 1.0f, 1e-6f);
  const hit_call &box = g_hits[1];
  expect_vec_near(box.a, {0, 1, 0});  // (1,0,0) from the right joint at (-1,1,0)
  // Hit rotations are in radians, whereas the null poses above are in degrees.
  EXPECT_NEAR(box.b.y, 3.14159265f / 2, 1e-3f);
  EXPECT_EQ(box.shape, 0);
  EXPECT_EQ(box.joint, 2);
  EXPECT_EQ(g_hits[2].volume, 0);  // hits off
  // The plain call gives volume 1; the mode call gives 2 with hits on and 0 with hits off.
  EXPECT_EQ(g_hits[4].volume, 2);
}

}  // namespace

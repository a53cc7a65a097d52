// A small rig for the object and motion tests, written with the data kit's writers and read by
// the loader's readers: motion type "RIG" (root, left, right, tip under right), motions with hand-
// worked tracks, and model types "RIGMODEL" and "BRIGMODEL".
#pragma once
#include "core/fatal.h"
#include "gfx/load.h"
#include "gfx/load_local.h"
#include "gfx/math.h"
#include "gfx/motion.h"
#include "gfx/object.h"
#include "tools/datakit/anime_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

inline kit_anime_type rig_type() {
  kit_anime_type t;
  t.name = "RIG";
  t.joints = {"root", "left", "right", "tip"};
  t.depth = {0, 1, 1, 2};
  t.mirror[0] = {0, 2, 1, 3};
  t.mirror[1] = {0, 1, 2, 3};
  t.mirror[2] = {0, 2, 1, 3};
  t.masks.push_back({"ARMS", {-1, 1, 2, 3}});
  return t;
}

// "ten": 10 frames, looping, rate 60 (step 32); root z = f, root yaw 10 f; left pitch 10 f;
// right (0, 5 f, 3); root position track (0, 1, 0); tip untracked.
// "twenty": 20 frames, looping, rate 30 (step 16, one frame per update), root z = f.
// "once": 5 frames, not looping, no root tracks; left pitch 90.
inline std::vector<kit_motion> rig_motions() {
  std::vector<kit_motion> out;
  auto base = [](const char *name, int frames, int rate, int flags, bool root) {
    kit_motion m;
    m.name = name;
    m.joints = 4;
    m.frames = static_cast<int16_t>(frames);
    m.rate = static_cast<int16_t>(rate);
    m.flags = static_cast<int16_t>(flags);
    m.pos_tracks = 1;
    m.rot_track = {0, 1, 2, -1};
    m.pos_track = {0, -1, -1, -1};
    if (root) m.null_ids = {1, 0}, m.null_joints = {-1, -1};
    m.resize();
    return m;
  };
  kit_motion ten = base("ten", 10, 60, 1, true);
  for (int f = 0; f < 10; f++) {
    ten.set_frame_word(f, 1u << f);
    ten.set_pos(f, 0, {0, 1, 0});
    ten.set_rot(f, 1, {10.0f * f, 0, 0});
    ten.set_rot(f, 2, {0, 5.0f * f, 3});
    ten.set_null(f, 0, {0, 0, static_cast<float>(f)}, {0, 0, 0});
    ten.set_null(f, 1, {0, 0, 0}, {0, 10.0f * f, 0});
  }
  out.push_back(ten);
  kit_motion twenty = base("twenty", 20, 30, 1, true);
  for (int f = 0; f < 20; f++) {
    twenty.set_pos(f, 0, {0, 1, 0});
    twenty.set_null(f, 0, {0, 0, static_cast<float>(f)}, {0, 0, 0});
  }
  out.push_back(twenty);
  kit_motion once = base("once", 5, 30, 0, false);
  for (int f = 0; f < 5; f++) {
    once.set_pos(f, 0, {0, 1, 0});
    once.set_rot(f, 1, {90, 0, 0});
  }
  out.push_back(once);
  return out;
}

inline kit_model_type rig_model(const char *pack) {
  kit_model_type t;
  t.anime = "RIG";
  t.joints = 4;
  kit_mt_level l;
  l.pack = pack;
  l.joints = {{"PART", {0, 1, 0}}, {"PART", {1, 0, 0}}, {"PART", {-1, 0, 0}}, {"", {0, -1, 0}}};
  t.levels.push_back(l);
  t.nulls.push_back({"S_OFFSET", {0, 0.5f, 0}, {0, 0, 0}, -1});
  t.nulls.push_back({"FAR", {1, 2, 3}, {0, 0, 0}, 9});
  t.nulls.push_back({"ON_LEFT", {0, 0, 1}, {0, 90, 0}, 1});
  t.hits.push_back({{0, 0, 0}, {0, 0, 0}, {0.5f, 0.25f, 0.25f}, 1, 1, 7});
  t.hits.push_back({{1, 0, 0}, {0, 90, 0}, {1, 2, 3}, 2, 0, 9});
  t.hits.push_back({{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, 7, 1, 1});  // no such joint: skipped
  return t;
}

// Copies a file into the arena and runs a reader on it.
inline int rig_read(int (*reader)(const char *, const uint8_t *, size_t), const char *name,
                    const std::vector<uint8_t> &bytes) {
  const uint8_t *copy = load_arena_copy(bytes.data(), bytes.size());
  return copy ? reader(name, copy, bytes.size()) : 0;
}

class rig_test : public ::testing::Test {
protected:
  void SetUp() override {
    mtx_init_dispatch();
    fatal_reset_for_tests();
    load_reset_tables();
    load_reset_objects();
    ASSERT_EQ(1, rig_read(load_parse_anime_types, "anime_type.bin", kit_anime_type_file({rig_type()})));
    ASSERT_EQ(1, rig_read(load_parse_motions, "adata_type_RIG.bin", kit_motion_file(rig_motions())));
    ASSERT_EQ(1, rig_read(load_parse_model_type, "RIGMODEL_type.bin", kit_model_type_file(rig_model("RIGMODEL"))));
    ASSERT_EQ(1, rig_read(load_parse_model_type, "BRIGMODEL_type.bin", kit_model_type_file(rig_model("BRIGMODEL"))));
  }
  void TearDown() override { fatal_reset_for_tests(); }
};

inline void expect_matrix_near(const matrix44 &a, const matrix44 &b, float eps = 1e-4f) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) EXPECT_NEAR(a.m[r][c], b.m[r][c], eps) << "row " << r << " col " << c;
}

inline matrix44 pose_deg(vec3 pos, vec3 rot) {
  const float k = 3.14159265358979f / 180.0f;
  const vec3 r = {rot.x * k, rot.y * k, rot.z * k};
  matrix44 m;
  g_math.pose_zxy(&m, &pos, &r);
  return m;
}

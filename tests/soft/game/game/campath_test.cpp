// Camera paths on hand-made files: advance with the carry into a branch, evaluation and its
// angles, the next marker and its distance rules, the reset values, and the checks of every field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "game/campath.h"
#include "tools/datakit/bytes.h"
#include "tools/datakit/campath_kit.h"

namespace {
constexpr float kPi = 3.14159265f;

kit_key key_at(float z, uint16_t ay = 0) { return {0, ay, 0, 0, 0, z}; }
kit_path keys(int k, const std::vector<uint32_t> &markers = {}) {
  kit_path p;
  for (int i = 0; i < k; ++i) p.keys.push_back(key_at(static_cast<float>(i)));
  p.markers = markers;
  return p;
}
// Path 0 of ten keys branching (player 0) to path 7; paths 1..7 of five keys each.
kit_campath branching() {
  kit_campath c;
  c.paths.push_back(keys(10, {2, 8}));
  for (int p = 1; p < 8; ++p) c.paths.push_back(keys(5, {1}));
  c.paths[0].branch_count[0] = 2;
  c.paths[0].branches[0][0] = 7;
  c.paths[0].branches[0][1] = 3;
  return c;
}
bool load(const kit_campath &c, int reset = 255) {
  const std::vector<uint8_t> b = kit_campath_file(c);
  return campath_load_bytes("test.pat", b.data(), b.size(), reset) == 1;
}

TEST(CamPath, AdvanceCarriesIntoTheSelectedBranch) {
  ASSERT_TRUE(load(branching()));
  campath_start(0, 0, 1000 - 50);
  EXPECT_EQ(campath_advance(0, 100), 0);  // 1050 on a 10-key path
  EXPECT_EQ(campath_player(0)->path, 7);
  EXPECT_EQ(campath_get_position(0), 50);
  EXPECT_EQ(campath_player(0)->branch, 0);
  // Path 7 has no branches: the end holds at length - 1 and reports 1 every time.
  EXPECT_EQ(campath_advance(0, 1000), 1);
  EXPECT_EQ(campath_get_position(0), 499);
  EXPECT_EQ(campath_advance(0, 200), 1);
  EXPECT_EQ(campath_get_position(0), 499);

  campath_start(0, 0, 990);
  EXPECT_EQ(campath_select_branch(0, 1), 1);
  campath_advance(0, 10);
  EXPECT_EQ(campath_player(0)->path, 3);
  campath_start(0, 0, 0);
  EXPECT_EQ(campath_select_branch(0, 2), 0);  // the branch count selects 0
  EXPECT_EQ(campath_select_branch(1, 1), 0);  // player 1's block has no branches
}

TEST(CamPath, EvaluatedAnglesAndPositions) {
  kit_campath c;
  c.paths.push_back(keys(3));
  c.paths[0].keys[0] = {0, 0, 0, 0, 0, 0};
  c.paths[0].keys[1] = {static_cast<uint16_t>(10 * 128), static_cast<uint16_t>(350 * 128), static_cast<uint16_t>(90 * 128), 2, 4, 6};
  c.paths[0].keys[2] = {static_cast<uint16_t>(20 * 128), static_cast<uint16_t>(10 * 128), static_cast<uint16_t>(90 * 128), 4, 8, 12};
  ASSERT_TRUE(load(c));
  pose p;
  campath_eval(0, 0, &p);
  EXPECT_NEAR(p.rot.y, kPi, 1e-5);  // y angle 0 looks back: 180 degrees
  EXPECT_NEAR(p.rot.x, 0, 1e-5);
  campath_eval(0, 125, &p);  // a quarter of the way from 350 to 10: 355, through 0
  EXPECT_NEAR(p.rot.y, 175 * kPi / 180, 1e-4);
  EXPECT_NEAR(p.rot.x, (360 - 12.5f) * kPi / 180, 1e-4);  // x and z are negated
  EXPECT_NEAR(p.rot.z, 270 * kPi / 180, 1e-4);
  EXPECT_NEAR(p.pos.x, 2.5f, 1e-5);
  EXPECT_NEAR(p.pos.z, 7.5f, 1e-5);
  campath_eval(0, 250, &p);  // the last key without branches follows itself
  EXPECT_NEAR(p.pos.z, 12.0f, 1e-5);
}

TEST(CamPath, EvaluationPastTheEndReadsTheBranchPath) {
  kit_campath c = branching();
  c.paths[7].keys[0] = key_at(100);
  ASSERT_TRUE(load(c));
  pose p;
  campath_eval(0, 950, &p);  // between key 9 and path 7's key 0
  EXPECT_NEAR(p.pos.z, 9 + (100 - 9) * 0.5f, 1e-4);
}

TEST(CamPath, NextMarkerDistanceAndAdvanceCount) {
  ASSERT_TRUE(load(branching()));
  pose mp;
  int32_t d = -1, adv = -1;
  campath_start(0, 0, 50);
  const uint8_t *m = campath_next_marker(0, &mp, &d, &adv);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(d, 0);  // 150 ahead reads as 0
  EXPECT_EQ(campath_player(0)->marker_index, 0);
  campath_start(0, 0, 0);
  EXPECT_NE(campath_next_marker(0, &mp, &d, &adv), nullptr);
  EXPECT_EQ(d, 200);
  // Advance counts until the next marker changes (its distance grows).
  campath_advance(0, 100);
  campath_next_marker(0, &mp, &d, &adv);
  EXPECT_EQ(adv, 100);
  campath_advance(0, 200);  // past marker 0 (key 2): marker 1 at key 8 is the next
  campath_next_marker(0, &mp, &d, &adv);
  EXPECT_EQ(campath_player(0)->marker_index, 1);
  EXPECT_EQ(d, 500);
  EXPECT_EQ(adv, 0);
  // Past the last marker: the branch path's marker 0, counted across the join.
  campath_advance(0, 600);
  m = campath_next_marker(0, &mp, &d, &adv);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(campath_player(0)->marker_path, 7);
  EXPECT_EQ(campath_player(0)->marker_index, 0);
  EXPECT_EQ(d, (10 + 1) * 100 - 900);
}

TEST(CamPath, NoMarkerAheadKeepsTheMarkerFields) {
  kit_campath c = branching();
  c.paths[7].markers.clear();
  ASSERT_TRUE(load(c));
  campath_start(0, 0, 0);
  pose mp;
  int32_t d = 0, adv = 0;
  campath_next_marker(0, &mp, &d, &adv);
  campath_start(0, 0, 900);
  EXPECT_EQ(campath_next_marker(0, &mp, &d, &adv), nullptr);
  EXPECT_EQ(d, 0xFFFF);
  EXPECT_EQ(campath_player(0)->marker_path, 0);
  EXPECT_EQ(campath_player(0)->marker_index, 0);
}

TEST(CamPath, MarkerPoseSigns) {
  kit_campath c;
  c.paths.push_back(keys(2, {1}));
  c.paths[0].keys[1] = {static_cast<uint16_t>(30 * 128), static_cast<uint16_t>(200 * 128), static_cast<uint16_t>(40 * 128), 1, 2, 3};
  ASSERT_TRUE(load(c));
  pose mp;
  int32_t d, adv;
  ASSERT_NE(campath_next_marker(0, &mp, &d, &adv), nullptr);
  EXPECT_NEAR(mp.rot.x, 330 * kPi / 180, 1e-4);
  EXPECT_NEAR(mp.rot.y, 20 * kPi / 180, 1e-4);
  EXPECT_NEAR(mp.rot.z, 40 * kPi / 180, 1e-4);  // not negated
  EXPECT_FLOAT_EQ(mp.pos.z, 3);
}

TEST(CamPath, ResetValuesAndStartList) {
  kit_campath c = branching();
  c.starts = {3, 5};
  ASSERT_TRUE(load(c, 255));
  EXPECT_EQ(campath_player(0)->path, 3);
  EXPECT_EQ(campath_player(1)->path, 5);
  EXPECT_EQ(campath_player(0)->marker_index, 255);
  EXPECT_EQ(campath_player(1)->marker_path, 255);
  ASSERT_TRUE(load(c, 0));
  EXPECT_EQ(campath_player(0)->marker_index, 0);
  EXPECT_EQ(campath_player(0)->marker_path, 0);
  // campath_start: a last distance above any distance keeps the advance count.
  campath_start(0, 1, 0);
  EXPECT_EQ(campath_player(0)->last_distance, 0x10000);
  campath_start(0, 99, 0);  // no such path: refused
  EXPECT_EQ(campath_player(0)->path, 1);
  EXPECT_EQ(campath_get_path(99), nullptr);
  EXPECT_NE(campath_get_path(7), nullptr);
}

TEST(CamPath, EveryBadFieldIsRefusedByName) {
  const std::vector<uint8_t> good = kit_campath_file(branching());
  const size_t table = 12 + 4 * 2;
  auto rec = [&](int p) { return static_cast<size_t>(good[table + 4 * p] | good[table + 4 * p + 1] << 8); };
  auto key_block = [&](int p) { return static_cast<size_t>(good[rec(p) + 4] | good[rec(p) + 5] << 8); };
  struct bad {
    const char *field;
    std::function<void(std::vector<uint8_t> &)> spoil;
  };
  const std::vector<bad> cases = {
      {"header", [](std::vector<uint8_t> &b) { b.resize(8); }},
      {"start count", [](std::vector<uint8_t> &b) { kit_set32(b, 4, 1); }},
      {"start list", [](std::vector<uint8_t> &b) { kit_set32(b, 4, 0x40000000); }},
      {"start list", [](std::vector<uint8_t> &b) { kit_set32(b, 12, 5000); }},
      {"path record", [&](std::vector<uint8_t> &b) { kit_set32(b, table, static_cast<uint32_t>(b.size() - 20)); }},
      {"key count", [&](std::vector<uint8_t> &b) { kit_set32(b, rec(0) + 8, 0); }},
      {"key block", [&](std::vector<uint8_t> &b) { kit_set32(b, rec(0) + 4, static_cast<uint32_t>(b.size())); }},
      {"key block", [&](std::vector<uint8_t> &b) { kit_set32(b, rec(0) + 8, 0x7FFFFFFF); }},
      {"marker count", [&](std::vector<uint8_t> &b) { kit_set32(b, rec(0) + 12, 0x10000000); }},
      {"marker key", [&](std::vector<uint8_t> &b) { kit_set32(b, key_block(0) + 4 + 200 + 16, 10); }},
      {"marker order", [&](std::vector<uint8_t> &b) { kit_set32(b, key_block(0) + 4 + 200 + 16, 1); }},
      {"branch count", [&](std::vector<uint8_t> &b) { kit_set32(b, rec(0) + 20, 5); }},
      {"branch target", [&](std::vector<uint8_t> &b) { kit_set32(b, rec(0) + 24, 100); }},
      {"branch target", [&](std::vector<uint8_t> &b) { kit_set32(b, rec(0) + 40, 1); kit_set32(b, rec(0) + 44, 0xFFFFFFFF); }},
      {"key count", [&](std::vector<uint8_t> &b) { kit_set32(b, rec(7) + 8, 0); }},  // reached only by a branch
  };
  ASSERT_EQ(campath_load_bytes("good.pat", good.data(), good.size(), 255), 1);
  for (const bad &c : cases) {
    std::vector<uint8_t> b = good;
    c.spoil(b);
    EXPECT_EQ(campath_load_bytes("bad.pat", b.data(), b.size(), 255), 0) << c.field;
    EXPECT_STREQ(campath_last_error(), c.field);
    // After a refused file: the end of the path and no marker.
    EXPECT_EQ(campath_advance(0, 200), 1);
    int32_t d = 0, adv = 0;
    pose mp;
    EXPECT_EQ(campath_next_marker(0, &mp, &d, &adv), nullptr);
    EXPECT_EQ(d, 0xFFFF);
    EXPECT_EQ(campath_get_current_path_id(0), -1);
  }
}

TEST(CamPath, KitStageFilesLoadAndEndWithoutBranches) {
  for (int stage : {2, 7}) {
    const kit_campath c = kit_stage_campath(stage, false);
    ASSERT_TRUE(load(c)) << campath_last_error();
    int frames = 0;
    while (campath_advance(0, 200) == 0 && frames < 10000) ++frames;
    EXPECT_EQ(frames + 1, kit_campath_route_paths * kit_campath_route_keys / 2);
    EXPECT_EQ(campath_player(0)->path, kit_campath_route_first + kit_campath_route_paths - 1);
  }
  ASSERT_TRUE(load(kit_stage_campath(7, false)));
  EXPECT_NE(campath_get_path(22), nullptr);
  EXPECT_EQ(campath_get_path(23), nullptr);
}
}  // namespace

namespace {
// The areas (marker byte 7) the camera passes riding a file from its start, two keys a frame.
std::vector<int> areas_ridden(int frames) {
  std::vector<int> areas;
  int32_t last_path = -1, last_index = -1;
  for (int f = 0; f < frames; ++f) {
    int32_t d = 0, adv = 0;
    pose mp;
    const uint8_t *m = campath_next_marker(0, &mp, &d, &adv);
    const path_player *p = campath_player(0);
    if (m && (p->marker_path != last_path || p->marker_index != last_index)) {
      areas.push_back(m[7]);
      last_path = p->marker_path, last_index = p->marker_index;
    }
    if (campath_advance(0, 200) != 0) break;
  }
  return areas;
}

TEST(CamPath, TheHelicopterAndWalkerStagesRideTheirAreasInOrder) {
  kit_campath c;
  ASSERT_FALSE(kit_last_boss_campath(7, &c));
  // Stage 12: the run-in to the strafe's area 31, the helicopter's 16..28, and path 9 again.
  ASSERT_TRUE(kit_last_boss_campath(12, &c));
  ASSERT_TRUE(load(c)) << campath_last_error();
  std::vector<int> want = {0, 1, 2, 3, 4, 5, 6, 10, 11, 14, 15, 31};
  for (int a = 16; a <= 28; ++a) want.push_back(a);
  want.push_back(16);
  std::vector<int> got = areas_ridden(4000);
  got.resize(std::min(got.size(), want.size()));
  EXPECT_EQ(got, want);
  ASSERT_NE(campath_get_path(13), nullptr);  // the fall
  // Stage 14: the run-in, the walker's 17..27, the flight over 28 and 29, and the route's end.
  ASSERT_TRUE(kit_last_boss_campath(14, &c));
  ASSERT_TRUE(load(c)) << campath_last_error();
  want = {0, 1, 2, 3};
  for (int a = 17; a <= 29; ++a) want.push_back(a);
  EXPECT_EQ(areas_ridden(10000), want);
  campath_start(0, 2, 0);  // the exit: its first marker in area 28
  EXPECT_EQ(areas_ridden(1000), (std::vector<int>{28, 29}));
}
}  // namespace

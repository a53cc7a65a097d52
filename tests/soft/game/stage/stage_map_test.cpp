// The stage map on the recording device: the placement file's checks, the placement of the kit's
// S3 scenery (levels of detail, lists, draw routines, rotations, the ground, props) and the load
// steps with every broken file.
#include "stage_fixture.h"
#include "effect/fx.h"
#include "gfx/dlist.h"
#include "gfx/math.h"
#include "stage/prop.h"
#include "stage/stage_map.h"
#include "stage/stage_table.h"
#include "tools/datakit/stage_kit.h"

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {
int g_setups[2];
void setup_a(display_object *) { ++g_setups[0]; }
void setup_b(display_object *) { ++g_setups[1]; }
int32_t update_b(display_object *) { return 0; }
}  // namespace

TEST(stage_map_file, every_field_is_checked) {
  const std::vector<std::string> names = kit_stage_model_names("S3");
  const int models = static_cast<int>(names.size());
  const std::vector<uint8_t> good = kit_map_file(kit_stage_map("S3"));
  stage_map_data m;
  const char *field = nullptr;
  ASSERT_EQ(stage_map_parse(good.data(), good.size(), models, &m, &field), 1);
  EXPECT_EQ(m.placements.size(), kit_stage_map("S3").placements.size());
  // Group 5: three levels, the last without a model, the first followed by extra words.
  ASSERT_EQ(m.groups[5].count, 3);
  EXPECT_EQ(m.lod_ids[m.groups[5].first + 1], 6);
  EXPECT_EQ(m.lod_ids[m.groups[5].first + 2], -1);
  for (const kit_map_broken &b : kit_map_broken_variants()) {
    const std::vector<uint8_t> bad = kit_map_broken_file(b.name);
    EXPECT_EQ(stage_map_parse(bad.data(), bad.size(), models, &m, &field), 0) << b.name;
    EXPECT_STREQ(field, b.field) << b.name;
    EXPECT_TRUE(m.placements.empty() && m.groups.empty()) << b.name;
  }
  EXPECT_EQ(stage_map_parse(good.data(), 23, models, &m, &field), 0);
  EXPECT_EQ(stage_map_parse(nullptr, 0, models, &m, &field), 0);
}

TEST_F(stage_map, placement_of_the_kit_scenery) {
  stage_map_data m;
  const std::vector<uint8_t> file = kit_map_file(kit_stage_map("S3"));
  ASSERT_EQ(stage_map_parse(file.data(), file.size(), -1, &m, nullptr), 1);
  const int n = stage_map_place(*stage_get_record(2)->prop_table, s3, m);
  EXPECT_EQ(n, static_cast<int>(m.placements.size()));

  display_object *b1 = by_name("ZL_BLEND1"), *b2 = by_name("ZL_BLEND2"), *b3 = by_name("ZL_BLEND3");
  ASSERT_TRUE(b1 && b2 && b3);
  EXPECT_EQ(b1->list_id, 0xD8000000u);
  EXPECT_EQ(b2->list_id, 0x48100000u);
  EXPECT_EQ(b3->list_id, 0x28100000u);
  EXPECT_EQ(b1->draw, &dlist_draw_matrix_model);
  EXPECT_EQ(by_name("ZL_FLAG17")->draw, &dlist_draw_matrix_model_ex);
  EXPECT_EQ(by_name("ZL_ANTENNAA")->draw, &dlist_draw_matrix_model_ex);  // its prop entry's routine

  // Rotation units: 4096, 8192, 2048 of 65536 per turn; on the ground at x = -3: no surface.
  EXPECT_NEAR(b2->rotation.x, 3.14159265f / 8, 1e-5);
  EXPECT_NEAR(b2->rotation.y, 3.14159265f / 4, 1e-5);
  EXPECT_NEAR(b2->rotation.z, 3.14159265f / 16, 1e-5);
  EXPECT_EQ(b2->position.y, 0.0f);
  display_object *flag = by_name("ZL_FLAG17");  // flagged at x = 3: snapped
  EXPECT_EQ(flag->position.y, -0.75f);
  EXPECT_EQ(b3->position.y, 0.0f);  // not flagged
  EXPECT_GE(g_ground_calls, 2);
  EXPECT_EQ(b3->group_mask, 5);
  EXPECT_FLOAT_EQ(flag->world.m[3][0], 3.0f);

  display_object *lod = by_name("ZL_LOD0");
  ASSERT_NE(lod, nullptr);
  EXPECT_EQ(lod->lod_count, 3);
  EXPECT_EQ(lod->lod[1].model, model("S3", "ZL_LOD1"));
  EXPECT_EQ(lod->lod[2].model, mdl_no_model);
  EXPECT_EQ(lod->lod[2].distance, 60.0f);
  // A group whose first level has no model gives an object without one.
  int without = 0;
  for (display_object *o : placed()) without += o->model == mdl_no_model && o->lod_count == 2;
  EXPECT_EQ(without, 1);

  // Props bound by name: the drum's state, the doors' update.
  display_object *drum = by_name("ZL_DRUME");
  ASSERT_NE(drum, nullptr);
  ASSERT_NE(prop_state_of(drum), nullptr);
  EXPECT_EQ(prop_state_of(drum)->kind, 3);
  EXPECT_NE(by_name("ZL_TOBIRAR")->update, nullptr);
}

TEST_F(stage_map, two_entries_of_one_name_both_set_up_and_the_second_stays) {
  stage_map_data m;
  const std::vector<uint8_t> file = kit_map_file(kit_stage_map("S3"));
  ASSERT_EQ(stage_map_parse(file.data(), file.size(), -1, &m, nullptr), 1);
  const prop_handler table[] = {{"ZL_BLEND1", setup_a, nullptr, nullptr, nullptr},
                                {"ZL_BLEND1", setup_b, update_b, nullptr, nullptr},
                                {}};
  g_setups[0] = g_setups[1] = 0;
  stage_map_place(table, s3, m);
  EXPECT_EQ(g_setups[0], 1);
  EXPECT_EQ(g_setups[1], 1);
  EXPECT_EQ(by_name("ZL_BLEND1")->update, &update_b);
}

TEST_F(stage_map, the_load_steps_place_the_file_and_a_broken_file_places_nothing) {
  stage_map_load_start(2);
  int steps = 0;
  while (!stage_map_load_step() && steps < 100) ++steps, pump();
  EXPECT_LT(steps, 100);
  EXPECT_EQ(placed().size(), kit_stage_map("S3").placements.size());

  const std::string map = dir + "/model/map_S3.bin";
  for (const kit_map_broken &b : kit_map_broken_variants()) {
    dlist_init();
    const std::vector<uint8_t> bad = kit_map_broken_file(b.name);
    std::ofstream(map, std::ios::binary).write(reinterpret_cast<const char *>(bad.data()), static_cast<std::streamsize>(bad.size()));
    stage_map_load_start(2);
    int k = 0;
    while (!stage_map_load_step() && k < 100) ++k, pump();
    EXPECT_TRUE(placed().empty()) << b.name;
  }
}

// The model, stage and texture checkers on recording devices with the kit's packs and stage
// files: their pages' texts, loads through their load states, the scene parameter editor over
// the environment records, and the render-state list.
#include "../gfx/model_fixture.h"

#include <bit>
#include <cmath>
#include <string>

#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/prim2d.h"
#include "gfx/render_state.h"
#include "gfx/text.h"
#include "stage/stage_info.h"
#include "stage/hit_probe.h"
#include "stage/stage_table.h"
#include "testmode/dev_tools.h"
#include "tests/soft/game/testmode/testmode_rig.h"
#include "tools/datakit/stage_kit.h"

namespace {

// Steps the checker pages through whole frames and compares three views of the result: the text
// the rig recorded, the page's own view or editor structure, and the state of the renderer and its
// devices. Tests write straight into those structures to request a load or pick a row, then run
// frames until the page has acted on it. The scene parameter tests need no device, since they call
// the table and editor functions on local values. Pages are opened by their init function and
// closed by their exit function, and the stage test also checks that closing gives back its
// display objects.
constexpr uint32_t kYellow = 0xFFFFFF00u;

class DevCheckers : public model_test {
 protected:
  tm_rig rig;
  // Order matters here: the stage files are written into the test's data directory before the
  // models start, and the rig is linked only once the renderer is up. The directory is asked for
  // by the running test's name, which keeps the tests' files apart.
  void SetUp() override {
    model_test::SetUp();
    mtx_init_dispatch();
    const std::string dir = use_model_data(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(kit_write_stage_tree(dir));
    ASSERT_TRUE(start_models(true, false));
    mdl_set_resident_mark();  // the boot packs stay, as in the program
    tm_rig::current = &rig;
    test_set_input_links(&tm_rig_links::kInputs);
    test_set_draw_links(&tm_rig_links::kDrawing);
  }
  void TearDown() override {
    test_set_input_links(nullptr);
    test_set_draw_links(nullptr);
    tm_rig::current = nullptr;
    dlist_init();
    model_test::TearDown();
  }
  // One frame as the program runs it: the page's run, the loader, then the render (object updates).
  int32_t frame(int32_t (*run)()) {
    // Loader and render run inside the rig's step, so text drawn by object updates is recorded
    // together with the page's own. The result handed back is the page's, where 1 means that it
    // wants to close.
    const int32_t r = rig.step_with([&] {
      const int32_t got = run();
      pump();
      gfx_render_frame();
      return got;
    });
    return r;
  }
  // Matches on the alignment flag as well as the position, so left-aligned text at the same place
  // isn't taken for a right-hand line. The pointer leads into the rig's recording; use it before
  // the next frame, and expect null when nothing was drawn there.
  const tm_drawn *right_line(int y) const {
    for (const tm_drawn &d : rig.drawn())
      if (d.kind == 't' && d.x == 635 && d.y == y && (d.flags & text_align_right)) return &d;
    return nullptr;
  }
  // A missing line becomes a marker text, so a comparison fails with a readable message and no
  // null pointer is followed.
  std::string right_text(int y) const {
    const tm_drawn *d = right_line(y);
    return d ? d->text : "<none>";
  }
  // Counts since the log was last cleared, so tests clear it just before the frame they measure.
  size_t draws(int s) {
    size_t n = 0;
    for (const std::string &l : log(s)) n += l.rfind("draw_", 0) == 0;
    return n;
  }
};

// ---- the model checker ----

TEST_F(DevCheckers, TheModelCheckerLoadsAPackThroughItsLoadStateAndShowsTheModelsFlags) {
  dev_model_checker_init();
  dev_model_view *v = dev_model_checker_view();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->model_num, 1);
  EXPECT_EQ(v->sel_line, 0);
  frame(dev_model_checker_run);
  EXPECT_EQ(right_line(22)->color, kYellow) << "line 0 highlighted";
  EXPECT_EQ(rig.find_cell(0, 5)->text, "EXIT = CTRL+Q key");

  v->load_index = static_cast<int16_t>(pack("TEST"));
  // Writing 1 starts the load of the pack in load_index, and the page sets the state back to 0
  // when it is done. The loop's limit of 20 frames keeps a stuck load from hanging the test, and
  // the assertion after it reports one.
  v->load_state = 1;
  for (int i = 0; i < 20 && v->load_state != 0; i++) frame(dev_model_checker_run);
  ASSERT_EQ(v->load_state, 0);
  const int rows = mdl_count_loaded_packs();
  EXPECT_EQ(v->loaded_count, rows);
  EXPECT_EQ(v->pack_row, rows - 1) << "the new pack";
  EXPECT_EQ(mdl_get_loaded_pack_id(rows - 1), pack("TEST"));
  EXPECT_EQ(v->sel_line, 1);
  EXPECT_EQ(v->model_count, mdl_count_indexed_models("TEST"));
  frame(dev_model_checker_run);
  EXPECT_EQ(right_text(0), std::to_string(rows) + "  TEST_ZL_BOX");
  EXPECT_EQ(right_line(0)->color, kTmGreen);
  EXPECT_EQ(right_text(22), "PACKAGE:[TEST]");
  EXPECT_EQ(right_line(44)->color, kYellow);
  EXPECT_EQ(right_text(154), "LOAD_PACKAGE:[TEST]");
  EXPECT_EQ(right_text(264), "CULL_OFF[ FALSE ]");

  // The toon model: its flag line, and the model index wraps within the pack on line 1.
  const int toon = static_cast<int>(mdl_find_model("TEST", "ZL_TOON") & 0xFFFFFF);
  v->model_index = static_cast<int16_t>(toon);
  frame(dev_model_checker_run);
  EXPECT_EQ(right_text(308), "TOON[ TRUE ]");
  EXPECT_EQ(right_text(242), "FOG_OFF[ FALSE ]");
  // The count is one past the last valid index, so the next run has to bring it back to 0.
  v->model_index = v->model_count;
  frame(dev_model_checker_run);
  EXPECT_EQ(v->model_index, 0);

  // The triggers move the highlight with wrap-around: P2 up from 1 to 0 and on to 6.
  rig.press("P2T");
  frame(dev_model_checker_run);
  frame(dev_model_checker_run);  // released: the next press is an edge
  rig.press("P2T");
  frame(dev_model_checker_run);
  EXPECT_EQ(v->sel_line, 6);
  EXPECT_EQ(right_line(176)->color, kYellow);
  rig.press("P1T");
  frame(dev_model_checker_run);
  EXPECT_EQ(v->sel_line, 0);

  // Copies: each one more draw of the model on every screen; far more than fit still draw.
  frame(dev_model_checker_run);
  log(0).clear();
  frame(dev_model_checker_run);
  const size_t one = draws(0);
  v->model_num = 4;
  log(0).clear();
  frame(dev_model_checker_run);
  const size_t four = draws(0);
  EXPECT_GT(four, one);
  v->model_num = 1024;
  log(0).clear();
  frame(dev_model_checker_run);
  // Four copies add three to the single one, so (four - one) / 3 is the cost of a copy, and 1024
  // copies add 1023 times that. Taking off the one-copy frame removes the draws that don't depend
  // on the number of copies.
  EXPECT_EQ(draws(0) - one, (four - one) / 3 * 1023);

  rig.press("P3S");
  EXPECT_EQ(frame(dev_model_checker_run), 1);
  dev_model_checker_exit();
}

TEST_F(DevCheckers, TheModelCheckerCameraOrbitsTheViewer) {
  dev_model_checker_init();
  frame(dev_model_checker_run);
  pose p{};
  gfx_get_camera_pose(&p, camera_id{0});
  EXPECT_NEAR(p.pos.x, 5, 1e-4);  // angle 0, distance 5: d (cos - sin), d (cos + sin)
  EXPECT_NEAR(p.pos.z, 5, 1e-4);
  // The camera looks at this point, so it has to project to the middle of the 640 by 480 screen,
  // give or take two pixels.
  const vec3 viewer{0, -0.1f, 0};
  int x = 0, y = 0;
  EXPECT_EQ(gfx_world_to_screen(0, &viewer, &x, &y), 1) << "the viewer in front of the camera";
  EXPECT_NEAR(x, 320, 2);
  EXPECT_NEAR(y, 240, 2);
  dev_model_checker_exit();
}

// ---- the scene parameter table and editor ----

TEST(SceneParams, RowsAreFoundByTheirExactNames) {
  EXPECT_EQ(scene_param_find("Fog End  "), 4);
  // Row 0 is the answer for an unknown name and for null too, so a name with its padding left out
  // quietly selects the first row.
  EXPECT_EQ(scene_param_find("Fog End"), 0) << "the trailing blanks are part of the name";
  EXPECT_EQ(scene_param_find("Edge Diff"), 35);
  EXPECT_EQ(scene_param_find("nothing"), 0);
  EXPECT_EQ(scene_param_find(nullptr), 0);
  scene_editor e;
  scene_editor_reset(&e);
  EXPECT_EQ(e.value[19], 1);
  EXPECT_EQ(e.value[20], -1);
  EXPECT_EQ(e.value[27], 300);
  EXPECT_EQ(e.value[33], 0);
}

TEST(SceneParams, SteppingPastALimitWrapsToTheOtherLimit) {
  struct row {
    const char *name;
    float from;
    bool increase;
    float want;
  } rows[] = {
      {"Fog Type", 2, true, 0},      {"Fog Type", 0, false, 2},     {"Fog Color[R]", 255, true, 0},
      {"Fog Color[R]", 10, true, 10.5f}, {"Angle", 0, false, 180}, {"Light Direction[X]", -1, false, 1},
      {">> INFO  #", 7, true, 0},
  };
  // Each row gets a fresh editor, so one value and one direction are in play. A value on a limit
  // jumps to the other end, as 255 goes to 0 and -1 goes to 1, while 10 lies inside its range and
  // moves by the step of 0.5.
  for (const row &r : rows) {
    scene_editor e;
    scene_editor_reset(&e);
    e.selected = scene_param_find(r.name);
    e.value[e.selected] = r.from;
    (r.increase ? e.increase : e.decrease) = true;
    EXPECT_EQ(scene_editor_adjust(&e), 1) << r.name;
    EXPECT_FLOAT_EQ(e.value[e.selected], r.want) << r.name << " from " << r.from;
  }
}

TEST(SceneParams, TheSelectionWrapsAndTheWindowFollows) {
  scene_editor e;
  scene_editor_reset(&e);
  e.up = true;
  // The rows run from 0 to 35 and the window's lines from 0 to 15. Going up from row 0 wraps to
  // row 35, shown on the window's last line.
  scene_editor_move(&e);
  EXPECT_EQ(e.selected, 35);
  EXPECT_EQ(e.cursor_line, 15);
  e.up = false, e.down = true;
  scene_editor_move(&e);
  EXPECT_EQ(e.selected, 0);
  EXPECT_EQ(e.cursor_line, 0);
  // The down flag stays set, so each call moves one row. At row 20 the line has stopped at 15,
  // which puts row 20 - 15 = 5 at the top of the window.
  for (int i = 0; i < 20; i++) scene_editor_move(&e);
  EXPECT_EQ(e.selected, 20);
  EXPECT_EQ(e.cursor_line, 15) << "the line stops at the window's end";
}

TEST(SceneParams, ValuesGoBackToTheFieldsTheyCameFrom) {
  stage_env r = stage_env_default();
  r.lod[0] = 11, r.lod[1] = 22, r.lod[2] = 33;
  r.diffuse = 0xFF102030u;
  r.clear_color = 0x00405060u;
  r.fog_mode = 1;
  r.filter_word = 0x3FC00000u;  // the edge diff 1.5
  float v[kSceneParams];
  scene_editor e;
  scene_editor_reset(&e);
  // The array has no initial values, so the editor's defaults go in first and no entry is left
  // undefined whatever the record supplies.
  std::copy(e.value, e.value + kSceneParams, v);
  scene_values_from_env(r, v);
  EXPECT_EQ(v[25], 11);
  EXPECT_EQ(v[27], 33);
  // The colour word 0xFF102030 is split into its channels: 0x10 is red in entry 10 and 0x30 is
  // blue in entry 12.
  EXPECT_EQ(v[10], 0x10);
  EXPECT_EQ(v[12], 0x30);
  EXPECT_FLOAT_EQ(v[35], 1.5f);
  v[25] += 0.5f;
  v[35] += 0.01f;
  stage_env out = r;
  // The output starts as a copy of the record, so the distances are spoiled first; otherwise the
  // checks could pass without anything being written.
  out.lod[0] = out.lod[1] = out.lod[2] = -1;
  scene_values_to_env(v, &out);
  EXPECT_FLOAT_EQ(out.lod[0], 11.5f);
  EXPECT_FLOAT_EQ(out.lod[1], 22);
  EXPECT_FLOAT_EQ(out.lod[2], 33);
  EXPECT_EQ(out.diffuse, 0xFF102030u);
  EXPECT_EQ(out.clear_color, 0x00405060u) << "the back colour keeps alpha 0";
  EXPECT_EQ(out.fog_mode, 1);
  EXPECT_FLOAT_EQ(std::bit_cast<float>(out.filter_word), 1.51f) << "the edge diff keeps its hundredths";
  char t[32];
  scene_param_value_text(8, 2, t, sizeof t);
  EXPECT_STREQ(t, "[LINEAR]");
  // The fraction is cut off and not rounded, so 128.7 reads 128.
  scene_param_value_text(5, 128.7f, t, sizeof t);
  EXPECT_STREQ(t, "[128]");
  // NaN can't serve as an index into the names, so the text falls back to the first one.
  scene_param_value_text(8, NAN, t, sizeof t);
  EXPECT_STREQ(t, "[EXP]");
}

// ---- the stage checker ----

TEST_F(DevCheckers, TheStageCheckerListsTheStagesAndLeavesOnP3Start) {
  dev_stage_checker_init();
  frame(dev_stage_checker_run);
  const tm_drawn *first = rig.find_cell(30, 8);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text, "STAGE01");
  EXPECT_EQ(first->color, kTmRed);
  // The list starts at text row 8, so row 27 holds stage 8 + 19 = 27, that is number 19.
  EXPECT_EQ(rig.find_cell(30, 27)->text, stage_get_id_name(19));
  EXPECT_EQ(rig.find_cell(30, 27)->color, kTmWhite);
  EXPECT_EQ(rig.find("[SHIFT+Y]:DRAW HIT DATA")->color, 0xFFFF8000u);
  rig.press("P3S");
  EXPECT_EQ(frame(dev_stage_checker_run), 1);
  dev_checker_exit();
}

TEST_F(DevCheckers, TheStageViewLandsTheSoldierAndTheEditorWritesTheRecord) {
  dev_stage_checker_init();
  dev_stage_checker_pick(2);
  // Loading takes several frames, and state 4 is the view itself. The limit of 400 frames turns a
  // load that never ends into a failed assertion.
  for (int i = 0; i < 400 && dev_stage_checker_state() != 4; i++) frame(dev_stage_checker_run);
  ASSERT_EQ(dev_stage_checker_state(), 4);
  frame(dev_stage_checker_run);
  EXPECT_TRUE(rig.shows("CKECK_MODE"));
  // The soldier falls from height 50 onto the ground.
  for (int i = 0; i < 200; i++) frame(dev_stage_checker_run);
  const vec3 p = dev_inspection_point();
  EXPECT_LT(p.y, 1.0f);
  EXPECT_GT(p.y, -1.0f);
  EXPECT_TRUE(rig.shows("NOW MODEL"));

  // CONFIG_MODE: the editor shows record 0 and steps "Fog Type" 2 -> 0 into the record.
  dev_stage_checker_set_config(1);
  scene_editor *e = dev_stage_checker_editor();
  // This points at the live record of stage 2, so the editor's writes can be seen through it
  // without fetching it again.
  stage_env *r = stage_info_get(2, 0);
  ASSERT_NE(r, nullptr);
  r->fog_mode = 2;
  // The editor works on its own copy of the values, so the record and the copy are both set to 2
  // to agree before the step.
  e->value[8] = 2;
  for (int i = 0; i < 8; i++) {
    // One frame moves one row, so eight frames go from row 0 to row 8, drawn at text row 10 + 8 =
    // 18.
    e->down = true;
    frame(dev_stage_checker_run);
  }
  EXPECT_EQ(e->selected, 8);
  EXPECT_EQ(rig.find_cell(0, 18)->text, "[Fog Type][LINEAR]");
  EXPECT_EQ(rig.find_cell(0, 18)->color, 0xFF008000u);
  e->increase = true;
  frame(dev_stage_checker_run);
  EXPECT_EQ(r->fog_mode, 0);
  EXPECT_EQ(rig.find_cell(0, 18)->text, "[Fog Type][EXP]");
  // The editor counts fog types from 0 and Direct3D counts its fog modes from 1 for EXP, so 0 in
  // the record becomes 1 here.
  EXPECT_EQ(gfx_get_fog()->table_mode, 1) << "applied at once";
  // The level-of-detail distances round-trip on their own fields.
  const float lod[3] = {r->lod[0], r->lod[1], r->lod[2]};
  // Row 26 is the middle one of the three distances. Moving it alone shows whether a neighbour
  // changes with it. The cursor line is set too, so the window matches the selection, with row 26
  // - 15 = 11 at its top.
  e->selected = 26;
  e->cursor_line = 15;
  e->increase = true;
  frame(dev_stage_checker_run);
  EXPECT_FLOAT_EQ(r->lod[0], lod[0]);
  EXPECT_FLOAT_EQ(r->lod[1], lod[1] + 0.5f);
  EXPECT_FLOAT_EQ(r->lod[2], lod[2]);
  EXPECT_TRUE(rig.shows("\nrest mem [0.000000]\n"));
  // Choosing another record loads it into the values.
  stage_env *r1 = stage_info_get(2, 1);
  // Changed before record 1 is chosen, so finding 33 among the values proves that they were loaded
  // from that record.
  r1->fov = 33;
  e->selected = 0;
  e->cursor_line = 0;
  e->increase = true;
  frame(dev_stage_checker_run);
  EXPECT_EQ(e->value[0], 1);
  EXPECT_FLOAT_EQ(e->value[1], 33);
  dev_stage_checker_set_message("SAVED");
  // The message is still up in the 69th frame. Two more frames pass the limit of 70, and the rig
  // then holds a frame drawn without it.
  for (int i = 0; i < 69; i++) frame(dev_stage_checker_run);
  EXPECT_TRUE(rig.shows("SAVED"));
  frame(dev_stage_checker_run);
  frame(dev_stage_checker_run);
  EXPECT_FALSE(rig.shows("SAVED")) << "cleared after 70 frames";

  dev_checker_exit();
  // With every display object free again, neither the page nor the stage it loaded has kept one.
  EXPECT_EQ(dlist_free_object_count(), dlist_object_count);
}

// ---- the texture checker and the render-state list ----

TEST_F(DevCheckers, TheTextureCheckerShowsATexturesSizeAndFormat) {
  dev_texture_checker_init();
  dev_texture_view *v = dev_texture_checker_view();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->x, 320);
  EXPECT_EQ(v->back_image, -1);
  v->load_index = static_cast<int16_t>(pack("TEST"));
  v->load_state = 1;
  for (int i = 0; i < 20 && v->load_state != 0; i++) frame(dev_texture_checker_run);
  ASSERT_EQ(v->load_state, 0);
  EXPECT_EQ(v->texture_count, mdl_count_pack_models("TEST"));
  v->texture_index = 2;
  frame(dev_texture_checker_run);
  // The update queues the texture as a 16x16 quad centred on the screen position.
  rig.step_with([] {
    dlist_update();
    return 0;
  });
  const prim2d_queue *q = prim2d_get_queue();
  // A model handle holds the pack in its top byte and the index below it: pack 5, entry 2 would be
  // 0x05000002.
  const d3d_texture *shown = mdl_get_texture(static_cast<model_handle>(pack("TEST")) << 24 | 2, 0);
  int quads = 0;
  for (int b = 0; b < q->batch_count; b++)
    if (q->batch[b].texture[0] == shown && q->batch[b].vertex_count == 6) {
      // A quad is two triangles, hence six vertices. Its first corner is the centre less half the
      // size: 320 - 8 = 312 and 240 - 8 = 232.
      const prim2d_vertex_data &first = q->vertex[q->batch[b].first_vertex];
      EXPECT_FLOAT_EQ(first.x, 312);
      EXPECT_FLOAT_EQ(first.y, 232);
      quads++;
    }
  EXPECT_EQ(quads, 1);
  dlist_clear_updated();
  EXPECT_EQ(right_text(0), "TEST_ZT_DXT1");
  EXPECT_EQ(right_text(44), "TEX:[ZT_DXT1]");
  EXPECT_EQ(right_line(44)->color, kYellow);
  EXPECT_EQ(right_line(420)->color, 0xFFFF8000u);
  const tm_drawn *fig = rig.find_cell(0, 23);
  ASSERT_NE(fig, nullptr);
  // DXT1 stores each 4 by 4 block in 8 bytes, so 16 by 16 texels make 16 blocks and 128 bytes,
  // which whole kilobytes show as 0. The comparison stops before the part that begins with
  // PACKAGE_TEX.
  EXPECT_EQ(fig->text.substr(0, fig->text.find("PACKAGE_TEX")),
            "  SIZE:[16X16][X1.000000]\nFORMAT:[D3DFMT_DXT1]\n  DATA:[128byte (0Kbyte) ]\n");
  // Past the pack's textures the index wraps on line 1.
  v->texture_index = v->texture_count;
  frame(dev_texture_checker_run);
  EXPECT_EQ(v->texture_index, 0);
  rig.press("P3S");
  EXPECT_EQ(frame(dev_texture_checker_run), 1);
  dev_texture_checker_exit();
}

TEST_F(DevCheckers, TheFontTestTextIsRenderedIntoTheFontPacksTexture) {
  const model_handle h = mdl_lookup_model("FZT", "FONTRENDER");
  ASSERT_NE(h, 0u);
  d3d_texture *t = mdl_get_texture(h, 0);
  ASSERT_NE(t, nullptr);
  dev_texture_checker_init();
  d3d_surface_desc d{};
  ASSERT_EQ(t->get_level_desc(0, &d), d3d_ok);
  d3d_locked_rect lr{};
  ASSERT_EQ(t->lock_rect(0, &lr, nullptr, d3d_lock_readonly), d3d_ok);
  int clear = 0, covered = 0;
  for (uint32_t y = 0; y < d.height; y++)
    for (uint32_t x = 0; x < d.width; x++) {
      // Rows are found by the pitch the lock returned, since a row in memory may be longer than
      // its texels.
      const uint8_t *px = static_cast<const uint8_t *>(lr.bits) + y * static_cast<uint32_t>(lr.pitch) +
                          x * d3d_format_bytes(d.format);
      // In A4R4G4B4 the alpha is the upper half of the second byte; the other branch takes it from
      // the fourth byte, so it expects a 32-bit format.
      const bool transparent = d.format == d3d_fmt_a4r4g4b4 ? (px[1] >> 4) == 0 : px[3] == 0;
      (transparent ? clear : covered)++;
    }
  t->unlock_rect(0);
  EXPECT_GT(clear, 0) << "uncovered texels cleared";
  EXPECT_GT(covered, 0) << "the glyphs";
  dev_texture_checker_exit();
}

TEST(DevFormatNames, NamedAndUnnamedFormats) {
  EXPECT_STREQ(d3d_format_name(d3d_fmt_a8r8g8b8), "D3DFMT_A8R8G8B8");
  // The number is the four letters packed low byte first: 59 55 59 32 spells YUY2.
  EXPECT_STREQ(d3d_format_name(0x32595559u), "D3DFMT_YUY2");
  EXPECT_STREQ(d3d_format_name(d3d_fmt_index32), "D3DFMT_INDEX32");
  EXPECT_STREQ(d3d_format_name(12345), "D3DFMT_UNKNOWN");
}

TEST_F(DevCheckers, TheRenderStateListReadsNamesAndAppliesThemBack) {
  d3d_device *d = device(0);
  d->set_render_state(d3d_rs_cullmode, d3d_cull_ccw);
  d->set_render_state(d3d_rs_srcblend, d3d_blend_bothinvsrcalpha);
  d->set_render_state(d3d_rs_fogtablemode, 77);  // no such value
  d->set_texture_stage_state(0, d3d_tss_colorop, d3d_top_lerp);
  // The low bits carry a coordinate index beside the generation mode. The 1 is there to show that
  // the list finds the mode's name despite it.
  d->set_texture_stage_state(0, d3d_tss_texcoordindex, d3d_tci_cameraspacenormal | 1);
  render_state_list_read();
  // Rows share one array of values, so a row's index counts from its first_value. A negative index
  // means that the device holds a value the list has no name for, like the 77 above.
  auto value_of = [](int row) {
    const int k = render_state_list_index(row);
    return k < 0 ? std::string("--") : render_state_values()[kRenderStateRow[row].first_value + k].name;
  };
  EXPECT_EQ(value_of(7), "D3DCULL_CCW");
  EXPECT_EQ(value_of(5), "D3DBLEND_BOTHINVSRCALPHA");
  EXPECT_EQ(value_of(14), "--");
  EXPECT_EQ(value_of(31), "D3DTOP_LERP");
  EXPECT_EQ(value_of(37), "D3DTSS_TCI_CAMERASPACENORMAL");
  EXPECT_STREQ(kRenderStateRow[20].name, "D3DRS_FOGVERTEXEMODE");
  // A row with a single value would leave nothing to choose between.
  for (const render_state_row &r : kRenderStateRow) EXPECT_GT(r.value_count, 1) << r.name;

  // The page: 20 rows in view around the selection; disabled it applies nothing.
  d->set_render_state(d3d_rs_cullmode, d3d_cull_none);
  // The device now holds a cull mode other than the one the list read, so the two can be told
  // apart: the disabled page has to leave the device's value, and the enabled page below has to
  // write back the listed one.
  rig.step_with([] {
    render_state_list_page(25, 1);
    return 0;
  });
  EXPECT_EQ(rig.find_cell(0, 6)->text, "[D3DRS_DESTBLEND][" + value_of(6) + "]") << "rows 6..25 shown";
  EXPECT_EQ(rig.find_cell(0, 25)->color, 0xFFFF8000u);
  EXPECT_EQ(rig.find_cell(50, 0)->text, "DISABLE");
  EXPECT_EQ(rs(0, d3d_rs_cullmode), static_cast<uint32_t>(d3d_cull_none));
  rig.step_with([] {
    render_state_list_page(0, 0);
    return 0;
  });
  EXPECT_EQ(rig.find_cell(50, 0)->color, kYellow);
  EXPECT_EQ(rs(0, d3d_rs_cullmode), static_cast<uint32_t>(d3d_cull_ccw)) << "the listed value put back";
}

}  // namespace

// The 2D queue on recording devices: batch keys, primitive counts, capacity drops, shape corners,
// the flush's states and the overlay-model queue.
#include "text_fixture.h"

#include "gfx/display.h"
#include "gfx/math.h"
#include "platform/d3dx/math.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Checks the 2D queue through two views: the live queue that q() returns, and the text log that
// each screen's recording device keeps of the calls made on it. A typical test queues shapes,
// reads vertices and batches while they are still queued, then flushes a layer on both screens and
// compares the log lines added since. The queue outlives a single shape, and flushing layer 1 on
// both screens empties it, so several tests call flush_all(1) between cases. Overlay models sit in
// a queue of their own, checked directly and through a whole rendered frame with a trace hook.
class prim2d : public text_test {
protected:
  void SetUp() override { ASSERT_TRUE(start_text(true)); }
  static const prim2d_queue &q() { return *prim2d_get_queue(); }
  // Lines of screen s's log from `from` on that start with `prefix`.
  std::vector<std::string> lines(int s, size_t from, const std::string &prefix) {
    std::vector<std::string> out;
    for (size_t i = from; i < log(s).size(); i++)
      if (log(s)[i].rfind(prefix, 0) == 0) out.push_back(log(s)[i]);
    return out;
  }
  // Flushes one layer on every screen, as the frame does; returns where each screen's log started.
  std::vector<size_t> flush_all(int layer) {
    // from[s] is taken just before screen s is flushed, so a test that reads log(s) from there on
    // sees nothing of earlier cases.
    std::vector<size_t> from;
    for (int s = 0; s < 2; s++) {
      gfx_select_screen(&g_gfx_device, s);
      from.push_back(log(s).size());
      prim2d_flush_layer(layer);
    }
    // Screen 0 has to be current again afterwards, because prim2d_queue_model adds nothing while
    // screen 1 is current.
    gfx_select_screen(&g_gfx_device, 0);
    return from;
  }
  // Reads the queue itself, so it must run before the layer 1 flush that empties it. The tolerance
  // covers rotated corners, which come out of float trigonometry.
  void expect_vertex(int i, float x, float y) {
    EXPECT_NEAR(q().vertex[i].x, x, 1e-4f) << "vertex " << i;
    EXPECT_NEAR(q().vertex[i].y, y, 1e-4f) << "vertex " << i;
  }
};

TEST_F(prim2d, equal_keys_share_a_batch_and_any_change_splits) {
  // Both sets hold null textures and differ in address alone, so the "texture set" case shows that
  // the batch key compares the set's pointer and not its contents.
  static d3d_texture *const set_a[2] = {}, *const set_b[2] = {};
  struct split_case {
    const char *name;
    const void *tex2;
    int layer2, type2, blend2;
    int batches;
  } cases[] = {
      {.name = "same keys", .tex2 = set_a, .layer2 = 1, .type2 = 4, .blend2 = 6, .batches = 1},
      {.name = "layer", .tex2 = set_a, .layer2 = 0, .type2 = 4, .blend2 = 6, .batches = 2},
      {.name = "type", .tex2 = set_a, .layer2 = 1, .type2 = 2, .blend2 = 6, .batches = 2},
      {.name = "blend", .tex2 = set_a, .layer2 = 1, .type2 = 4, .blend2 = 2, .batches = 2},
      {.name = "texture set", .tex2 = set_b, .layer2 = 1, .type2 = 4, .blend2 = 6, .batches = 2},
  };
  for (const auto &c : cases) {
    flush_all(1);  // empties the queue
    prim2d_begin_batch(set_a, 1, 4, 6);
    for (int i = 0; i < 3; i++) prim2d_vertex(0, 0);
    prim2d_end_batch();
    prim2d_begin_batch(c.tex2, c.layer2, c.type2, c.blend2);
    for (int i = 0; i < 3; i++) prim2d_vertex(0, 0);
    prim2d_end_batch();
    EXPECT_EQ(q().batch_count, c.batches) << c.name;
  }
  // Two rectangles of one layer, texture and blend: one batch of four triangles.
  flush_all(1);
  // A rectangle is queued as two triangles of three vertices each, so two rectangles make 2 + 2 =
  // 4 primitives in the shared batch.
  prim2d_fill_rect(0, 0, 10, 10, 0xFFFFFFFF, 0, 0, 1, 6);
  prim2d_fill_rect(20, 0, 30, 10, 0xFFFFFFFF, 0, 0, 1, 6);
  ASSERT_EQ(q().batch_count, 1);
  EXPECT_EQ(q().batch[0].prim_count, 4);
  EXPECT_EQ(q().layer_batches[1], 1);
}

TEST_F(prim2d, end_batch_counts_primitives_per_type_and_a_fan_draws_nothing) {
  // Vertex counts are picked to leave a remainder where the type allows one: 5 vertices give 5 / 2
  // = 2 lines or 5 - 1 = 4 strip segments, and 7 vertices give 7 / 3 = 2 triangles.
  struct count_case {
    int type, vertices, prims;
  } cases[] = {
      {.type = d3d_pt_pointlist, .vertices = 5, .prims = 5},  {.type = d3d_pt_linelist, .vertices = 5, .prims = 2},
      {.type = d3d_pt_linestrip, .vertices = 5, .prims = 4},  {.type = d3d_pt_trianglelist, .vertices = 7, .prims = 2},
      {.type = d3d_pt_trianglefan, .vertices = 6, .prims = 0}, {.type = d3d_pt_trianglestrip, .vertices = 6, .prims = 0},
  };
  for (const auto &c : cases) {
    flush_all(1);
    prim2d_begin_batch(nullptr, 2, c.type, 6);
    for (int i = 0; i < c.vertices; i++) prim2d_vertex(static_cast<float>(i), 0);
    EXPECT_EQ(prim2d_end_batch(), c.prims) << "type " << c.type;
    const auto from = flush_all(2);
    // A batch with no primitives must not reach the device as a draw call.
    EXPECT_EQ(lines(0, from[0], "draw_primitive").size(), c.prims > 0 ? 1u : 0u) << "type " << c.type;
  }
}

TEST_F(prim2d, what_does_not_fit_is_dropped_whole_and_counted) {
  // The drop counters are not assumed to start at zero, so later checks compare against these
  // starting values.
  const int dropped_v = q().dropped_vertices, dropped_b = q().dropped_batches;
  // 127 batches (alternating layers split every one), then the 128th is dropped.
  for (int i = 0; i < prim2d_max_batches; i++) prim2d_line(0, 0, 1, 1, 0xFFFFFFFF, 0, i & 1);
  EXPECT_EQ(q().batch_count, prim2d_max_batches);
  // The last batch has index 126, which is even, so its layer is 0. A line on layer 2 cannot join
  // it and would need one more batch.
  EXPECT_EQ(prim2d_line(0, 0, 1, 1, 0xFFFFFFFF, 0, 2), 0);
  EXPECT_EQ(q().batch_count, prim2d_max_batches);
  EXPECT_EQ(q().vertex_count, 2 * prim2d_max_batches);
  EXPECT_EQ(q().dropped_batches, dropped_b + 1);
  // A primitive that still shares the open batch fits.
  EXPECT_EQ(prim2d_line(0, 0, 1, 1, 0xFFFFFFFF, 0, 0), 2);
  // Raw vertices given to a batch that did not fit are dropped with it.
  prim2d_begin_batch(nullptr, 2, d3d_pt_pointlist, 6);
  prim2d_vertex(5, 5);
  EXPECT_EQ(prim2d_end_batch(), 0);
  // The lines took 2 * 127 = 254 vertices and the one that joined the open batch 2 more, so 256
  // shows that the point at (5, 5) was not stored.
  EXPECT_EQ(q().vertex_count, 2 * prim2d_max_batches + 2);

  flush_all(1);
  // 666 rectangles take 3996 vertices; the next rectangle does not fit and leaves nothing behind.
  for (int i = 0; i < 666; i++) prim2d_fill_rect(0, 0, 1, 1, 0xFFFFFFFF, 0, 0, 1, 6);
  ASSERT_EQ(q().vertex_count, 3996);
  const int before = q().dropped_vertices;
  prim2d_fill_rect(0, 0, 1, 1, 0xFFFFFFFF, 0, 0, 1, 6);
  EXPECT_EQ(q().vertex_count, 3996);
  // 666 rectangles of two triangles each give 1332; a partly stored rectangle would change this
  // count or the vertex count above.
  EXPECT_EQ(q().batch[0].prim_count, 1332);
  // The counter grows by all six vertices of the refused rectangle, not just by those beyond the
  // capacity.
  EXPECT_EQ(q().dropped_vertices, before + 6);
  prim2d_line(0, 0, 1, 1, 0xFFFFFFFF, 0, 1);  // 2 more fit in a new batch
  EXPECT_EQ(q().vertex_count, 3998);
  for (int i = 0; i < 3; i++) prim2d_vertex(0, 0);  // raw vertices stop at the capacity
  EXPECT_EQ(q().vertex_count, prim2d_max_vertices);
  EXPECT_GT(q().dropped_vertices, dropped_v);

  // The overlay queue holds 1024 entries.
  int count = 0, dropped = 0;
  // Reads the starting drop count alone; the count pointer may be null, as may the other one
  // further down.
  prim2d_get_model_queue(nullptr, &dropped);
  for (int i = 0; i < prim2d_max_models + 5; i++) prim2d_queue_model(10, 10, 5, 1, 0xFFFFFFFF, 6);
  int dropped_after = 0;
  prim2d_get_model_queue(&count, &dropped_after);
  EXPECT_EQ(count, prim2d_max_models);
  EXPECT_EQ(dropped_after, dropped + 5);
}

TEST_F(prim2d, a_rectangle_across_the_seam_is_drawn_on_both_screens) {
  // The screens lie side by side and are 640 wide, so x from 600 to 700 covers the last 40 columns
  // of screen 0 and the first 60 of screen 1.
  prim2d_fill_rect(600, 100, 700, 200, 0xFFFF0000, 0, 0, 1, 6);
  const auto from = flush_all(1);
  for (int s = 0; s < 2; s++) {
    EXPECT_EQ(lines(s, from[s], "vb_lock").size(), 1u) << s;
    const auto draws = lines(s, from[s], "draw_primitive");
    ASSERT_EQ(draws.size(), 1u) << s;
    // Primitive type 4, start vertex 0, two triangles. Both screens get the same draw from the
    // same queued vertices, which is why the queue has to survive the first screen's flush.
    EXPECT_EQ(draws[0], "draw_primitive 4 0 2");
  }
  EXPECT_EQ(q().vertex_count, 0);  // emptied after layer 1 of the last screen
  EXPECT_EQ(q().batch_count, 0);
}

TEST_F(prim2d, sprite_rotation_and_textured_line_corners) {
  // Sprite (0, 0)..(20, 10) turned a quarter about (10, 5).
  prim2d_draw_sprite(0, 0, 20, 10, 0, 0, 1, 1, std::numbers::pi_v<float> / 2, 0xFFFFFFFF, nullptr, 6, 0, 1);
  // The quarter turn maps an offset (dx, dy) from the centre to (dy, -dx). Corner (0, 0) has
  // offset (-10, -5), which becomes (-5, 10), and adding the centre (10, 5) gives (5, 15).
  expect_vertex(0, 5, 15);   // (x1, y1)
  expect_vertex(1, 15, 15);  // (x1, y2)
  expect_vertex(2, 15, -5);  // (x2, y2)
  expect_vertex(4, 5, -5);   // (x2, y1)
  // Texture coordinates stay with their original corner: vertex 1 is still (x1, y2) and vertex 4
  // still (x2, y1), wherever the turn has moved them.
  EXPECT_EQ(q().vertex[1].v, 1.0f);
  EXPECT_EQ(q().vertex[4].u, 1.0f);
  flush_all(1);
  // Unturned: the corners as given.
  prim2d_draw_sprite(1, 2, 3, 4, 0, 0, 1, 1, 0, 0xFFFFFFFF, nullptr, 6, 0, 1);
  expect_vertex(0, 1, 2);
  expect_vertex(2, 3, 4);
  flush_all(1);

  // A band 4 wide: the segment extended by 2 at both ends and 2 to either side.
  prim2d_draw_textured_line(0, 0, 10, 0, 0, 0, 1, 1, 4, 0xFF0000FF, 0xFF00FF00, nullptr, 6, 0, 1);
  // Vertex 0 lies at the start point, moved back by 2 along the line and out by 2 to the side
  // (-dy, dx). For direction (1, 0) that side is (0, 1), hence (-2, 2).
  expect_vertex(0, -2, 2);
  expect_vertex(1, -2, -2);
  expect_vertex(2, 12, -2);
  expect_vertex(4, 12, 2);
  // The first colour belongs to the two corners at the start of the line and the second to those
  // at its end, so the band blends along its length.
  EXPECT_EQ(q().vertex[1].color, 0xFF0000FFu);
  EXPECT_EQ(q().vertex[2].color, 0xFF00FF00u);
  flush_all(1);
  prim2d_draw_textured_line(0, 0, 0, 10, 0, 0, 1, 1, 4, 0xFF0000FF, 0xFF00FF00, nullptr, 6, 0, 1);
  // With direction (0, 1) the side vector (-dy, dx) is (-1, 0), so the corner order turns with the
  // line instead of staying fixed to the screen.
  expect_vertex(0, -2, -2);
  expect_vertex(1, 2, -2);
  expect_vertex(2, 2, 12);
  expect_vertex(4, -2, 12);
}

TEST_F(prim2d, outline_and_fills_round_halves_toward_zero) {
  util_rect_outline(100, 100, 11, 7, 0xFFFFFFFF);  // corners (95, 97)..(105, 103)
  // Four separate lines of two vertices each. The half sizes are 11 / 2 = 5 and 7 / 2 = 3.
  ASSERT_EQ(q().vertex_count, 8);
  EXPECT_EQ(q().batch[0].layer, 1);
  expect_vertex(0, 95, 97);
  expect_vertex(1, 105, 97);
  expect_vertex(3, 105, 103);
  // The half size is cut to 2 before it is applied. Cutting the sums instead would turn -10 + 2.5
  // = -7.5 into -7, not the -8 expected here.
  util_rect_fill_centred(-10, -10, 5, 5, 0xFFFFFFFF);  // -10 - 2 .. -10 + 2
  expect_vertex(8, -12, -12);
  expect_vertex(10, -8, -8);
  // Unlike the two calls above, this one takes the top left corner and a size: 10 + 30 = 40 and 20
  // + 40 = 60. Its vertices start at 14, after 8 for the outline and 6 for the centred fill.
  util_rect_fill(10, 20, 30, 40, 0xFFFFFFFF);
  expect_vertex(14, 10, 20);
  expect_vertex(16, 40, 60);
  EXPECT_EQ(q().batch[1].dest_blend, 6);
}

TEST_F(prim2d, flush_sets_its_states_and_forgets_batch_textures) {
  d3d_texture *tex = nullptr;
  ASSERT_EQ(device(0)->create_texture(8, 8, 1, 0, d3d_fmt_a8r8g8b8, d3d_pool_managed, &tex), d3d_ok);
  // A texture set has one entry per screen. Screen 1's is null, which the check on its log below
  // relies on.
  d3d_texture *const set[2] = {tex, nullptr};
  prim2d_draw_sprite(10, 10, 20, 20, 0, 0, 1, 1, 0, 0xFFFFFFFF, set, 2, 2, 0);
  prim2d_frame_rect(0, 0, 5, 5, 0xFFFFFFFF, 0, 6);
  prim2d_use_point_filter();
  const auto from = flush_all(0);
  // The whole sequence is compared in order, so moving a state call within the flush fails the
  // test even if the picture stays the same. Render state 20 carries each batch's blend, 2 and
  // then 6, and the second draw starts at vertex 6, behind the sprite's six.
  const std::vector<std::string> want = {
      "set_render_state 28 0", "set_texture 0 null", "set_render_state 137 0", "set_render_state 14 0",
      "set_render_state 22 1", "set_render_state 19 5", "set_texture_stage_state 0 17 1",
      "set_texture_stage_state 0 16 1", "set_texture_stage_state 0 18 0", "set_vertex_shader 0x144",
      "set_stream_source 0 vb 28", "set_texture 0 texture", "set_render_state 20 2", "draw_primitive 4 0 2",
      "set_texture 0 null", "set_render_state 20 6", "draw_primitive 3 6 6", "set_render_state 28 1"};
  // Keeps state, texture, shader, stream and draw calls and leaves out others such as the buffer
  // lock. "set_texture" also matches the stage state lines, and the break stores a line once.
  std::vector<std::string> got;
  for (size_t i = from[0]; i < log(0).size(); i++) {
    const std::string &l = log(0)[i];
    for (const char *p : {"set_render_state", "set_texture", "set_vertex_shader", "set_stream", "draw_"})
      if (l.rfind(p, 0) == 0) {
        got.push_back(l);
        break;
      }
  }
  EXPECT_EQ(got, want);
  // Screen 1 has no texture in the sprite's batch.
  EXPECT_EQ(lines(1, from[1], "set_texture 0 texture").size(), 0u);
  // Layer 0 does not end the frame's queue; the point filter request lasts until it does.
  EXPECT_EQ(q().point_filter, 0);
  flush_all(1);
  // The field reads 0 while point filtering is requested and returns to 1 when the queue is
  // emptied.
  EXPECT_EQ(q().point_filter, 1);
  tex->release();
}

TEST_F(prim2d, overlay_models_clamp_depth_and_store_flipped_y) {
  // Depth is stored as -(depth + 40), so 500 becomes -540. The plain call raises depth 0 to 1,
  // giving -41, while the xform call keeps 0 and gives -40. The far limit is tested before the 40
  // is added: 990 passes and ends at -1030, but 2000 is replaced by -1000.
  struct depth_case {
    bool xform;
    float depth, z;
  } cases[] = {
      {.xform = false, .depth = 0, .z = -41},       {.xform = false, .depth = 2000, .z = -1000},
      {.xform = false, .depth = 500, .z = -540},    {.xform = true, .depth = 0, .z = -40},
      {.xform = true, .depth = 990, .z = -1030},    {.xform = true, .depth = 2000, .z = -1000},
  };
  for (const auto &c : cases) {
    prim2d_clear_model_queue();
    if (c.xform) prim2d_queue_model_xform(100, 30, c.depth, 7, 0x80FF0000, 1, 1, 1, 0, 0, 0, 6);
    else prim2d_queue_model(100, 30, c.depth, 7, 0x80FF0000, 6);
    int n = 0;
    const prim2d_model_entry *e = prim2d_get_model_queue(&n, nullptr);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(e->z, c.z) << c.depth << (c.xform ? " xform" : "");
    // The stored y counts from the bottom of the 480 line screen: 480 - 30 = 450.
    EXPECT_EQ(e->y, 450.0f);
    EXPECT_NEAR(e->a, 128.0f / 255.0f, 1e-6f);
    EXPECT_EQ(e->r, 1.0f);
  }
  // Only while screen 0 is current.
  gfx_select_screen(&g_gfx_device, 1);
  // Must leave the queue alone, so the count below is still the one entry of the last depth case.
  prim2d_queue_model(1, 1, 1, 1, 0xFFFFFFFF, 6);
  gfx_select_screen(&g_gfx_device, 0);
  int n = 0;
  prim2d_get_model_queue(&n, nullptr);
  EXPECT_EQ(n, 1);
}

// The trace hook is a plain function without a context argument, so what it records has to live in
// globals.
std::vector<std::string> g_trace;
d3d_matrix g_proj_at_draw;
d3d_device *g_dev0;
// Reads the projection at the moment a model is traced, since it may be replaced again before the
// frame ends. The device comparison limits this to screen 0.
void record_trace(const char *text) {
  g_trace.emplace_back(text);
  if (std::string(text).rfind("overlay model", 0) == 0 && g_gfx_device == g_dev0)
    g_gfx_device->get_transform(d3d_ts_projection, &g_proj_at_draw);
}

TEST_F(prim2d, overlay_models_draw_between_layers_0_and_1_under_the_orthographic_projection) {
  prim2d_queue_model_scaled(100, 30, 5, 3, 0xFFFFFFFF, 2, 1, 1, 6);  // unscaled: x and y must both differ
  prim2d_queue_model_scaled(200, 30, 5, 4, 0xFF00FF00, 2, 2, 1, 2);
  g_trace.clear();
  g_dev0 = device(0);
  gfx_set_trace_hook(record_trace);
  const size_t from = log(0).size();
  gfx_render_frame();
  // The hook is removed at once so that later frames do not go on writing to these globals.
  gfx_set_trace_hook(nullptr);
  std::vector<std::string> order;
  for (const auto &t : g_trace)
    if (t.rfind("layer", 0) == 0 || t.rfind("overlay model", 0) == 0 || t.rfind("screen", 0) == 0)
      order.push_back(t);
  // Both models appear under each screen although they were queued once, so the model queue must
  // last until the second screen is done.
  const std::vector<std::string> want = {
      "screen 0", "layer 0, overlay models", "overlay model 3 1.000 1.000 1.000 1.000",
      "overlay model 4 0.000 1.000 0.000 1.000", "layer 1, text",
      "screen 1", "layer 0, overlay models", "overlay model 3 1.000 1.000 1.000 1.000",
      "overlay model 4 0.000 1.000 0.000 1.000", "layer 1, text"};
  EXPECT_EQ(order, want);
  // This projection has y growing upwards from 0 to 480, which is why entries store a flipped y.
  // Being right-handed, it looks along negative z, which is why their z is negative.
  d3d_matrix ortho;
  d3dx_matrix_ortho_off_center_rh(&ortho, 0, 640, 0, 480, 0.1f, 1000.0f);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) EXPECT_FLOAT_EQ(g_proj_at_draw.m[r][c], ortho.m[r][c]);
  // World matrices: the first unscaled at (100, 450, -45), the second scaled by 2 in x and y.
  std::vector<std::string> worlds = lines(0, from, "set_transform 256 ");
  // Other world matrices may be set earlier in the frame, so the checks take the last two.
  ASSERT_GE(worlds.size(), 2u);
  // A zero may be printed as "-0", which would spoil the text match. Each pass removes one minus
  // sign, so "[1 -0 0 0|" becomes "[1 0 0 0|".
  for (std::string &w : worlds)
    for (size_t p; (p = w.find("-0 ")) != std::string::npos || (p = w.find("-0|")) != std::string::npos;) w.erase(p, 1);
  EXPECT_NE(worlds[worlds.size() - 2].find("[1 0 0 0|0 1 0 0|0 0 1 0|100 450 -45 1]"), std::string::npos)
      << worlds[worlds.size() - 2];
  EXPECT_NE(worlds.back().find("[2 0 0 0|0 2 0 0|0 0 1 0|200 450 -45 1]"), std::string::npos) << worlds.back();
  // The second entry's blend is set and put back.
  EXPECT_EQ(lines(0, from, "set_render_state 20 2").size(), 1u);
  int n = 0;
  prim2d_get_model_queue(&n, nullptr);
  EXPECT_EQ(n, 0);  // emptied after the frame
}

TEST_F(prim2d, the_fill_rate_buffer_draws_one_fan) {
  ASSERT_EQ(prim2d_create_quad_vb(3), 1);
  prim2d_fill_quad_vb(64, 32, 3);
  const size_t from = log(0).size();
  prim2d_draw_quad_vb(nullptr);
  // Type 6 is a fan, drawn here with six primitives from vertex 0. This path has its own vertex
  // buffer, whereas a fan put into the queue draws nothing.
  EXPECT_EQ(lines(0, from, "draw_primitive"), std::vector<std::string>{"draw_primitive 6 0 6"});
  prim2d_release_quad_vb();
  EXPECT_EQ(prim2d_create_quad_vb(0), 0);
}

}  // namespace

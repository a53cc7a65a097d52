// Draw-list passes on recording devices, exact: the states of each pass, the scene pass by
// selector, afterimage, particles in the scene and skip-draw, the particle draw, the draw
// callbacks' world matrices, culling on two screens, and the world-matrix stack.
#include "dlist_fixture.h"

#include "gfx/display.h"
#include "gfx/post.h"
#include "gfx/render_state.h"
#include "gfx/xform.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Expected text of an identity matrix as the recorder writes it, rows parted by bars. It is joined
// to "set_transform N " to form a whole log line, so the spacing has to match exactly.
const char *k_identity = "[1 0 0 0|0 1 0 0|0 0 1 0|0 0 0 1]";

// The index of the current device's render target among the eight targets (-1: another).
int current_target() {
  // Starts as null so that the release below is skipped when the device hands back no target.
  d3d_surface *t = nullptr;
  g_gfx_device->get_render_target(&t);
  int found = -1;
  for (int i = 0; i < gfx_target_count; i++)
    if (gfx_get_target_surface(i) == t) found = i;
  // Direct3D's GetRenderTarget adds a reference to the surface it returns; without this release
  // each trace line would leave one reference behind.
  if (t) t->release();
  return found;
}

// Trace lines and draws, each with the render target current at that point.
void trace_with_target(const char *text) {
  // Writing into the recording of the current device keeps these lines in order with the device
  // calls around them. A filter traced while target 1 is bound reads "# filter 0 @1".
  d3d_recording_log(g_gfx_device).push_back(std::string("# ") + text + " @" + std::to_string(current_target()));
}
// Draw callback for tests that care where an object lands: type 1 drawn while target 0 is bound
// gives "# draw 1 @0".
void note_draw_target(display_object *o) {
  d3d_recording_log(g_gfx_device).push_back("# draw " + std::to_string(o->type) + " @" +
                                            std::to_string(current_target()));
}

class dlist_passes : public dlist_test {
protected:
  // Takes the address of the global device pointer, so the call can repoint it; current_target and
  // the trace functions then work on that screen's device.
  void select(int s) { gfx_select_screen(&g_gfx_device, s); }
  // The scene target, the afterimage and the particle setting live outside the fixture object, so
  // they are put back here or a later test would start with them. The reflection mode is not among
  // them; the test that changes it resets it itself.
  void TearDown() override {
    post_select_scene_target(0);
    post_clear_afterimage();
    dlist_set_particles_in_scene(0);
    dlist_test::TearDown();
  }
  // Camera set-up as the frame does, then the scene pass; the log lines it wrote.
  std::vector<std::string> scene(int s, std::initializer_list<const char *> keep) {
    // The screen has to be selected first, because the camera set-up and the target binding below
    // act on whichever device is current.
    select(s);
    gfx_setup_screen_camera(camera_of_screen(screen_id{s}));
    g_gfx_device->set_render_target(gfx_get_target_surface(0), gfx_get_target_depth());
    // The mark is taken after the set-up calls, so the returned lines come from dlist_render_scene
    // alone.
    const size_t from = log(s).size();
    dlist_render_scene();
    return log_lines(log(s), from, keep);
  }
  // Reads the matrix back from the screen's device, so a test sees what was really sent there and
  // not a copy kept by the transform code.
  static d3d_matrix world(int s) {
    d3d_matrix m;
    gfx_get_display()->screen[s].device->get_transform(d3d_ts_world, &m);
    return m;
  }
};

// Each pass is checked through the lines logged after a fresh mark. The first pass also sends the
// pixel shader, three more matrices and the vertex shader; the second expects none of these again,
// just three render states, so the order of the calls in this test matters.
TEST_F(dlist_passes, group_passes_set_up_lists_by_id) {
  // The second argument tags the object: it comes back as the number in "# draw 1", which is how
  // the expected lines tell the lists apart.
  make(0x98000000, 1);
  make(0x88010000, 2);
  make(0xF0000000, 3);  // the reflected list: never in a group pass
  make(0x28100000, 4);  // sorted: not in a group pass
  const std::string id = k_identity;
  size_t from = log(0).size();
  dlist_draw_group(0);
  const std::vector<std::string> want0 = {
      "set_render_state 27 0",        "set_render_state 14 1",        "set_render_state 15 1",
      "set_pixel_shader 0",           "set_transform 257 " + id,      "set_transform 258 " + id,
      "set_transform 259 " + id,      "set_vertex_shader 0x352",      "set_render_state 151 0",
      "# draw 1"};
  EXPECT_EQ(log_lines(log(0), from, {"set_", "# "}), want0);
  from = log(0).size();
  dlist_draw_group(1);
  const std::vector<std::string> want1 = {"set_render_state 27 0", "set_render_state 14 1", "set_render_state 15 0",
                                          "# draw 2"};
  EXPECT_EQ(log_lines(log(0), from, {"set_", "# "}), want1);
  from = log(0).size();
  dlist_draw_layer(0);  // every list of group 0, sorted or not, the reflected one too
  // The order 3, 1, 4 follows the list chain, highest id first: 0xF0000000, 0x98000000,
  // 0x28100000. Object 2 is missing because its list belongs to group 1. No depth-write state is
  // set per list here, unlike in the group passes.
  const std::vector<std::string> layer = {"set_render_state 27 0", "# draw 3", "# draw 1", "# draw 4"};
  EXPECT_EQ(log_lines(log(0), from, {"set_", "# "}), layer);
}

// List 0x28100000 comes before 0x18100000 by id. Between the two draws the one "set_" line is
// depth writes off (state 14) being sent again, so the second list draws with whatever else the
// first one left.
TEST_F(dlist_passes, sorted_lists_draw_without_depth_writes_and_the_bare_list_without_set_up) {
  make(0x28100000, 1);
  make(0x18100000, 2);
  make(0x98000000, 3);  // not sorted
  const size_t from = log(0).size();
  dlist_draw_sorted_lists(0);
  const std::string id = k_identity;
  const std::vector<std::string> want = {
      "set_render_state 27 1",   "set_render_state 14 0",   "set_pixel_shader 0",      "set_transform 257 " + id,
      "set_transform 258 " + id, "set_transform 259 " + id, "set_vertex_shader 0x352", "set_render_state 151 0",
      "# draw 1",                "set_render_state 14 0",   "# draw 2"};
  EXPECT_EQ(log_lines(log(0), from, {"set_", "# "}), want);
}

TEST_F(dlist_passes, the_list_pass_clears_its_target_and_draws_group_one_without_fog) {
  make(0x98000000, 1);
  make(0x88010000, 2);
  make(0x08100000, 3);
  gfx_set_clear_color(0xFF112233);
  // Read before the pass, so that the expected restore line holds whichever fog setting the test
  // starts with.
  const std::string fog = gfx_get_fog()->enabled ? "1" : "0";
  const size_t from = log(0).size();
  // The viewport size comes from the arguments and not from the surface: the log shows a target of
  // 256x128 but a viewport of 256x256.
  dlist_render_to_target(gfx_get_target_surface(4), 256, 256, 1);  // with the current depth surface
  // The phases in order: bind, viewport and clear, then group 0, then group 1 between fog off and
  // fog restored (state 28), and last the sorted list with depth writes off. The sorted list
  // therefore gets its fog back before it draws.
  const std::vector<std::string> want = {
      "set_render_target 256x128 depth 640x480 -> ok",
      "set_viewport 0 0 256 256 0 1",
      "clear 0 7 0xFF112233 1 0",
      "set_render_state 27 0",
      "set_render_state 14 1",
      "set_render_state 15 1",
      "# draw 1",
      "set_render_state 15 0",
      "set_render_state 27 0",
      "set_render_state 28 0",
      "set_render_state 27 0",
      "set_render_state 14 1",
      "set_render_state 15 0",
      "# draw 2",
      "set_render_state 28 " + fog,
      "set_render_state 27 1",
      "set_render_state 27 1",
      "set_render_state 14 0",
      "# draw 3",
  };
  // The space at the end of each state number matters: "set_render_state 15" without it would also
  // match state 151.
  EXPECT_EQ(log_lines(log(0), from,
                  {"set_render_target", "set_viewport", "clear", "set_render_state 27 ", "set_render_state 14 ",
                   "set_render_state 15 ", "set_render_state 28 ", "# "}),
            want);
  // The pass leaves its own target bound, so a caller that wants to go on drawing elsewhere has to
  // bind that target again.
  EXPECT_EQ(current_target(), 4);
}

TEST_F(dlist_passes, the_planar_reflection_goes_first_only_where_the_list_pass_allows_it) {
  make(0x98000000, 1);
  // Only mode 2 together with permission gives the reflection phase, seen here as a second
  // viewport call. Mode 2 without permission, and modes 1 and 0 with it, give the plain pass with
  // a single one.
  struct {
    int mode, allowed;
    size_t viewports;  // the reflection phase sets the viewport again after itself
  } cases[] = {{2, 1, 2}, {2, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  for (const auto &k : cases) {
    post_set_reflection_mode(k.mode);
    const size_t from = log(0).size();
    dlist_render_to_target(gfx_get_target_surface(4), 256, 256, k.allowed);
    const std::vector<std::string> got = log_lines(log(0), from, {"set_viewport", "clear", "# draw"});
    // Besides the viewports there is one clear and one draw: 2 + 2 = 4 lines for the first case, 1
    // + 2 = 3 for the others. This has to be an ASSERT, since the next line indexes into the
    // vector.
    ASSERT_EQ(got.size(), k.viewports + 2) << k.mode << " " << k.allowed;
    // The clear sits right behind the last viewport line, at index 2 in the first case, so the
    // reflection phase has finished before the target is cleared. The rfind from position 0 is a
    // "starts with" test.
    EXPECT_EQ(got[k.viewports].rfind("clear", 0), 0u);
  }
  post_set_reflection_mode(0);
}

TEST_F(dlist_passes, scene_pass_by_selector_and_afterimage) {
  // The number after "@" is the target bound when the line was written. With selector 0 the
  // objects are drawn into target 1, with selector 1 into target 0 followed by the extra filter 5.
  // An afterimage adds filter 10, which comes before filter 5 when both run.
  struct {
    const char *name;
    int selector;
    uint32_t afterimage;  // 0: off
    std::vector<std::string> want;
  } cases[] = {
      {"selector 0", 0, 0, {"# draw 1 @1", "# filter 0 @1"}},
      {"selector 1", 1, 0, {"# draw 1 @0", "# filter 0 @0", "# filter 5 @1"}},
      {"afterimage", 0, 0x80, {"# draw 1 @1", "# filter 0 @1", "# filter 10 @0"}},
      {"selector 1, afterimage", 1, 0x80, {"# draw 1 @0", "# filter 0 @0", "# filter 10 @1", "# filter 5 @1"}},
  };
  make(0x98000000, 1, note_draw_target);
  gfx_set_trace_hook(trace_with_target);
  for (const auto &k : cases) {
    // Both settings are set or cleared in every round because they outlast a scene pass; otherwise
    // the afterimage of the third case could leak into a later one.
    post_select_scene_target(k.selector);
    if (k.afterimage) post_set_afterimage(k.afterimage);
    else post_clear_afterimage();
    for (int s = 0; s < 2; s++) {
      EXPECT_EQ(scene(s, {"# "}), k.want) << k.name << " screen " << s;
      // Checked while the device of screen s is still current, so it covers the final target on
      // both screens.
      EXPECT_EQ(current_target(), 0) << k.name;  // the image ends in target 0
    }
  }
}

TEST_F(dlist_passes, a_one_frame_afterimage_ends_after_the_last_screen_and_a_lasting_one_stays) {
  make(0x98000000, 1);
  // 0x1FF has the low byte 0xFF, which gives state 1, the afterimage that lasts one frame. The bit
  // above that byte changes nothing.
  post_set_afterimage(0x1FF);  // the low byte decides
  EXPECT_EQ(post_get_afterimage_state(), 1);
  scene(0, {});
  // Still 1 after screen 0, because screen 1 has to show the same afterimage in this frame. Ending
  // it at the first screen would leave the two pictures different.
  EXPECT_EQ(post_get_afterimage_state(), 1);
  scene(1, {});
  EXPECT_EQ(post_get_afterimage_state(), 0);
  post_set_afterimage(0x40);
  scene(0, {});
  scene(1, {});
  // 0x40 gives state 2, which a whole frame over both screens does not end; it stays until it is
  // cleared.
  EXPECT_EQ(post_get_afterimage_state(), 2);
}

TEST_F(dlist_passes, scene_mode_one_draws_the_particles_inside_the_scene_pass) {
  make(0x98000000, 1, note_draw_target);
  // An update callback that returns 0 keeps its particle alive, so it is still there for both
  // scene passes below.
  particle *p = dlist_create_particle(nullptr, [](particle *) { return 0; }, nullptr);
  p->position = {0, 0, -5};
  // The update is what writes the particle vertices; without it the scene pass would have nothing
  // to draw.
  dlist_update_particles();
  gfx_set_trace_hook(trace_with_target);
  post_set_scene_mode(0, 1);
  post_clear_afterimage();
  // The particle draw falls between the object and filter 0 while target 1 is bound, so the filter
  // works on a picture that already holds the particles. The last number of the draw_primitive
  // line is the particle count.
  EXPECT_EQ(scene(1, {"# ", "draw_primitive "}),
            (std::vector<std::string>{"# draw 1 @1", "draw_primitive 1 0 1", "# filter 0 @1"}));
  post_set_scene_mode(0, 0);
  post_clear_afterimage();
  EXPECT_EQ(scene(1, {"# ", "draw_primitive "}), (std::vector<std::string>{"# draw 1 @1", "# filter 0 @1"}));
}

TEST_F(dlist_passes, scene_pass_draws_nothing_when_skipped_or_without_lists) {
  // The empty string matches every log line, so an empty result means that the pass made no device
  // call of any sort.
  EXPECT_TRUE(scene(0, {""}).empty());  // live lists, no objects: no device call at all
  make(0x98000000, 1);
  // The skip is not used up by the first pass: both screens stay empty until dlist_clear_skip_draw
  // is called.
  dlist_skip_draw_once();
  EXPECT_TRUE(scene(0, {""}).empty());
  EXPECT_TRUE(scene(1, {""}).empty());
  dlist_clear_skip_draw();
  EXPECT_EQ(scene(0, {"# draw"}), std::vector<std::string>{"# draw 1"});
}

TEST_F(dlist_passes, the_scene_pass_draws_only_what_the_current_screen_sees) {
  // Camera 0 looks down -z; an object behind it is culled on screen 0, and its drawn bits say so.
  look(0, {0, 0, 0}, 0);
  // Camera 8 gets the same view as camera 0, so a drawn bit for screen 1 could not be ruled out by
  // culling alone.
  look(8, {0, 0, 0}, 0);
  display_object *ahead = make(0x98000000, 1);
  display_object *behind = make(0x98000000, 2);
  ahead->position = {0, 0, -10};
  behind->position = {0, 0, 10};
  EXPECT_EQ(scene(0, {"# draw"}), std::vector<std::string>{"# draw 1"});
  EXPECT_EQ(behind->flags & (dobj_drawn_s0 | dobj_drawn_s1), 0u);
  // The scene pass ran for screen 0 only, so the object in front carries just that screen's bit.
  EXPECT_EQ(ahead->flags & (dobj_drawn_s0 | dobj_drawn_s1), dobj_drawn_s0);
  behind->flags &= ~dobj_frustum_test;  // untested: seen everywhere
  // Object 2 comes first because a new object goes to the head of its list, and it was made last.
  EXPECT_EQ(scene(0, {"# draw"}), (std::vector<std::string>{"# draw 2", "# draw 1"}));
  behind->flags &= ~dobj_active;  // out of culling and drawing
  EXPECT_EQ(scene(0, {"# draw"}), std::vector<std::string>{"# draw 1"});
  EXPECT_EQ(behind->in_view, 0);
}

TEST_F(dlist_passes, two_screens_each_take_at_most_one_from_the_screens_seeing_an_object) {
  // Camera 0 at the origin and camera 8 beside it both look down -z (far plane at 0.8 x 1000).
  struct {
    const char *name;
    vec3 camera8, at;
    uint8_t in_view;
    uint32_t drawn, seen;
  } cases[] = {
      // Outside the right and far planes of screen 0 and the far plane of screen 1.
      {"seen by neither", {900, 0, 0}, {900, 0, -900}, 0, 0, 0},
      // Outside the right and top planes of screen 0 only.
      {"seen by screen 1", {900, 900, 0}, {900, 900, -700}, 1, dobj_drawn_s1, 1},
  };
  const uint32_t bit29 = 0x20000000;
  for (const auto &k : cases) {
    // Starts each case with empty lists, so the object of the case before is not culled or drawn
    // again.
    dlist_init();
    look(0, {0, 0, 0}, 0);
    look(8, k.camera8, 0);
    display_object *o = make(0x98000000, 1, note_draw, false);
    o->position = k.at;
    // Runs a whole frame, because the expected values need the culling results of both screens.
    gfx_render_frame();
    EXPECT_EQ(o->in_view, k.in_view) << k.name;
    EXPECT_EQ(o->flags & (dobj_drawn_s0 | dobj_drawn_s1), k.drawn) << k.name;
    // The seen bits are a small field inside flags, so they are masked and shifted down before the
    // comparison.
    EXPECT_EQ((o->flags & dobj_seen_mask) >> dobj_seen_shift, k.seen) << k.name;
    EXPECT_EQ(o->flags & bit29, 0u) << k.name;
  }
}

TEST_F(dlist_passes, the_particle_draw_sets_point_sprites_and_fills_the_buffer) {
  particle *p = dlist_create_particle(nullptr, [](particle *) { return 0; }, nullptr);
  p->position = {1, 2, 3};
  p->alpha = 0xFF;
  // The second particle keeps its creation values; it is there to make the byte count and the draw
  // count differ from those of a single particle.
  dlist_create_particle(nullptr, [](particle *) { return 0; }, nullptr);
  select(1);
  size_t from = log(1).size();
  dlist_draw_particles(0);
  EXPECT_EQ(log(1).size(), from);  // nothing before the first update wrote vertices
  dlist_update_particles();
  from = log(1).size();
  dlist_draw_particles(0);
  const std::string id = k_identity;
  // Float states are logged as the integer with the same bits: 1065353216 is 0x3F800000, which is
  // 1.0f. A vertex is three floats and a 32-bit color, 16 bytes, so two particles lock 32 bytes
  // and draw two primitives.
  const std::vector<std::string> want = {
      "set_transform 256 " + id,
      "set_transform 257 " + id,
      "set_transform 258 " + id,
      "set_transform 259 " + id,
      "set_render_state 14 0",
      "set_render_state 27 1",
      "set_render_state 137 0",
      "set_render_state 9 1",
      "set_render_state 156 1",
      "set_render_state 157 1",
      "set_render_state 155 1065353216",  // 1.0
      "set_render_state 154 1035489772",  // 0.09
      "set_render_state 158 0",
      "set_render_state 159 0",
      "set_render_state 160 1065353216",
      "set_texture_stage_state 0 1 4",
      "set_texture_stage_state 0 2 2",
      "set_texture_stage_state 0 3 0",
      "set_texture_stage_state 0 4 4",
      "set_texture_stage_state 0 5 2",
      "set_texture_stage_state 0 6 0",
      "set_texture_stage_state 1 1 1",
      "set_texture_stage_state 1 4 1",
      "set_texture 0 null",
      "set_pixel_shader 0",
      "set_render_state 19 5",
      "set_render_state 20 2",
      "vb_lock 0 32 8192",
      "set_stream_source 0 vb 16",
      "set_vertex_shader 0x42",
      "draw_primitive 1 0 2",
  };
  EXPECT_EQ(log_lines(log(1), from, {"set_", "vb_lock", "draw_"}), want);
  // The particle draw must not push more saved states than the state stack can hold.
  EXPECT_EQ(gfx_state_stack_overflows(), 0);
}

// The draw callbacks' world matrices.
TEST_F(dlist_passes, draw_callbacks_set_the_world_matrix_they_name) {
  // A camera away from the origin and turned gives an inverse view that is not the identity, so a
  // callback that used the wrong matrix would show up.
  look(0, {3, 1, 4}, 0.7f);
  gfx_setup_screen_camera(camera_id{0});
  matrix44 inv;
  gfx_get_inverse_view(&inv);
  display_object *o = dlist_create_object(nullptr, nullptr, nullptr);
  o->position = {10, 2, -6};
  o->rotation = {0.3f, 1.1f, -0.2f};
  o->scale = {2, 3, 4};
  matrix44 pose_m;
  // The expected pose comes from the same math routine, which allows an exact comparison. It takes
  // no scale, so the loop below also fixes that dlist_draw_model leaves the object's scale of 2,
  // 3, 4 out.
  g_math.pose_zxy(&pose_m, &o->position, &o->rotation);

  dlist_draw_model(o);
  d3d_matrix m = world(0);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) EXPECT_EQ(m.m[r][c], pose_m.m[r][c]) << "model " << r << c;

  dlist_draw_billboard(o);
  m = world(0);
  const float scale[3] = {2, 3, 4};
  // The billboard takes its axes from the inverse view, each row multiplied by the scale of that
  // axis, while the last row holds the object's own position and not the camera's.
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) EXPECT_FLOAT_EQ(m.m[r][c], inv.m[r][c] * scale[r]) << "billboard " << r << c;
  EXPECT_EQ(m.m[3][0], 10);
  EXPECT_EQ(m.m[3][2], -6);
  EXPECT_EQ(m.m[3][3], 1);

  // Numbers the elements 1 to 16 so that each one can be recognised: element [2][1] is 2 * 4 + 1 +
  // 1 = 10. The matrix draw has to pass this on without mixing in the position or rotation.
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) o->world.m[r][c] = static_cast<float>(r * 4 + c + 1);
  dlist_draw_matrix_model(o);
  m = world(0);
  EXPECT_EQ(m.m[2][1], 10);
  EXPECT_EQ(m.m[3][3], 16);

  o->flags |= 2u << dobj_facing_shift;  // face the camera fully: the inverse view's rotation
  dlist_draw_matrix_model_ex(o);
  m = world(0);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) EXPECT_EQ(m.m[r][c], inv.m[r][c]) << "facing 2 " << r << c;
  // Only the upper 3x3 part is replaced. Element [0][3] still reads 4 and [3][0] still reads 13,
  // both from the object's world matrix.
  EXPECT_EQ(m.m[0][3], 4);
  EXPECT_EQ(m.m[3][0], 13);

  // Facing 1 turns the object's z axis towards the screen's main camera, keeping x and z rotation.
  o->flags = (o->flags & ~dobj_facing_mask) | (1u << dobj_facing_shift);
  // Zero x and z rotation leaves the turn about the vertical as the only one, so the z axis can be
  // worked out by hand.
  o->rotation = {0, 0, 0};
  dlist_draw_matrix_model_ex(o);
  m = world(0);
  // Camera (3, 1, 4) minus object (10, 2, -6) gives dx = -7 and dz = 10, length about 12.21, so
  // the z row is near (-0.573, 0, 0.819). The height difference is left out because the object
  // does not tilt towards the camera.
  const float dx = 3 - 10, dz = 4 - (-6), len = std::sqrt(dx * dx + dz * dz);
  EXPECT_NEAR(m.m[2][0], dx / len, 1e-3);
  EXPECT_NEAR(m.m[2][1], 0, 1e-6);
  EXPECT_NEAR(m.m[2][2], dz / len, 1e-3);
  // The translation now comes from the position, 10 and 2, and no longer from the numbered world
  // matrix, which holds 13 and 14 there.
  EXPECT_EQ(m.m[3][0], 10);
  EXPECT_EQ(m.m[3][1], 2);
  // State left on the device after the callbacks: clockwise culling, and fog as the global setting
  // has it.
  EXPECT_EQ(rs(0, d3d_rs_cullmode), static_cast<uint32_t>(d3d_cull_cw));
  EXPECT_EQ(rs(0, d3d_rs_fogenable), static_cast<uint32_t>(gfx_get_fog()->enabled));
}

TEST_F(dlist_passes, the_no_fog_model_draw_turns_fog_off_on_every_screen_and_back) {
  // Set before the marks are taken, so the fog calls it makes are not counted with those of the
  // draw.
  gfx_set_fog_enable(1);
  display_object *o = dlist_create_object(nullptr, nullptr, nullptr);
  const size_t from0 = log(0).size(), from1 = log(1).size();
  dlist_draw_model_nofog(o);
  // One draw call reaches the logs of both devices, off and then on again, with no screen selected
  // in between.
  EXPECT_EQ(log_lines(log(1), from1, {"set_render_state 28 "}),
            (std::vector<std::string>{"set_render_state 28 0", "set_render_state 28 1"}));
  EXPECT_EQ(log_lines(log(0), from0, {"set_render_state 28 "}),
            (std::vector<std::string>{"set_render_state 28 0", "set_render_state 28 1"}));
  // The switch is made on the devices only as far as the caller can tell: the stored fog setting
  // reads 1 again afterwards.
  EXPECT_EQ(gfx_get_fog()->enabled, 1);
}

TEST_F(dlist_passes, the_reflected_list_draws_through_callbacks_with_states_pushed) {
  display_object *o = make(0xF0000000, 1);
  make(0x98000000, 2);
  size_t from = log(0).size();
  dlist_draw_reflected_list(1);
  // Three lines are one draw plus two state-block lines, the saving and restoring around it.
  // Object 2 is in another list and does not appear.
  EXPECT_EQ(log_lines(log(0), from, {"capture_state_block", "apply_state_block", "# "}).size(), 3u);
  EXPECT_EQ(log_lines(log(0), from, {"# "}), std::vector<std::string>{"# draw 1"});
  // A diagonal of 2 differs from the identity, so the check below can tell that this matrix
  // reached the device.
  for (int r = 0; r < 4; r++) o->world.m[r][r] = 2;
  from = log(0).size();
  dlist_draw_reflected_list(0);  // directly: the object's matrix, no callback
  EXPECT_TRUE(log_lines(log(0), from, {"# "}).empty());
  EXPECT_EQ(world(0).m[1][1], 2);
}

TEST_F(dlist_passes, the_world_matrix_stack_round_trips_21_deep_and_pops_leave_the_device_alone) {
  // The overflow counter is never reset here, so the checks compare against its value at the
  // start.
  const int before = gfx_matrix_stack_overflows();
  for (int i = 0; i < gfx_matrix_stack_size; i++) {
    const vec3 p{static_cast<float>(i), 0, 0};
    // Gives each level its own x translation, so that a pop which restores the wrong level is
    // caught.
    gfx_set_world_transform(&p, nullptr);
    gfx_push_matrix();
  }
  EXPECT_EQ(gfx_matrix_stack_depth(), 21);
  const size_t from = log(0).size();
  // Levels come back in reverse, x = 20 first and x = 0 last.
  for (int i = gfx_matrix_stack_size - 1; i >= 0; i--) {
    gfx_pop_matrix();
    EXPECT_EQ(gfx_get_world_transform()->m[3][0], static_cast<float>(i));
  }
  // A pop restores the stored matrix without sending it, so code that draws after a pop must set
  // the device transform itself.
  EXPECT_EQ(log(0).size(), from);
  EXPECT_EQ(gfx_matrix_stack_depth(), 0);
#ifdef NDEBUG
  // One push more than the 21 levels is refused and counted. The equal number of pops then makes
  // one too many, which raises the same counter again, and the depth stops at 0 and does not go
  // below it.
  for (int i = 0; i < gfx_matrix_stack_size + 1; i++) gfx_push_matrix();
  EXPECT_EQ(gfx_matrix_stack_overflows(), before + 1);
  for (int i = 0; i < gfx_matrix_stack_size + 1; i++) gfx_pop_matrix();
  EXPECT_EQ(gfx_matrix_stack_overflows(), before + 2);
  EXPECT_EQ(gfx_matrix_stack_depth(), 0);
#endif
  // Holds in either kind of build; without NDEBUG it is the only check on the counter.
  EXPECT_GE(gfx_matrix_stack_overflows(), before);
}

}  // namespace

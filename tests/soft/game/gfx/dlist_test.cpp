// Draw lists without drawing: pools and work blocks, the list chain, the refused 17th id, the
// frame update's walk under callbacks that free, move and create, level of detail, group hiding,
// the two sorts and the particles' motion.
#include "dlist_fixture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class dlist_tables : public dlist_test {};

TEST_F(dlist_tables, object_pool_gives_out_2048_and_a_free_makes_room) {
  // Takes objects until the pool answers null, so the size is measured and the pool is left empty
  // for the checks below.
  std::vector<display_object *> taken;
  while (display_object *o = dlist_create_object(nullptr, nullptr, nullptr)) taken.push_back(o);
  ASSERT_EQ(taken.size(), 2048u);
  EXPECT_EQ(dlist_free_object_count(), 0);
  EXPECT_EQ(dlist_create_object(nullptr, nullptr, nullptr), nullptr);
  // A record from the middle, so that reuse does not depend on it being the first or last one
  // handed out.
  display_object *back = taken[700];
  const uint32_t generation = back->generation;
  dlist_free_object(back);
  dlist_free_object(back);  // a second free changes nothing
  EXPECT_EQ(dlist_free_object_count(), 1);
  // The refusal also has no side effect: the next line checks that no header was made for the new
  // id.
  EXPECT_EQ(dlist_set_list(back, 0x28100000), 0);  // a free record joins no list
  EXPECT_EQ(header_of(0x28100000), nullptr);
  display_object *again = dlist_create_object(nullptr, nullptr, nullptr);
  // Just one record is free, so the pool has to return this one. Its generation has risen by one
  // in spite of the double free, which lets the holder of an old pointer notice that the record
  // now belongs to someone else.
  ASSERT_EQ(again, back);
  EXPECT_EQ(again->generation, generation + 1);
  dlist_init();
  // dlist_init takes back every object that is still out and drops the list headers too. Pointers
  // kept in the vector are stale from here on.
  EXPECT_EQ(dlist_free_object_count(), 2048);
  EXPECT_EQ(dlist_get_first_list(), nullptr);
}

TEST_F(dlist_tables, a_new_object_has_the_creation_defaults) {
  display_object *o = dlist_create_object(nullptr, nullptr, note_draw);
  ASSERT_NE(o, nullptr);
  // Compared as a whole, so a change to any default flag has to be made here as well.
  EXPECT_EQ(o->flags, 0x02000190u);
  EXPECT_EQ(o->list_id, 0x98000000u);
  // -1 is the mask that group hiding does not touch, so a new object shows whatever groups are
  // hidden.
  EXPECT_EQ(o->group_mask, -1);
  EXPECT_EQ(o->model, static_cast<model_handle>(-1));
  EXPECT_EQ(o->lod[0].distance, 1000.0f);
  EXPECT_EQ(o->priority, 0xFFFF);
  EXPECT_EQ(o->color, 0u);
  EXPECT_EQ(o->work, nullptr);
  EXPECT_EQ(o->draw, note_draw);
}

TEST_F(dlist_tables, work_pools_per_kind_are_zeroed_aligned_and_refuse_other_kinds) {
  for (int kind = 0; kind < 3; kind++) {
    std::vector<object_ext *> taken;
    while (object_ext *b = dlist_alloc_work(kind)) {
      EXPECT_EQ(b->kind, kind);
      // The low three address bits must be zero, so the block can hold 8-byte values.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(b->data) % 8, 0u);
      const auto *bytes = static_cast<const unsigned char *>(b->data);
      EXPECT_TRUE(std::all_of(bytes, bytes + dlist_work_bytes[kind], [](unsigned char c) { return c == 0; }));
      // Without this, the zero check on the block taken again further down would pass even if the
      // pool cleared its blocks just once at start-up.
      std::memset(b->data, 0xAB, dlist_work_bytes[kind]);  // dirty for the next take
      taken.push_back(b);
    }
    EXPECT_EQ(static_cast<int>(taken.size()), dlist_work_counts[kind]) << kind;
    dlist_free_work(taken.back());
    // The second free must not enter the block twice, or two later takes would share the same
    // memory. The free count of 1 shows that it was ignored.
    dlist_free_work(taken.back());  // given back once only
    EXPECT_EQ(dlist_work_free_count(kind), 1);
    object_ext *again = dlist_alloc_work(kind);
    ASSERT_EQ(again, taken.back());
    // Looks at the last byte, which a clear that uses too small a size would leave at 0xAB.
    EXPECT_EQ(static_cast<const unsigned char *>(again->data)[dlist_work_bytes[kind] - 1], 0);
  }
  // Kinds run from 0 to 2; a number outside that range gives null and does not index past the
  // tables.
  EXPECT_EQ(dlist_alloc_work(3), nullptr);
  EXPECT_EQ(dlist_alloc_work(-1), nullptr);
  // A null block is accepted, so callers need not check before they give one back.
  dlist_free_work(nullptr);
  dlist_init();
  for (int kind = 0; kind < 3; kind++) EXPECT_EQ(dlist_work_free_count(kind), dlist_work_counts[kind]);
}

TEST_F(dlist_tables, freeing_an_object_returns_its_work_block_and_calls_its_free_callback) {
  // Static, because a lambda without captures is needed for the plain callback pointer and it can
  // still reach static storage. It is set to 0 by hand so that a repeated run starts afresh.
  static int frees;
  frees = 0;
  display_object *o = dlist_create_object(nullptr, [](display_object *) { frees++; }, nullptr);
  ASSERT_NE(o, nullptr);
  // The object owns this block from now on: nothing below frees it directly, yet the pool has to
  // be full again at the end.
  o->work = dlist_alloc_work(1);
  dlist_free_object(o);
  EXPECT_EQ(frees, 1);
  EXPECT_EQ(dlist_work_free_count(1), dlist_work_counts[1]);
  // The header stays in the chain after its last object has gone, with an empty list.
  EXPECT_EQ(header_of(0x98000000)->first, nullptr);
}

TEST_F(dlist_tables, list_chain_is_sorted_by_unsigned_id_highest_first) {
  // Deliberately out of order. Ids with the top bit set would be negative as signed numbers and
  // sink to the end, so 0xF0000000 at the front proves an unsigned comparison.
  const uint32_t ids[] = {0x08100000, 0xF0000000, 0x48100000, 0x88010000, 0x28100000, 0x38100000, 0x18100000};
  for (uint32_t id : ids) ASSERT_NE(make(id, 0), nullptr);
  std::vector<uint32_t> chain;
  for (dlist_header *h = dlist_get_first_list(); h; h = h->next) {
    chain.push_back(h->id);
    if (h->next) {
      // The backward links are checked along with the order, since an insertion in the middle has
      // to repair both directions.
      EXPECT_EQ(h->next->prev, h);
    }
  }
  // Eight ids from seven calls: 0x98000000 is the list an object is created in, and its header
  // remains once the object has moved on.
  const std::vector<uint32_t> want = {0xF0000000, 0x98000000, 0x88010000, 0x48100000,
                                      0x38100000, 0x28100000, 0x18100000, 0x08100000};
  EXPECT_EQ(chain, want);
}

TEST_F(dlist_tables, a_17th_id_is_refused_and_the_object_keeps_its_list) {
  display_object *o = dlist_create_object(nullptr, nullptr, nullptr);
  // Fifteen moves plus the creation list make 16 headers. The lists the object has left are empty
  // but still hold their headers, which is why one object can use up the table.
  for (uint32_t i = 1; i < 16; i++) ASSERT_EQ(dlist_set_list(o, 0x01000000 * i), 1) << i;  // 16 headers now
  display_object *other = dlist_create_object(nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);  // 0x98000000 keeps its header
  // The refusal must come before the object is unlinked; otherwise it would end up in no list at
  // all. The next two lines check that it stayed in 0x0F000000.
  EXPECT_EQ(dlist_set_list(o, 0x7F000000), 0);
  EXPECT_EQ(o->list_id, 0x0F000000u);
  EXPECT_EQ(header_of(0x0F000000)->first, o);
  EXPECT_EQ(header_of(0x7F000000), nullptr);
  dlist_free_object(o);
  EXPECT_EQ(header_of(0x0F000000)->first, nullptr);
  // Only the second object is still out: 2048 - 1 = 2047.
  EXPECT_EQ(dlist_free_object_count(), 2047);
  // A full header table stops new ids only; moving between the lists that exist goes on working.
  EXPECT_EQ(dlist_set_list(other, 0x0F000000), 1);  // an existing id is still taken
  EXPECT_EQ(header_of(0x98000000)->first, nullptr);
}

// The walk: objects a, b, c created in that order sit in list 0x98000000 as c, b, a; c's update
// callback does the case's deed.
struct walk_case {
  const char *name;
  // Runs inside the update of c, while b is the object that comes next in the walk.
  std::function<int(display_object *a, display_object *b, display_object *c)> deed;
  // A letter missing here is an object that was not updated in this frame; an n would be one
  // created during the walk.
  const char *updated;  // types in update order
  // Free records after the update. With three objects out the starting point is 2048 - 3 = 2045.
  int free_count;
};

// File-level state, because an object's update is a plain function pointer and cannot carry
// captures.
std::string g_updates;
std::function<int(display_object *)> g_deed;

// Logs first and acts afterwards, so c appears in the text even when its deed frees it. Objects
// other than c return 0, which keeps them.
int32_t record_update(display_object *o) {
  g_updates += static_cast<char>(o->type);
  return o->type == 'c' && g_deed ? g_deed(o) : 0;
}

// The walk has to find its next object after the callback has run. When b moves to a later list it
// is met there, giving "cab"; moved to an earlier list, already passed, it misses this frame,
// giving "ca". An object that frees itself and also returns 1 is freed once, so the count is 2046
// and not 2047.
TEST_F(dlist_tables, the_walk_survives_callbacks_that_free_move_or_create) {
  const walk_case cases[] = {
      {"frees the held next", [](auto, auto b, auto) { return dlist_free_object(b), 0; }, "ca", 2046},
      {"frees every other", [](auto a, auto b, auto) { return dlist_free_object(a), dlist_free_object(b), 0; }, "c",
       2047},
      {"moves the held next to a later list", [](auto, auto b, auto) { return dlist_set_list(b, 0x28100000), 0; },
       "cab", 2045},
      {"moves the held next to an earlier list", [](auto, auto b, auto) { return dlist_set_list(b, 0xF0000000), 0; },
       "ca", 2045},
      {"frees and retakes the held next",
       [](auto, auto b, auto) {
         // The new object gets b's address but enters at the head of the list, which the walk has
         // already passed. A walk that trusted the old pointer would go on from there; the result
         // "ca" shows that n is not updated.
         dlist_free_object(b);
         dlist_create_object(record_update, nullptr, nullptr)->type = 'n';  // b's record again
         return 0;
       },
       "ca", 2045},
      {"creates objects",
       [](auto, auto, auto) {
         // New objects go in before c, so they wait until the next frame: 2045 - 3 = 2042 records
         // are free and no n is logged.
         for (int i = 0; i < 3; i++) dlist_create_object(record_update, nullptr, nullptr)->type = 'n';
         return 0;
       },
       "cba", 2042},
      {"frees itself and returns 1", [](auto, auto, auto c) { return dlist_free_object(c), 1; }, "cba", 2046},
      {"returns 1", [](auto, auto, auto) { return 1; }, "cba", 2046},
  };
  for (const walk_case &k : cases) {
    // Returns the objects and lists of the case before, so the free counts start from a full pool.
    dlist_init();
    g_updates.clear();
    display_object *o[3];
    for (int i = 0; i < 3; i++) {
      o[i] = dlist_create_object(record_update, nullptr, nullptr);
      o[i]->type = 'a' + i;
    }
    g_deed = [&](display_object *) { return k.deed(o[0], o[1], o[2]); };
    dlist_update();
    // The function refers to local variables of this round by reference, so it is cleared before
    // they go out of scope.
    g_deed = nullptr;
    EXPECT_EQ(g_updates, k.updated) << k.name;
    EXPECT_EQ(dlist_free_object_count(), k.free_count) << k.name;
    int linked = 0;
    // Counts the objects by walking the lists. The sum must equal the records in use, so an object
    // lost from its list or linked twice is found here.
    for (dlist_header *h = dlist_get_first_list(); h; h = h->next)
      for (display_object *x = h->first; x; x = x->next) linked++;
    EXPECT_EQ(linked, 2048 - k.free_count) << k.name;
  }
}

TEST_F(dlist_tables, an_object_freed_by_its_update_skips_its_placement_and_is_not_drawn) {
  display_object *o = make(0x98000000, 1);
  // A return value of 1 asks the walk to free the object; the callback does not free it itself.
  o->update = [](display_object *) { return 1; };
  o->placement = 1;
  dlist_update();
  EXPECT_EQ(dlist_free_object_count(), 2048);
  const size_t from = log(0).size();
  dlist_draw_group(0);
  // Counts only the entries after the mark, so lines from earlier calls cannot matter.
  EXPECT_EQ(std::count(log(0).begin() + static_cast<long>(from), log(0).end(), "# draw 1"), 0);
}

TEST_F(dlist_tables, level_of_detail_picks_the_last_entry_whose_distance_is_passed) {
  struct {
    int count;
    float distance;
    model_handle want;
  } cases[] = {
      {3, 120, 12}, {3, 100, 11}, {3, 40, 10},  {3, 1000, 12}, {5, 240, 14}, {5, 199, 13},
      {5, 1000, 14}, {9, 1000, 14}, {1, 1000, 99}, {0, 1000, 99}, {-2, 1000, 99},
  };
  // With the camera at the origin looking down -z, an object's depth is simply its negated z.
  look(0, {0, 0, 0}, 0);
  for (const auto &k : cases) {
    dlist_init();
    display_object *o = dlist_create_object(nullptr, nullptr, nullptr);
    o->model = 99;
    o->lod_count = static_cast<int16_t>(k.count);
    // Models are numbered from 10, so the wanted model minus 10 is the chosen entry. A result of
    // 99 means the model was left alone, which happens for counts of 1, 0 and below; a count of 9
    // is treated as the 5 entries there are.
    for (int e = 0; e < 5; e++) o->lod[e].model = 10 + e;
    // The bias is added to the depth: for 120 the object stands at z = -118 and 118 + 2 = 120.
    o->position = {0, 0, -(k.distance - 2)};
    o->bias = 2;
    dlist_update();
    EXPECT_EQ(o->distance, k.distance);
    EXPECT_EQ(o->model, k.want) << k.count << " at " << k.distance;
  }
  // Changes the limits of entries 1 to 3. The limit of 200 for the last entry is not among them,
  // so 180 picks entry 3, model 13.
  dlist_set_lod_distances(10, 20, 30);
  display_object *o = dlist_create_object(nullptr, nullptr, nullptr);
  o->lod_count = 5;
  for (int e = 0; e < 5; e++) o->lod[e].model = 10 + e;
  o->position = {0, 0, -180};
  dlist_update();
  EXPECT_EQ(o->model, 13);  // 180 > 30, not > 200
}

TEST_F(dlist_tables, hiding_a_group_bit_hides_every_mask_with_it_and_never_mask_minus_one) {
  // Bit 2 is the value 4. It is set in 0x4, 0x6 and 0x7FFFFFFF, which are hidden, and also in -1,
  // which is exempt. A mask of 0 has no bit that could be hidden.
  struct {
    int32_t mask;
    bool shown;
  } objects[] = {{0x4, false}, {0x6, false}, {0x7FFFFFFF, false}, {0x1, true}, {0x8, true}, {-1, true}, {0, true}};
  std::vector<display_object *> made;
  for (const auto &k : objects) {
    made.push_back(dlist_create_object(nullptr, nullptr, nullptr));
    made.back()->group_mask = k.mask;
  }
  dlist_set_group_visible(2, 0);
  dlist_set_group_visible(32, 0);   // ignored
  dlist_set_group_visible(-1, 0);   // ignored
  // The visible flag is looked at after an update, both when hiding and when showing again.
  dlist_update();
  for (size_t i = 0; i < made.size(); i++)
    EXPECT_EQ((made[i]->flags & dobj_group_visible) != 0, objects[i].shown) << std::hex << objects[i].mask;
  dlist_set_group_visible(2, 1);
  dlist_update();
  for (display_object *o : made) EXPECT_NE(o->flags & dobj_group_visible, 0u);
}

// Distance sort: visible objects farthest first, the others after them in their old order.
void check_distance_sort(int visible, int hidden, uint32_t seed) {
  // A fixed seed makes a failing list come out the same on each run.
  std::mt19937 rnd(seed);
  std::vector<display_object *> made;
  for (int i = 0; i < visible + hidden; i++) {
    display_object *o = dlist_create_object(nullptr, nullptr, nullptr);
    dlist_set_list(o, 0x28100000);
    o->distance = static_cast<float>(rnd() % 50);  // repeats on purpose
    // The creation index serves as a name, so the order of the hidden objects can be compared
    // before and after.
    o->type = i;
    // Clears both screens' bits first; the objects picked below are then the only visible ones.
    o->flags &= ~(dobj_visible_s0 | dobj_visible_s1);
    made.push_back(o);
  }
  // Shuffles only the vector, not the list, so visible and hidden objects end up mixed along the
  // list.
  std::shuffle(made.begin(), made.end(), rnd);
  // Odd picks are visible on screen 1 and even ones on screen 0, because one bit of the two is
  // enough for an object to count as visible.
  for (int i = 0; i < visible; i++) made[static_cast<size_t>(i)]->flags |= (i & 1) ? dobj_visible_s1 : dobj_visible_s0;
  dlist_header *h = nullptr;
  for (h = dlist_get_first_list(); h && h->id != 0x28100000; h = h->next) {
  }
  ASSERT_NE(h, nullptr);
  std::vector<int> hidden_before;
  // Recorded before the sort, as it relinks the objects in place.
  for (display_object *o = h->first; o; o = o->next)
    if (!(o->flags & (dobj_visible_s0 | dobj_visible_s1))) hidden_before.push_back(o->type);
  dlist_sort_by_distance(h);
  std::vector<float> seen_distances;
  std::vector<int> hidden_after;
  display_object *prev = nullptr;
  for (display_object *o = h->first; o; prev = o, o = o->next) {
    // The back link of the first object must be null and the others must name the object before
    // them; a sort that repaired only the forward links would fail here.
    EXPECT_EQ(o->prev, prev);
    if (o->flags & (dobj_visible_s0 | dobj_visible_s1)) {
      EXPECT_TRUE(hidden_after.empty()) << "visible after a hidden one";
      seen_distances.push_back(o->distance);
    } else {
      hidden_after.push_back(o->type);
    }
  }
  EXPECT_EQ(static_cast<int>(seen_distances.size()), visible);
  // Read backwards the distances must rise, which means far to near. Equal distances may come in
  // either order.
  EXPECT_TRUE(std::is_sorted(seen_distances.rbegin(), seen_distances.rend())) << visible;
  EXPECT_EQ(hidden_after, hidden_before);
}

TEST_F(dlist_tables, distance_sort_puts_visible_objects_far_to_near_and_keeps_the_rest_in_order) {
  // The sizes are chosen around the point where the method changes: up to 10 visible objects the
  // insertion sort is enough, with 11 the quick sort takes part.
  check_distance_sort(7, 5, 1);     // insertion sort only
  dlist_init();
  check_distance_sort(10, 0, 2);
  dlist_init();
  check_distance_sort(11, 3, 3);    // one quick-sort step
  dlist_init();
  // 1500 + 548 = 2048 uses the entire pool.
  check_distance_sort(1500, 548, 4);
  dlist_init();
  // With nothing visible the sort must leave the list as it was.
  check_distance_sort(0, 9, 5);
}

TEST_F(dlist_tables, priority_sort_orders_the_whole_list_highest_first) {
  // Holds repeated values and both ends of the range. As signed numbers 0xFFFF and 0xFFFE would
  // sort below 0, so they also check that the comparison is unsigned.
  const uint16_t priorities[] = {5, 0xFFFF, 0, 7, 7, 300, 1, 2, 9, 9, 8, 100, 4, 3, 0xFFFE};
  for (uint16_t p : priorities) {
    display_object *o = make(0x48100000, 0, note_draw, false);
    o->priority = p;
  }
  // Sorts the lists without being told which key to use; for this id the result has to be by
  // priority, not by distance.
  dlist_sort_all();
  std::vector<uint16_t> got;
  for (display_object *o = header_of(0x48100000)->first; o; o = o->next) got.push_back(o->priority);
  std::vector<uint16_t> want(std::begin(priorities), std::end(priorities));
  std::sort(want.rbegin(), want.rend());
  EXPECT_EQ(got, want);
}

// Particles ---------------------------------------------------------------------------------------

TEST_F(dlist_tables, particles_rest_through_their_delay_then_move_fade_and_die) {
  // Life includes the delay: with delay 2 and life 4 the particle stays for three updates, rests
  // for two of them and moves in the third. A fade larger than the alpha left, 10 against 20, ends
  // the particle at the first update and does not wrap round to a high alpha.
  struct {
    const char *name;
    int delay, life;
    uint8_t alpha;
    int8_t fade;
    int frames_alive;  // updates that keep it (it is freed by the next one)
  } cases[] = {
      {"life", 0, 3, 255, 0, 2},
      {"delay then life", 2, 4, 255, 0, 3},
      {"fade", 0, 100, 100, 30, 2},  // 70, 40, then 10 < 30
      {"fade past zero", 0, 100, 10, 20, 0},
  };
  for (const auto &k : cases) {
    // The loop below takes a vertex count of 0 as the death of this particle, so no other particle
    // may be alive.
    dlist_clear_particles();
    particle *p = dlist_create_particle(nullptr, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    p->position = {0, 0, 0};
    p->velocity = {1, 0, 0};
    p->gravity = p->growth = 0;
    p->drag = 1;
    // Age, delay and the rest are set by hand, so the frame counts do not depend on the creation
    // values.
    p->age = 0;
    p->delay = k.delay;
    p->life = k.life;
    p->alpha = k.alpha;
    p->fade = k.fade;
    int alive = 0;
    // The limit keeps a particle that never dies from hanging the test; the longest life in the
    // table is 100.
    while (alive < 200) {
      dlist_update_particles();
      if (dlist_particle_vertex_count() == 0) break;
      alive++;
      // At speed 1 without drag or gravity, x equals the number of frames since the delay ended:
      // 0, 0, 1 for the second case.
      const float moved = static_cast<float>(std::max(0, alive - k.delay));
      EXPECT_EQ(dlist_particle_vertices()[0].x, moved) << k.name << " frame " << alive;
    }
    EXPECT_EQ(alive, k.frames_alive) << k.name;
    EXPECT_EQ(dlist_free_particle_count(), 2048) << k.name;
  }
}

TEST_F(dlist_tables, a_particle_step_applies_drag_to_horizontal_speed_and_gravity_to_vertical) {
  display_object *at = dlist_create_object(nullptr, nullptr, nullptr);
  at->position = {5, 6, 7};
  // A particle created with an object starts at that object's position, as the next line checks.
  // It has no update callback, so the built-in motion moves it.
  particle *p = dlist_create_particle(at, nullptr, nullptr);
  EXPECT_EQ(p->position.x, 5);
  EXPECT_EQ(p->velocity.y, 0);
  p->age = 0;
  p->delay = 0;
  p->life = 10;
  p->alpha = 0x80;
  p->red = 0x10;
  p->green = 0x20;
  p->blue = 0x30;
  p->fade = 0;
  p->velocity = {2, 1, -2};
  p->drag = 0.5f;
  p->gravity = 0.25f;
  p->size = 1;
  p->growth = 0.5f;
  dlist_update_particles();
  // The vertex shows the position after the step, taken with the speed from before it: 5 + 2 = 7,
  // 6 + 1 = 7 and 7 - 2 = 5. Applying drag first would give x = 6.
  const particle_vertex &v = dlist_particle_vertices()[0];
  EXPECT_EQ(v.x, 7);
  EXPECT_EQ(v.y, 7);
  EXPECT_EQ(v.z, 5);
  // Alpha is in the top byte, followed by red, green and blue.
  EXPECT_EQ(v.color, 0x80102030u);
  // The speeds change after the move: x is 2 * 0.5 = 1 and z is -2 * 0.5 = -1, while y only loses
  // gravity, 1 - 0.25 = 0.75, and is not touched by drag.
  EXPECT_EQ(p->velocity.x, 1);
  EXPECT_EQ(p->velocity.y, 0.75f);
  EXPECT_EQ(p->velocity.z, -1);
  EXPECT_EQ(p->size, 1.5f);
}

TEST_F(dlist_tables, a_particle_that_frees_itself_writes_no_vertex_and_the_next_follows) {
  static int frees;
  frees = 0;
  particle *keep = dlist_create_particle(nullptr, [](particle *) { return 0; }, nullptr);
  keep->position = {1, 2, 3};
  // Frees itself and still returns 1, which asks for the same thing again. The free callback must
  // run once and the record must go back once.
  particle *gone = dlist_create_particle(nullptr, [](particle *p) { return dlist_free_particle(p), 1; },
                                         [](particle *) { frees++; });
  gone->position = {9, 9, 9};
  // The block goes back to its pool together with the particle, as the last check shows.
  gone->work = dlist_alloc_work(0);
  dlist_update_particles();
  // The newest particle is updated first, so the one that disappears comes before the one that
  // stays. Its vertex slot must not be left as a gap: the survivor is at index 0.
  ASSERT_EQ(dlist_particle_vertex_count(), 1);
  EXPECT_EQ(dlist_particle_vertices()[0].x, 1);
  EXPECT_EQ(frees, 1);
  EXPECT_EQ(dlist_free_particle_count(), 2047);
  EXPECT_EQ(dlist_work_free_count(0), dlist_work_counts[0]);
}

TEST_F(dlist_tables, a_particle_callback_may_free_the_next_particle) {
  particle *last = dlist_create_particle(nullptr, [](particle *) { return 0; }, nullptr);
  // Static, so that the callback below can reach it without a capture.
  static particle *victim;
  victim = dlist_create_particle(nullptr, [](particle *) { return 0; }, nullptr);
  // Created last and therefore updated first, with the victim next in line, so the walk must not
  // go on through a record that has just been freed.
  dlist_create_particle(nullptr, [](particle *) { return dlist_free_particle(victim), 0; }, nullptr);
  last->position = {4, 0, 0};
  dlist_update_particles();
  EXPECT_EQ(dlist_particle_vertex_count(), 2);
  // Index 0 is the particle whose callback did the freeing and index 1 the oldest one; the victim
  // wrote no vertex between them.
  EXPECT_EQ(dlist_particle_vertices()[1].x, 4);
  EXPECT_EQ(dlist_free_particle_count(), 2046);
}

TEST_F(dlist_tables, the_particle_pool_gives_out_2048) {
  int n = 0;
  while (dlist_create_particle(nullptr, nullptr, nullptr)) n++;
  EXPECT_EQ(n, 2048);
  // Clearing the particles returns the whole pool by itself, with no dlist_init needed.
  dlist_clear_particles();
  EXPECT_EQ(dlist_free_particle_count(), 2048);
}

}  // namespace

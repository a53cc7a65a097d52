// Draw lists at full load: 2048 objects in the seven lists (a third in sorted lists, a third
// outside each screen, level-of-detail count 3) through the frame update, culling and distance
// sorts on both screens and the passes on recording devices; and the distance sort beside
// std::sort on the same keys.
#include "core/ini.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/math.h"
#include "gfx/post.h"
#include "platform/d3d/direct3d.h"
#include "platform/d3d/recording.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

const uint32_t k_lists[7] = {0xF0000000, 0x98000000, 0x88010000, 0x48100000, 0x38100000, 0x28100000, 0x08100000};

d3d_object *recording_object() { return d3d_create_recording_object(2, d3d_default_caps()); }

bool start_renderer() {
  const char ini[] = "NR_SCREEN 2\n";
  ini_load_text(ini, static_cast<int>(std::strlen(ini)));
  d3d_set_object_factory(recording_object);
  mtx_init_dispatch();
  int r = 0;
  for (int i = 0; i < 10 && r == 0; i++) r = gfx_init_step();
  return r == 1;
}

void stop_renderer() {
  dlist_init();
  gfx_shutdown();
  d3d_set_object_factory(nullptr);
}

// Screen 0 looks down -z, screen 1 down +z: a third of the objects ahead of each, a third around
// (outside both). A third are in the four sorted lists; of the rest `reflected` are in the
// reflected list (drawn with the states pushed around each object) and the others in the two
// unsorted group lists.
void fill_lists(int reflected) {
  dlist_init();
  post_clear_afterimage();
  const pose p0{{0, 0, 0}, {0, 0, 0}}, p1{{0, 0, 0}, {0, 3.1415927f, 0}};
  gfx_set_camera_pose(&p0, camera_id{0});
  gfx_set_camera_pose(&p1, camera_id{8});
  std::mt19937 rnd(7);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int i = 0; i < dlist_object_count; i++) {
    display_object *o = dlist_create_object(nullptr, nullptr, i % 5 == 0 ? dlist_draw_billboard : dlist_draw_model);
    const float side = static_cast<float>(i % 3) - 1;  // -1 ahead of screen 0, 1 ahead of screen 1, 0 aside
    const float depth = 20 + 200 * (u(rnd) + 1);
    o->position = side == 0 ? vec3{400 + 50 * u(rnd), 50 * u(rnd), 50 * u(rnd)} : vec3{5 * u(rnd), 5 * u(rnd), side * depth};
    o->rotation = {u(rnd), u(rnd), u(rnd)};
    o->scale = {1, 1, 1};
    o->bias = 1;
    o->lod_count = 3;
    for (int e = 0; e < 3; e++) o->lod[e].model = e;
    uint32_t id = k_lists[3 + i % 4];
    if ((i / 3) % 3 != 0) id = reflected-- > 0 ? k_lists[0] : k_lists[1 + i % 2];
    dlist_set_list(o, id);
  }
}

void clear_logs() {
  for (int s = 0; s < 2; s++) d3d_recording_log(gfx_get_display()->screen[s].device).clear();
}

void BM_dlist_frame(benchmark::State &state) {
  if (!start_renderer()) {
    state.SkipWithError("renderer did not start");
    return;
  }
  fill_lists(static_cast<int>(state.range(2)));
  const bool passes = state.range(0) != 0, logged = state.range(1) != 0;
  for (int s = 0; s < 2; s++) d3d_recording_set_logging(gfx_get_display()->screen[s].device, logged);
  for (auto _ : state) {
    dlist_update();
    for (int s = 0; s < 2; s++) {
      gfx_select_screen(&g_gfx_device, s);
      gfx_setup_screen_camera(camera_of_screen(screen_id{s}));
      if (passes) {
        dlist_render_scene();
      } else {
        dlist_cull(0);
        for (dlist_header *h = dlist_get_first_list(); h; h = h->next)
          if (h->id & dlist_sorted_bit) dlist_sort_by_distance(h);
      }
    }
    gfx_select_screen(&g_gfx_device, 0);
    if (logged) {
      state.PauseTiming();
      clear_logs();
      state.ResumeTiming();
    }
  }
  stop_renderer();
}

// One list of 2048 visible objects; each round gives them new keys from a table, then sorts.
void sort_round(benchmark::State &state, bool ours) {
  dlist_init();
  std::vector<display_object *> made;
  while (display_object *o = dlist_create_object(nullptr, nullptr, nullptr)) {
    o->flags |= dobj_visible_s0;
    dlist_set_list(o, 0x28100000);
    made.push_back(o);
  }
  dlist_header *h = dlist_get_first_list();
  while (h && h->id != 0x28100000) h = h->next;
  std::mt19937 rnd(3);
  std::uniform_real_distribution<float> u(0, 1000);
  std::vector<float> keys(made.size() * 16);
  for (float &k : keys) k = u(rnd);
  std::vector<display_object *> a(made.size());
  size_t round = 0;
  for (auto _ : state) {
    const float *k = &keys[(round++ % 16) * made.size()];
    size_t i = 0;
    for (display_object *o = h->first; o; o = o->next) o->distance = k[i++];
    if (ours) {
      dlist_sort_by_distance(h);
    } else {
      size_t n = 0;
      for (display_object *o = h->first; o; o = o->next) a[n++] = o;
      std::sort(a.begin(), a.begin() + static_cast<long>(n),
                [](const display_object *x, const display_object *y) { return x->distance > y->distance; });
      display_object *prev = nullptr;
      for (size_t j = 0; j < n; j++) {
        a[j]->prev = prev;
        if (prev) prev->next = a[j];
        else h->first = a[j];
        prev = a[j];
      }
      if (prev) prev->next = nullptr;
    }
    benchmark::DoNotOptimize(h->first);
  }
  dlist_init();
}

void BM_distance_sort(benchmark::State &state) { sort_round(state, true); }
void BM_std_sort_same_keys(benchmark::State &state) { sort_round(state, false); }

// passes 0: update, culling and sorts only; logged 1: the recording devices format every call;
// reflected: objects in the reflected list (455 spreads the unsorted third evenly over three lists).
BENCHMARK(BM_dlist_frame)
    ->ArgsProduct({{0, 1}, {0, 1}, {32, 455}})
    ->ArgNames({"passes", "logged", "reflected"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_distance_sort)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_std_sort_same_keys)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

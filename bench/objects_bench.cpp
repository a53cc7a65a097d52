// The object update and drawing at full pools: 100 objects of 20 joints (2000 joints), each
// playing a blended walk and an upper-body layer, half of them mirrored.
// - obj_update_all, beside a bare loop composing the same 2000 world matrices from fixed local
//   ones (goals: under 10 % of the 33.3 ms frame, and at most 3x the bare loop);
// - obj_draw of every object on a recording device (logging off).
#include "core/fatal.h"
#include "gfx/display.h"
#include "gfx/load.h"
#include "gfx/load_local.h"
#include "gfx/motion.h"
#include "gfx/obj_draw.h"
#include "gfx/object.h"
#include "platform/d3d/recording.h"
#include "tools/datakit/anime_kit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int k_joints = 20;

int read(int (*reader)(const char *, const uint8_t *, size_t), const std::vector<uint8_t> &b) {
  const uint8_t *copy = load_arena_copy(b.data(), b.size());
  return copy ? reader("bench.bin", copy, b.size()) : 0;
}

// A spine of 5, two arms of 4, two legs of 3, a head and a tail.
kit_anime_type bench_type() {
  kit_anime_type t;
  t.name = "BENCH";
  const int depth[k_joints] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8, 1, 2, 3, 1, 2, 3, 1};
  std::vector<int16_t> self, upper;
  for (int j = 0; j < k_joints; j++) {
    t.joints.push_back("J" + std::to_string(j));
    t.depth.push_back(static_cast<int16_t>(depth[j]));
    self.push_back(static_cast<int16_t>(j));
    upper.push_back(static_cast<int16_t>(j >= 1 && j <= 12 ? j : -1));
  }
  t.mirror[0] = t.mirror[1] = t.mirror[2] = self;
  std::swap(t.mirror[0][5], t.mirror[0][9]);
  std::swap(t.mirror[0][13], t.mirror[0][16]);
  t.masks.push_back({"UPPER", upper});
  return t;
}

kit_motion bench_motion(const char *name, int frames, float amplitude) {
  kit_motion m;
  m.name = name;
  m.joints = k_joints;
  m.frames = static_cast<int16_t>(frames);
  m.flags = 1;
  m.pos_tracks = 1;
  for (int j = 0; j < k_joints; j++) {
    m.rot_track.push_back(static_cast<int16_t>(j));
    m.pos_track.push_back(static_cast<int16_t>(j == 0 ? 0 : -1));
  }
  m.null_ids = {1, 0};
  m.null_joints = {-1, -1};
  m.resize();
  for (int f = 0; f < frames; f++) {
    const float s = std::sin(6.2831853f * f / frames);
    m.set_pos(f, 0, {0, 1, 0});
    for (int j = 0; j < k_joints; j++) m.set_rot(f, j, {amplitude * s, 0.3f * amplitude * s, 0});
    m.set_null(f, 0, {0, 0, 0.05f * f}, {0, 0, 0});
    m.set_null(f, 1, {0, 0, 0}, {0, 1.0f * f, 0});
  }
  return m;
}

bool g_ready = false;
std::vector<model_object *> g_objects;

void setup() {
  if (g_ready) return;
  g_ready = true;
  mtx_init_dispatch();
  load_reset_arena();
  read(load_parse_anime_types, kit_anime_type_file({bench_type()}));
  read(load_parse_motions, kit_motion_file({bench_motion("walk", 30, 25), bench_motion("aim", 12, 10)}));
  kit_model_type t;
  t.anime = "BENCH";
  t.joints = k_joints;
  kit_mt_level l;
  l.pack = "BENCHMODEL";
  for (int j = 0; j < k_joints; j++) l.joints.push_back({"", {0, 0.1f, 0}});
  t.levels.push_back(l);
  read(load_parse_model_type, kit_model_type_file(t));
  model_type *type = model_type_find("BENCHMODEL");
  for (int j = 0; j < k_joints; j++) type->joints[j].model = static_cast<model_handle>(j);  // unloaded handles
  for (int i = 0; i < obj_pool_size; i++) {
    model_object *o = obj_create_by_type("BENCHMODEL");
    obj_set_pos_rot(o, static_cast<float>(i % 10), 0, static_cast<float>(i / 10), 0, 3.6f * i, 0);
    motion_task *w = motion_play(o, "walk");
    motion_set_root_trans_mode(o, w, 3);
    motion_set_root_rot_mode(o, w, 3);
    motion_set_frame(o, w, i % 30);
    if (i & 1) motion_set_mirror_mode(o, w, 1);
    motion_play_blend(o, "walk", 1, 5);  // the walk again, blended from the pose
    motion_add_layer(o, o->first_channel, "aim", 0, 0, 0.5f, "UPPER");
    g_objects.push_back(o);
  }
}

void BM_update_all(benchmark::State &state) {
  setup();
  for (auto _ : state) {
    for (model_object *o : g_objects) o->first_channel->blend_counter = 5;  // keep the blend running
    obj_update_all();
  }
  state.SetItemsProcessed(state.iterations() * obj_pool_size * k_joints);
}
BENCHMARK(BM_update_all)->Unit(benchmark::kMicrosecond);

void BM_bare_world_matrices(benchmark::State &state) {
  setup();
  std::vector<matrix44> local(obj_pool_size * k_joints), world(obj_pool_size * k_joints);
  for (size_t i = 0; i < local.size(); i++) {
    const vec3 p{0, 0.1f, 0}, r{0.1f, 0.2f, 0};
    g_math.pose_zxy(&local[i], &p, &r);
  }
  for (auto _ : state) {
    for (int o = 0; o < obj_pool_size; o++) {
      matrix44 c = g_objects[o]->world;
      for (int j = 0; j < k_joints; j++) {
        const size_t i = static_cast<size_t>(o) * k_joints + j;
        g_math.multiply(&c, &local[i]);
        world[i] = c;
      }
    }
    benchmark::DoNotOptimize(world.data());
  }
  state.SetItemsProcessed(state.iterations() * obj_pool_size * k_joints);
}
BENCHMARK(BM_bare_world_matrices)->Unit(benchmark::kMicrosecond);

void BM_draw_all(benchmark::State &state) {
  setup();
  obj_update_all();
  d3d_present_params pp;
  d3d_device *dev = nullptr;
  if (d3d_create_recording_device(pp, &dev) != 0) {
    state.SkipWithError("no device");
    return;
  }
  d3d_recording_set_logging(dev, false);
  g_gfx_device = dev;
  for (auto _ : state)
    for (model_object *o : g_objects) obj_draw(o);
  g_gfx_device = nullptr;
  dev->destroy();
  state.SetItemsProcessed(state.iterations() * obj_pool_size);
}
BENCHMARK(BM_draw_all)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Collision at full load: 2048 display objects (a third with collision meshes, a third with hit
// shapes, a third plain), 64 shot sweeps and 128 ground probes a frame with the shapes registered
// again each frame; beside it a bare pass that tests every triangle and shape of the same scene
// for the same shots and probes.
#include "gfx/dlist.h"
#include "gfx/math.h"
#include "stage/hit.h"
#include "tools/datakit/hit_kit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct scene {
  std::vector<uint8_t> file;
  std::vector<display_object *> meshes, shaped;
  std::vector<vec3> shot_from, shot_step, probes;
};

scene &the_scene() {
  static scene s = [] {
    scene sc;
    mtx_init_dispatch();
    dlist_init();
    hit_event_pool_reset();
    // One mesh: a box and a 4 x 4 floor grid around it (44 triangles).
    kit_hit_mesh m;
    m.handle = 1;
    m.tris = kit_box_tris(1, 1, 1, 0, 1, 0);
    for (int gx = 0; gx < 4; ++gx)
      for (int gz = 0; gz < 4; ++gz) {
        const auto f = kit_floor_tris(-4.0f + 2 * gx, -4.0f + 2 * gz, -2.0f + 2 * gx, -2.0f + 2 * gz, 0);
        m.tris.insert(m.tris.end(), f.begin(), f.end());
      }
    sc.file = kit_hit_data({m});
    std::mt19937 rnd(11);
    std::uniform_real_distribution<float> u(-200, 200), a(-3.1f, 3.1f);
    for (int i = 0; i < dlist_object_count; ++i) {
      display_object *o = dlist_create_object(nullptr, nullptr, nullptr);
      o->position = {u(rnd), 0, u(rnd)};
      if (i % 3 == 0) {
        o->rotation = {0, a(rnd), 0};
        hit_bind_mesh_from(o, sc.file.data(), sc.file.size(), 1);
        sc.meshes.push_back(o);
      } else if (i % 3 == 1) {
        o->hit.hittable = 1;
        o->hit.bounding_radius = 2.0f;
        sc.shaped.push_back(o);
      }
    }
    for (int i = 0; i < 64; ++i) {
      sc.shot_from.push_back({u(rnd), 1.0f, u(rnd)});
      sc.shot_step.push_back({u(rnd) * 0.05f, 0, u(rnd) * 0.05f});
    }
    for (int i = 0; i < 128; ++i) sc.probes.push_back({u(rnd), 3.0f, u(rnd)});
    return sc;
  }();
  return s;
}

// Every shaped object gets 8 spheres and boxes while the 1024-node pool lasts.
void register_shapes(scene &s) {
  for (display_object *o : s.shaped)
    for (int k = 0; k < 8; ++k) {
      const vec3 c{o->position.x, 0.2f * k, o->position.z}, rot{0, 0.3f * k, 0}, half{0.3f, 0.3f, 0.3f};
      hit_event_add(o, &c, &rot, k & 1 ? 1 : 0, 3, 2, 1, k, &half, 0.3f);
    }
}

void BM_collision_frame(benchmark::State &state) {
  scene &s = the_scene();
  int hits = 0;
  for (auto _ : state) {
    hit_frame_end();
    register_shapes(s);
    for (size_t i = 0; i < s.shot_from.size(); ++i) {
      vec3 p;
      hits += hit_sweep_test(nullptr, nullptr, &s.shot_from[i], &s.shot_step[i], 0, 1, 0, &p, nullptr, nullptr, nullptr);
    }
    for (const vec3 &q : s.probes) {
      float h;
      hits += hit_ground_probe(nullptr, &q, &h, nullptr, nullptr, nullptr, nullptr);
    }
  }
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_collision_frame)->Unit(benchmark::kMicrosecond);

// The bare pass: every triangle of every mesh (in model space) and every shape, no rejections.
float bare_segment(const display_object *o, vec3 s, vec3 m) {
  matrix34 x;
  mtx_set_pos_ypr_deg(&x, o->position.x, o->position.y, o->position.z, o->rotation.y * 57.29578f, 0, 0);
  auto to_model = [&](vec3 v) {
    v = {v.x - x.m[3][0], v.y - x.m[3][1], v.z - x.m[3][2]};
    return vec3{v.x * x.m[0][0] + v.y * x.m[0][1] + v.z * x.m[0][2], v.x * x.m[1][0] + v.y * x.m[1][1] + v.z * x.m[1][2],
                v.x * x.m[2][0] + v.y * x.m[2][1] + v.z * x.m[2][2]};
  };
  const vec3 a = to_model(s), b = to_model({s.x + m.x, s.y + m.y, s.z + m.z});
  const vec3 d{b.x - a.x, b.y - a.y, b.z - a.z};
  float best = 1e8f;
  const uint8_t *p = o->hit.triangles;
  for (int i = 0; i < o->hit.triangle_count; ++i, p += hit_triangle_bytes) {
    float t[22];
    std::memcpy(t, p, sizeof t);
    const float dn = d.x * t[13] + d.y * t[14] + d.z * t[15];
    if (std::fabs(dn) < 1e-6f) continue;
    const float k = -((a.x * t[13] + a.y * t[14] + a.z * t[15]) + t[16]) / dn;
    if (k < 0 || k > 1) continue;
    const vec3 c{a.x + d.x * k - t[0], a.y + d.y * k - t[1], a.z + d.z * k - t[2]};
    const float u = c.x * (t[3] - t[0]) + c.y * (t[4] - t[1]) + c.z * (t[5] - t[2]);
    const float w = c.x * (t[6] - t[0]) + c.y * (t[7] - t[1]) + c.z * (t[8] - t[2]);
    const float e = t[18] * u - t[19] * w, f = t[17] * w - t[19] * u;
    if (e >= 0 && f >= 0 && e + f <= t[21] && k < best) best = k;
  }
  return best;
}

void BM_bare_pass(benchmark::State &state) {
  scene &s = the_scene();
  float sum = 0;
  for (auto _ : state) {
    hit_frame_end();
    register_shapes(s);
    for (size_t i = 0; i < s.shot_from.size(); ++i) {
      for (const display_object *o : s.meshes) sum += bare_segment(o, s.shot_from[i], s.shot_step[i]);
      for (const display_object *o : s.shaped)
        for (const hit_event *e = o->hit.events; e; e = e->next) sum += e->a.x - s.shot_from[i].x;
    }
    for (const vec3 &q : s.probes)
      for (const display_object *o : s.meshes) sum += bare_segment(o, q, {0, -10, 0});
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_bare_pass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// The plain (arg 0) and vector (arg 1) routine sets side by side on the routines the game uses.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "gfx/math.h"

namespace {

const math_dispatch &set_of(const benchmark::State &state) {
  return state.range(0) ? math_vector_set() : math_plain_set();
}

struct inputs {
  std::vector<matrix44> mats;
  std::vector<vec3> vecs;
  inputs() : mats(1024), vecs(1024) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-2, 2);
    for (auto &m : mats) {
      vec3 p = {u(rng), u(rng), u(rng)}, r = {u(rng), u(rng), u(rng)};
      math_plain_set().pose_zxy(&m, &p, &r);
    }
    for (auto &v : vecs) v = {u(rng), u(rng), u(rng)};
  }
};
const inputs &in() {
  static const inputs i;
  return i;
}

void BM_Multiply(benchmark::State &state) {
  const math_dispatch &d = set_of(state);
  size_t k = 0;
  for (auto _ : state) {
    matrix44 a = in().mats[k & 1023];
    d.multiply(&a, &in().mats[(k + 1) & 1023]);
    benchmark::DoNotOptimize(a);
    k++;
  }
}
BENCHMARK(BM_Multiply)->Arg(0)->Arg(1);

void BM_Blend(benchmark::State &state) {
  const math_dispatch &d = set_of(state);
  size_t k = 0;
  for (auto _ : state) {
    matrix44 a = in().mats[k & 1023];
    d.blend(0.3f, &a, &in().mats[(k + 1) & 1023]);
    benchmark::DoNotOptimize(a);
    k++;
  }
}
BENCHMARK(BM_Blend)->Arg(0)->Arg(1);

void BM_Transform4(benchmark::State &state) {
  const math_dispatch &d = set_of(state);
  size_t k = 0;
  for (auto _ : state) {
    vec3 v[4] = {in().vecs[k & 1023], in().vecs[(k + 1) & 1023], in().vecs[(k + 2) & 1023], in().vecs[(k + 3) & 1023]};
    d.transform4(&in().mats[k & 1023], &v[0], &v[1], &v[2], &v[3]);
    benchmark::DoNotOptimize(v);
    k++;
  }
}
BENCHMARK(BM_Transform4)->Arg(0)->Arg(1);

void BM_PoseZxy(benchmark::State &state) {
  const math_dispatch &d = set_of(state);
  size_t k = 0;
  matrix44 m;
  for (auto _ : state) {
    d.pose_zxy(&m, &in().vecs[k & 1023], &in().vecs[(k + 7) & 1023]);
    benchmark::DoNotOptimize(m);
    k++;
  }
}
BENCHMARK(BM_PoseZxy)->Arg(0)->Arg(1);

void BM_RotateXYZ(benchmark::State &state) {
  const math_dispatch &d = set_of(state);
  size_t k = 0;
  for (auto _ : state) {
    matrix44 a = in().mats[k & 1023];
    const vec3 &r = in().vecs[k & 1023];
    d.rotate_y(&a, r.y);
    d.rotate_x(&a, r.x);
    d.rotate_z(&a, r.z);
    benchmark::DoNotOptimize(a);
    k++;
  }
}
BENCHMARK(BM_RotateXYZ)->Arg(0)->Arg(1);

void BM_Rsqrt(benchmark::State &state) {
  const math_dispatch &d = set_of(state);
  float x = 1.5f, acc = 0;
  for (auto _ : state) {
    acc += d.rsqrt(x);
    x += 0.25f;
    benchmark::DoNotOptimize(acc);
  }
}
BENCHMARK(BM_Rsqrt)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();

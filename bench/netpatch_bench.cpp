// Slide and CRC-16 throughput on a mixed 16 MB corpus (text, records, runs, random, zeros).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "netpatch/crc16.h"
#include "netpatch/slide.h"

namespace {

const std::vector<uint8_t> &corpus() {
  static const std::vector<uint8_t> c = [] {
    std::vector<uint8_t> b;
    b.reserve(16 << 20);
    std::mt19937 rng(1);
    static const char *words[] = {"stage ", "enemy ", "model ", "texture ", "motion\n", "0x1F, ", "camera "};
    while (b.size() < (16u << 20)) {
      size_t block = 1 << 18;
      switch ((b.size() / block) % 5) {
        case 0:  // text
          for (size_t i = 0; i < block;)
            for (const char *w = words[rng() % 7]; *w && i < block; w++, i++) b.push_back(static_cast<uint8_t>(*w));
          break;
        case 1:  // float-like records
          for (size_t i = 0; i < block; i++) b.push_back(i % 16 < 8 ? static_cast<uint8_t>(rng() % 4) : static_cast<uint8_t>(i / 16));
          break;
        case 2:  // runs
          for (size_t i = 0; i < block;) {
            uint8_t v = static_cast<uint8_t>(rng());
            for (size_t k = rng() % 300; k > 0 && i < block; k--, i++) b.push_back(v);
          }
          break;
        case 3:  // random
          for (size_t i = 0; i < block; i++) b.push_back(static_cast<uint8_t>(rng()));
          break;
        default:  // zeros
          b.insert(b.end(), block, 0);
          break;
      }
    }
    return b;
  }();
  return c;
}

const std::vector<uint8_t> &encoded() {
  static const std::vector<uint8_t> e = [] {
    const auto &c = corpus();
    std::vector<uint8_t> out(c.size() * 9 / 8 + 64);
    size_t n = 0;
    slide_encode_block(out.data(), out.size(), c.data(), c.size(), &n);
    out.resize(n);
    return out;
  }();
  return e;
}

void BM_SlideEncode(benchmark::State &state) {
  const auto &c = corpus();
  std::vector<uint8_t> out(c.size() * 9 / 8 + 64);
  for (auto _ : state) {
    size_t n = 0;
    benchmark::DoNotOptimize(slide_encode_block(out.data(), out.size(), c.data(), c.size(), &n));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.size()));
  state.counters["ratio"] = static_cast<double>(encoded().size()) / c.size();
}
BENCHMARK(BM_SlideEncode)->Unit(benchmark::kMillisecond);

void BM_SlideDecode(benchmark::State &state) {
  const auto &c = corpus();
  const auto &e = encoded();
  std::vector<uint8_t> out(c.size());
  for (auto _ : state) {
    size_t n = 0;
    benchmark::DoNotOptimize(slide_decode_block(out.data(), out.size(), e.data(), e.size(), &n));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.size()));
}
BENCHMARK(BM_SlideDecode)->Unit(benchmark::kMillisecond);

void BM_Crc16(benchmark::State &state) {
  const auto &c = corpus();
  for (auto _ : state) benchmark::DoNotOptimize(netpatch_crc16_calc(c.data(), c.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.size()));
}
BENCHMARK(BM_Crc16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

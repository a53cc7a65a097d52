// A 64 MB package of 16 entries: the update's verified unpack (whole-file CRC, each entry
// extracted, its CRC checked, decoded into the staging folder) beside the bare library calls on
// the same file (whole-file CRC, each entry's CRC, each decode). One run each.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "net/update_local.h"
#include "netpatch/crc16.h"
#include "netpatch/slide.h"
#include "tools/datakit/update_kit.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEntries = 16;

const fs::path &dir() {
  static const fs::path d = [] {
    fs::path p = fs::temp_directory_path() / "bench_update";
    fs::remove_all(p);
    fs::create_directories(p / "work");
    std::mt19937 rng(7);
    std::string contents = "pack_list.mplst\n";
    std::vector<std::vector<uint8_t>> bodies;
    const size_t each = (64u << 20) / (kEntries - 1) * 8 / 9;  // literal streams grow by 1/8
    for (int i = 1; i < kEntries; i++) {
      contents += "d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".bin\n";
      std::vector<uint8_t> b(each);
      for (auto &x : b) x = static_cast<uint8_t>(rng());
      bodies.push_back(std::move(b));
    }
    const auto pkg = upd_kit_package(contents, bodies, true);
    std::ofstream(p / "source.hbpack", std::ios::binary)
        .write(reinterpret_cast<const char *>(pkg.data()), static_cast<std::streamsize>(pkg.size()));
    return p;
  }();
  return d;
}

void BM_UpdateInstall(benchmark::State &state) {
  const fs::path &d = dir();
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(d / "source.hbpack", d / "work/p.hbpack", fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    std::vector<std::string> rows;
    std::string why;
    if (!upd_unpack_package((d / "work/p.hbpack").string(), (d / "work").string(), (d / "work/stage").string(),
                            "E:/J42/hb_update/p/", {}, &rows, &why))
      state.SkipWithError(why.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(fs::file_size(d / "source.hbpack")) * state.iterations());
}

void BM_BareLibraryCalls(benchmark::State &state) {
  const fs::path &d = dir();
  const std::string src = (d / "source.hbpack").string();
  std::ifstream in(src, std::ios::binary);
  std::vector<uint8_t> head(16 + 4 * kEntries);
  in.read(reinterpret_cast<char *>(head.data()), static_cast<std::streamsize>(head.size()));
  const uint32_t total = static_cast<uint32_t>(fs::file_size(src));
  for (auto _ : state) {
    benchmark::DoNotOptimize(netpatch_crc16_calc_file(src.c_str()));
    for (uint32_t i = 0; i < kEntries; i++) {
      const uint32_t from = upd_kit_offset(head, i), to = i + 1 < kEntries ? upd_kit_offset(head, i + 1) : total;
      std::vector<uint8_t> entry(to - from);
      in.seekg(from);
      in.read(reinterpret_cast<char *>(entry.data()), static_cast<std::streamsize>(entry.size()));
      benchmark::DoNotOptimize(netpatch_crc16_calc(entry.data(), entry.size()));
      Slide_decode_from_file_to_file_offset((d / "bare.out").c_str(), static_cast<long>(from + 8), src.c_str());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(total) * state.iterations());
}

BENCHMARK(BM_UpdateInstall)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLibraryCalls)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

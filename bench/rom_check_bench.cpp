// ROM CHECK over a 48 MB tree (48 files of 1 MB, one list) beside the bare CRC calls on the same
// files; and a fixed frame's work with the check's worker running beside the same work idle.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "netpatch/crc16.h"
#include "platform/os/drives.h"
#include "testmode/test_checks.h"
#include "testmode/test_mode_local.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 48;
constexpr size_t kFileSize = 1u << 20;

int no_arg() { return 0; }
int no_index(int) { return 0; }
void no_cell(int, int, uint32_t, const char *) {}
void no_text(int, uint32_t, uint32_t, int, int, const char *) {}
void no_dx(int, int, uint32_t, uint32_t, const char *) {}
void no_fill(float, float, float, float, uint32_t, int, int) {}
void no_outline(int, int, int, int, uint32_t, int) {}
const test_input_links kInputs = {no_index, no_index, no_arg, no_arg, no_arg, no_arg, no_index, no_index, no_index, no_index};
const test_draw_links kDrawing = {no_cell, no_text, no_dx, no_fill, no_outline};

const std::vector<std::string> &files() {
  static const std::vector<std::string> list = [] {
    const fs::path base = fs::temp_directory_path() / "bench_rom_check";
    fs::remove_all(base);
    fs::create_directories(base / "d/J42/root/data");
    fs::create_directories(base / "e/J42");
    std::mt19937 rng(11);
    std::vector<std::string> out;
    std::string text = "!" + std::to_string(kFiles + 2) + ",\n# filename,path,size,crc\n";
    std::vector<char> bytes(kFileSize);
    for (int i = 0; i < kFiles; i++) {
      for (char &b : bytes) b = static_cast<char>(rng());
      const std::string name = "f" + std::to_string(i) + ".bin";
      const fs::path p = base / "d/J42/root/data" / name;
      std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      text += name + ",E:/J42/J42/data/," + std::to_string(kFileSize) + "," +
              std::to_string(netpatch_crc16_calc(bytes.data(), bytes.size())) + "\n";
      out.push_back(p.string());
    }
    std::ofstream(base / "e/J42/J42_latest.flst") << text;
    setenv("HB_DRIVES", ("D=" + (base / "d").string() + ";E=" + (base / "e").string()).c_str(), 1);
    os_drives_reload();
    test_set_input_links(&kInputs);
    test_set_draw_links(&kDrawing);
    return out;
  }();
  return list;
}

// The whole check as the screen runs it until the worker has ended, its frames 1 ms apart (the
// screen does not spin beside the worker, as the paced main loop does not).
void run_check() {
  rom_check_init();
  while (!rom_check_is_finished()) {
    rom_check_run();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void BM_RomCheck(benchmark::State &state) {
  files();
  for (auto _ : state) run_check();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_RomCheck)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareCrc(benchmark::State &state) {
  for (auto _ : state)
    for (const std::string &f : files()) {
      uint16_t crc = 0;
      benchmark::DoNotOptimize(netpatch_crc16_calc_file_alloc(&crc, f.c_str(), 1048576));
    }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_BareCrc)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A frame's worth of arithmetic, with the screen's own frame (arg 1: the worker checking beside).
void BM_FrameWork(benchmark::State &state) {
  files();
  const bool worker = state.range(0) != 0;
  if (worker) {
    rom_check_init();
    rom_check_run();  // starts the worker
  }
  double sink = 0;
  for (auto _ : state) {
    for (int i = 0; i < 200000; i++) sink += std::sin(i * 0.001);
    if (worker) {
      if (rom_check_is_finished()) {
        rom_check_init();
      }
      rom_check_run();
    }
  }
  benchmark::DoNotOptimize(sink);
  while (worker && !rom_check_is_finished()) {
    rom_check_run();
    std::this_thread::yield();
  }
}
BENCHMARK(BM_FrameWork)->Arg(0)->Arg(1)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Cost of the sound library's calls on SDL's dummy driver: the manifest parse of the data set's
// bank, a start of an effect, and a positional effect (start, pan, volume) as the actors send it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sound/sound.h"
#include "platform/sound/sound_manifest.h"
#include "tools/datakit/sound_wav.h"

namespace fs = std::filesystem;

namespace {

const fs::path &bank() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / "halbern_sound_bench";
    fs::remove_all(d);
    sound_bank_write(d);
    return d;
  }();
  return dir;
}

struct library {
  library() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    sound_set_bank_dir(bank().c_str());
    SoundInit(nullptr);
    SetMasterVolume(30);
  }
  ~library() { SoundRelease(); }
};

void BM_ParseManifest(benchmark::State &state) {
  std::ifstream f(bank() / "manifest.txt");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  for (auto _ : state) {
    std::vector<std::string> errors;
    benchmark::DoNotOptimize(sound_parse_manifest(text, &errors));
  }
  state.SetItemsProcessed(state.iterations() * 1030);
}
BENCHMARK(BM_ParseManifest);

void BM_PlayEffect(benchmark::State &state) {
  library lib;
  int id = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlayAudioSub(id, 0, 0));
    id = id % 64 + 1;  // more ids than channels: voices are taken over
  }
}
BENCHMARK(BM_PlayEffect);

void BM_PositionalEffect(benchmark::State &state) {
  library lib;
  long pan = 0;
  for (auto _ : state) {
    PlayAudioSub(42, 127, 0);
    SetPanpot(42, pan);
    SetVolume(42, -300);
    pan = (pan + 7) % 128;
  }
}
BENCHMARK(BM_PositionalEffect);

}  // namespace

BENCHMARK_MAIN();

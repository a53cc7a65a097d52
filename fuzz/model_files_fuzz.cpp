// Fuzzes the model files: the input is split at "####" into the pack list, the model index, the
// texture list, the model file, the texture file and the hit file of pack "F" (an empty pack list
// section takes a good one naming those files). The name index is built on them, the pack is
// loaded by the reader on recording devices, and every model found is looked up and drawn.
#include "core/fatal.h"
#include "core/ini.h"
#include "core/main_loop.h"
#include "core/thread_table.h"
#include "gfx/display.h"
#include "gfx/model_files.h"
#include "gfx/model_table.h"
#include "platform/d3d/direct3d.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string g_dir;

d3d_object *make_object() { return d3d_create_recording_object(2, d3d_default_caps()); }

void put32(std::string &s, uint32_t v) {
  for (int i = 0; i < 4; i++) s.push_back(static_cast<char>(v >> (8 * i)));
}

std::string good_packlist() {
  std::string s;
  put32(s, 0), put32(s, 1), put32(s, 0), put32(s, 16);
  const uint32_t names = 36;
  put32(s, names), put32(s, names + 2), put32(s, names + 12), put32(s, 0), put32(s, 0);
  s += std::string("F\0f_tex.bin\0f_mdl.bin\0", 22);
  return s;
}

void write(const char *dir, const char *name, const uint8_t *data, size_t size) {
  std::ofstream(g_dir + "/" + dir + "/" + name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
}

void setup() {
  char tmpl[] = "/tmp/model_files_fuzz_XXXXXX";
  g_dir = mkdtemp(tmpl);
  std::system(("mkdir -p " + g_dir + "/model " + g_dir + "/hit").c_str());
  setenv("HB_DESIGN_LOCAL_DIR", g_dir.c_str(), 1);
  const char ini[] = "DEVELOP_MODE 1\nNR_SCREEN 2\n";
  ini_load_text(ini, static_cast<int>(sizeof ini - 1));
  sys_read_develop_mode();
  d3d_set_object_factory(make_object);
  const std::string pl = good_packlist();
  write("model", "packlist.bin", reinterpret_cast<const uint8_t *>(pl.data()), pl.size());
  for (int i = 0; i < 1000 && gfx_init_step() != 1; i++) mdl_loader_step();
}

// The "MODELNAME" thread is joined before the next input, so its handle is not counted as a leak.
void join_index_thread() {
  for (int i = 0; i < 100000; i++) {
    bool left = false;
    for (int k = 0; k < kThreadSlots; k++) {
      worker_thread *w = thread_slot(k);
      if (w && std::strcmp(w->name, "MODELNAME") == 0 && (w->handle || !w->reaped.load())) left = true;
    }
    if (!left) return;
    thread_join_all_done();
    thread_reap();
    usleep(20);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (setup(), true);
  (void)ready;
  std::vector<std::pair<const uint8_t *, size_t>> parts;
  size_t start = 0;
  for (size_t i = 0; i + 4 <= size && parts.size() < 5; i++)
    if (std::memcmp(data + i, "####", 4) == 0) {
      parts.emplace_back(data + start, i - start);
      start = i + 4;
      i += 3;
    }
  parts.emplace_back(data + start, size - start);
  parts.resize(6, {nullptr, 0});
  const std::string pl = good_packlist();
  if (parts[0].second)
    write("model", "packlist.bin", parts[0].first, parts[0].second);
  else
    write("model", "packlist.bin", reinterpret_cast<const uint8_t *>(pl.data()), pl.size());
  const char *names[5][2] = {{"model", "f_mdl.lst"}, {"model", "f_tex.lst"}, {"model", "f_mdl.bin"},
                             {"model", "f_tex.bin"}, {"hit", "F_hit.bin"}};
  for (int k = 0; k < 5; k++) {
    const std::string path = g_dir + "/" + names[k][0] + "/" + names[k][1];
    if (parts[static_cast<size_t>(k) + 1].first)
      write(names[k][0], names[k][1], parts[static_cast<size_t>(k) + 1].first, parts[static_cast<size_t>(k) + 1].second);
    else
      unlink(path.c_str());
  }
  sys_reset_for_tests();
  fatal_reset_for_tests();
  mdl_init_name_index();
  while (!mdl_is_name_index_ready()) usleep(50);
  join_index_thread();
  mdl_init_tables();
  for (int p = 0; p < mdl_get_pack_count() && p < 4; p++) {
    mdl_request_load(p);
    for (int i = 0; i < 100000 && !mdl_is_load_done(); i++) mdl_loader_step();
    const char *pack = mdl_get_pack_name(p);
    for (int id = 0; id < 64; id++) {
      const char *name = mdl_get_indexed_model_name(p, id);
      if (name) mdl_find_model(pack, name);
      mdl_lookup_model(pack, mdl_get_model_name(p, id));
      const model_handle h = static_cast<uint32_t>(p) << 24 | static_cast<uint32_t>(id);
      mdl_draw(h);
      mdl_draw_reflective(h);
      mdl_draw_tinted(h, 1, 1, 1, 1, id & 1);
    }
  }
  mdl_init_tables();
  mdl_release_retired(-1);  // what a drawn frame lets go of
  return 0;
}

// Model loading and drawing on the GL backend (Mesa, headless):
// - the four boot packs through the loader's steps, beside reading the same files and making the
//   same textures and vertex buffers bare (goal: within 1.5x);
// - 500 rigid and 32 skinned mdl_draw per screen, beside the same draws issued straight to the
//   device (goal: within 1.2x).
#include "core/ini.h"
#include "gfx/display.h"
#include "gfx/model_local.h"
#include "gfx/model_table.h"
#include "gfx/xform.h"
#include "netpatch/slide.h"
#include "platform/d3d/direct3d.h"
#include "platform/d3dx/texture.h"
#include "tools/datakit/model_kit.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

bool start() {
  static int started = 0;
  if (started) return started > 0;
  const std::string dir = (std::filesystem::temp_directory_path() / "bench_models_data").string();
  std::filesystem::remove_all(dir);
  kit_write_model_tree(dir, kit_model_packs());
  setenv("HB_DESIGN_LOCAL_DIR", dir.c_str(), 1);
  const char ini[] = "DEVELOP_MODE 1\nNR_SCREEN 2\n";
  ini_load_text(ini, static_cast<int>(std::strlen(ini)));
  sys_read_develop_mode();
  d3d_set_object_factory(nullptr);
  int r = 0;
  for (int i = 0; i < 100000 && r == 0; i++) {
    r = gfx_init_step();
    mdl_loader_step();
  }
  started = r == 1 ? 1 : -1;
  mdl_request_load(mdl_find_pack("TEST"));
  for (int i = 0; i < 10000 && !mdl_is_load_done(); i++) mdl_loader_step();
  return started > 0;
}

void pump() {
  for (int i = 0; i < 100000; i++) {
    mdl_loader_step();
    if (mdl_is_queue_empty() && !mdl_loader_busy()) return;
  }
}

std::vector<uint8_t> read(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

const char *const boot[4] = {"CMN", "GCMN", "UGCMN", "FZT"};

void BM_boot_packs_through_the_loader(benchmark::State &state) {
  if (!start()) return state.SkipWithError("renderer did not start");
  mdl_unload_from_row(0);  // no resident mark: everything goes
  pump();
  for (auto _ : state) {
    for (const char *p : boot) mdl_request_load(mdl_find_pack(p));
    pump();
    state.PauseTiming();
    mdl_unload_from_row(0);
    pump();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_boot_packs_through_the_loader)->Unit(benchmark::kMillisecond);

// The same files read whole, Slide data decoded, the textures and one vertex buffer per model made
// on both screens, without the tables, the checks or the steps.
void BM_boot_packs_bare(benchmark::State &state) {
  if (!start()) return state.SkipWithError("renderer did not start");
  const std::string dir = std::string(getenv("HB_DESIGN_LOCAL_DIR")) + "/model/";
  std::vector<d3d_texture *> textures;
  std::vector<d3d_vertex_buffer *> buffers;
  for (auto _ : state) {
    for (const char *p : boot) {
      const std::vector<uint8_t> m = read(dir + mdl_get_model_file_name(p));
      const std::vector<uint8_t> t = read(dir + mdl_get_texture_file_name(p));
      const uint32_t models = mdl_u32(&m[4]), count = mdl_u32(&t[4]);
      for (uint32_t k = 0; k < count; k++) {
        const uint8_t *e = &t[24 + 24 * k];
        const uint8_t *data = &t[mdl_u32(e + 20)];
        std::vector<uint8_t> image(data, data + mdl_u32(e + 12));
        if (mdl_u32(e + 8) == 2) {
          const uint32_t decoded = __builtin_bswap32(mdl_u32(data)), compressed = __builtin_bswap32(mdl_u32(data + 4));
          image.resize(decoded);
          uint32_t first = 0, second = 0;
          slide_mem_reset();
          slide_mem_read_header(data, &second, &first);
          slide_mem_set_sizes(decoded, compressed);
          slide_mem_decode(image.data(), data + 8);
        }
        for (int s = 0; s < 2; s++) {
          d3d_texture *tex = nullptr;
          d3dx_create_texture_from_memory(gfx_get_display()->screen[s].device, image.data(), image.size(),
                                          d3dx_default, d3dx_default, 3, 0, d3d_fmt_unknown, d3d_pool_default,
                                          d3dx_default, d3dx_default, 0xFF000000u, nullptr, &tex);
          textures.push_back(tex);
        }
      }
      for (uint32_t k = 0; k < models * 2; k++) {
        d3d_vertex_buffer *vb = nullptr;
        gfx_get_display()->screen[k & 1].device->create_vertex_buffer(36 * 52, d3d_usage_writeonly, 0x352,
                                                                       d3d_pool_default, &vb);
        void *p = nullptr;
        vb->lock(0, 36 * 52, &p, 0);
        std::memset(p, 0, 36 * 52);
        vb->unlock();
        buffers.push_back(vb);
      }
    }
    state.PauseTiming();
    for (d3d_texture *t : textures)
      if (t) t->release();
    for (d3d_vertex_buffer *b : buffers) b->release();
    textures.clear();
    buffers.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_boot_packs_bare)->Unit(benchmark::kMillisecond);

void set_camera(d3d_device *d) {
  matrix44 view, proj;
  xf_look_at_rh(&view, {0, 0, 60}, {0, 0, 0}, {0, 1, 0});
  xf_perspective_off_center_rh(&proj, -0.4f, 0.4f, -0.3f, 0.3f, 1, 200);
  d->set_transform(d3d_ts_view, xf_to_device(view));
  d->set_transform(d3d_ts_projection, xf_to_device(proj));
}

void world(d3d_device *d, int i) {
  matrix44 w;
  xf_translation(&w, static_cast<float>(i % 25) * 2 - 24, static_cast<float>(i / 25) * 2 - 20, 0);
  d->set_transform(d3d_ts_world, xf_to_device(w));
}

void frame(bool through_models) {
  const model_handle box = mdl_find_model("TEST", "ZL_BOX"), skin = mdl_find_model("TEST", "ZL_SKIN64");
  const model_record *m = mdl_get_model(box);
  const int record = static_cast<int>(m - mdl_tab().models);
  const int slot = mdl_get_texture_slot(box, 0);
  for (int s = 0; s < 2; s++) {
    d3d_device *d = nullptr;
    gfx_select_screen(&d, s);
    d->clear(0, nullptr, d3d_clear_target | d3d_clear_zbuffer, 0xFF000000, 1.0f, 0);
    d->begin_scene();
    set_camera(d);
    d->set_render_state(d3d_rs_lighting, 1);
    mdl_reset_stage_cache();
    for (int i = 0; i < 500; i++) {
      world(d, i);
      if (through_models) {
        mdl_draw(box);
      } else {
        d->set_stream_source(0, mdl_tab().vb[s][record], 52);
        d->set_vertex_shader(0x352);
        if (i == 0) {
          d->set_texture(0, mdl_tab().tex[s][slot]);
          d->set_material(mdl_tab().materials[mdl_tab().words[m->draw_start + 8]]);
        }
        d->draw_primitive(d3d_pt_trianglelist, 0, 12);
      }
    }
    for (int i = 0; i < 32; i++) {
      world(d, 500 + i);
      if (through_models) mdl_draw(skin);
    }
    d->end_scene();
    d->present();
  }
}

void load_test_pack() {
  if (mdl_get_pack_row(mdl_find_pack("TEST")) >= 0) return;
  for (const char *p : boot) mdl_request_load(mdl_find_pack(p));
  mdl_request_load(mdl_find_pack("TEST"));
  pump();
}

void BM_draws_through_the_interpreter(benchmark::State &state) {
  if (!start()) return state.SkipWithError("renderer did not start");
  load_test_pack();
  for (auto _ : state) frame(true);
}
BENCHMARK(BM_draws_through_the_interpreter)->Unit(benchmark::kMillisecond);

void BM_draws_straight_to_the_device(benchmark::State &state) {
  if (!start()) return state.SkipWithError("renderer did not start");
  load_test_pack();
  for (auto _ : state) frame(false);
}
BENCHMARK(BM_draws_straight_to_the_device)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

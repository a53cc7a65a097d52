// A loader thread creates, fills and releases textures and buffers while the drawing thread
// draws with them: the handles work at once and the layer's queue stays race-free.
#include "gl_fixture.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace {

struct made {
  d3d_texture *tex;
  d3d_vertex_buffer *vb;
  uint32_t color;
};

TEST_F(gl_test, a_loader_thread_makes_resources_while_the_main_loop_draws) {
  std::mutex m;
  std::deque<made> ready;
  std::atomic<bool> stop{false};
  const int total = 40;
  std::thread loader([&] {
    for (int i = 0; i < total && !stop.load(); i++) {
      uint32_t color = 0xFF000000u | (uint32_t)(i * 6) << 16 | (uint32_t)(255 - i * 6) << 8 | 0x40;
      d3d_texture *t = nullptr;
      if (dev->create_texture(16, 16, 0, 0, d3d_fmt_a8r8g8b8, d3d_pool_managed, &t) != d3d_ok) break;
      for (uint32_t l = 0; l < t->level_count(); l++) {
        d3d_locked_rect lr;
        t->lock_rect(l, &lr, nullptr, 0);
        d3d_surface_desc d;
        t->get_level_desc(l, &d);
        for (uint32_t y = 0; y < d.height; y++)
          for (uint32_t x = 0; x < d.width; x++) std::memcpy((uint8_t *)lr.bits + y * lr.pitch + x * 4, &color, 4);
        t->unlock_rect(l);
      }
      d3d_vertex_buffer *vb = nullptr;
      dev->create_vertex_buffer(4 * sizeof(tl_vertex), d3d_usage_writeonly, k_fvf_tl, d3d_pool_managed, &vb);
      void *p;
      vb->lock(0, 0, &p, 0);
      tl_vertex q[4] = {{-0.5f, -0.5f, 0.5f, 1, k_white, 0, 0},
                        {63.5f, -0.5f, 0.5f, 1, k_white, 1, 0},
                        {63.5f, 63.5f, 0.5f, 1, k_white, 1, 1},
                        {-0.5f, 63.5f, 0.5f, 1, k_white, 0, 1}};
      std::memcpy(p, q, sizeof q);
      vb->unlock();
      {
        std::lock_guard<std::mutex> g(m);
        ready.push_back({t, vb, color});
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  int drawn = 0;
  std::vector<made> done;
  while (drawn < total) {
    made item{};
    {
      std::lock_guard<std::mutex> g(m);
      if (!ready.empty()) {
        item = ready.front();
        ready.pop_front();
      }
    }
    if (!item.tex) {
      std::this_thread::yield();
      continue;
    }
    dev->clear(0, nullptr, d3d_clear_target, 0, 1, 0);
    dev->begin_scene();
    plain_states();
    dev->set_texture_stage_state(0, d3d_tss_colorarg1, d3d_ta_texture);
    dev->set_texture(0, item.tex);
    dev->set_vertex_shader(k_fvf_tl);
    dev->set_stream_source(0, item.vb, sizeof(tl_vertex));
    ASSERT_EQ(dev->draw_primitive(d3d_pt_trianglefan, 0, 2), d3d_ok);
    dev->end_scene();
    auto px = read();
    EXPECT_EQ(at(px, 30, 30), item.color) << drawn;
    dev->present();
    dev->set_texture(0, nullptr);
    dev->set_stream_source(0, nullptr, 0);
    done.push_back(item);
    drawn++;
  }
  stop = true;
  loader.join();
  // Released on another thread: their GL names are queued for the drawing thread.
  std::thread releaser([&] {
    for (auto &d : done) {
      d.tex->release();
      d.vb->release();
    }
  });
  releaser.join();
  dev->clear(0, nullptr, d3d_clear_target, 0, 1, 0);
  EXPECT_EQ(dev->present(), d3d_ok);
}

}  // namespace

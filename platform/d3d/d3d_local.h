// Shared private part of the device layer: the state record, resources with their CPU copies,
// and the device base that keeps state, state blocks, the loss protocol and the call log.
#pragma once
#include "platform/d3d/d3d.h"

#include <atomic>
#include <bitset>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class d3d_device_base;

// Index of a transform slot in the state record, -1 when not kept.
int d3d_transform_index(uint32_t state);
constexpr int d3d_transform_slots = 14;  // view, projection, texture 0..7, world 0..3
constexpr int d3d_ti_view = 0, d3d_ti_proj = 1, d3d_ti_tex0 = 2, d3d_ti_world0 = 10;

struct d3d_stream {
  class d3d_vb_impl *vb = nullptr;
  uint32_t stride = 0;
};

// Every state a block can hold. Textures and buffers hold a reference while set.
struct d3d_state {
  uint32_t rs[d3d_rs_count];
  uint32_t tss[d3d_max_stages][d3d_tss_count];
  d3d_matrix transforms[d3d_transform_slots];
  d3d_material material;
  d3d_light lights[d3d_max_lights];
  int32_t light_enabled[d3d_max_lights];
  d3d_viewport viewport;
  class d3d_tex_impl *textures[d3d_max_stages];
  uint32_t vs;  // vertex format or shader handle
  uint32_t ps;
  float vs_const[d3d_vs_constants][4];
  float ps_const[d3d_ps_constants][4];
  d3d_stream stream;
  class d3d_ib_impl *indices;
  uint32_t base_vertex;
};

// Which parts of d3d_state a block holds.
struct d3d_block_mask {
  std::bitset<d3d_rs_count> rs;
  std::bitset<d3d_max_stages * d3d_tss_count> tss;
  std::bitset<d3d_transform_slots> transforms;
  bool material = false, viewport = false, vs = false, ps = false, stream = false, indices = false;
  std::bitset<d3d_max_lights> lights, light_enabled;
  std::bitset<d3d_max_stages> textures;
  std::bitset<d3d_vs_constants> vs_const;
  std::bitset<d3d_ps_constants> ps_const;
};

struct d3d_state_block {
  d3d_block_mask mask;
  d3d_state state;
};

// Common resource part: owner and pool bookkeeping, backend names guarded by `mutex`.
struct d3d_res_common {
  d3d_device_base *owner = nullptr;
  uint32_t pool = 0, usage = 0;
  std::mutex mutex;           // guards the CPU copy, `dirty` and the backend names
  bool dirty = true;          // CPU copy newer than the backend's
  uint32_t gl_name = 0;       // backend object, 0 until made on the drawing thread
  uint32_t gl_name2 = 0;
  bool locked = false;
};

class d3d_tex_impl;

class d3d_surf_impl final : public d3d_surface {
public:
  enum kind_t { level_of_texture, depth_stencil, back_buffer };
  kind_t kind;
  d3d_tex_impl *texture = nullptr;  // level_of_texture: the parent (referenced while this lives)
  uint32_t level = 0;
  d3d_surface_desc desc{};
  d3d_res_common res;
  std::vector<uint8_t> pixels;  // CPU copy of back buffers in the recording device

  int32_t get_desc(d3d_surface_desc *d) const override;
  // The colour texture behind this surface (the parent, or the back buffer's own), or null.
protected:
  void final_release() override;
};

class d3d_tex_impl final : public d3d_texture {
public:
  d3d_surface_desc desc{};  // level 0
  uint32_t levels = 1;
  d3d_res_common res;
  std::vector<std::vector<uint8_t>> data;  // per level, in the texture's own format
  std::vector<d3d_surf_impl *> surfaces;   // cached level surfaces (not referenced)
  uint32_t dirty_levels = 0;               // bit per level

  uint32_t level_count() const override { return levels; }
  int32_t get_level_desc(uint32_t level, d3d_surface_desc *d) const override;
  int32_t lock_rect(uint32_t level, d3d_locked_rect *out, const d3d_rect *rect, uint32_t flags) override;
  int32_t unlock_rect(uint32_t level) override;
  int32_t get_surface_level(uint32_t level, d3d_surface **out) override;
  uint32_t level_width(uint32_t l) const { return desc.width >> l ? desc.width >> l : 1; }
  uint32_t level_height(uint32_t l) const { return desc.height >> l ? desc.height >> l : 1; }
  bool is_target() const { return (desc.usage & (d3d_usage_rendertarget | d3d_usage_depthstencil)) != 0; }

protected:
  void final_release() override;
};

class d3d_vb_impl final : public d3d_vertex_buffer {
public:
  uint32_t size = 0, fvf_code = 0;
  d3d_res_common res;
  std::vector<uint8_t> data;
  uint32_t dirty_lo = 0, dirty_hi = 0;  // byte range written since the last upload
  bool discarded = false;

  int32_t lock(uint32_t offset, uint32_t size, void **data, uint32_t flags) override;
  int32_t unlock() override;
  uint32_t length() const override { return size; }
  uint32_t fvf() const override { return fvf_code; }

protected:
  void final_release() override;
};

class d3d_ib_impl final : public d3d_index_buffer {
public:
  uint32_t size = 0, fmt = d3d_fmt_index16;
  d3d_res_common res;
  std::vector<uint8_t> data;

  int32_t lock(uint32_t offset, uint32_t size, void **data, uint32_t flags) override;
  int32_t unlock() override;
  uint32_t length() const override { return size; }
  uint32_t format() const override { return fmt; }

protected:
  void final_release() override;
};

struct d3d_vshader {
  d3d_vertex_decl decl;
  std::string program;
  uint32_t backend_id = 0;
};
struct d3d_pshader {
  std::string program;
  uint32_t backend_id = 0;
};

// Dirty bits the backend reads and clears.
enum : uint32_t {
  d3d_dirty_rs = 1, d3d_dirty_tss = 2, d3d_dirty_transform = 4, d3d_dirty_light = 8,
  d3d_dirty_material = 16, d3d_dirty_viewport = 32, d3d_dirty_texture = 64, d3d_dirty_shader = 128,
  d3d_dirty_vs_const = 256, d3d_dirty_ps_const = 512, d3d_dirty_stream = 1024, d3d_dirty_target = 2048,
  // Blend, depth, cull and colour-write states: no program or uniform reads them (the GL backend
  // sets them at every draw), so a change marks this bit and not d3d_dirty_rs.
  d3d_dirty_output = 4096,
  d3d_dirty_all = 0xFFFFFFFF,
};

class d3d_device_base : public d3d_device {
public:
  d3d_device_base();
  ~d3d_device_base() override;

  // d3d_device
  int32_t test_cooperative_level() override;
  int32_t reset(const d3d_present_params &params) override;
  int32_t present() override;
  void get_caps(d3d_caps *caps) const override;
  int32_t check_format(uint32_t usage, uint32_t format) const override;
  void force_loss(int lost_checks) override;
  int32_t create_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                         uint32_t pool, d3d_texture **out) override;
  int32_t create_vertex_buffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                               d3d_vertex_buffer **out) override;
  int32_t create_index_buffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                              d3d_index_buffer **out) override;
  int32_t create_depth_stencil_surface(uint32_t width, uint32_t height, uint32_t format,
                                       d3d_surface **out) override;
  int32_t get_back_buffer(d3d_surface **out) override;
  int32_t get_render_target(d3d_surface **out) override;
  int32_t get_depth_stencil_surface(d3d_surface **out) override;
  int32_t set_render_target(d3d_surface *color, d3d_surface *depth) override;
  int32_t copy_rects(d3d_surface *src, const d3d_rect *src_rect, d3d_surface *dst, int32_t dx,
                     int32_t dy) override;
  int32_t read_surface(d3d_surface *surface, std::vector<uint32_t> *argb) override;
  int32_t read_front_buffer(std::vector<uint8_t> *rgba, uint32_t *width, uint32_t *height) override;
  int32_t begin_scene() override;
  int32_t end_scene() override;
  int32_t clear(uint32_t count, const d3d_rect *rects, uint32_t flags, uint32_t color, float z,
                uint32_t stencil) override;
  int32_t set_stream_source(uint32_t stream, d3d_vertex_buffer *vb, uint32_t stride) override;
  int32_t set_indices(d3d_index_buffer *ib, uint32_t base_vertex) override;
  int32_t draw_primitive(uint32_t type, uint32_t start_vertex, uint32_t prim_count) override;
  int32_t draw_indexed_primitive(uint32_t type, uint32_t min_index, uint32_t num_vertices, uint32_t start_index,
                                 uint32_t prim_count) override;
  int32_t draw_primitive_up(uint32_t type, uint32_t prim_count, const void *data, uint32_t stride) override;
  int32_t draw_indexed_primitive_up(uint32_t type, uint32_t min_index, uint32_t num_vertices, uint32_t prim_count,
                                    const void *indices, uint32_t index_format, const void *data,
                                    uint32_t stride) override;
  int32_t set_render_state(uint32_t state, uint32_t value) override;
  int32_t get_render_state(uint32_t state, uint32_t *value) override;
  int32_t set_texture_stage_state(uint32_t stage, uint32_t type, uint32_t value) override;
  int32_t get_texture_stage_state(uint32_t stage, uint32_t type, uint32_t *value) override;
  int32_t set_texture(uint32_t stage, d3d_texture *texture) override;
  int32_t get_texture(uint32_t stage, d3d_texture **out) override;
  int32_t set_transform(uint32_t state, const d3d_matrix &m) override;
  int32_t get_transform(uint32_t state, d3d_matrix *m) override;
  int32_t set_viewport(const d3d_viewport &vp) override;
  int32_t get_viewport(d3d_viewport *vp) override;
  int32_t set_material(const d3d_material &m) override;
  int32_t get_material(d3d_material *m) override;
  int32_t set_light(uint32_t index, const d3d_light &l) override;
  int32_t get_light(uint32_t index, d3d_light *l) override;
  int32_t light_enable(uint32_t index, int32_t enable) override;
  int32_t get_light_enable(uint32_t index, int32_t *enable) override;
  int32_t create_state_block(uint32_t type, uint32_t *handle) override;
  int32_t begin_state_block() override;
  int32_t end_state_block(uint32_t *handle) override;
  int32_t apply_state_block(uint32_t handle) override;
  int32_t capture_state_block(uint32_t handle) override;
  int32_t delete_state_block(uint32_t handle) override;
  int32_t create_vertex_shader(const d3d_vertex_decl &decl, const char *program, uint32_t *handle,
                               uint32_t usage) override;
  int32_t set_vertex_shader(uint32_t fvf_or_handle) override;
  int32_t get_vertex_shader(uint32_t *value) override;
  int32_t delete_vertex_shader(uint32_t handle) override;
  int32_t set_vertex_shader_constant(uint32_t reg, const void *data, uint32_t count) override;
  int32_t get_vertex_shader_constant(uint32_t reg, void *data, uint32_t count) override;
  int32_t create_pixel_shader(const char *program, uint32_t *handle) override;
  int32_t set_pixel_shader(uint32_t handle) override;
  int32_t get_pixel_shader(uint32_t *handle) override;
  int32_t delete_pixel_shader(uint32_t handle) override;
  int32_t set_pixel_shader_constant(uint32_t reg, const void *data, uint32_t count) override;
  int32_t get_pixel_shader_constant(uint32_t reg, void *data, uint32_t count) override;
  void destroy() override;

  // Called by resources; any thread.
  virtual void resource_destroyed(uint32_t kind, uint32_t gl_name, uint32_t gl_name2);
  bool on_draw_thread() const { return std::this_thread::get_id() == draw_thread_; }
  void note_default_pool(int delta) { default_pool_live_.fetch_add(delta); }

  // The call log (every call when logging is on).
  std::atomic<bool> logging{false};  // read by the loader thread while MAIN LOOP records a block
  std::vector<std::string> log;
  // Calls a test makes the device refuse: name ("create_texture", "get_back_buffer",
  // "get_surface_level") to the number of calls still to refuse. Drawing thread only.
  std::map<std::string, int> refusals;
  bool refused(const char *call) {
    if (refusals.empty()) return false;
    auto it = refusals.find(call);
    if (it == refusals.end() || it->second <= 0) return false;
    it->second--;
    return true;
  }
  // The back buffer's pixels and the presented copy kept on the CPU (the recording device's
  // read-back); devices that draw and read on the GPU clear it before init_device.
  bool cpu_back_buffer = true;
  std::mutex log_mutex;  // resources are made and released from other threads too
  void logf(const char *fmt, ...) __attribute__((format(printf, 2, 3)));

  d3d_state st;
  uint32_t dirty = d3d_dirty_all;
  d3d_surf_impl *target = nullptr;  // referenced
  d3d_surf_impl *depth = nullptr;   // referenced, may be null
  d3d_surf_impl *back = nullptr;
  d3d_surf_impl *auto_depth = nullptr;
  d3d_present_params params{};
  d3d_caps caps{};

protected:
  // Backend parts. Validation, state and the log are done before these run.
  virtual void backend_reset() {}
  virtual int32_t backend_present() { return d3d_ok; }
  virtual void backend_clear(uint32_t, const d3d_rect *, uint32_t, uint32_t, float, uint32_t) {}
  virtual void backend_draw(uint32_t, uint32_t, uint32_t) {}
  virtual void backend_draw_indexed(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
  virtual void backend_draw_up(uint32_t, uint32_t, const void *, uint32_t, const void *, uint32_t) {}
  virtual int32_t backend_compile_vs(d3d_vshader &) { return d3d_ok; }
  virtual int32_t backend_compile_ps(d3d_pshader &) { return d3d_ok; }
  virtual void backend_delete_shader(bool, uint32_t) {}
  virtual int32_t backend_copy(d3d_surf_impl *, const d3d_rect &, d3d_surf_impl *, int32_t, int32_t);
  virtual int32_t backend_read(d3d_surf_impl *, std::vector<uint32_t> *);
  virtual int32_t backend_read_front(std::vector<uint8_t> *, uint32_t *, uint32_t *);
  virtual void backend_destroy() {}
  void init_device(const d3d_present_params &p);
  void set_defaults();
  void release_bindings();
  void capture_into(d3d_state_block &b);
  int32_t vertex_count(uint32_t type, uint32_t prims) const;
  template <class Map>
  int32_t delete_shader(Map &shaders, bool vertex, uint32_t h, uint32_t *bound);

  std::thread::id draw_thread_;
  std::atomic<int> default_pool_live_{0};
  int lost_checks_ = 0;
  enum { dev_ok, dev_lost, dev_not_reset } lost_state_ = dev_ok;
  bool in_scene_ = false;
  std::map<uint32_t, std::unique_ptr<d3d_state_block>> blocks_;
  uint32_t next_block_ = 1;
  std::unique_ptr<d3d_state_block> recording_;
  std::map<uint32_t, std::unique_ptr<d3d_vshader>> vshaders_;
  std::map<uint32_t, std::unique_ptr<d3d_pshader>> pshaders_;
  uint32_t next_vs_ = 1, next_ps_ = 1;
  std::vector<uint8_t> front_;  // recording device: copy of the presented back buffer

  friend class d3d_tex_impl;
  friend class d3d_surf_impl;
  friend class d3d_vb_impl;
  friend class d3d_ib_impl;

public:
  const d3d_vshader *vshader(uint32_t h) const {
    auto it = vshaders_.find(h);
    return it == vshaders_.end() ? nullptr : it->second.get();
  }
  const d3d_pshader *pshader(uint32_t h) const {
    auto it = pshaders_.find(h);
    return it == pshaders_.end() ? nullptr : it->second.get();
  }
};

// Resource kinds given to resource_destroyed.
enum : uint32_t { d3d_kind_texture, d3d_kind_buffer, d3d_kind_renderbuffer };


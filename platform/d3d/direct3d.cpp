// The adapter object's factory switch and the recording object.
#include "platform/d3d/direct3d.h"

#include "platform/d3d/recording.h"

#include <atomic>

namespace {

std::atomic<d3d_object_factory> g_factory{nullptr};

class recording_object final : public d3d_object {
public:
  recording_object(int adapters, const d3d_caps &caps, uint32_t failing)
      : adapters_(adapters), caps_(caps), failing_(failing) {}
  int adapter_count() const override { return adapters_; }
  int32_t get_adapter_caps(int adapter, d3d_caps *caps) const override {
    if (adapter < 0 || adapter >= adapters_ || !caps) return d3d_err_invalid_call;
    *caps = caps_;
    return d3d_ok;
  }
  uint32_t adapter_display_format(int) const override { return d3d_fmt_x8r8g8b8; }
  int32_t check_depth_format(int, uint32_t, uint32_t depth) const override {
    return (depth == d3d_fmt_d24s8 || depth == d3d_fmt_d16) ? d3d_ok : d3d_err_not_available;
  }
  int32_t create_device(int adapter, int kind, int, const d3d_present_params &p, d3d_device **out) override {
    if (!out || adapter < 0 || adapter >= adapters_ || kind < 0 || kind > 3) return d3d_err_invalid_call;
    if (failing_ & (1u << kind)) return d3d_err_not_available;
    return d3d_create_recording_device(p, out, &caps_);
  }
  void destroy_device(d3d_device *d) override {
    if (d) d->destroy();
  }
  void release() override { delete this; }

private:
  int adapters_;
  d3d_caps caps_;
  uint32_t failing_;
};

}  // namespace

d3d_object *d3d_create_gl_object();  // direct3d_gl.cpp

d3d_object *d3d_create_object() {
  d3d_object_factory f = g_factory.load();
  return f ? f() : d3d_create_gl_object();
}

void d3d_set_object_factory(d3d_object_factory factory) { g_factory.store(factory); }

d3d_object *d3d_create_recording_object(int adapters, const d3d_caps &caps, uint32_t failing_kinds) {
  if (adapters < 1) adapters = 1;
  if (adapters > 2) adapters = 2;
  return new recording_object(adapters, caps, failing_kinds);
}

d3d_caps d3d_default_caps() {
  d3d_caps c{};
  c.vertex_shader_version = 0x101;
  c.pixel_shader_version = 0x104;
  c.max_vertex_shader_const = 96;
  c.max_anisotropy = 16;
  c.max_texture_width = c.max_texture_height = 4096;
  c.max_texture_blend_stages = 8;
  c.max_simultaneous_textures = 4;
  c.max_active_lights = 8;
  c.max_point_size = 64;
  c.max_primitive_count = 0xFFFFF;
  return c;
}

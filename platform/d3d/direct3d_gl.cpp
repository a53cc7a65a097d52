// The GL adapter object: as many adapters as screens the window layer shows (HB_ADAPTERS, two by
// default); the context opens over the game windows, or a hidden window of its own when headless.
#include "platform/d3d/direct3d.h"
#include "platform/d3d/gl.h"
#include "platform/os/settings.h"
#include "platform/video/sdl_window.h"
#include "platform/video/window.h"

#include <cstdio>

namespace {

class gl_object final : public d3d_object {
public:
  gl_object() : adapters_(os_setting_int("HB_ADAPTERS", 2, 1, 2)) {}
  int adapter_count() const override { return adapters_; }
  int32_t get_adapter_caps(int adapter, d3d_caps *caps) const override {
    if (adapter < 0 || adapter >= adapters_ || !caps) return d3d_err_invalid_call;
    *caps = d3d_default_caps();
    return d3d_ok;
  }
  uint32_t adapter_display_format(int) const override { return d3d_fmt_x8r8g8b8; }
  int32_t check_depth_format(int, uint32_t, uint32_t depth) const override {
    return (depth == d3d_fmt_d24s8 || depth == d3d_fmt_d16) ? d3d_ok : d3d_err_not_available;
  }
  int32_t create_device(int adapter, int kind, int screens, const d3d_present_params &p, d3d_device **out) override {
    if (!out || adapter < 0 || adapter >= adapters_ || kind < 0 || kind > 3) return d3d_err_invalid_call;
    if (!ctx_ && !open(screens)) return d3d_err_not_available;
    int32_t r = d3d_gl_create_device(ctx_, adapter, p, out);
    if (r == d3d_ok) devices_++;
    return r;
  }
  void destroy_device(d3d_device *d) override {
    if (!d) return;
    if (!context_usable()) return;  // the context's window is gone: the exit takes the rest
    d->destroy();
    devices_--;
  }
  void release() override {
    if (ctx_ && devices_ == 0 && context_usable()) d3d_gl_close(ctx_);
    delete this;
  }

private:
  bool open(int screens) {
    own_window_ = !vid_sdl_window(0) || vid_is_headless();
    ctx_ = own_window_ ? d3d_gl_open_hidden(screens) : d3d_gl_open_game(screens);
    if (!ctx_) std::printf("d3d: no GL context for %d screen(s)\n", screens);
    return ctx_ != nullptr;
  }
  // Over the game windows the context lives only while window 0 does.
  bool context_usable() const { return own_window_ || vid_window_exists(0); }

  int adapters_;
  d3d_gl_context *ctx_ = nullptr;
  bool own_window_ = true;
  int devices_ = 0;
};

}  // namespace

d3d_object *d3d_create_gl_object() { return new gl_object(); }

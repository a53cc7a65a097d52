// The recording device: the device base with logging on and no drawing backend.
#include "platform/d3d/recording.h"

#include "platform/d3d/d3d_local.h"

#include <cstring>

namespace {

class recording_device final : public d3d_device_base {
public:
  recording_device(const d3d_present_params &p, const d3d_caps *c) {
    init_device(p);
    logging = true;
    if (c) caps = *c;
  }

protected:
  int32_t backend_present() override {
    // Keep what was presented as RGBA bytes (the back buffer holds ARGB words).
    const uint8_t *s = back->pixels.data();
    for (size_t i = 0; i + 3 < back->pixels.size() && i + 3 < front_.size(); i += 4) {
      front_[i] = s[i + 2];
      front_[i + 1] = s[i + 1];
      front_[i + 2] = s[i];
      front_[i + 3] = s[i + 3];
    }
    return d3d_ok;
  }
};

}  // namespace

int32_t d3d_create_recording_device(const d3d_present_params &params, d3d_device **out, const d3d_caps *caps) {
  if (!out || params.back_buffer_width > 4096 || params.back_buffer_height > 4096) return d3d_err_invalid_call;
  *out = new recording_device(params, caps);
  return d3d_ok;
}

std::vector<std::string> &d3d_recording_log(d3d_device *device) {
  return static_cast<d3d_device_base *>(device)->log;
}

void d3d_recording_set_logging(d3d_device *device, bool on) { static_cast<d3d_device_base *>(device)->logging = on; }

void d3d_recording_refuse(d3d_device *device, const char *call, int count) {
  static_cast<d3d_device_base *>(device)->refusals[call] = count;
}

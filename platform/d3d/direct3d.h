// The adapter object the renderer starts from: how many adapters (screens) there are, their caps
// and display formats, and device creation. The GL object serves the game windows; tests install
// a factory that hands out recording devices instead.
#pragma once
#include "platform/d3d/d3d.h"

#include <cstdint>

// Device kinds: hardware vertex processing, software vertex processing, reference.
enum d3d_device_kind : int { d3d_kind_hal_hw = 0, d3d_kind_hal_sw = 1, d3d_kind_ref = 2 };

class d3d_object {
public:
  virtual ~d3d_object() = default;
  virtual int adapter_count() const = 0;
  virtual int32_t get_adapter_caps(int adapter, d3d_caps *caps) const = 0;
  // The desktop format of the adapter's display (windowed back buffers take it).
  virtual uint32_t adapter_display_format(int adapter) const = 0;
  // d3d_ok when `depth_format` can be a depth-stencil surface on `display_format`.
  virtual int32_t check_depth_format(int adapter, uint32_t display_format, uint32_t depth_format) const = 0;
  // Creates adapter `adapter`'s device; `screens` is the number of screens that will be in use.
  virtual int32_t create_device(int adapter, int kind, int screens, const d3d_present_params &params,
                                d3d_device **out) = 0;
  // Destroys a device made here (its resources released first). Safe after the windows are gone.
  virtual void destroy_device(d3d_device *device) = 0;
  // Releases the object; its devices must have been destroyed.
  virtual void release() = 0;
};

using d3d_object_factory = d3d_object *(*)();
// The object for the game: the installed factory's, else the GL object. Null on failure.
d3d_object *d3d_create_object();
// Tests: replaces the object the game gets (null restores the GL object).
void d3d_set_object_factory(d3d_object_factory factory);

// A recording object with `adapters` adapters (1..2) and the given caps; its devices are
// recording devices, and creation of the kinds in `failing_kinds` (bit per kind) fails.
d3d_object *d3d_create_recording_object(int adapters, const d3d_caps &caps, uint32_t failing_kinds = 0);
// The caps the GL object reports: vertex shaders 1.1, pixel shaders 1.4, anisotropy 16.
d3d_caps d3d_default_caps();

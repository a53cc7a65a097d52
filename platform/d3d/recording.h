// The recording device: keeps every state and logs every call, draws nothing. For exact,
// headless tests of which states and draws the renderer issues.
#pragma once
#include "platform/d3d/d3d.h"

#include <string>
#include <vector>

// A recording device with the given present parameters; d3d_ok or d3d_err_invalid_call. With
// caps, the device reports them and refuses shaders of a kind whose version is 0 (a vertex shader
// then only with software processing usage).
int32_t d3d_create_recording_device(const d3d_present_params &params, d3d_device **out,
                                    const d3d_caps *caps = nullptr);
// The call log of a recording device, one line per call ("set_render_state 7 1").
std::vector<std::string> &d3d_recording_log(d3d_device *device);
// Logging on (the default) or off; benchmarks switch it off to measure the caller's own cost.
void d3d_recording_set_logging(d3d_device *device, bool on);
// Makes the device refuse the next `count` calls named `call` ("create_texture",
// "get_back_buffer", "get_surface_level") with d3d_err_invalid_call.
void d3d_recording_refuse(d3d_device *device, const char *call, int count = 1);

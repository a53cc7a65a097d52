// Test rig of the cabinet I/O: one injected clock for the game's side and the simulator, and the
// in-memory lines that join the bus and the gun sensors to an iobsim.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "io/io_port.h"
#include "tools/iobsim/iobsim.h"

struct io_rig {
  iobsim *sim = nullptr;
  bool bus_port_fails = false;
  bool sensor_port_fails = false;
  bool bus_open = false, sensor_open = false;

  io_rig();
  ~io_rig();
  // Loads scenario lines; fails the test on a bad line.
  void scenario(const std::string &text);
  // The in-memory ports; hand them to iobus_set_port / gunsensor_set_port.
  io_port bus_port();
  io_port sensor_port();
};

// The fake clock: milliseconds since the rig started.
uint32_t rig_now();
void rig_advance(uint32_t ms);

// The inline I/O loop (bus stepped in the I/O pass) on the rig: init, then passes of 8 ms.
void rig_start_io(io_rig &rig);
// Runs passes until pred() or limit_ms of fake time; true when pred held.
bool rig_run_until(const std::function<bool()> &pred, uint32_t limit_ms);
// One game frame: four I/O passes (33 ms), then the snapshot refresh and the logical update.
void rig_frame();

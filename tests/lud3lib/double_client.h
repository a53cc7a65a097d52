// The online library against the service double in tests: the double started on a scenario, the
// library's settings aimed at it, the library started and its instances brought up, with a status
// callback that keeps the last state and a wait on a condition. Link lud3lib and onlinesim_runner.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lud3lib/ludnet3.h"
#include "tests/tools/onlinesim/onlinesim_runner.h"

namespace double_client {

// Polls `pred` until it holds or `ms` have passed; whether it held.
inline bool wait_until(const std::function<bool()> &pred, int ms = 20000) {
  for (int waited = 0; waited < ms; waited += 2) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return pred();
}

// The state the library reported last to on_status (give it as the instances' status callback).
inline std::atomic<int> g_state{0};
inline void on_status(ludnet3_instance *, int state) { g_state.store(state); }

// The library's settings aimed at the running double (its port on the loopback, the fixture key).
inline void aim_library(const onlinesim_runner &sim) {
  setenv("HB_LUDNET_KEY_FILE", onlinesim_runner::fixture_key_file().c_str(), 1);
  setenv("HB_LUDNET_DIRECTORY_HOST", "127.0.0.1", 1);
  setenv("HB_LUDNET_DIRECTORY_PORT", std::to_string(sim.port()).c_str(), 1);
}

// Writes `scenario` to `file` and starts the double on it (`record`, `args` as for start), aims
// the library at it and initialises the library without sales machines. False when either fails
// (a failed start of the double fails the test).
inline bool start(onlinesim_runner &sim, const std::string &file, const std::string &scenario,
                  const std::string &record, const std::vector<std::string> &args = {}) {
  std::ofstream(file) << scenario;
  if (!sim.start(file, record, args)) {
    ADD_FAILURE() << sim.error();
    return false;
  }
  aim_library(sim);
  if (ludnet3_init(nullptr, "", 9 * 3600) != 0) return false;
  ludnet3_option_set(4, 0);  // no sales machines
  return true;
}

// A cabinet's instance parameters: its source id, the model "J42:J:A:A", the status callback.
inline void cabinet(ludnet3_params &p, const char *srcid) {
  p.srcid = srcid;
  p.model[0] = "J42", p.model[1] = "J", p.model[2] = "A", p.model[3] = "A";
  p.status = on_status;
}

// Starts the chain from `head` and waits until the library reports it ready; whether it did.
inline bool bring_up(ludnet3_instance *head, int ms = 20000) {
  if (!head || ludnet3_start(head) != 0) return false;
  return wait_until([] { return g_state.load() == LUDNET3_STATE_READY; }, ms);
}

}  // namespace double_client

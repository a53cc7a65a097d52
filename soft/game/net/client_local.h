// The online client's state, for the client's own files and its tests.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "lud3lib/ludnet3.h"
#include "net/net_local.h"
#include "platform/os/adapters.h"

struct named_sema;

constexpr int kNetSuffixes = 24;

struct net_client {
  named_sema *status_lock = nullptr;  // "HALBERN_LUDNET3_STATUS": init_state, busy
  named_sema *resume_lock = nullptr;  // "HALBERN_LUDNET3_RESUME"
  std::atomic<int32_t> init_state{1};
  std::atomic<uint8_t> busy{0}, fatal{0}, started{0}, connected{0}, adapter_found{0};
  std::atomic<uint8_t> lib_started{0}, modules_added{0};
  std::atomic<int32_t> callback_seen{0};
  std::atomic<ludnet3_instance *> instance{nullptr};
  std::atomic<worker_thread *> thread{nullptr};
  std::atomic<int32_t> service_error{0};
  char machine_id_string[21] = {};
  char software_id[19] = {};
  ludnet3_params params{};
  std::atomic<int32_t> develop_client{0};
  uint8_t network_options_copy[248] = {};
  // The scan's view of the adapters: one host query serves as both lists.
  os_adapter adapters[kOsAdaptersMax] = {};
  int adapter_count = 0;
  char dns_suffixes[kNetSuffixes][64] = {};
  char domain[64] = {};
  uint8_t dns_server[4] = {};
  int chosen_adapter = -1, chosen_info = -1;
  // Network options handed over by "MAIN LOOP" at start and resume.
  std::mutex snapshot_lock;
  uint8_t snapshot[248] = {};
  net_park park;
  std::mutex callback_lock;
  std::condition_variable callback_wake;
};
net_client &net_client_get();

// Inside the online client: what the machines of an instance (service directory, sales) use of
// their instance. Not part of the library's interface.
#pragma once
#include <atomic>
#include <cstdint>

#include "lud3lib/ludnet3.h"
#include "lud3lib/ludtime.h"
#include "lud3lib/state_machine.h"
#include "platform/zvk/zvk.h"

struct ludnet3_instance {
  ludnet3_instance *next;  // the list hangs on the head (guarded by the coordinator lock)
  ludnet3_instance *head;  // itself for a head
  ludnet3_params params;
  zvk_event *event;
  std::atomic<uint32_t> accepted;  // bits the worker takes now; others stay pending
  xrpc_context *xrpc;
  lud_timer *timers;               // worker only
  sm_machine *services;            // head only, else NULL
  sm_machine *sales;               // or NULL
  char *srcid;                     // own copy
  xrpc_source source;
  bool started;                    // guarded by the coordinator lock
};

// Raises event bits. Any thread.
void ludnet3_signal(ludnet3_instance *inst, uint32_t bits);
// Starts or stops taking `bits` from the event (worker thread of the instance).
void ludnet3_accept(ludnet3_instance *inst, uint32_t bits, bool on);
// The result routine of every machine: codes 1 (failed) and 3 (ready) become the machine state
// and wake the head's coordinator; other codes are ignored.
void ludnet3_machine_result(sm_machine *m, int code);

// The sales side (the module "posevent" and the sales machine of an instance).
int posevent_module_register();
// NULL when it cannot be made, which fails ludnet3_new.
sm_machine *posevent_machine_new(ludnet3_instance *inst);
// Called by the coordinator under its lock: 0 started, -1 refused.
int posevent_machine_start(sm_machine *m);
// Runs the machine for an instance event bit 0..8 (worker thread).
void posevent_machine_event(sm_machine *m, int bit);
// Frees a machine that no instance holds any more (its packets are not in flight).
void posevent_machine_free(sm_machine *m);

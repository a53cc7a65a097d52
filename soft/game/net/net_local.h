// Waiting helpers shared by the network threads: self-suspension that a resume call or the exit
// request ends, and sleeps in real time (the network's time-outs do not follow the fast clock).
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

class worker_thread;

// One parking place for one thread. park sets the thread's suspended flag and waits until
// unpark cleared it or the program's exit was requested; false on exit.
struct net_park {
  std::mutex lock;
  std::condition_variable wake;
  bool park(worker_thread *self);
  void unpark(worker_thread *w);  // nothing when w is null or not suspended
};

// Sleeps ms of real time, in slices, ending early on the exit request; false on exit.
bool net_sleep_real(uint32_t ms);

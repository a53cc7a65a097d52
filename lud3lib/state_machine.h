// Table-driven state machines: per phase and event a chain of state letters, per letter a
// record naming a handler, a test of its result and the status change to make.
#pragma once
#include <atomic>
#include <cstdint>

#include "lud3lib/lud3lib_api.h"

struct sm_machine;

// Tests of a handler's result (sm_state::test).
enum sm_test : uint8_t {
  SM_TEST_ZERO = 0,     // r == 0
  SM_TEST_NONZERO = 1,  // r != 0
  SM_TEST_LE0 = 2,      // r <= 0
  SM_TEST_LT0 = 3,      // r < 0
  SM_TEST_GE0 = 4,      // r >= 0
  SM_TEST_GT0 = 5,      // r > 0
  SM_TEST_ALWAYS = 6,
  SM_TEST_NEVER = 7,    // the handler only does work; the chain goes on
};

// One state record of a table.
struct sm_state {
  char letter;           // unique within a table, looked up by its low 7 bits
  int8_t next_phase;     // -1 keeps the phase
  int8_t next_sub;       // -1 keeps the sub-state and the value
  uint8_t set_flags;     // 6 bits
  uint8_t clear_flags;   // 6 bits
  uint8_t test;          // sm_test; other values take the result itself as the verdict
  int16_t code;          // reported result; negative: only when the phase or a flag changes
  int (*handler)(sm_machine *m);  // NULL: the record is taken without a test
};

// Machine states kept for the instance worker.
enum { SM_IDLE = 0, SM_FAILED = 1, SM_RUNNING = 2, SM_READY = 3 };

// Status word: bits 0-5 phase, 6-11 sub-state, 12-25 value, 26-31 flags.
constexpr uint32_t sm_phase(uint32_t st) { return st & 0x3f; }
constexpr uint32_t sm_sub(uint32_t st) { return (st >> 6) & 0x3f; }
constexpr uint32_t sm_value(uint32_t st) { return (st >> 12) & 0x3fff; }
constexpr uint32_t sm_flags(uint32_t st) { return st >> 26; }
constexpr uint8_t SM_FLAG_OUT_OF_SERVICE = 0x20;  // status bit 31

// The machine header that every machine record starts with. Status and state are read by other
// threads (pollers, the coordinator), so they are atomics; runs happen on one worker only.
struct sm_machine {
  std::atomic<uint32_t> status;
  uint32_t prev_status;
  const char *const *chains;  // [phase * events_per_phase + event]; "" ignores the event
  int events_per_phase;
  int phases;
  const sm_state *states;
  int state_count;
  void *owner;
  void (*result)(sm_machine *m, int code);  // NULL: no reports
  std::atomic<int32_t> state;               // SM_IDLE..SM_READY
  int32_t error;
  int32_t value;                            // -1 before each handler; handlers may store here
  uint8_t map[128];                         // letter -> record index, 0xff none
};

extern "C" {

// Sets up `m` over its tables. 0, or -1 when two records share a letter (or an argument is bad).
// Clears the status word, state, error and value.
LUD3_API int sm_setup(sm_machine *m, const char *const *chains, int events_per_phase, int phases,
                      const sm_state *states, int count, void (*result)(sm_machine *, int),
                      void *owner);
// Runs `event` through the chain of the current phase: the first record whose test holds is
// taken (status change, then the report). Returns 1 when a record was taken, 0 when none was
// (nothing changed). Events or phases outside the tables are reported as broken preconditions.
LUD3_API int sm_run(sm_machine *m, int event);
// Status change: phase >= 0 replaces bits 0-5; sub >= 0 replaces bits 6-11 and, with value >= 0,
// bits 12-25 get the value's low 14 bits; then the clear flags go and the set flags come.
// Returns the new status word.
LUD3_API uint32_t sm_status_change(sm_machine *m, int phase, int sub, int value, int set_flags,
                                   int clear_flags);

}  // extern "C"

// The state-machine engine.
#include "lud3lib/state_machine.h"

#include <cstring>

#include "platform/zvk/zvk.h"

extern "C" {

int sm_setup(sm_machine *m, const char *const *chains, int events_per_phase, int phases,
             const sm_state *states, int count, void (*result)(sm_machine *, int), void *owner) {
  if (!m || !chains || !states || events_per_phase <= 0 || phases <= 0 || count < 0 ||
      count > 128) {
    zvk_util_assertion_failed("machine", __LINE__, "m != NULL && chains != NULL && states != NULL");
    return -1;
  }
  m->status.store(0, std::memory_order_release);
  m->prev_status = 0;
  m->chains = chains;
  m->events_per_phase = events_per_phase;
  m->phases = phases;
  m->states = states;
  m->state_count = count;
  m->owner = owner;
  m->result = result;
  m->state.store(SM_IDLE, std::memory_order_release);
  m->error = 0;
  m->value = 0;
  std::memset(m->map, 0xff, sizeof m->map);
  for (int i = 0; i < count; i++) {
    const unsigned l = unsigned(states[i].letter) & 0x7f;
    if (m->map[l] != 0xff) return -1;
    m->map[l] = uint8_t(i);
  }
  return 0;
}

uint32_t sm_status_change(sm_machine *m, int phase, int sub, int value, int set_flags,
                          int clear_flags) {
  uint32_t st = m->status.load(std::memory_order_relaxed);
  if (phase >= 0) st = (st & ~0x3fu) | (uint32_t(phase) & 0x3f);
  if (sub >= 0) {
    st = (st & ~(0x3fu << 6)) | ((uint32_t(sub) & 0x3f) << 6);
    if (value >= 0) st = (st & ~(0x3fffu << 12)) | ((uint32_t(value) & 0x3fff) << 12);
  }
  st &= ~((uint32_t(clear_flags) & 0x3f) << 26);
  st |= (uint32_t(set_flags) & 0x3f) << 26;
  m->status.store(st, std::memory_order_release);
  return st;
}

int sm_run(sm_machine *m, int event) {
  if (!m) return 0;
  const uint32_t phase = sm_phase(m->status.load(std::memory_order_relaxed));
  if (event < 0 || event >= m->events_per_phase || int(phase) >= m->phases) {
    zvk_util_assertion_failed("machine", __LINE__, "event < events_per_phase && phase < phases");
    return 0;
  }
  const char *chain = m->chains[phase * unsigned(m->events_per_phase) + unsigned(event)];
  if (!chain) return 0;
  for (const char *p = chain; *p; p++) {
    const uint8_t idx = m->map[unsigned(*p) & 0x7f];
    if (idx == 0xff) {
      zvk_util_assertion_failed("machine", __LINE__, "letter in table");
      continue;
    }
    const sm_state &rec = m->states[idx];
    m->value = -1;
    if (rec.handler) {
      const int r = rec.handler(m);
      bool taken;
      switch (rec.test) {
        case SM_TEST_ZERO: taken = r == 0; break;
        case SM_TEST_NONZERO: taken = r != 0; break;
        case SM_TEST_LE0: taken = r <= 0; break;
        case SM_TEST_LT0: taken = r < 0; break;
        case SM_TEST_GE0: taken = r >= 0; break;
        case SM_TEST_GT0: taken = r > 0; break;
        case SM_TEST_ALWAYS: taken = true; break;
        case SM_TEST_NEVER: taken = false; break;
        default: taken = r != 0; break;
      }
      if (!taken) continue;
    }
    const uint32_t before = m->status.load(std::memory_order_relaxed);
    m->prev_status = before;
    const uint32_t after =
        sm_status_change(m, rec.next_phase, rec.next_sub, m->value, rec.set_flags,
                         rec.clear_flags);
    if (m->result) {
      const bool changed = sm_phase(before) != sm_phase(after) || sm_flags(before) != sm_flags(after);
      if (rec.code >= 0 || changed) m->result(m, rec.code);
    }
    return 1;
  }
  return 0;
}

}  // extern "C"

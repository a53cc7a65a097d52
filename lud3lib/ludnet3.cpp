// Client instances, their worker threads, and the coordinator that starts the machines in order
// and reports the overall state.
//
// Threads: the game calls the interface; each started instance's worker runs its machines and
// timers; the RPC worker runs packet done routines, which only raise instance bits. The
// coordinator lock guards the instance lists, the overall state and the machine states changed
// by start, resume and the coordinator step; no other lock is taken while it is held, and the
// status routine is called after it is released.
#include "lud3lib/ludnet3.h"

#include <atomic>
#include <cstring>
#include <new>

#include "lud3lib/crypt.h"
#include "lud3lib/httpac/httpac.h"
#include "lud3lib/ludnet3_local.h"
#include "lud3lib/servdir.h"
#include "lud3lib/stdc.h"

namespace {

constexpr int kRequestBuffer = 4096;
constexpr int kDirectoryTable = 1024;
constexpr int kDomainMax = 31;

enum { BIT_COORD_START = 17, BIT_COORD_UNUSED = 18, BIT_COORD_SETTLED = 19 };

std::atomic<int32_t> g_options[6];

struct coordinator {
  void (*status)(ludnet3_instance *head, int state);
  int overall;
  int count;
  zvk_mutex *lock;
};
coordinator g_coord;
std::atomic<bool> g_initialised{false};

int envelope_build(void *, char *dst, int room, xrpc_context *ctx) {
  const xrpc_source *src = xrpc_data_get(ctx);
  return stdc_snprintf(dst, size_t(room > 0 ? room : 0), "<call srcid=\"%s\" model=\"%s\">",
                       src->srcid, src->model);
}
const xrpc_envelope_ops kEnvelope = {nullptr, envelope_build, nullptr, nullptr, nullptr};

// Wakes the coordinator unless the directory fetch is under way. Coordinator lock held.
void wake_locked(ludnet3_instance *head) {
  if (g_coord.overall != LUDNET3_STATE_STARTED) ludnet3_signal(head, 1u << BIT_COORD_START);
}

void idle_if_failed(sm_machine *m) {
  if (m && m->state.load() == SM_FAILED) m->state.store(SM_IDLE);
}

// One step of the coordinator, on the head's worker.
void coordinate(ludnet3_instance *head) {
  int report = 0;
  void (*status)(ludnet3_instance *, int) = nullptr;
  zvk_mutex_lock(g_coord.lock);
  sm_machine *dir = head->services;
  switch (dir->state.load()) {
    case SM_IDLE:
      dir->state.store(SM_RUNNING);
      g_coord.overall = LUDNET3_STATE_STARTED;
      ludnet3_signal(head, 1u << SERVDIR_BIT_START);
      break;
    case SM_FAILED:
      if (g_coord.overall != LUDNET3_STATE_INITIAL) {
        g_coord.overall = LUDNET3_STATE_INITIAL;
        report = LUDNET3_STATE_INITIAL;
      }
      break;
    case SM_RUNNING:
      break;
    case SM_READY: {
      bool settled = true, good = true;
      const bool sales_count = g_options[1].load() != 0;
      for (ludnet3_instance *i = head; i; i = i->next) {
        if (!i->sales || !sales_count) continue;
        switch (i->sales->state.load()) {
          case SM_IDLE:
            if (posevent_machine_start(i->sales) == 0) {
              i->sales->state.store(SM_RUNNING);
              settled = false;
            } else {
              i->sales->state.store(SM_FAILED);
              good = false;
            }
            break;
          case SM_FAILED:
            good = false;
            break;
          case SM_READY:
            break;
          default:
            settled = false;
            break;
        }
      }
      if (settled) {
        g_coord.overall = good ? LUDNET3_STATE_READY : LUDNET3_STATE_SALES_FAILED;
        report = g_coord.overall;
      }
      break;
    }
    default:
      break;
  }
  status = g_coord.status;
  zvk_mutex_unlock(g_coord.lock);
  if (report && status) status(head, report);
}

void handle_bit(ludnet3_instance *inst, int bit) {
  if (bit <= 8) {
    if (inst->sales) posevent_machine_event(inst->sales, bit);
  } else if (bit >= SERVDIR_BIT_START && bit <= SERVDIR_BIT_DONE) {
    if (inst->services) servdir_machine_event(inst->services, bit);
  } else if (bit == BIT_COORD_START || bit == BIT_COORD_SETTLED) {
    if (inst->head == inst) coordinate(inst);
  }
}

void worker(void *arg) {
  auto *inst = static_cast<ludnet3_instance *>(arg);
  for (;;) {
    const uint32_t mask = inst->accepted.load();
    uint32_t bits = 0;
    bool timer = false;
    switch (ludtimer_due(&inst->timers)) {
      case -1:
        zvk_event_timedwait(inst->event, &bits, mask, nullptr);
        break;
      case 0:
        if (zvk_event_timedwait(inst->event, &bits, mask, &inst->timers->deadline) < 0) timer = true;
        break;
      default:
        timer = true;
        break;
    }
    if (timer && inst->timers && ludtimer_due(&inst->timers) == 1) {
      lud_timer *t = inst->timers;
      const uint32_t tb = t->bits;
      bits |= tb & mask;
      if (tb & ~mask) zvk_event_signal(inst->event, tb & ~mask);
      ludtimer_remove(&inst->timers, t);
      t->bits = 0;
    }
    for (int bit = 0; bit < 32; bit++)
      if (bits & (1u << bit)) handle_bit(inst, bit);
  }
}

bool srcid_taken(ludnet3_instance *head, const char *srcid) {
  for (ludnet3_instance *i = head; i; i = i->next)
    if (!stdc_strcmp(i->srcid, srcid)) return true;
  return false;
}

}  // namespace

void ludnet3_signal(ludnet3_instance *inst, uint32_t bits) { zvk_event_signal(inst->event, bits); }

void ludnet3_accept(ludnet3_instance *inst, uint32_t bits, bool on) {
  if (on)
    inst->accepted.fetch_or(bits);
  else
    inst->accepted.fetch_and(~bits);
}

void ludnet3_machine_result(sm_machine *m, int code) {
  if (code != SM_FAILED && code != SM_READY) return;
  auto *inst = static_cast<ludnet3_instance *>(m->owner);
  zvk_mutex_lock(g_coord.lock);
  m->state.store(code);
  zvk_mutex_unlock(g_coord.lock);
  ludnet3_signal(inst->head, 1u << BIT_COORD_SETTLED);
}

extern "C" {

int ludnet3_init(void *platform, const char *domain, int32_t zone_seconds) {
  if (domain && stdc_strlen(domain) > size_t(kDomainMax)) return -1;
  static const int32_t defaults[6] = {1, 0, 0, 0, 1, 0};
  for (int i = 0; i < 6; i++) g_options[i].store(defaults[i]);
  ludtime_set_zone(zone_seconds);
  servdir_set_domain(domain);
  httpac_init(platform, 1);
  ludcrypt_load_key();
  if (!g_initialised.load()) {
    if (ludcrypt_register() != 0 || servdir_module_register() != 0 ||
        posevent_module_register() != 0 || servdir_create(kDirectoryTable) != 0)
      return -1;
    g_initialised.store(true);
  }
  return 0;
}

ludnet3_instance *ludnet3_new(ludnet3_instance *head, const ludnet3_params *params) {
  if (!params || !params->srcid) return nullptr;
  if (head) {
    if (!g_coord.lock) return nullptr;
    zvk_mutex_lock(g_coord.lock);
    const bool taken = srcid_taken(head->head, params->srcid);
    zvk_mutex_unlock(g_coord.lock);
    if (taken) return nullptr;
  }
  void *mem = zvk_stdc_malloc(sizeof(ludnet3_instance));
  if (!mem) return nullptr;
  auto *inst = new (mem) ludnet3_instance();
  inst->head = head ? head->head : inst;
  inst->params = *params;
  inst->srcid = stdc_strdup(params->srcid);
  inst->event = zvk_event_new();
  if (!inst->srcid || !inst->event) goto fail;
  inst->source.srcid = inst->srcid;
  ludnet3_sicstr_make(inst->source.model, int(sizeof inst->source.model), params->model[0],
                      params->model[1], params->model[2], params->model[3], params->model[4]);
  inst->xrpc = xrpc_new(kRequestBuffer, &kEnvelope, params->encoding, &inst->source);
  if (!inst->xrpc) goto fail;
  // Set-up. The context's worker runs from here on, but no packet reaches it before a machine
  // or the game applies one.
  inst->accepted.store(0);
  if (!head) {
    // One coordinator per process; its lock is made once and kept.
    if (!g_coord.lock && !(g_coord.lock = zvk_mutex_new())) goto fail_live;
    zvk_mutex_lock(g_coord.lock);
    g_coord.status = params->status;
    g_coord.overall = LUDNET3_STATE_INITIAL;
    g_coord.count = 0;
    zvk_mutex_unlock(g_coord.lock);
    inst->services = servdir_machine_new(inst);
    if (!inst->services) goto fail_live;
  }
  if (head || g_options[4].load() != 0) {
    inst->sales = posevent_machine_new(inst);
    if (!inst->sales) goto fail_live;
  }
  if (!head)
    ludnet3_accept(inst, 1u << BIT_COORD_START | 1u << BIT_COORD_UNUSED | 1u << BIT_COORD_SETTLED,
                   true);
  return inst;

fail_live:
  // The context's worker already runs and keeps its context; the rest is not reachable by it.
  return nullptr;
fail:
  if (inst->event) zvk_event_dispose(inst->event);
  zvk_stdc_free(inst->srcid);
  zvk_stdc_free(inst);
  return nullptr;
}

int ludnet3_start(ludnet3_instance *inst) {
  if (!inst || !inst->head || !g_coord.lock) return -1;
  ludnet3_instance *head = inst->head;
  zvk_mutex_lock(g_coord.lock);
  if (inst->started || (inst != head && srcid_taken(head, inst->srcid))) {
    zvk_mutex_unlock(g_coord.lock);
    return -1;
  }
  if (zvk_thread_create(worker, inst) != 0) {
    zvk_mutex_unlock(g_coord.lock);
    return -1;
  }
  inst->started = true;
  if (inst != head) {
    ludnet3_instance **tail = &head->next;
    while (*tail) tail = &(*tail)->next;
    *tail = inst;
  }
  idle_if_failed(inst->services);
  idle_if_failed(inst->sales);
  wake_locked(head);
  int count = 0;
  for (ludnet3_instance *i = head; i; i = i->next) count++;
  g_coord.count = count;
  zvk_mutex_unlock(g_coord.lock);
  return 0;
}

int ludnet3_resume(ludnet3_instance *inst) {
  if (!inst || !g_coord.lock) return -1;
  ludnet3_instance *head = inst->head;
  zvk_mutex_lock(g_coord.lock);
  if (inst == head) {
    for (ludnet3_instance *i = head; i; i = i->next) {
      idle_if_failed(i->services);
      idle_if_failed(i->sales);
    }
  } else {
    idle_if_failed(inst->sales);
  }
  wake_locked(head);
  zvk_mutex_unlock(g_coord.lock);
  return 0;
}

xrpc_context *ludnet3_xrpc(ludnet3_instance *inst) { return inst ? inst->xrpc : nullptr; }

uint32_t ludnet3_status_get(ludnet3_instance *inst) {
  if (!inst) return 0;
  sm_machine *ms[2] = {inst->head->services, g_options[1].load() ? inst->sales : nullptr};
  uint32_t flags = 0, rest = 0;
  bool have_rest = false;
  for (sm_machine *m : ms) {
    if (!m) continue;
    const uint32_t st = m->status.load();
    flags |= st & 0xfc000000u;
    if (!have_rest && sm_sub(st) != 0) {
      rest = st & 0x03ffffc0u;
      have_rest = true;
    }
  }
  return flags | rest;
}

int ludnet3_option_set(int index, int operation) {
  switch (operation) {
    case 0: g_options[index].fetch_and(~1); break;
    case 1: g_options[index].fetch_or(1); break;
    case 2: g_options[index].fetch_or(2); break;
    case 3: g_options[index].fetch_and(~2); break;
    default: break;
  }
  return index;
}

int32_t ludnet3_option_get(int index) { return g_options[index].load(); }

void ludnet3_dispose(ludnet3_instance *) {}

int ludnet3_sicstr_make(char *dst, int size, const char *a, const char *b, const char *c,
                        const char *d, const char *e) {
  const size_t r = size_t(size > 0 ? size : 0);
  int n = stdc_snprintf(dst, r, "%s:%s:%s:%s", a ? a : "", b ? b : "", c ? c : "", d ? d : "");
  if (e) {
    // Appends into what is left; stdc_snprintf truncates and terminates on its own.
    n += stdc_snprintf(size_t(n) < r ? dst + n : nullptr, size_t(n) < r ? r - size_t(n) : 0,
                       ":%s", e);
  }
  return n;
}

int ludnet3_url_get(char *dst, int size, const char *service) {
  int slot;
  const char *url = servdir_lookup(service, &slot);
  if (!url) return -1;
  const int n = dst ? int(stdc_strlcpy(dst, url, size_t(size > 0 ? size : 0))) : 0;
  servdir_release(slot);
  return n;
}

// A missing instance or machine gives -1 rather than a crash.
int ludnet3_services_state(ludnet3_instance *inst) {
  return inst ? inst->head->services->state.load() : -1;
}
int ludnet3_services_error(ludnet3_instance *inst) {
  return inst ? inst->head->services->error : -1;
}
int ludnet3_posevent_state(ludnet3_instance *inst) {
  return inst && inst->sales ? inst->sales->state.load() : -1;
}
int ludnet3_posevent_error(ludnet3_instance *inst) {
  return inst && inst->sales ? inst->sales->error : -1;
}

int ludnet3_services_check(ludnet3_instance *inst, int *error) {
  if (!inst) return -1;
  sm_machine *m = inst->head->services;
  int rc, err = 0;
  switch (m->state.load()) {
    case SM_FAILED:
      err = m->error;
      rc = (err == 100 || err == 101) ? 2 : 1;
      break;
    case SM_READY:
      rc = 0;
      break;
    default:
      rc = 4;
      break;
  }
  if (error) *error = err;
  return rc;
}

int64_t ludnet3_subcode(int code) {
  const int r = code % 1000;
  const uint32_t low = uint32_t(code - r);
  return int64_t(uint64_t(uint32_t(r)) << 32 | low);
}

}  // extern "C"

// Sales reporting: coin and sale totals kept in non-volatile memory, the module "posevent" and
// the sales machine of an instance, which synchronises the totals and then reports them.
//
// Threads: the game adds coins and sales; the instance's worker runs the machine; the RPC worker
// only marks packets answered and raises bits 6 and 8. The machine lock guards the totals, the
// ring, the slot masks, the mode and the saves (lock order: machine, then RPC context or store).
#include <atomic>
#include <cstdio>
#include <new>

#include "lud3lib/crypt.h"
#include "lud3lib/ludnet3_local.h"
#include "lud3lib/nvram_store.h"
#include "lud3lib/stdc.h"
#include "lud3lib/xrpc/xrpc.h"
#include "lud3lib/xrpc/xrpc_local.h"
#include "platform/zvk/zvk.h"

namespace {

constexpr int kCoins = 6, kPayments = 6, kArticles = 12;
constexpr int kSlots = 10, kRing = 10, kSendMax = 9;
constexpr uint32_t kMagic = 0x200;
constexpr int kRecordBytes = 124, kBlockBytes = 128, kCopies = 2;
constexpr int kMarginMax = 1000;
constexpr int kFault201 = 201;

enum { M_INCOME = 0, M_SALE = 1, M_SALES = 2 };
enum { MODE_SALES = 0, MODE_SALE = 1 };
enum {
  EV_RESTART = 0, EV_START = 1, EV_COIN = 4, EV_TIMER = 5, EV_INCOME_DONE = 6, EV_SALE = 7,
  EV_SALE_DONE = 8, EV_COUNT = 9
};
constexpr int kPhases = 8;

// ---- the module "posevent" ----

struct pe_packet {
  xrpc_packet_adt hdr;
  int32_t ignored;
  int32_t sync;
  uint32_t coins[kCoins];
  uint32_t coin_mask;
  uint32_t articles[kArticles];
  uint32_t article_mask;
  uint32_t payments[kPayments];
  uint32_t payment_mask;
  uint32_t approve;  // the machine's value, replaced by the answer's
  int32_t margin;
  int32_t article_kinds;
  int32_t payment_kinds;
  int32_t dummy;
  bool have_approve;
  std::atomic<int> answered;  // set by the done routine, last
};

pe_packet *pp(xrpc_packet_adt *p) { return reinterpret_cast<pe_packet *>(p); }

void copy_words(uint32_t *dst, const int32_t *src, int n) {
  for (int i = 0; i < n; i++) dst[i] = src ? uint32_t(src[i]) : 0;
}

int prepare_income(xrpc_packet_adt *p, va_list ap) {
  pe_packet *k = pp(p);
  k->ignored = va_arg(ap, int32_t);
  k->sync = va_arg(ap, int32_t);
  copy_words(k->coins, va_arg(ap, const int32_t *), kCoins);
  k->coin_mask = va_arg(ap, uint32_t);
  k->dummy = 0;
  k->have_approve = false;
  return 0;
}

int prepare_sale(xrpc_packet_adt *p, va_list ap) {
  pe_packet *k = pp(p);
  k->ignored = va_arg(ap, int32_t);
  k->sync = va_arg(ap, int32_t);
  copy_words(k->articles, va_arg(ap, const int32_t *), kArticles);
  k->article_mask = va_arg(ap, uint32_t);
  copy_words(k->payments, va_arg(ap, const int32_t *), kPayments);
  k->payment_mask = va_arg(ap, uint32_t);
  k->approve = va_arg(ap, uint32_t);
  k->margin = va_arg(ap, int32_t);
  k->article_kinds = va_arg(ap, int32_t);
  k->payment_kinds = va_arg(ap, int32_t);
  k->dummy = 0;
  k->have_approve = false;
  return 0;
}

struct appender {
  char *dst;
  size_t room;
  int n = 0;
  char *at() const { return size_t(n) < room ? dst + n : nullptr; }
  size_t left() const { return size_t(n) < room ? room - size_t(n) : 0; }
};

template <int M>
int build(xrpc_module_adt *mod, char *dst, int room, xrpc_packet_adt *p) {
  static const char *const names[] = {"income", "sale", "sales"};
  const pe_packet *k = pp(p);
  appender a{dst, size_t(room > 0 ? room : 0)};
  a.n = stdc_snprintf(dst, a.room, "<%s method=\"%s\"", xrpc_module_name(mod), names[M]);
  if (M == M_INCOME) {
    for (int i = 0; i < kCoins; i++)
      if (k->coin_mask & (1u << i))
        a.n += stdc_snprintf(a.at(), a.left(), " slot%d=\"%08x\"", i + 1, k->coins[i]);
  } else if (M == M_SALE) {
    for (int i = 0; i < kArticles; i++)
      if (k->article_mask & (1u << i))
        a.n += stdc_snprintf(a.at(), a.left(), " article%d=\"%08x\"", i + 1, k->articles[i]);
    for (int i = 0; i < kPayments; i++)
      if (k->payment_mask & (1u << i))
        a.n += stdc_snprintf(a.at(), a.left(), " payment%d=\"%08x\"", i + 1, k->payments[i]);
  } else {
    uint32_t play = 0;
    for (uint32_t v : k->articles) play += v;
    int article = 0;
    for (int i = 0; i < kArticles; i++) {
      if (!(k->article_mask & (1u << i))) continue;
      article = article == 0 ? i + 1 : -1;
    }
    if (article < 0) article = 0;
    a.n += stdc_snprintf(a.at(), a.left(), " play=\"%08x\" coin=\"%08x\" service=\"%08x\" article=\"%d\"",
                         play, k->payments[0], k->payments[1], article);
  }
  if (k->sync) a.n += stdc_snprintf(a.at(), a.left(), " sync=\"1\"");
  a.n += stdc_snprintf(a.at(), a.left(), "/>");
  return a.n;
}

// The "approve" value is hexadecimal; the library's number parser reads only decimal digits for
// any base but 0, so it is read here. White space, then an optional "0x", then hex digits; false
// without a digit.
bool parse_hex(const char *s, uint32_t *out) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
  uint32_t v = 0;
  int digits = 0;
  for (;; s++, digits++) {
    int d;
    if (*s >= '0' && *s <= '9') d = *s - '0';
    else if (*s >= 'a' && *s <= 'f') d = *s - 'a' + 10;
    else if (*s >= 'A' && *s <= 'F') d = *s - 'A' + 10;
    else break;
    v = v << 4 | uint32_t(d);
  }
  if (!digits) return false;
  *out = v;
  return true;
}

template <int M>
void on_start(xml_parser *parser, const char *, const xml_attr *attrs, xrpc_packet_adt *p) {
  pe_packet *k = pp(p);
  if (xml_get_level(parser) != 2) {
    xrpc_status_set(p, XRPC_ERR_NO_URL);
    return;
  }
  if (xrpc_status_code(p) != 0) {
    xrpc_status_set(p, XRPC_ERR_STATUS);
    return;
  }
  if (const char *d = xml_attr_getvalue_byname(attrs, "dummy")) k->dummy = stdc_strtol(d, nullptr, 10);
  if (M == M_INCOME) return;
  if (const char *a = xml_attr_getvalue_byname(attrs, "approve")) {
    if (!parse_hex(a, &k->approve)) {
      xrpc_status_set(p, XRPC_ERR_NO_URL);
      return;
    }
    k->have_approve = true;
  }
  if (const char *m = xml_attr_getvalue_byname(attrs, "margin")) {
    int32_t v = stdc_strtol(m, nullptr, 10);
    k->margin = v > kMarginMax ? kMarginMax : v < 0 ? 0 : v;
  }
}

template <int M>
void on_end(xml_parser *parser, const char *, xrpc_packet_adt *p) {
  if (xml_get_level(parser) != 2) return;
  xrpc_status_set(p, M != M_INCOME && !pp(p)->have_approve ? XRPC_ERR_NO_URL : XRPC_OK);
}

const xrpc_method_ops kOps[3] = {
    {prepare_income, build<M_INCOME>, on_start<M_INCOME>, on_end<M_INCOME>, nullptr},
    {prepare_sale, build<M_SALE>, on_start<M_SALE>, on_end<M_SALE>, nullptr},
    {prepare_sale, build<M_SALES>, on_start<M_SALES>, on_end<M_SALES>, nullptr},
};
const xrpc_method kIncome = {"income", "posevent", nullptr, &kOps[0]};
const xrpc_method kSale = {"sale", "posevent", nullptr, &kOps[1]};
const xrpc_method kSales = {"sales", "posevent", nullptr, &kOps[2]};
const xrpc_method *const kMethods[] = {&kIncome, &kSale, &kSales};
xrpc_module_adt g_module;

// ---- the sales machine ----

struct sales_counters {
  uint32_t magic;
  uint32_t status;
  uint32_t reserved[3];
  uint32_t approve;
  int32_t margin;
  uint32_t coins[kCoins];
  uint32_t payments[kPayments];
  uint32_t articles[kArticles];
};

struct sale_record {
  uint32_t payments[kPayments];
  uint32_t articles[kArticles];
  uint32_t payment_mask;
  uint32_t article_mask;
};

struct sales_machine {
  sm_machine m;  // first: the engine's header
  pe_packet slots[kSlots];
  pe_packet income;
  lud_timer timer;       // raises bit 5
  zvk_time latest;       // latest allowed income deadline
  bool unavailable;
  bool no_save;
  zvk_time created;
  int mode;
  void (*result)(sm_machine *m, int code);
  zvk_mutex *lock;
  sale_record ring[kRing];
  int wr, rd, count, sending;
  nvram_store store;
  uint8_t block[kBlockBytes];
  sales_counters c;
  uint32_t new_slots;
  uint32_t pending_slots;
  ludnet3_instance *inst;
  bool income_sent;  // an income report (not a synchronisation) is out
  int sync_outcome;  // of the answered synchronisation: 1 good, 2 failed
};

sales_machine *sm_of(sm_machine *m) { return reinterpret_cast<sales_machine *>(m); }

int coin_slots(const sales_machine *s) { return s->inst->params.coin_slots; }
int article_kinds(const sales_machine *s) { return s->inst->params.article_kinds; }
int payment_kinds(const sales_machine *s) { return s->inst->params.payment_kinds; }
uint32_t all_mask(int n) { return n >= 32 ? ~0u : (1u << n) - 1; }

void put32(uint8_t *b, int at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t *b, int at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= uint32_t(b[at + i]) << (8 * i);
  return v;
}

void encode(const sales_counters &c, uint8_t *b) {
  put32(b, 0, c.magic);
  put32(b, 4, c.status);
  for (int i = 0; i < 3; i++) put32(b, 8 + 4 * i, c.reserved[i]);
  put32(b, 20, c.approve);
  put32(b, 24, uint32_t(c.margin));
  for (int i = 0; i < kCoins; i++) put32(b, 28 + 4 * i, c.coins[i]);
  for (int i = 0; i < kPayments; i++) put32(b, 52 + 4 * i, c.payments[i]);
  for (int i = 0; i < kArticles; i++) put32(b, 76 + 4 * i, c.articles[i]);
}

void decode(const uint8_t *b, sales_counters *c) {
  c->magic = get32(b, 0);
  c->status = get32(b, 4);
  for (int i = 0; i < 3; i++) c->reserved[i] = get32(b, 8 + 4 * i);
  c->approve = get32(b, 20);
  c->margin = int32_t(get32(b, 24));
  for (int i = 0; i < kCoins; i++) c->coins[i] = get32(b, 28 + 4 * i);
  for (int i = 0; i < kPayments; i++) c->payments[i] = get32(b, 52 + 4 * i);
  for (int i = 0; i < kArticles; i++) c->articles[i] = get32(b, 76 + 4 * i);
}

// Phase 0-7, and no flag but bit 31: any other word fails the machine's phase check on every event.
bool usable_status(uint32_t st) { return (st & 0x7ffffff8u) == 0; }

// Machine lock held.
void save_locked(sales_machine *s) {
  if (s->unavailable || s->no_save) return;
  uint8_t b[kRecordBytes];
  encode(s->c, b);
  if (nvram_store_write(&s->store, 0, b, kRecordBytes) != kRecordBytes)
    std::printf("ludnet3: the sales counters could not be saved\n");
}

// An answer carried a non-zero "dummy": the service asks the cabinet to stop keeping counters.
// Machine lock held.
void stop_keeping_locked(sales_machine *s) {
  if (s->no_save) return;
  s->no_save = true;
  std::printf("ludnet3: *** the service asked to stop keeping sales counters (dummy): the stored "
              "counters of %s are wiped; totals are kept in memory only ***\n",
              s->inst->srcid);
  if (!s->unavailable && nvram_store_wipe(&s->store) != 0)
    std::printf("ludnet3: the sales counters could not be wiped\n");
}

void packet_done(xrpc_packet_adt *p, int bit) {
  auto *s = static_cast<sales_machine *>(xrpc_packet_data(p));
  ludnet3_instance *inst = s->inst;
  pp(p)->answered.store(1);  // the record is the machine's again from here on
  ludnet3_signal(inst, 1u << bit);
}
void income_done(xrpc_packet_adt *p) { packet_done(p, EV_INCOME_DONE); }
void sale_done(xrpc_packet_adt *p) { packet_done(p, EV_SALE_DONE); }

bool good(const pe_packet *k) {
  return xrpc_packet_status(&k->hdr) == XRPC_OK && xrpc_status_code(&k->hdr) == 0;
}

int apply_income(sales_machine *s, xrpc_packet_adt **chain, int sync, uint32_t mask) {
  s->income.answered.store(0);
  int32_t coins[kCoins];
  for (int i = 0; i < kCoins; i++) coins[i] = int32_t(s->c.coins[i]);
  return xrpc_apply(ludnet3_xrpc(s->inst), chain, "posevent.income", nullptr, &s->income.hdr,
                    income_done, s, int32_t(0), int32_t(sync), static_cast<const int32_t *>(coins),
                    mask);
}

int apply_sale(sales_machine *s, xrpc_packet_adt **chain, int slot, const char *method, int sync,
               const uint32_t *articles, uint32_t amask, const uint32_t *payments,
               uint32_t pmask) {
  pe_packet *k = &s->slots[slot];
  k->answered.store(0);
  int32_t a[kArticles], p[kPayments];
  for (int i = 0; i < kArticles; i++) a[i] = int32_t(articles[i]);
  for (int i = 0; i < kPayments; i++) p[i] = int32_t(payments[i]);
  return xrpc_apply(ludnet3_xrpc(s->inst), chain, method, nullptr, &k->hdr, sale_done, s,
                    int32_t(0), int32_t(sync), static_cast<const int32_t *>(a), amask,
                    static_cast<const int32_t *>(p), pmask, s->c.approve, s->c.margin,
                    int32_t(article_kinds(s)), int32_t(payment_kinds(s)));
}

// ---- machine handlers (worker thread) ----

int h_restart(sm_machine *m) {
  ludnet3_accept(sm_of(m)->inst, 1u << EV_START | 1u << EV_INCOME_DONE | 1u << EV_SALE_DONE, true);
  return 0;
}

// 0 sent, -1 not (nothing goes out).
int sync_send(sales_machine *s, int sync) {
  zvk_mutex_lock(s->lock);
  s->wr = s->rd = s->count = s->sending = 0;
  s->new_slots = 0;
  s->sync_outcome = 0;
  xrpc_packet_adt *chain = nullptr;
  const uint32_t amask = all_mask(article_kinds(s)), pmask = all_mask(payment_kinds(s));
  int rc = apply_income(s, &chain, sync, all_mask(coin_slots(s)));
  if (rc == 0)
    rc = apply_sale(s, &chain, 0, "posevent.sales", sync, s->c.articles, amask, s->c.payments, pmask);
  if (rc == 0)
    rc = apply_sale(s, &chain, 1, "posevent.sale", sync, s->c.articles, amask, s->c.payments, pmask);
  zvk_mutex_unlock(s->lock);
  if (rc != 0) {
    xrpc_chain_discard(&chain);
    return -1;
  }
  xrpc_submit(ludnet3_xrpc(s->inst), &chain);
  return 0;
}
int h_sync1(sm_machine *m) { return sync_send(sm_of(m), 1); }
int h_sync0(sm_machine *m) { return sync_send(sm_of(m), 0); }

// Once the three synchronisation packets are answered: 1 good, 2 failed; 0 while waiting.
int sync_result(sales_machine *s) {
  if (!s->income.answered.load() || !s->slots[0].answered.load() || !s->slots[1].answered.load())
    return 0;
  if (s->sync_outcome) return s->sync_outcome;
  zvk_mutex_lock(s->lock);
  const pe_packet *sales = &s->slots[0], *sale = &s->slots[1];
  const pe_packet *take = good(sale) ? sale : good(sales) ? sales : nullptr;
  bool ok = good(&s->income) && take;
  if (take) {
    s->mode = take == sale ? MODE_SALE : MODE_SALES;
    s->c.approve = take->approve;
    s->c.margin = take->margin;
  }
  for (const pe_packet *k : {static_cast<const pe_packet *>(&s->income), sales, sale})
    if (good(k) && k->dummy) stop_keeping_locked(s);
  zvk_mutex_unlock(s->lock);
  s->sync_outcome = ok ? 1 : 2;
  return s->sync_outcome;
}

void accept_reporting(sales_machine *s) {
  ludnet3_accept(s->inst, 1u << EV_COIN | 1u << EV_TIMER | 1u << EV_SALE, true);
}

int h_sync_good(sm_machine *m) {
  sales_machine *s = sm_of(m);
  if (sync_result(s) != 1) return 0;
  accept_reporting(s);
  return 1;
}
int h_sync_bad(sm_machine *m) { return sm_of(m)->sync_outcome == 2 ? 1 : 0; }
int h_sync_any(sm_machine *m) {
  sales_machine *s = sm_of(m);
  if (sync_result(s) == 0) return 0;
  accept_reporting(s);
  return 1;
}

int h_coin(sm_machine *m) {
  sales_machine *s = sm_of(m);
  ludnet3_instance *inst = s->inst;
  zvk_time now;
  zvk_time_get(&now);
  if (s->timer.bits)
    ludtimer_remove(&inst->timers, &s->timer);
  else
    s->latest = ludtime_add(now, inst->params.income_max);
  zvk_time deadline = ludtime_add(now, inst->params.income_delay);
  if (ludtime_cmp(&deadline, &s->latest) > 0) deadline = s->latest;
  s->timer.deadline = deadline;
  s->timer.bits = 1u << EV_TIMER;
  ludtimer_insert(&inst->timers, &s->timer);
  return 0;
}

int h_income_send(sm_machine *m) {
  sales_machine *s = sm_of(m);
  zvk_mutex_lock(s->lock);
  s->pending_slots |= s->new_slots;
  s->new_slots = 0;
  xrpc_packet_adt *chain = nullptr;
  const bool send = s->pending_slots != 0 && apply_income(s, &chain, 0, s->pending_slots) == 0;
  zvk_mutex_unlock(s->lock);
  if (send) {
    s->income_sent = true;
    ludnet3_accept(s->inst, 1u << EV_TIMER, false);
    xrpc_submit(ludnet3_xrpc(s->inst), &chain);
  }
  return 0;
}

int h_income_done(sm_machine *m) {
  sales_machine *s = sm_of(m);
  if (!s->income_sent || !s->income.answered.load()) return 0;
  s->income_sent = false;
  zvk_mutex_lock(s->lock);
  if (good(&s->income)) {
    s->pending_slots = 0;
    if (s->income.dummy) stop_keeping_locked(s);
  }
  zvk_mutex_unlock(s->lock);
  ludnet3_accept(s->inst, 1u << EV_TIMER, true);
  return 0;
}

int h_sale_send(sm_machine *m) {
  sales_machine *s = sm_of(m);
  zvk_mutex_lock(s->lock);
  if (s->count == 0 || s->sending != 0) {
    zvk_mutex_unlock(s->lock);
    return 0;
  }
  const int n = s->count < kSendMax ? s->count : kSendMax;
  const char *method = s->mode == MODE_SALE ? "posevent.sale" : "posevent.sales";
  xrpc_packet_adt *chain = nullptr;
  int rc = 0;
  for (int i = 0; i < n && rc == 0; i++) {
    const sale_record &e = s->ring[(s->rd + i) % kRing];
    rc = apply_sale(s, &chain, i, method, 0, e.articles, e.article_mask, e.payments,
                    e.payment_mask);
  }
  if (rc == 0) s->sending = n;
  zvk_mutex_unlock(s->lock);
  if (rc != 0) {
    xrpc_chain_discard(&chain);
    return 0;
  }
  ludnet3_accept(s->inst, 1u << EV_SALE, false);
  xrpc_submit(ludnet3_xrpc(s->inst), &chain);
  return 0;
}

int h_sale_done(sm_machine *m) {
  sales_machine *s = sm_of(m);
  zvk_mutex_lock(s->lock);
  const int n = s->sending;
  for (int i = 0; i < n; i++) {
    if (!s->slots[i].answered.load()) {
      zvk_mutex_unlock(s->lock);
      return 0;
    }
  }
  if (n == 0) {
    zvk_mutex_unlock(s->lock);
    return 0;
  }
  int confirmed = 0;
  while (confirmed < n && good(&s->slots[confirmed])) {
    const pe_packet *k = &s->slots[confirmed];
    s->c.approve = k->approve;
    s->c.margin = k->margin;
    if (k->dummy) stop_keeping_locked(s);
    confirmed++;
  }
  bool all201 = true;
  for (int i = 0; i < n; i++)
    if (xrpc_fault_code(&s->slots[i].hdr) != kFault201) all201 = false;
  if (all201) s->mode = s->mode == MODE_SALE ? MODE_SALES : MODE_SALE;
  const bool again = confirmed == n && s->count == kRing;
  s->rd = (s->rd + confirmed) % kRing;
  s->count -= confirmed;
  s->sending = 0;  // the unconfirmed rest goes out again with the next send
  save_locked(s);
  zvk_mutex_unlock(s->lock);
  if (again) ludnet3_signal(s->inst, 1u << EV_SALE);
  ludnet3_accept(s->inst, 1u << EV_SALE, true);
  return 0;
}

// Every report saves the status word with the totals; codes >= 0 go to the instance.
void on_report(sm_machine *m, int code) {
  sales_machine *s = sm_of(m);
  zvk_mutex_lock(s->lock);
  s->c.status = m->status.load();
  save_locked(s);
  zvk_mutex_unlock(s->lock);
  if (code >= 0) s->result(m, code);
}

constexpr uint8_t OOS = SM_FLAG_OUT_OF_SERVICE;
const sm_state kStates[] = {
    // letter, phase, sub, set, clear, test, code, handler
    {'r', 0, 0, OOS, 0, SM_TEST_ALWAYS, -1, h_restart},
    {'R', 2, 0, 0, 0, SM_TEST_ALWAYS, -1, h_restart},
    {'s', 1, -1, 0, 0, SM_TEST_ZERO, -1, h_sync1},
    {'f', 0, -1, 0, 0, SM_TEST_ALWAYS, SM_FAILED, nullptr},
    {'g', 4, -1, 0, OOS, SM_TEST_NONZERO, SM_READY, h_sync_good},
    {'b', 0, -1, 0, 0, SM_TEST_NONZERO, SM_FAILED, h_sync_bad},
    {'S', 3, -1, 0, 0, SM_TEST_ZERO, -1, h_sync0},
    {'F', 2, -1, OOS, 0, SM_TEST_ALWAYS, SM_FAILED, nullptr},
    {'h', 4, -1, 0, OOS, SM_TEST_NONZERO, SM_READY, h_sync_any},
    {'c', -1, -1, 0, 0, SM_TEST_NEVER, -1, h_coin},
    {'i', -1, -1, 0, 0, SM_TEST_NEVER, -1, h_income_send},
    {'a', -1, -1, 0, 0, SM_TEST_NEVER, -1, h_income_done},
    {'p', -1, -1, 0, 0, SM_TEST_NEVER, -1, h_sale_send},
    {'q', -1, -1, 0, 0, SM_TEST_NEVER, -1, h_sale_done},
};

// Per phase: restart, start, -, -, coin, income timer, income answered, sale, sale answered.
const char *const kChains[kPhases * EV_COUNT] = {
    /* 0 */ "r", "sf", "", "", "", "", "", "", "",
    /* 1 */ "r", "", "", "", "", "", "gb", "", "gb",
    /* 2 */ "R", "SF", "", "", "", "", "", "", "",
    /* 3 */ "R", "", "", "", "", "", "h", "", "h",
    /* 4 */ "R", "", "", "", "c", "i", "a", "p", "q",
    /* 5 */ "", "", "", "", "", "", "", "", "",
    /* 6 */ "", "", "", "", "", "", "", "", "",
    /* 7 */ "", "", "", "", "", "", "", "", "",
};

sales_machine *machine_of(ludnet3_instance *inst) {
  return inst && inst->sales ? sm_of(inst->sales) : nullptr;
}

}  // namespace

int posevent_module_register() {
  return xrpc_module_add(&g_module, "posevent", kMethods, 3, LUDCRYPT_ID);
}

sm_machine *posevent_machine_new(ludnet3_instance *inst) {
  void *mem = zvk_stdc_malloc(sizeof(sales_machine));
  if (!mem) return nullptr;
  auto *s = new (mem) sales_machine();
  s->inst = inst;
  s->lock = zvk_mutex_new();
  if (!s->lock || sm_setup(&s->m, kChains, EV_COUNT, kPhases, kStates,
                           int(sizeof kStates / sizeof kStates[0]), on_report, inst) != 0) {
    if (s->lock) zvk_mutex_dispose(s->lock);
    zvk_stdc_free(mem);
    return nullptr;
  }
  s->result = ludnet3_machine_result;
  zvk_time_get(&s->created);
  const ludnet3_params &pr = inst->params;
  if (pr.coin_slots > kCoins || pr.article_kinds > kArticles || pr.payment_kinds > kPayments)
    std::printf("ludnet3: sales of %s: at most %d coin slots, %d articles and %d payments\n",
                inst->srcid, kCoins, kArticles, kPayments);

  const int opened = nvram_store_open(&s->store, s->block, kBlockBytes, kCopies, nullptr, 0,
                                      pr.nvram_area);
  bool have = false;
  if (opened >= 0) {
    decode(s->block, &s->c);
    have = s->c.magic == kMagic && usable_status(s->c.status);
  }
  if (!have) {
    if (ludnet3_option_get(5) != 0) {
      s->c = sales_counters{};
      s->c.magic = kMagic;
      s->c.status = 0x80000000u;
      uint8_t b[kRecordBytes];
      encode(s->c, b);
      have = nvram_store_wipe(&s->store) == 0 &&
             nvram_store_write(&s->store, 0, b, kRecordBytes) == kRecordBytes;
    } else if (opened >= 0) {
      // A readable record is taken with its counters; a status word outside the phases would
      // wedge the machine for good, so it restarts at phase 0.
      if (!usable_status(s->c.status)) {
        std::printf("ludnet3: sales counters of %s: status word 0x%08x names no phase; kept at phase 0\n",
                    inst->srcid, unsigned(s->c.status));
        s->c.status = 0x80000000u;
      }
      have = true;
    }
  }
  if (!have) {
    s->unavailable = true;
    s->c = sales_counters{};
    sm_status_change(&s->m, 0, 0, 0, OOS, 0x3f);
    std::printf("ludnet3: sales counters of %s unavailable (area %d); sales are not reported\n",
                inst->srcid, pr.nvram_area);
    return &s->m;
  }
  s->c.margin = s->c.margin > kMarginMax ? kMarginMax : s->c.margin < 0 ? 0 : s->c.margin;
  s->m.status.store(s->c.status);
  ludnet3_accept(inst, 1u << EV_RESTART, true);
  ludnet3_signal(inst, 1u << EV_RESTART);
  return &s->m;
}

int posevent_machine_start(sm_machine *m) {
  sales_machine *s = sm_of(m);
  if (s->unavailable) return -1;
  ludnet3_signal(s->inst, 1u << EV_START);
  return 0;
}

void posevent_machine_event(sm_machine *m, int bit) {
  if (m && bit >= 0 && bit < EV_COUNT) sm_run(m, bit);
}

void posevent_machine_free(sm_machine *m) {
  if (!m) return;
  sales_machine *s = sm_of(m);
  ludtimer_remove(&s->inst->timers, &s->timer);
  zvk_mutex_dispose(s->lock);
  s->~sales_machine();
  zvk_stdc_free(s);
}

extern "C" {

int ludnet3_coin_throw(ludnet3_instance *inst, const sale_article *slots, int count) {
  sales_machine *s = machine_of(inst);
  if (!s || !slots || count < 0) return -1;
  const int n = coin_slots(s) < kCoins ? coin_slots(s) : kCoins;
  for (int i = 0; i < count; i++)
    if (slots[i].kind < 1 || slots[i].kind > n) return -1;
  zvk_mutex_lock(s->lock);
  for (int i = 0; i < count; i++) {
    s->c.coins[slots[i].kind - 1] += uint32_t(slots[i].amount);
    s->new_slots |= 1u << (slots[i].kind - 1);
  }
  save_locked(s);
  zvk_mutex_unlock(s->lock);
  ludnet3_signal(inst, 1u << EV_COIN);
  return 0;
}

int ludnet3_coin_consume(ludnet3_instance *inst, const sale_article *articles, int article_count,
                         const sale_payment *payments, int payment_count) {
  sales_machine *s = machine_of(inst);
  if (!s || article_count < 0 || payment_count < 0 || (article_count && !articles) ||
      (payment_count && !payments))
    return -1;
  const int na = article_kinds(s) < kArticles ? article_kinds(s) : kArticles;
  const int np = payment_kinds(s) < kPayments ? payment_kinds(s) : kPayments;
  for (int i = 0; i < article_count; i++)
    if (articles[i].kind < 1 || articles[i].kind > na) return -1;
  for (int i = 0; i < payment_count; i++)
    if (payments[i].kind < 1 || payments[i].kind > np) return -1;
  zvk_mutex_lock(s->lock);
  sale_record *e;
  if (s->count < kRing) {
    e = &s->ring[s->wr];
    e->article_mask = e->payment_mask = 0;
    for (int i = 0; i < kArticles; i++) e->articles[i] = s->c.articles[i];
    for (int i = 0; i < kPayments; i++) e->payments[i] = s->c.payments[i];
    s->wr = (s->wr + 1) % kRing;
    s->count++;
  } else {
    e = &s->ring[(s->wr + kRing - 1) % kRing];
  }
  for (int i = 0; i < article_count; i++) {
    const int k = articles[i].kind - 1;
    s->c.articles[k] += uint32_t(articles[i].amount);
    e->articles[k] += uint32_t(articles[i].amount);
    e->article_mask |= 1u << k;
  }
  for (int i = 0; i < payment_count; i++) {
    const int k = payments[i].kind - 1;
    s->c.payments[k] += uint32_t(payments[i].amount);
    e->payments[k] += uint32_t(payments[i].amount);
    e->payment_mask |= 1u << k;
  }
  save_locked(s);
  zvk_mutex_unlock(s->lock);
  ludnet3_signal(inst, 1u << EV_SALE);
  return 0;
}

}  // extern "C"

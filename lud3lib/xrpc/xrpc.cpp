// The RPC layer: registries, packets, the per-context worker that batches, posts and parses.
#include "lud3lib/xrpc/xrpc.h"
#include "lud3lib/xrpc/xrpc_local.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "lud3lib/httpac/httpac.h"
#include "lud3lib/servdir.h"
#include "lud3lib/stdc.h"
#include "platform/zvk/zvk.h"

struct xrpc_module;
struct xrpc_crypt;

struct xrpc_packet {
  char *url;
  xrpc_context *context;
  xrpc_packet *next;
  xrpc_module *module;
  const xrpc_method *method;
  xrpc_done_fn done;
  int32_t status;
  int32_t subcode;
  int32_t status_code;
  int32_t fault_code;
  int32_t dir_slot;
  void *user_data;
};

struct xrpc_module {
  const char *name;
  xrpc_module *next;
  int32_t method_count;
  const xrpc_method *const *methods;
  int32_t crypt_id;
};

struct xrpc_crypt {
  int32_t id;
  xrpc_crypt *next;
  const xrpc_crypt_ops *ops;
};

static_assert(sizeof(xrpc_packet_adt) == sizeof(xrpc_packet) &&
              alignof(xrpc_packet_adt) == alignof(xrpc_packet));
static_assert(sizeof(xrpc_module_adt) == sizeof(xrpc_module) &&
              alignof(xrpc_module_adt) == alignof(xrpc_module));
static_assert(sizeof(xrpc_crypt_adt) == sizeof(xrpc_crypt) &&
              alignof(xrpc_crypt_adt) == alignof(xrpc_crypt));

struct xrpc_context {
  char *buf;
  int buf_size;
  int req_len;
  xrpc_packet *submitted, *submitted_tail;  // guarded by the lock
  xrpc_packet *work, *work_tail;            // worker only
  xrpc_packet *batch, *batch_tail;          // worker only
  const xrpc_envelope_ops *envelope;
  httpac *http;
  int32_t batch_status, batch_subcode, batch_fault;
  char *encoding;
  xrpc_source source;
  void *cctx;
  const xrpc_crypt_ops *cops;
  zvk_event *event;
  zvk_mutex *lock;
  int read_size, path_size, attr_size;
  int t_conn, t_send, t_recv;  // guarded by the lock
  bool once;
};

namespace {

constexpr int kDefaultTimeout = 30;
constexpr int kHeaderRoom = 64;
constexpr int kCloseTagRoom = 8;  // "</call>" and its NUL
const char kCipherHeader[] = "X-Ludnet-Info";

// The registries, appended at the tail under their lock; the plain cipher (id 0) comes first.
std::mutex g_registry_lock;
xrpc_module *g_modules = nullptr;
xrpc_crypt g_plain = {0, nullptr, nullptr};

xrpc_packet *pk(xrpc_packet_adt *p) { return reinterpret_cast<xrpc_packet *>(p); }
const xrpc_packet *pk(const xrpc_packet_adt *p) { return reinterpret_cast<const xrpc_packet *>(p); }
xrpc_packet_adt *adt(xrpc_packet *p) { return reinterpret_cast<xrpc_packet_adt *>(p); }
xrpc_module_adt *adt(xrpc_module *m) { return reinterpret_cast<xrpc_module_adt *>(m); }

int32_t load_status(const xrpc_packet *p) {
  return std::atomic_ref<int32_t>(const_cast<int32_t &>(p->status)).load(std::memory_order_acquire);
}
void store_status(xrpc_packet *p, int32_t s) {
  std::atomic_ref<int32_t>(p->status).store(s, std::memory_order_release);
}

xrpc_module *find_module(const char *name, size_t len) {
  std::lock_guard<std::mutex> g(g_registry_lock);
  for (xrpc_module *m = g_modules; m; m = m->next)
    if (stdc_strlen(m->name) == len && !stdc_strncmp(m->name, name, len)) return m;
  return nullptr;
}

xrpc_crypt *find_crypt(int id) {
  std::lock_guard<std::mutex> g(g_registry_lock);
  for (xrpc_crypt *c = &g_plain; c; c = c->next)
    if (c->id == id) return c;
  return nullptr;
}

// Completion: the directory hold back, the URL copy freed, then the done routine. The record
// belongs to the caller again once `done` runs, so nothing touches it afterwards.
void complete(xrpc_packet *p) {
  servdir_release(p->dir_slot);
  p->dir_slot = -1;
  zvk_stdc_free(p->url);
  p->url = nullptr;
  p->next = nullptr;
  xrpc_done_fn done = p->done;
  if (done) done(adt(p));
}

void complete_with(xrpc_packet *p, int status) {
  store_status(p, status);
  complete(p);
}

void append(xrpc_packet **head, xrpc_packet **tail, xrpc_packet *p) {
  p->next = nullptr;
  if (*tail)
    (*tail)->next = p;
  else
    *head = p;
  *tail = p;
}

// Takes the packets bound for one URL and cipher off the working list into the batch and writes
// the call document. Packets refused here complete at once. Returns the number taken.
int build_batch(xrpc_context *c) {
  c->req_len = 0;
  c->batch = c->batch_tail = nullptr;
  c->batch_status = XRPC_IN_PROGRESS;
  c->batch_subcode = 0;
  c->batch_fault = 0;
  const int limit = c->buf_size - kCloseTagRoom;
  if (c->envelope && c->envelope->build)
    c->req_len = c->envelope->build(nullptr, c->buf, limit, c);
  else
    c->req_len = stdc_snprintf(c->buf, size_t(limit), "<call>");
  if (c->req_len < 0) c->req_len = 0;

  int taken = 0;
  const char *url = nullptr;
  int crypt_id = 0;
  xrpc_packet *prev = nullptr;
  xrpc_packet *p = c->work;
  while (p) {
    xrpc_packet *next = p->next;
    auto unlink = [&] {
      if (prev)
        prev->next = next;
      else
        c->work = next;
      if (c->work_tail == p) c->work_tail = prev;
      p->next = nullptr;
    };
    if (taken > 0 && (stdc_strcmp(p->url, url) != 0 || p->module->crypt_id != crypt_id)) {
      prev = p;
      p = next;
      continue;
    }
    if (!p->method->ops || !p->method->ops->build) {
      unlink();
      complete_with(p, XRPC_ERR_NO_BUILD);
      p = next;
      continue;
    }
    const int at = c->req_len < limit ? c->req_len : limit;
    const int n = p->method->ops->build(adt(p->module), c->buf + at, limit - at, adt(p));
    if (n >= 0 && c->req_len + n < limit) {
      unlink();
      c->req_len += n;
      append(&c->batch, &c->batch_tail, p);
      if (taken++ == 0) {
        url = p->url;
        crypt_id = p->module->crypt_id;
      }
      p = next;
      continue;
    }
    if (taken > 0) break;
    unlink();
    complete_with(p, XRPC_ERR_TOO_BIG);
    p = next;
  }
  if (taken > 0) {
    std::memcpy(c->buf + c->req_len, "</call>", 8);
    c->req_len += 7;
  } else {
    c->req_len = 0;
  }
  return taken;
}

void finish_batch(xrpc_context *c) {
  while (xrpc_packet *p = c->batch) {
    c->batch = p->next;
    p->subcode = c->batch_subcode;
    p->fault_code = c->batch_fault;
    p->status_code = 0;
    complete_with(p, c->batch_status);
  }
  c->batch_tail = nullptr;
}

void fail_http(xrpc_context *c, int base, int detail) {
  c->batch_status = XRPC_ERR_HTTP;
  c->batch_subcode = base + detail;
}

// The parser's read routine: body bytes, deciphered in place. A receive failure (the exchange's
// deadline among them) ends the batch as an HTTP failure, not as a bad document.
int read_body(char *buf, int room, void *user) {
  auto *c = static_cast<xrpc_context *>(user);
  const int n = httpac_get(c->http, HTTPAC_BODY, buf, room);
  if (n > 0 && c->cops) c->cops->crypt(c->cctx, buf, buf, n, 1);
  if (n < 0 && c->batch_status == XRPC_IN_PROGRESS) fail_http(c, 1000, -n);
  return n;
}

void on_start(xml_parser *p, const char *name, const xml_attr *attrs, void *user) {
  auto *c = static_cast<xrpc_context *>(user);
  if (c->batch_status != XRPC_IN_PROGRESS) return;
  const int level = xml_get_level(p);
  if (level == 1) {
    if (stdc_strcmp(name, "response") != 0) {
      c->batch_status = XRPC_ERR_BAD_RESPONSE;
      return;
    }
    if (const char *f = xml_attr_getvalue_byname(attrs, "fault")) {
      c->batch_status = XRPC_ERR_FAULT;
      c->batch_fault = stdc_strtol(f, nullptr, 10);
      return;
    }
    if (c->envelope && c->envelope->start_element) c->envelope->start_element(p, name, attrs, c);
    return;
  }
  xrpc_packet *pkt = c->batch;
  if (!pkt) return;
  if (level == 2) {
    pkt->status_code = 0;
    pkt->fault_code = 0;
    if (stdc_strcmp(name, pkt->module->name) != 0) {
      c->batch_status = XRPC_ERR_BAD_RESPONSE;
      return;
    }
    if (const char *f = xml_attr_getvalue_byname(attrs, "fault")) {
      pkt->fault_code = stdc_strtol(f, nullptr, 10);
      store_status(pkt, XRPC_ERR_FAULT);
      return;
    }
    if (const char *s = xml_attr_getvalue_byname(attrs, "status"))
      pkt->status_code = int32_t(stdc_strtoul(s, nullptr, 10));
  }
  if (load_status(pkt) == XRPC_IN_PROGRESS && pkt->method->ops->start_element)
    pkt->method->ops->start_element(p, name, attrs, adt(pkt));
}

void on_end(xml_parser *p, const char *name, void *user) {
  auto *c = static_cast<xrpc_context *>(user);
  if (c->batch_status != XRPC_IN_PROGRESS) return;
  const int level = xml_get_level(p);
  if (level == 1) {
    if (c->envelope && c->envelope->end_element) c->envelope->end_element(p, name, c);
    return;
  }
  xrpc_packet *pkt = c->batch;
  if (!pkt) return;
  if (load_status(pkt) == XRPC_IN_PROGRESS && pkt->method->ops->end_element)
    pkt->method->ops->end_element(p, name, adt(pkt));
  if (level == 2) {
    c->batch = pkt->next;
    if (!c->batch) c->batch_tail = nullptr;
    complete(pkt);
  }
}

void on_text(xml_parser *p, const char *text, int length, void *user) {
  auto *c = static_cast<xrpc_context *>(user);
  if (c->batch_status != XRPC_IN_PROGRESS) return;
  if (xml_get_level(p) == 1) {
    if (c->envelope && c->envelope->characters) c->envelope->characters(p, text, length, c);
    return;
  }
  xrpc_packet *pkt = c->batch;
  if (pkt && load_status(pkt) == XRPC_IN_PROGRESS && pkt->method->ops->characters)
    pkt->method->ops->characters(p, text, length, adt(pkt));
}

// The received cipher id of the answer's header value; the key id after its '-' into *key_id.
int received_cipher(const char *value, int batch_id, const char **key_id) {
  *key_id = nullptr;
  if (value[0] < '0' || value[0] > '9') return 0;
  char *end = nullptr;
  const int id = stdc_strtol(value, &end, 10);
  if (id != batch_id || *end != '-') return 0;
  *key_id = end + 1;
  return id;
}

// Parses the answer that `read` yields with the batch's handlers.
void parse_answer(xrpc_context *c, xml_read_fn read, void *read_user) {
  xml_parser *parser = xml_parser_new(c->read_size, c->path_size, c->attr_size, read, read_user);
  if (!parser) {
    c->batch_status = XRPC_ERR_NO_MEMORY;
    return;
  }
  if (c->encoding) xml_set_encoding(parser, c->encoding);
  xml_set_startElement(parser, on_start);
  xml_set_endElement(parser, on_end);
  xml_set_characters(parser, on_text);
  if (xml_parse(parser, c) != XML_OK && c->batch_status == XRPC_IN_PROGRESS)
    c->batch_status = XRPC_ERR_BAD_RESPONSE;
  xml_parser_dispose(parser);
}

void exchange(xrpc_context *c) {
  xrpc_packet *first = c->batch;
  const xrpc_crypt *cr = find_crypt(first->module->crypt_id);
  if (!cr) {
    c->batch_status = XRPC_ERR_NO_CIPHER;
    return;
  }
  c->batch_status = XRPC_IN_PROGRESS;
  c->cops = cr->ops;
  c->cctx = nullptr;
  char line[kHeaderRoom];
  const char *headers[2] = {nullptr, nullptr};
  char value[kHeaderRoom];
  char status[8];
  const char *path;
  const char *key_id;
  int r, conn, snd, rcv;

  c->http = httpac_new(first->url, nullptr);
  if (!c->http) {
    c->batch_status = XRPC_ERR_NO_MEMORY;
    goto done;
  }
  zvk_mutex_lock(c->lock);
  conn = c->t_conn, snd = c->t_send, rcv = c->t_recv;
  zvk_mutex_unlock(c->lock);
  httpac_set_conn_timeout(c->http, conn);
  httpac_set_send_timeout(c->http, snd);
  httpac_set_recv_timeout(c->http, rcv);
  {
    // The whole exchange ends by this deadline, however slowly the answer drips in.
    zvk_time now;
    zvk_time_get(&now);
    const int64_t total = int64_t(conn > 0 ? conn : 0) + (snd > 0 ? snd : 0) + (rcv > 0 ? rcv : 0);
    now.sec += uint32_t(total);
    httpac_set_deadline(c->http, &now);
  }

  path = httpac_parse_url(c->http, first->url, 3);
  if (!path) {
    c->batch_status = XRPC_ERR_BAD_PATH;
    goto done;
  }
  if (c->cops) {
    c->cctx = c->cops->new_context();
    if (!c->cctx) {
      c->batch_status = XRPC_ERR_NO_MEMORY;
      goto done;
    }
    const int n = stdc_snprintf(line, sizeof line, "%s: %d-", kCipherHeader, cr->id);
    const int k = n < kHeaderRoom ? c->cops->make_key_id(c->cctx, line + n, kHeaderRoom - n) : 0;
    if (n >= kHeaderRoom || k < 0 || n + k >= kHeaderRoom) {
      c->batch_status = XRPC_ERR_CIPHER_HEADER;
      goto done;
    }
    c->cops->crypt(c->cctx, c->buf, c->buf, c->req_len, 0);
    headers[0] = line;
  }

  r = httpac_request(c->http, HTTPAC_METHOD_POST, path, headers, static_cast<const void *>(c->buf),
                     c->req_len);
  if (r < 0) {
    fail_http(c, 1000, -r);
    goto done;
  }
  r = httpac_get(c->http, HTTPAC_STATUS_CODE, status, int(sizeof status));
  if (r <= 0) {
    fail_http(c, 1000, -r);
    goto done;
  }
  if (const int code = stdc_strtol(status, nullptr, 10); code != 200) {
    fail_http(c, 2000, code % 1000);
    goto done;
  }

  r = httpac_get(c->http, HTTPAC_HEADER_VALUE, value, int(sizeof value), kCipherHeader);
  if (r >= kHeaderRoom) {
    c->batch_status = XRPC_ERR_CIPHER_HEADER;
    goto done;
  }
  if (received_cipher(r >= 0 ? value : "", cr->id, &key_id) != cr->id) {
    c->batch_status = XRPC_ERR_CIPHER_MISMATCH;
    goto done;
  }
  if (key_id && c->cops) c->cops->set_key_id(c->cctx, key_id);

  parse_answer(c, read_body, c);

done:
  zvk_mutex_lock(c->lock);
  if (c->once) {
    c->t_conn = c->t_send = c->t_recv = kDefaultTimeout;
    c->once = false;
  }
  zvk_mutex_unlock(c->lock);
  httpac_dispose(c->http);
  c->http = nullptr;
  if (c->cctx) c->cops->free_context(c->cctx);
  c->cctx = nullptr;
  c->cops = nullptr;
}

void worker(void *arg) {
  auto *c = static_cast<xrpc_context *>(arg);
  for (;;) {
    uint32_t bits = 0;
    zvk_event_timedwait(c->event, &bits, 0xffffffffu, nullptr);
    zvk_mutex_lock(c->lock);
    if (c->submitted) {
      if (c->work_tail)
        c->work_tail->next = c->submitted;
      else
        c->work = c->submitted;
      c->work_tail = c->submitted_tail;
      c->submitted = c->submitted_tail = nullptr;
    }
    zvk_mutex_unlock(c->lock);
    while (c->work) {
      if (build_batch(c) > 0) exchange(c);
      finish_batch(c);
    }
  }
}

}  // namespace

extern "C" {

xrpc_context *xrpc_new(int buffer_size, const xrpc_envelope_ops *envelope, const char *encoding,
                       const xrpc_source *source) {
  if (buffer_size <= kCloseTagRoom) return nullptr;
  auto *c = static_cast<xrpc_context *>(zvk_stdc_malloc(sizeof(xrpc_context)));
  if (!c) return nullptr;
  std::memset(static_cast<void *>(c), 0, sizeof *c);
  c->buf = static_cast<char *>(zvk_stdc_malloc(size_t(buffer_size)));
  c->buf_size = buffer_size;
  c->envelope = envelope;
  if (encoding) c->encoding = stdc_strdup(encoding);
  if (source) c->source = *source;
  c->event = zvk_event_new();
  c->lock = zvk_mutex_new();
  c->read_size = 1024;
  c->path_size = 256;
  c->attr_size = 256;
  c->t_conn = c->t_send = c->t_recv = kDefaultTimeout;
  if (!c->buf || (encoding && !c->encoding) || !c->event || !c->lock ||
      zvk_thread_create(worker, c) != 0) {
    xrpc_dispose(c);
    return nullptr;
  }
  return c;
}

void xrpc_dispose(xrpc_context *ctx) {
  if (!ctx) return;
  zvk_stdc_free(ctx->buf);
  zvk_stdc_free(ctx->encoding);
  if (ctx->event) zvk_event_dispose(ctx->event);
  if (ctx->lock) zvk_mutex_dispose(ctx->lock);
  zvk_stdc_free(ctx);
}

int xrpc_module_add(xrpc_module_adt *mod_adt, const char *name, const xrpc_method *const *methods,
                    int count, int crypt_id) {
  auto *mod = reinterpret_cast<xrpc_module *>(mod_adt);
  if (!mod || !name || !methods || count <= 0 || crypt_id < 0) return -1;
  for (int i = 0; i < count; i++) {
    const xrpc_method *m = methods[i];
    if (!m || !m->name || !m->ops || !m->ops->build) return -1;
  }
  std::lock_guard<std::mutex> g(g_registry_lock);
  xrpc_module **tail = &g_modules;
  for (; *tail; tail = &(*tail)->next)
    if (*tail == mod || !stdc_strcmp((*tail)->name, name)) return -1;
  mod->name = name;
  mod->next = nullptr;
  mod->method_count = count;
  mod->methods = methods;
  mod->crypt_id = crypt_id;
  *tail = mod;
  return 0;
}

int xrpc_crypt_add(xrpc_crypt_adt *crypt_adt, int id, const xrpc_crypt_ops *ops) {
  auto *cr = reinterpret_cast<xrpc_crypt *>(crypt_adt);
  if (!cr || !ops || id <= 0 || !ops->new_context || !ops->free_context || !ops->make_key_id ||
      !ops->set_key_id || !ops->crypt)
    return -1;
  std::lock_guard<std::mutex> g(g_registry_lock);
  xrpc_crypt **tail = &g_plain.next;
  if (cr == &g_plain) return -1;
  for (; *tail; tail = &(*tail)->next)
    if (*tail == cr || (*tail)->id == id) return -1;
  cr->id = id;
  cr->next = nullptr;
  cr->ops = ops;
  *tail = cr;
  return 0;
}

int xrpc_apply(xrpc_context *ctx, xrpc_packet_adt **chain, const char *method_name,
               const char *url, xrpc_packet_adt *pkt_adt, xrpc_done_fn done, void *user, ...) {
  if (!ctx || !chain || !method_name || !pkt_adt) return -1;
  xrpc_packet *pkt = pk(pkt_adt);
  const char *dot = stdc_strchr(method_name, '.');
  if (!dot) return -1;
  xrpc_module *mod = find_module(method_name, size_t(dot - method_name));
  if (!mod) return -1;
  const xrpc_method *method = nullptr;
  for (int i = 0; i < mod->method_count && !method; i++)
    if (!stdc_strcmp(mod->methods[i]->name, dot + 1)) method = mod->methods[i];
  if (!method) return -1;

  zvk_mutex_lock(ctx->lock);
  int slot = -1;
  int rc = 0;
  char *copy = nullptr;
  if (!url) {
    if (!method->service) {
      rc = -1;
      goto out;
    }
    url = servdir_lookup(method->service, &slot);
    if (!url) {
      rc = XRPC_ERR_NO_URL;
      goto out;
    }
  }
  {
    const size_t n = stdc_strlen(url);
    if (n == 0) {
      rc = -1;
      goto out;
    }
    if (url[n - 1] == '+') {
      const char *alt = method->alt_name ? method->alt_name : mod->name;
      const size_t a = stdc_strlen(alt);
      copy = static_cast<char *>(zvk_stdc_malloc(n - 1 + a + 1));
      if (copy) {
        std::memcpy(copy, url, n - 1);
        std::memcpy(copy + n - 1, alt, a + 1);
      }
    } else {
      copy = stdc_strdup(url);
    }
    if (!copy) {
      rc = -1;
      goto out;
    }
  }
  pkt->url = copy;
  pkt->context = ctx;
  pkt->next = nullptr;
  pkt->module = mod;
  pkt->method = method;
  pkt->done = done;
  store_status(pkt, XRPC_IN_PROGRESS);
  pkt->subcode = 0;
  pkt->status_code = 0;
  pkt->fault_code = 0;
  pkt->dir_slot = slot;
  pkt->user_data = user;
  if (method->ops->prepare) {
    va_list ap;
    va_start(ap, user);
    rc = method->ops->prepare(pkt_adt, ap);
    va_end(ap);
    if (rc < 0) {
      zvk_stdc_free(pkt->url);
      pkt->url = nullptr;
      copy = nullptr;
      pkt->dir_slot = -1;
      goto out;
    }
    rc = 0;
  }
  {
    xrpc_packet **tail = reinterpret_cast<xrpc_packet **>(chain);
    while (*tail) tail = &(*tail)->next;
    *tail = pkt;
  }
  slot = -1;
out:
  servdir_release(slot);
  zvk_mutex_unlock(ctx->lock);
  return rc;
}

void xrpc_submit(xrpc_context *ctx, xrpc_packet_adt **chain) {
  if (!ctx || !chain || !*chain) return;
  xrpc_packet *head = pk(*chain);
  xrpc_packet *tail = head;
  while (tail->next) tail = tail->next;
  zvk_mutex_lock(ctx->lock);
  if (ctx->submitted_tail)
    ctx->submitted_tail->next = head;
  else
    ctx->submitted = head;
  ctx->submitted_tail = tail;
  *chain = nullptr;
  zvk_mutex_unlock(ctx->lock);
  zvk_event_signal(ctx->event, 1u);
}

xrpc_context *xrpc_set_timeout_once(xrpc_context *ctx, int connect, int send, int recv) {
  if (!ctx) return ctx;
  zvk_mutex_lock(ctx->lock);
  ctx->t_conn = connect, ctx->t_send = send, ctx->t_recv = recv;
  ctx->once = true;
  zvk_mutex_unlock(ctx->lock);
  return ctx;
}

xrpc_context *xrpc_set_timeout_eternity(xrpc_context *ctx, int connect, int send, int recv) {
  if (!ctx) return ctx;
  zvk_mutex_lock(ctx->lock);
  ctx->t_conn = connect, ctx->t_send = send, ctx->t_recv = recv;
  ctx->once = false;
  zvk_mutex_unlock(ctx->lock);
  return ctx;
}

int xrpc_packet_status(const xrpc_packet_adt *pkt) { return load_status(pk(pkt)); }
int xrpc_packet_subcode(const xrpc_packet_adt *pkt) { return pk(pkt)->subcode; }
void *xrpc_packet_data(const xrpc_packet_adt *pkt) { return pk(pkt)->user_data; }
int xrpc_status_code(const xrpc_packet_adt *pkt) { return pk(pkt)->status_code; }
int xrpc_fault_code(const xrpc_packet_adt *pkt) { return pk(pkt)->fault_code; }
int xrpc_packet_is_inprogress(const xrpc_packet_adt *pkt) {
  return load_status(pk(pkt)) == XRPC_IN_PROGRESS;
}
xrpc_packet_adt *xrpc_status_set(xrpc_packet_adt *pkt, int status) {
  store_status(pk(pkt), status);
  return pkt;
}
const char *xrpc_module_name(const xrpc_module_adt *mod) {
  return reinterpret_cast<const xrpc_module *>(mod)->name;
}
xrpc_source *xrpc_data_get(xrpc_context *ctx) { return ctx ? &ctx->source : nullptr; }

void xrpc_chain_discard(xrpc_packet_adt **chain) {
  if (!chain) return;
  for (xrpc_packet *p = pk(*chain); p;) {
    xrpc_packet *next = p->next;
    servdir_release(p->dir_slot);
    p->dir_slot = -1;
    zvk_stdc_free(p->url);
    p->url = nullptr;
    p->next = nullptr;
    p = next;
  }
  *chain = nullptr;
}

void xrpc_answer_chain(xrpc_context *ctx, xrpc_packet_adt **chain, xml_read_fn read, void *user) {
  xrpc_context *c = ctx;
  c->batch = c->batch_tail = nullptr;
  for (xrpc_packet *p = pk(*chain); p;) {
    xrpc_packet *next = p->next;
    append(&c->batch, &c->batch_tail, p);
    p = next;
  }
  *chain = nullptr;
  c->batch_status = XRPC_IN_PROGRESS;
  c->batch_subcode = c->batch_fault = 0;
  if (c->batch) parse_answer(c, read, user);
  finish_batch(c);
}

}  // extern "C"

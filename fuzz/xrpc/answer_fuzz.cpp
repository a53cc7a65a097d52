// libFuzzer target of an answer as the RPC layer sees it once deciphered: the first byte chooses
// the batch (a "services.get" packet and up to three packets of a plain module) and the size of
// the pieces the read routine hands out; the rest is the "response" document. Every packet must
// complete exactly once, whatever the document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lud3lib/servdir.h"
#include "lud3lib/stdc.h"
#include "lud3lib/xrpc/xrpc.h"
#include "lud3lib/xrpc/xrpc_local.h"

namespace {

struct source {
  const uint8_t *data;
  size_t size, pos;
  int chunk;
};

int read_src(char *buf, int room, void *user) {
  auto *s = static_cast<source *>(user);
  size_t n = s->size - s->pos;
  if (n > size_t(room)) n = size_t(room);
  if (n > size_t(s->chunk)) n = size_t(s->chunk);
  std::memcpy(buf, s->data + s->pos, n);
  s->pos += n;
  return int(n);
}

struct fz_packet {
  xrpc_packet_adt hdr;  // a services packet keeps its fields behind it too: leave room
  char room[64];
  int completions;
};

size_t g_sink;

void fz_start(xml_parser *p, const char *name, const xml_attr *attrs, xrpc_packet_adt *pkt) {
  g_sink += std::strlen(name) + size_t(xml_get_level(p));
  for (int i = 0; i < xml_attr_length(attrs); i++)
    g_sink += std::strlen(xml_attr_getname_byindex(attrs, i)) +
              std::strlen(xml_attr_getvalue_byindex(attrs, i));
  if (const char *v = xml_attr_getvalue_byname(attrs, "v")) g_sink += size_t(stdc_strtol(v, nullptr, 16));
  if (xml_get_level(p) > 3) xrpc_status_set(pkt, XRPC_ERR_NO_URL);
}
void fz_end(xml_parser *p, const char *, xrpc_packet_adt *pkt) {
  if (xml_get_level(p) == 2) xrpc_status_set(pkt, XRPC_OK);
}
void fz_text(xml_parser *, const char *text, int length, xrpc_packet_adt *) {
  g_sink += std::strlen(text) + size_t(length);
}
int fz_build(xrpc_module_adt *m, char *dst, int room, xrpc_packet_adt *) {
  return stdc_snprintf(dst, size_t(room), "<%s/>", xrpc_module_name(m));
}
void fz_done(xrpc_packet_adt *p) {
  reinterpret_cast<fz_packet *>(p)->completions++;
  g_sink += size_t(xrpc_packet_status(p) + xrpc_fault_code(p) + xrpc_status_code(p));
}

const xrpc_method_ops kOps = {nullptr, fz_build, fz_start, fz_end, fz_text};
const xrpc_method kGet = {"get", nullptr, nullptr, &kOps};
const xrpc_method *const kMethods[] = {&kGet};
xrpc_module_adt g_module;
xrpc_context *g_ctx;

bool setup() {
  if (servdir_create(1024) != 0 || servdir_module_register() != 0 ||
      xrpc_module_add(&g_module, "fz", kMethods, 1, 0) != 0)
    return false;
  g_ctx = xrpc_new(4096, nullptr, nullptr, nullptr);
  return g_ctx != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool ready = setup();
  if (!ready) std::abort();
  if (size < 1) return 0;
  const int with_services = data[0] & 1;
  const int plain = (data[0] >> 1) & 3;
  source src{data + 1, size - 1, 0, 1 + (data[0] >> 3) * 37};

  fz_packet packets[4] = {};
  xrpc_packet_adt *chain = nullptr;
  int applied = 0;
  if (with_services &&
      xrpc_apply(g_ctx, &chain, "services.get", "http://127.0.0.1/", &packets[0].hdr, fz_done,
                 nullptr, static_cast<const char *>(nullptr)) == 0)
    applied = 1;
  const int first_plain = applied;
  for (int i = 0; i < plain; i++)
    if (xrpc_apply(g_ctx, &chain, "fz.get", "http://127.0.0.1/", &packets[first_plain + i].hdr,
                   fz_done, nullptr) == 0)
      applied++;
  xrpc_answer_chain(g_ctx, &chain, read_src, &src);
  for (int i = 0; i < applied; i++)
    if (packets[i].completions != 1) __builtin_trap();
  // Whatever was published stays readable.
  int slot;
  if (const char *u = servdir_lookup("posevent", &slot)) g_sink += std::strlen(u);
  servdir_release(slot);
  return 0;
}

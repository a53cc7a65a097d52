// Answer documents of the online service through the request modules' handlers: the first byte
// picks the method, the rest is the "response" document. Results stay inside their packets.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lud3lib/ludnet3.h"
#include "lud3lib/xrpc/xrpc_local.h"
#include "lud3mod/lud3mod.h"

namespace {

struct feed {
  const uint8_t *data;
  size_t left;
};

int read_feed(char *buf, int room, void *user) {
  auto *f = static_cast<feed *>(user);
  const size_t n = f->left < size_t(room) ? f->left : size_t(room);
  std::memcpy(buf, f->data, n);
  f->data += n;
  f->left -= n;
  return int(n);
}

xrpc_context *context() {
  static xrpc_context *ctx = [] {
    ludnet3_init(nullptr, "", 0);
    ludnet3_numbering_add();
    ludnet3_userdata_add();
    ludnet3_userid_add();
    ludnet3_package_add();
    return xrpc_new(4096, nullptr, nullptr, nullptr);
  }();
  return ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  xrpc_context *ctx = context();
  if (!ctx) return 0;
  feed f{data + 1, size - 1};
  xrpc_packet_adt *chain = nullptr;
  const char *url = "http://127.0.0.1/";
  switch (data[0] % 4) {
    case 0: {
      numbering_assign_packet p{};
      char number[8];
      if (xrpc_apply(ctx, &chain, "numbering.assign", url, &p.hdr, nullptr, nullptr,
                     static_cast<const char *>(nullptr), "l", static_cast<const char *>(nullptr),
                     number, int32_t(sizeof number)) != 0)
        return 0;
      xrpc_answer_chain(ctx, &chain, read_feed, &f);
      if (xrpc_packet_status(&p.hdr) == 0 && std::strlen(number) >= sizeof number) std::abort();
      break;
    }
    case 1: {
      userdata_read_packet p{};
      uint8_t dst[16];
      if (xrpc_apply(ctx, &chain, "userdata.read", url, &p.hdr, nullptr, nullptr,
                     static_cast<const char *>(nullptr), static_cast<const char *>(nullptr), "c",
                     dst, int32_t(sizeof dst)) != 0)
        return 0;
      xrpc_answer_chain(ctx, &chain, read_feed, &f);
      if (p.bytes < 0 || p.bytes > int32_t(sizeof dst)) std::abort();
      if (xrpc_packet_status(&p.hdr) == 0 && p.bytes != int32_t(sizeof dst)) std::abort();
      break;
    }
    case 2: {
      userid_ctou_packet p{};
      if (xrpc_apply(ctx, &chain, "userid.ctou", url, &p.hdr, nullptr, nullptr,
                     static_cast<const char *>(nullptr), "c") != 0)
        return 0;
      xrpc_answer_chain(ctx, &chain, read_feed, &f);
      if (std::memchr(p.user, 0, sizeof p.user) == nullptr) std::abort();
      break;
    }
    default: {
      package_list_packet p{};
      package_item items[2];
      if (xrpc_apply(ctx, &chain, "package.list", url, &p.hdr, nullptr, nullptr,
                     static_cast<const char *>(nullptr), "t", items, int32_t(2)) != 0)
        return 0;
      xrpc_answer_chain(ctx, &chain, read_feed, &f);
      if (p.count < 0 || p.count > 2) std::abort();
      break;
    }
  }
  return 0;
}

// Card numbers ("numbering.assign") and player data ("userdata.read", "userdata.write") of the
// module library, for up to four players in one exchange. Every packet has its own outcome; the
// request is done when all its packets have completed, and its result is the first error.
#include <cstring>

#include "core/log.h"
#include "lud3lib/ludnet3.h"
#include "lud3mod/lud3mod.h"
#include "net/req_local.h"
#include "net/requests.h"

namespace {

constexpr int kPlayers = 4;
constexpr int kApplyRefused = 1;  // a packet the RPC layer did not take

// One multi-packet request: outstanding packets, and per packet either its completion or the
// refusal of its apply.
struct group {
  std::atomic<int32_t> busy{0};
  std::atomic<int32_t> outstanding{0};
  std::atomic<int32_t> result{0};  // -501 when refused, -1 when nothing was applied
  int32_t count = 0;
  uint8_t refused[kPlayers] = {};
  int32_t refused_result = -1;
  const xrpc_packet_adt *packets[kPlayers] = {};
};

group g_numbering, g_userdata;
numbering_assign_packet g_assign[kPlayers];
userdata_read_packet g_read[kPlayers];
userdata_write_packet g_write[kPlayers];
bool g_last_was_read = false;
struct card_block {
  char card[20];  // 16 characters and a terminating zero word
} g_read_cards[kPlayers], g_write_cards[kPlayers];

template <group &G>
void group_done(xrpc_packet_adt *) {
  if (G.outstanding.fetch_sub(1, std::memory_order_acq_rel) == 1) G.busy.store(0, std::memory_order_release);
}

int group_ready(group &g) {
  if (net_get_status(0) != 0) {
    g.result.store(-501);
    return -501;
  }
  return g.busy.load(std::memory_order_acquire) ? -501 : 0;
}

// Applies `count` packets with `apply(i, ctx, &chain)` on one chain and submits them. A failing
// first apply queues nothing (result `refused_result`, -10); a later one submits what was
// applied, and the poller reports the refusal after the others completed.
template <group &G, class Apply>
int group_send(int count, const req_timeouts &t, int refused_result, const xrpc_packet_adt *const *packets,
               Apply apply) {
  xrpc_context *ctx = req_context(t);
  xrpc_packet_adt *chain = nullptr;
  G.count = count;
  G.refused_result = refused_result;
  for (int i = 0; i < kPlayers; i++) {
    G.refused[i] = 0;
    G.packets[i] = packets[i];
  }
  G.result.store(0);
  int applied = 0;
  for (; applied < count; applied++) {
    if (!ctx || apply(applied, ctx, &chain) != 0) break;
  }
  if (applied == 0) {
    G.result.store(refused_result);
    return -10;
  }
  for (int i = applied; i < count; i++) G.refused[i] = kApplyRefused;
  G.outstanding.store(applied, std::memory_order_relaxed);
  G.busy.store(1, std::memory_order_release);
  req_submit(ctx, &chain);
  return 0;
}

// 0 busy, -1 / -501 / -10 of a sender that queued nothing, the first packet's error, or 1.
int group_poll(const group &g) {
  if (g.busy.load(std::memory_order_acquire)) return 0;
  const int32_t r = g.result.load();
  if (r != 0) return r < 0 ? r : -r;
  for (int i = 0; i < g.count; i++) {
    const int s = g.refused[i] ? g.refused_result : xrpc_packet_status(g.packets[i]);
    if (s != 0) return s < 0 ? s : -s;
  }
  return 1;
}

bool args_ok(const void *data, int data_size, const char *cards, int card_stride, int count) {
  return data && cards && data_size > 0 && card_stride >= 16 && count >= 1 && count <= kPlayers;
}

void fill_cards(card_block *blocks, const char *cards, int card_stride, int count) {
  for (int i = 0; i < count; i++) {
    std::memset(blocks[i].card, 0, sizeof blocks[i].card);
    std::memcpy(blocks[i].card, cards + i * card_stride, 16);
  }
}

template <class P>
const xrpc_packet_adt *const *headers(P *packets) {
  static const xrpc_packet_adt *h[kPlayers];
  for (int i = 0; i < kPlayers; i++) h[i] = &packets[i].hdr;
  return h;
}

}  // namespace

int req_numbering_assign(char *records, int record_size, int count) {
  if (int r = group_ready(g_numbering); r != 0) return r;
  if (!records || record_size <= 16 || count < 1 || count > kPlayers) return -10;
  const char *sic = net_get_sicstr();
  return group_send<g_numbering>(count, {20, 10, 10}, -1, headers(g_assign),
                                 [&](int i, xrpc_context *ctx, xrpc_packet_adt **chain) {
                                   g_assign[i] = {};
                                   return xrpc_apply(ctx, chain, "numbering.assign", req_url(), &g_assign[i].hdr,
                                                     group_done<g_numbering>, &g_assign[i], sic, "cardv1",
                                                     "card16m10", records + i * record_size,
                                                     int32_t(record_size));
                                 });
}

int req_numbering_assign_poll() { return group_poll(g_numbering); }

int req_userdata_read(void *data, int data_size, const char *cards, int card_stride, int count) {
  if (int r = group_ready(g_userdata); r != 0) return r;
  if (!args_ok(data, data_size, cards, card_stride, count)) return -10;
  fill_cards(g_read_cards, cards, card_stride, count);
  g_last_was_read = true;
  const char *sic = net_get_sicstr();
  auto *bytes = static_cast<uint8_t *>(data);
  return group_send<g_userdata>(count, {30, 30, 30}, -1, headers(g_read),
                                [&](int i, xrpc_context *ctx, xrpc_packet_adt **chain) {
                                  g_read[i] = {};
                                  return xrpc_apply(ctx, chain, "userdata.read", req_url(), &g_read[i].hdr,
                                                    group_done<g_userdata>, &g_read[i], sic,
                                                    static_cast<const char *>(nullptr), g_read_cards[i].card,
                                                    bytes + i * data_size, int32_t(data_size));
                                });
}

int req_userdata_read_poll(int *codes) {
  const int r = group_poll(g_userdata);
  if (r != 0 && codes && g_last_was_read) {
    for (int i = 0; i < g_userdata.count; i++) {
      const int s = g_userdata.refused[i] || g_userdata.result.load() != 0 ? -1 : xrpc_status_code(&g_read[i].hdr);
      codes[i] = s == 0 || s == 109 || s == 110 ? s : -1000;
    }
  }
  return r;
}

int hbl3_usersdata_write_bg(void *data, int data_size, const char *cards, int card_stride, int count) {
  if (int r = group_ready(g_userdata); r != 0) {
    sys_log("!!!  ludnet no connect   !!!\n");
    return r;
  }
  if (!args_ok(data, data_size, cards, card_stride, count)) return -10;
  fill_cards(g_write_cards, cards, card_stride, count);
  g_last_was_read = false;
  const char *sic = net_get_sicstr();
  const auto *bytes = static_cast<const uint8_t *>(data);
  int failed = 0;
  const int r = group_send<g_userdata>(count, {30, 30, 30}, -10, headers(g_write),
                                       [&](int i, xrpc_context *ctx, xrpc_packet_adt **chain) {
                                         g_write[i] = {};
                                         const int a = xrpc_apply(
                                             ctx, chain, "userdata.write", req_url(), &g_write[i].hdr,
                                             group_done<g_userdata>, &g_write[i], sic,
                                             static_cast<const char *>(nullptr), g_write_cards[i].card,
                                             bytes + i * data_size, int32_t(data_size), int32_t(0));
                                         if (a != 0) failed = a;
                                         return a;
                                       });
  if (failed != 0) sys_log("%s fail: -101 (%d)\n", "hbl3_usersdata_write_bg", failed);
  if (r == 0 && failed == 0) sys_log("xrpc_apply success.\n");
  return r;
}

int req_userdata_write_poll() { return group_poll(g_userdata); }

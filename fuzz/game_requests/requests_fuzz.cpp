// The game's requests answered by arbitrary documents: the first byte picks the request (or the
// text conversions), the rest is the "response" document (or the text). Outputs must stay
// inside their buffers, terminated, with counts in range.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lud3lib/ludnet3.h"
#include "lud3lib/xrpc/xrpc_local.h"
#include "lud3mod/lud3mod.h"
#include "net/req_local.h"
#include "net/requests.h"

// The links of the online client and the program the requests use.
int net_get_status(int) { return 0; }
ludnet3_instance *net_get_instance() { return nullptr; }
const char *net_get_sicstr() { return "J42:J:A:A"; }
const char *net_get_machine_id_string() { return "0123456789ABCDEF0123"; }
int net_is_develop_client() { return 0; }
uint8_t net_get_maintenance() { return 0; }
void net_set_maintenance(int) {}
void cfg_copy_shop_name(char *out33) { std::strcpy(out33, "\x82\xa0" "SHOP"); }
int cfg_get_setting_area() { return 13; }
int cfg_get_show_shop_name() { return 1; }
void sys_log(const char *, ...) {}

namespace {

struct feed {
  const uint8_t *data;
  size_t left;
} g_feed;

int read_feed(char *buf, int room, void *) {
  const size_t n = g_feed.left < size_t(room) ? g_feed.left : size_t(room);
  std::memcpy(buf, g_feed.data, n);
  g_feed.data += n;
  g_feed.left -= n;
  return int(n);
}

void answer(xrpc_context *ctx, xrpc_packet_adt **chain) { xrpc_answer_chain(ctx, chain, read_feed, nullptr); }

req_rpc_hooks g_hooks;

bool setup() {
  ludnet3_init(nullptr, "", 0);
  ludnet3_numbering_add();
  ludnet3_userdata_add();
  for (auto reg : {req_persorank_register, req_stgtarget_register, req_locainfo_register,
                   req_eventschdl_register, req_servmainte_register})
    reg();
  g_hooks = {xrpc_new(4096, nullptr, nullptr, nullptr), "http://127.0.0.1/+", answer};
  req_set_rpc_hooks(&g_hooks);
  return g_hooks.ctx != nullptr;
}

void check_text(const char *s, size_t size) {
  if (!std::memchr(s, 0, size)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool up = setup();
  if (!up || size < 1) return 0;
  g_feed = {data + 1, size - 1};
  const int pick = data[0] % 11;
  switch (pick) {
    case 0: {
      if (req_locainfo_regist() == 0 && req_locainfo_regist_poll() == 0) std::abort();
      break;
    }
    case 1: {
      event_entry ev[3];
      int count = -1;
      if (req_eventschdl_get(ev, 3) == 0 && (req_eventschdl_get_poll(&count) == 0 || count < 0 || count > 3))
        std::abort();
      break;
    }
    case 2: {
      int mainte = 0;
      if (req_servmainte_get() == 0) req_servmainte_get_poll(&mainte);
      break;
    }
    case 3: {
      char recs[4 * 17];
      if (req_numbering_assign(recs, 17, 1 + data[0] / 11 % 4) == 0 && req_numbering_assign_poll() == 1)
        for (int i = 0; i < 1 + data[0] / 11 % 4; i++) check_text(recs + i * 17, 17);
      break;
    }
    case 4: {
      static uint8_t player[4 * 152];
      const char cards[] = "CARD000000000001CARD000000000002CARD000000000003CARD000000000004";
      int codes[4];
      const int n = 1 + data[0] / 11 % 4;
      if (req_userdata_read(player, 152, cards, 16, n) == 0) {
        if (req_userdata_read_poll(codes) == 0) std::abort();
        for (int i = 0; i < n; i++)
          if (codes[i] != 0 && codes[i] != 109 && codes[i] != 110 && codes[i] != -1000) std::abort();
      }
      if (hbl3_usersdata_write_bg(player, 152, cards, 16, n) == 0 && req_userdata_write_poll() == 0) std::abort();
      break;
    }
    case 5: {
      perso_rank_entry r{};
      std::memset(&r, 'A', sizeof r);
      if (req_persorank_regist(&r) == 0) req_persorank_regist_poll();
      break;
    }
    case 6: {
      int grade;
      if (req_persorank_grade("CARD000000000001") == 0) req_persorank_grade_poll(&grade);
      break;
    }
    case 7: {
      static uint8_t buf[kNationalRankBytes];
      if (req_persorank_general(buf, 2, 13, 30) == 0 && req_persorank_general_poll() == 1) {
        int32_t lute, majr;
        std::memcpy(&lute, buf, 4);
        std::memcpy(&majr, buf + 4, 4);
        if (lute < 0 || lute > kNationalLuteMax || majr < 0 || majr > kNationalRankRows - kNationalMajrFirst)
          std::abort();
      }
      break;
    }
    case 8: {
      stage_target_row rows[3];
      std::memset(rows, 0, sizeof rows);
      int count = -1;
      if (req_stgtarget_get(rows, 1, 0, 0, 0) == 0 && req_stgtarget_get_poll(&count) == 1) {
        if (count < 0 || count > 3) std::abort();
        for (const auto &r : rows) {
          check_text(r.name, sizeof r.name);
          check_text(r.location, sizeof r.location);
        }
      }
      break;
    }
    case 9: {
      stage_target_entry t{};
      std::memset(&t, 'B', sizeof t);
      if (req_stgtarget_regist(&t, 1, 0) == 0) req_stgtarget_regist_poll();
      break;
    }
    default: {
      // Bytes through both conversions, into a size taken from the input.
      char src[600];
      const size_t n = size - 1 < sizeof src - 1 ? size - 1 : sizeof src - 1;
      std::memcpy(src, data + 1, n);
      src[n] = 0;
      const int dsize = 1 + data[0] / 11 % 64;
      char out[64], back[64];
      const int r = sjis_to_euc(out, dsize, src);
      check_text(out, size_t(dsize));
      if (r == 0 && sjis_to_euc(out, dsize, src) == 0 && euc_to_sjis(back, 64, out) == 0 && std::strcmp(back, src))
        std::abort();  // what converts comes back
      euc_to_sjis(out, dsize, src);
      check_text(out, size_t(dsize));
      break;
    }
  }
  return 0;
}

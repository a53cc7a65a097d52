// "LocaInfo": the cabinet's location registration.
#include <cstring>

#include "core/settings.h"
#include "lud3lib/stdc.h"
#include "net/req_local.h"
#include "net/requests.h"

namespace {

// Registers the cabinet's location with the server, sending the shop name, machine id, area values
// and a display flag as attributes of one request element. req_locainfo_regist fills a record,
// regist_prepare copies it into the static packet, and regist_build writes the request from that
// copy. The answer's "miss" stays in the packet, and req_locainfo_regist_poll reports the outcome.
struct locainfo_record {
  char shop_name[34];  // Shift-JIS
  char machine_id[22];
  int32_t pf, ar;
  uint8_t ud;
};

struct locainfo_packet {
  req_packet base;
  locainfo_record rec;
  int32_t miss;
};

req_state g_state;
locainfo_packet g_packet;
xrpc_module_adt g_module;

int regist_prepare(xrpc_packet_adt *pkt, va_list ap) {
  auto *k = req_as<locainfo_packet>(pkt);
  // req_send_one passes the id string ahead of the block, so it must be taken off first. A null
  // string is not passed at all, and this order would then no longer match.
  va_arg(ap, const char *);  // software id string
  const auto *rec = va_arg(ap, const locainfo_record *);
  if (!rec) return -1;
  // The record is a local of req_locainfo_regist, so the packet needs its own copy.
  k->rec = *rec;
  return 0;
}

int regist_build(xrpc_module_adt *mod, char *dst, int room, xrpc_packet_adt *pkt) {
  auto *k = req_as<locainfo_packet>(pkt);
  req_start_packet(k->base);
  k->miss = 0;
  char lc[34];
  sjis_to_euc(lc, int(sizeof lc), k->rec.shop_name);  // empty when it does not convert
  req_out o(dst, room);
  o.open(mod, "regist");
  o.attr("lc", lc);
  o.attr("id", k->rec.machine_id);
  o.attr("pf", k->rec.pf);
  o.attr("ar", k->rec.ar);
  o.attr("ud", int32_t(k->rec.ud));
  return o.close();
}

void regist_start(xml_parser *, const char *name, const xml_attr *attrs, xrpc_packet_adt *pkt) {
  auto *k = req_as<locainfo_packet>(pkt);
  if (req_start_depth(k->base, name, nullptr) == 1) k->miss = req_attr_int(attrs, "miss", 0);
}

void regist_end(xml_parser *, const char *, xrpc_packet_adt *pkt) {
  req_end_depth(req_as<locainfo_packet>(pkt)->base);
}

const xrpc_method_ops kRegistOps = {regist_prepare, regist_build, regist_start, regist_end, nullptr};
const xrpc_method kRegist = {"regist", "local", "LocaInfo", &kRegistOps};
const xrpc_method *const kMethods[] = {&kRegist};

}  // namespace

int req_locainfo_register() {
  return req_module_add(&g_module, "LocaInfo", kMethods, 1);
}

int req_locainfo_regist() {
  if (int r = req_check_ready(g_state); r != 0) return r;
  locainfo_record rec{};
  char name[33];
  cfg_copy_shop_name(name);
  stdc_strlcpy(rec.shop_name, name, sizeof rec.shop_name);
  stdc_strlcpy(rec.machine_id, net_get_machine_id_string(), sizeof rec.machine_id);
  rec.pf = cfg_get_setting_area();
  // Derived from the pf just read, so pf has to be filled first.
  rec.ar = net_get_prefecture_area(rec.pf);
  // Inverted: 1 when the shop name is not to be shown, 0 when it is.
  rec.ud = cfg_get_show_shop_name() ? 0 : 1;
  return req_send_one(g_state, g_packet.base, "LocaInfo.regist", {30, 20, 20}, -1, net_get_sicstr(), &rec);
}

int req_locainfo_regist_poll() { return req_poll(g_state); }


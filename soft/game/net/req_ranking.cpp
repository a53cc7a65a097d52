// "PersoRank" (personal and national rankings) and "StgTarget" (stage targets), and the
// prefecture tables.
#include <cstring>
#include <string_view>

#include "core/log.h"
#include "lud3lib/stdc.h"
#include "net/req_local.h"
#include "net/requests.h"

namespace {

// ---- prefectures ----

const char *const kPrefectureNames[50] = {
    "\x96\xA2\x90\xDD\x92\xE8",  // not set
    "\x96\x6B\x8A\x43\x93\xB9",  // 1
    "\x90\xC2\x90\x58",  // 2
    "\x8A\xE2\x8E\xE8",  // 3
    "\x8B\x7B\x8F\xE9",  // 4
    "\x8F\x48\x93\x63",  // 5
    "\x8E\x52\x8C\x60",  // 6
    "\x95\x9F\x93\x87",  // 7
    "\x88\xEF\x8F\xE9",  // 8
    "\x93\xC8\x96\xD8",  // 9
    "\x8C\x51\x94\x6E",  // 10
    "\x8D\xE9\x8B\xCA",  // 11
    "\x90\xE7\x97\x74",  // 12
    "\x93\x8C\x8B\x9E",  // 13
    "\x90\x5F\x93\xDE\x90\xEC",  // 14
    "\x90\x56\x8A\x83",  // 15
    "\x95\x78\x8E\x52",  // 16
    "\x90\xCE\x90\xEC",  // 17
    "\x95\x9F\x88\xE4",  // 18
    "\x8E\x52\x97\x9C",  // 19
    "\x92\xB7\x96\xEC",  // 20
    "\x8A\xF2\x95\x8C",  // 21
    "\x90\xC3\x89\xAA",  // 22
    "\x88\xA4\x92\x6D",  // 23
    "\x8E\x4F\x8F\x64",  // 24
    "\x8E\xA0\x89\xEA",  // 25
    "\x8B\x9E\x93\x73",  // 26
    "\x91\xE5\x8D\xE3",  // 27
    "\x95\xBA\x8C\xC9",  // 28
    "\x93\xDE\x97\xC7",  // 29
    "\x98\x61\x89\xCC\x8E\x52",  // 30
    "\x92\xB9\x8E\xE6",  // 31
    "\x93\x87\x8D\xAA",  // 32
    "\x89\xAA\x8E\x52",  // 33
    "\x8D\x4C\x93\x87",  // 34
    "\x8E\x52\x8C\xFB",  // 35
    "\x93\xBF\x93\x87",  // 36
    "\x8D\x81\x90\xEC",  // 37
    "\x88\xA4\x95\x51",  // 38
    "\x8D\x82\x92\x6D",  // 39
    "\x95\x9F\x89\xAA",  // 40
    "\x8D\xB2\x89\xEA",  // 41
    "\x92\xB7\x8D\xE8",  // 42
    "\x8C\x46\x96\x7B",  // 43
    "\x91\xE5\x95\xAA",  // 44
    "\x8B\x7B\x8D\xE8",  // 45
    "\x8E\xAD\x8E\x99\x93\x87",  // 46
    "\x89\xAB\x93\xEA",  // 47
    "\x8D\x81\x8D\x60",  // 48
    "\x91\xE4\x98\x70",  // 49
};

bool is(const char *name, const char *expected) { return std::string_view(name) == expected; }

// A Shift-JIS field of the game's record, terminated, then into EUC-JP (empty when it fails).
template <size_t N>
void field_to_euc(char *dst, int size, const char (&field)[N]) {
  char text[N + 1];
  std::memcpy(text, field, N);
  text[N] = 0;
  sjis_to_euc(dst, size, text);
}

// ---- PersoRank ----

struct regist_packet {
  req_packet base;
  perso_rank_entry rec;
  char gi[22];
  int16_t nr;
};
struct card_packet {  // grade and rank
  req_packet base;
  char ci[17];
  int32_t value;  // the grade, or the rank
};
struct general_args {
  uint8_t *buffer;
  int32_t area, prefecture, nr;
};
struct general_packet {
  req_packet base;
  general_args args;
  int32_t lute, majr;
};
struct get_packet {
  req_packet base;
  int32_t opt, nr;
  int32_t rows;
};

req_state g_regist_state, g_grade_state, g_general_state, g_get_state, g_rank_state;
regist_packet g_regist;
card_packet g_grade, g_rank;
general_packet g_general;
get_packet g_get;
xrpc_module_adt g_persorank_module, g_stgtarget_module;

void base_end(xml_parser *, const char *, xrpc_packet_adt *pkt) { req_end_depth(*req_as<req_packet>(pkt)); }

int regist_prepare(xrpc_packet_adt *pkt, va_list ap) {
  auto *k = req_as<regist_packet>(pkt);
  va_arg(ap, const char *);
  const auto *rec = va_arg(ap, const perso_rank_entry *);
  if (!rec) return -1;
  k->rec = *rec;
  stdc_strlcpy(k->gi, net_get_machine_id_string(), sizeof k->gi);
  return 0;
}

int regist_build(xrpc_module_adt *mod, char *dst, int room, xrpc_packet_adt *pkt) {
  auto *k = req_as<regist_packet>(pkt);
  req_start_packet(k->base);
  k->nr = -1;
  const perso_rank_entry &r = k->rec;
  char nm[24], ci[17];
  field_to_euc(nm, int(sizeof nm), r.nm);
  std::memcpy(ci, r.ci, 16);
  ci[16] = 0;
  req_out o(dst, room);
  o.open(mod, "regist");
  o.attr("nm", nm);
  o.attr("sc", r.sc);
  o.attr("de", int32_t(r.de));
  o.attr("ed", int32_t(r.ed));
  o.attr("cb", int32_t(r.cb));
  o.attr("kp", r.kp);
  o.attr("kt", r.kt);
  o.attr("kh", r.kh);
  o.attr("kv", r.kv);
  o.attr("gi", k->gi);
  o.attr("ct", r.ct);
  o.attr("ci", ci);
  return o.close();
}

void regist_start(xml_parser *, const char *name, const xml_attr *attrs, xrpc_packet_adt *pkt) {
  auto *k = req_as<regist_packet>(pkt);
  if (req_start_depth(k->base, name, nullptr) == 1) {
    k->nr = int16_t(req_attr_int(attrs, "nr", -1));
    sys_log("regist nr = %d\n", int(k->nr));
  }
}

int card_prepare(xrpc_packet_adt *pkt, va_list ap) {
  auto *k = req_as<card_packet>(pkt);
  va_arg(ap, const char *);
  const char *ci = va_arg(ap, const char *);
  if (!ci) return -1;
  stdc_strlcpy(k->ci, ci, sizeof k->ci);
  return 0;
}

template <const char *Method>
int card_build(xrpc_module_adt *mod, char *dst, int room, xrpc_packet_adt *pkt) {
  auto *k = req_as<card_packet>(pkt);
  req_start_packet(k->base);
  k->value = -1;
  req_out o(dst, room);
  o.open(mod, Method);
  o.attr("ci", k->ci);
  return o.close();
}

void grade_start(xml_parser *, const char *name, const xml_attr *attrs, xrpc_packet_adt *pkt) {
  auto *k = req_as<card_packet>(pkt);
  if (req_start_depth(k->base, name, "PersoRank") == 2 && is(name, "grade"))
    k->value = req_attr_int(attrs, "gr", -1);
}

void rank_start(xml_parser *, const char *name, const xml_attr *attrs, xrpc_packet_adt *pkt) {
  auto *k = req_as<card_packet>(pkt);
  if (req_start_depth(k->base, name, nullptr) == 2 && is(name, "rank")) {
    const int32_t rk = req_attr_int(attrs, "rk", 0);
    k->value = rk == 0 ? -1 : rk;
  }
}

int general_prepare(xrpc_packet_adt *pkt, va_list ap) {
  auto *k = req_as<general_packet>(pkt);
  const auto *a = va_arg(ap, const general_args *);
  if (!a || !a->buffer) return -1;
  k->args = *a;
  return 0;
}

int general_build(xrpc_module_adt *mod, char *dst, int room, xrpc_packet_adt *pkt) {
  auto *k = req_as<general_packet>(pkt);
  req_start_packet(k->base);
  k->lute = k->majr = 0;
  req_out o(dst, room);
  o.open(mod, "general");
  o.attr("ar", k->args.area);
  o.attr("pr", k->args.prefecture);
  o.attr("nr", k->args.nr);
  return o.close();
}

// A national row from an element's attributes; what is absent stays empty or 0.
void fill_national_row(uint8_t *buffer, int index, const xml_attr *attrs) {
  national_rank_row row{};
  req_attr_text(attrs, "nm", row.name, 11);
  row.score = req_attr_int(attrs, "sc", 0);
  row.flag = uint8_t(req_attr_int(attrs, "pr", 0));
  row.ud = uint8_t(req_attr_int(attrs, "ud", 0));
  req_attr_text(attrs, "lo", row.location, int(sizeof row.location));
  std::memcpy(buffer + 8 + index * int(sizeof row), &row, sizeof row);
}

void general_start(xml_parser *, const char *name, const xml_attr *attrs, xrpc_packet_adt *pkt) {
  auto *k = req_as<general_packet>(pkt);
  req_packet &p = k->base;
  if (minstack_peek(&p.depth) == 0 && xrpc_status_code(pkt) == 0 && is(name, "PersoRank")) {
    if (const char *ec = xml_attr_getvalue_byname(attrs, "ec")) {
      int32_t code = 0;
      req_attr_int_into(attrs, "ec", &code);
      (void)ec;
      xrpc_status_set(pkt, code);
      p.bad = true;
      minstack_push(&p.depth, REQ_DEEP);
      return;
    }
  }
  switch (req_start_depth(p, name, "PersoRank")) {
    case 1:
      fill_national_row(k->args.buffer, 0, attrs);
      break;
    case 2:
      if (is(name, "gnrl")) {
        const int area = net_get_prefecture_area(req_attr_int(attrs, "pr", 0));
        if (area >= 1 && area <= 7) fill_national_row(k->args.buffer, area, attrs);
      } else if (is(name, "lute")) {
        if (k->lute < kNationalLuteMax) fill_national_row(k->args.buffer, kNationalLuteFirst + k->lute++, attrs);
      } else if (is(name, "majr")) {
        if (k->majr < k->args.nr && kNationalMajrFirst + k->majr < kNationalRankRows)
          fill_national_row(k->args.buffer, kNationalMajrFirst + k->majr++, attrs);
      }
      break;
  }
}

int get_prepare(xrpc_packet_adt *pkt, va_list ap) {
  auto *k = req_as<get_packet>(pkt);
  va_arg(ap, const char *);
  k->opt = va_arg(ap, int32_t);
  k->nr = va_arg(ap, int32_t);
  return 0;
}

int get_build(xrpc_module_adt *mod, char *dst, int room, xrpc_packet_adt *pkt) {
  auto *k = req_as<get_packet>(pkt);
  req_start_packet(k->base);
  k->rows = 0;
  req_out o(dst, room);
  o.open(mod, "get");
  o.attr("opt", k->opt);
  o.attr("nr", k->nr);
  return o.close();
}

// The game keeps no rows of "get"; the rows are counted up to "nr".
void get_start(xml_parser *, const char *name, const xml_attr *attrs, xrpc_packet_adt *pkt) {
  auto *k = req_as<get_packet>(pkt);
  switch (req_start_depth(k->base, name, nullptr)) {
    case 1:
      k->nr = req_attr_int(attrs, "nr", -1);
      k->rows = 0;
      break;
    case 2:
      if (is(name, "rkr") && k->rows < k->nr) k->rows++;
      break;
  }
}

constexpr char kGrade[] = "grade", kRank[] = "rank";
const xrpc_method_ops kGetOps = {get_prepare, get_build, get_start, base_end, nullptr};
const xrpc_method_ops kRegistOps = {regist_prepare, regist_build, regist_start, base_end, nullptr};
const xrpc_method_ops kRankOps = {card_prepare, card_build<kRank>, rank_start, base_end, nullptr};
const xrpc_method_ops kGradeOps = {card_prepare, card_build<kGrade>, grade_start, base_end, nullptr};
const xrpc_method_ops kGeneralOps = {general_prepare, general_build, general_start, base_end, nullptr};
const xrpc_method kPrGet = {"get", "local", "PersoRank", &kGetOps};
const xrpc_method kPrRegist = {"regist", "local", "PersoRank", &kRegistOps};
const xrpc_method kPrRank = {"rank", "local", "PersoRank", &kRankOps};
const xrpc_method kPrGrade = {"grade", "local", "PersoRank", &kGradeOps};
const xrpc_method kPrGeneral = {"general", "local", "PersoRank", &kGeneralOps};
const xrpc_method *const kPersoRankMethods[] = {&kPrGet, &kPrRegist, &kPrRank, &kPrGrade, &kPrGeneral};

// ---- StgTarget ----

constexpr int kTargetRows = 3;

struct target_get_args {
  stage_target_row *rows;
  int32_t st, rt, sk, up;
};
struct target_get_packet {
  req_packet base;
  target_get_args args;
  int32_t count;
};
struct target_regist_packet {
  req_packet base;
  stage_target_entry rec;
  int32_t dc_low, dc_high;
  char gi[22];
  int32_t ins;
};
struct target_regist_args {
  const stage_target_entry *rec;
  int32_t dc_low, dc_high;
};

req_state g_target_state;  // shared by both methods
target_get_packet g_target_get;
target_regist_packet g_target_regist;

int target_get_prepare(xrpc_packet_adt *pkt, va_list ap) {
  auto *k = req_as<target_get_packet>(pkt);
  va_arg(ap, const char *);
  const auto *a = va_arg(ap, const target_get_args *);
  if (!a || !a->rows) return -1;
  k->args = *a;
  k->count = 0;
  return 0;
}

int target_get_build(xrpc_module_adt *mod, char *dst, int room, xrpc_packet_adt *pkt) {
  auto *k = req_as<target_get_packet>(pkt);
  req_start_packet(k->base);
  k->count = 0;
  req_out o(dst, room);
  o.open(mod, "get");
  o.attr("st", k->args.st);
  o.attr("rt", k->args.rt);
  o.attr("sk", k->args.sk);
  o.attr("up", k->args.up);
  return o.close();
}

void target_get_start(xml_parser *, const char *name, const xml_attr *attrs, xrpc_packet_adt *pkt) {
  auto *k = req_as<target_get_packet>(pkt);
  switch (req_start_depth(k->base, name, "StgTarget")) {
    case 1:
      k->args.rows[0].st = req_attr_int(attrs, "st", -1);
      k->args.rows[0].sk = req_attr_int(attrs, "sk", -1);
      k->count = 0;
      break;
    case 2: {
      if (!is(name, "target") || xml_attr_getvalue_byname(attrs, "miss") || k->count >= kTargetRows) break;
      stage_target_row &r = k->args.rows[k->count++];
      req_attr_int_into(attrs, "rt", &r.rt);
      req_attr_int_into(attrs, "v1", &r.v1);
      req_attr_int_into(attrs, "v2", &r.v2);
      req_attr_int_into(attrs, "v3", &r.v3);
      req_attr_int_into(attrs, "v4", &r.v4);
      req_attr_int_into(attrs, "pf", &r.pf);
      int32_t dc;
      if (req_attr_int_into(attrs, "dc", &dc)) r.dc = dc;
      req_attr_text(attrs, "nm", r.name, int(sizeof r.name));
      if (req_attr_int(attrs, "ud", 0) != 0) {
        r.no_location = 1;
        r.location[0] = 0;
      } else {
        r.no_location = 0;
        req_attr_text(attrs, "lc", r.location, int(sizeof r.location));
      }
      break;
    }
  }
}

int target_regist_prepare(xrpc_packet_adt *pkt, va_list ap) {
  auto *k = req_as<target_regist_packet>(pkt);
  va_arg(ap, const char *);
  const auto *a = va_arg(ap, const target_regist_args *);
  if (!a || !a->rec) return -1;
  k->rec = *a->rec;
  if (net_is_develop_client()) k->rec.v4 = 1;
  k->dc_low = a->dc_low;
  k->dc_high = a->dc_high;
  stdc_strlcpy(k->gi, net_get_machine_id_string(), sizeof k->gi);
  return 0;
}

int target_regist_build(xrpc_module_adt *mod, char *dst, int room, xrpc_packet_adt *pkt) {
  auto *k = req_as<target_regist_packet>(pkt);
  req_start_packet(k->base);
  k->ins = 0;
  const stage_target_entry &r = k->rec;
  char nm[24];
  field_to_euc(nm, int(sizeof nm), r.name);
  req_out o(dst, room);
  o.open(mod, "regist");
  o.attr("st", r.st);
  o.attr("rt", r.rt);
  o.attr("v1", r.v1);
  o.attr("v2", r.v2);
  o.attr("v3", r.v3);
  o.attr("v4", r.v4);
  o.attr("nm", nm);
  o.attr("sk", r.sk);
  o.attr("gi", k->gi);
  o.attr("dc", k->dc_low);  // the high word is not sent
  return o.close();
}

void target_regist_start(xml_parser *, const char *name, const xml_attr *attrs, xrpc_packet_adt *pkt) {
  auto *k = req_as<target_regist_packet>(pkt);
  if (req_start_depth(k->base, name, nullptr) == 1) k->ins = req_attr_int(attrs, "ins", 0);
}

const xrpc_method_ops kTargetGetOps = {target_get_prepare, target_get_build, target_get_start, base_end, nullptr};
const xrpc_method_ops kTargetRegistOps = {target_regist_prepare, target_regist_build, target_regist_start,
                                          base_end, nullptr};
const xrpc_method kTgGet = {"get", "local", "StgTarget", &kTargetGetOps};
const xrpc_method kTgRegist = {"regist", "local", "StgTarget", &kTargetRegistOps};
const xrpc_method *const kStgTargetMethods[] = {&kTgGet, &kTgRegist};

}  // namespace

const char *net_get_prefecture_name(int code) { return kPrefectureNames[code >= 1 && code <= 49 ? code : 0]; }

int net_get_prefecture_area(int code) {
  static const int kFirstOfArea[] = {1, 8, 15, 25, 31, 40, 48, 50};
  if (code < 1 || code > 49) return 0;
  int area = 1;
  while (code >= kFirstOfArea[area]) area++;
  return area;
}

int req_persorank_register() { return req_module_add(&g_persorank_module, "PersoRank", kPersoRankMethods, 5); }
int req_stgtarget_register() { return req_module_add(&g_stgtarget_module, "StgTarget", kStgTargetMethods, 2); }

int req_persorank_regist(const perso_rank_entry *record) {
  if (int r = req_check_ready(g_regist_state); r != 0) return r;
  if (!record) return -10;
  return req_send_one(g_regist_state, g_regist.base, "PersoRank.regist", {20, 15, 15}, -1, net_get_sicstr(),
                      const_cast<perso_rank_entry *>(record));
}

int req_persorank_regist_poll() { return req_poll(g_regist_state); }

int req_persorank_grade(const char *card_number) {
  if (int r = req_check_ready(g_grade_state); r != 0) return r;
  if (!card_number || !card_number[0]) {
    g_grade_state.result.store(-1);
    return 0;
  }
  return req_send_one(g_grade_state, g_grade.base, "PersoRank.grade", {15, 10, 10}, -100, net_get_sicstr(),
                      const_cast<char *>(card_number));
}

int req_persorank_grade_poll(int *grade) {
  const int r = req_poll(g_grade_state);
  if (r == 1 && grade) *grade = g_grade.value;
  return r;
}

int req_persorank_general(void *buffer, int area, int prefecture, int nr) {
  if (int r = req_check_ready(g_general_state); r != 0) return r;
  if (!buffer) return -10;
  general_args a = {static_cast<uint8_t *>(buffer), area, prefecture, nr};
  return req_send_one(g_general_state, g_general.base, "PersoRank.general", {15, 10, 10}, -100, nullptr, &a);
}

int req_persorank_general_poll() {
  const int r = req_poll(g_general_state);
  if (r == 1) {
    std::memcpy(g_general.args.buffer, &g_general.lute, 4);
    std::memcpy(g_general.args.buffer + 4, &g_general.majr, 4);
  }
  return r;
}

int req_persorank_get_poll(int *row_count) {
  const int r = req_poll(g_get_state);
  if (r == 1 && row_count) *row_count = g_get.rows;
  return r;
}

int req_persorank_rank_poll(int *rank) {
  const int r = req_poll(g_rank_state);
  if (r == 1 && rank) *rank = g_rank.value;
  return r;
}

int req_stgtarget_get(stage_target_row *rows, int st, int rt, int sk, int up) {
  if (int r = req_check_ready(g_target_state); r != 0) return r;
  if (!rows) return -10;
  target_get_args a = {rows, st, rt, sk, up};
  return req_send_one(g_target_state, g_target_get.base, "StgTarget.get", {30, 20, 20}, -1, net_get_sicstr(), &a);
}

int req_stgtarget_get_poll(int *count) {
  const int r = req_poll(g_target_state);
  if (count) {
    if (r == 1) *count = g_target_get.count;
    else if (r < 0) *count = -1;
  }
  return r;
}

int req_stgtarget_regist(const stage_target_entry *record, int32_t dc_low, int32_t dc_high) {
  if (int r = req_check_ready(g_target_state); r != 0) return r;
  if (!record) return -10;
  target_regist_args a = {record, dc_low, dc_high};
  return req_send_one(g_target_state, g_target_regist.base, "StgTarget.regist", {30, 20, 20}, -1,
                      net_get_sicstr(), &a);
}

int req_stgtarget_regist_poll() { return req_poll(g_target_state); }

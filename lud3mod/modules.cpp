// The request modules "numbering", "userdata", "userid" and "package".
#include <cstdarg>

#include "lud3lib/stdc.h"
#include "lud3lib/xml.h"
#include "lud3mod/lud3mod.h"
#include "platform/zvk/zvk.h"

namespace {

constexpr int kPiece = 512;  // data bytes per "b" element of a write
enum { D_MODULE = 1, D_CHILD = 2 };

template <class P>
P *as(xrpc_packet_adt *p) {
  return reinterpret_cast<P *>(p);
}

// Argument errors are reported with the place and the expression; the request is refused.
#define REQUIRE(expr)                                                \
  do {                                                               \
    if (!(expr)) {                                                   \
      zvk_util_assertion_failed("lud3mod/modules.cpp", __LINE__, #expr); \
      return -1;                                                     \
    }                                                                \
  } while (0)

// Writes with stdc_snprintf semantics at the end of what is written so far; `n` is the length
// of the whole text.
struct out {
  char *dst;
  size_t room;
  int n = 0;
  out(char *d, int r) : dst(d), room(size_t(r > 0 ? r : 0)) {}
  char *at() const { return size_t(n) < room ? dst + n : nullptr; }
  size_t left() const { return size_t(n) < room ? room - size_t(n) : 0; }
  void f(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    n += stdc_vsnprintf(at(), left(), fmt, ap);
    va_end(ap);
  }
  void opt(const char *fmt, const char *v) {
    if (v) f(fmt, v);
  }
};

// ---- the module element, shared by every method ----

// Depth 2 (the module element): the status attribute, then depth 1. Returns true when the
// method's own attributes are to be read.
bool module_start(xml_parser *parser, xrpc_packet_adt *p, minstack *depth) {
  if (xml_get_level(parser) != 2) return false;
  if (xrpc_status_code(p) != 0) {
    xrpc_status_set(p, XRPC_ERR_STATUS);
    return false;
  }
  minstack_push(depth, D_MODULE);
  return true;
}

void module_end(xrpc_packet_adt *p, minstack *depth) {
  if (minstack_pop(depth) == D_MODULE) xrpc_status_set(p, XRPC_OK);
}

// Start and end routines of a method whose module element has no children.
template <class P, void (*Attrs)(P *, const xml_attr *)>
void flat_start(xml_parser *parser, const char *, const xml_attr *attrs, xrpc_packet_adt *p) {
  P *k = as<P>(p);
  if (xml_get_level(parser) != 2) {
    xrpc_status_set(p, XRPC_ERR_NO_URL);  // no children expected
    return;
  }
  if (module_start(parser, p, &k->depth)) Attrs(k, attrs);
}
template <class P>
void flat_end(xml_parser *parser, const char *, xrpc_packet_adt *p) {
  if (xml_get_level(parser) == 2) module_end(p, &as<P>(p)->depth);
}

template <class P>
void no_attrs(P *, const xml_attr *) {}

// ---- numbering ----

int assign_prepare(xrpc_packet_adt *p, va_list ap) {
  auto *k = as<numbering_assign_packet>(p);
  k->model = va_arg(ap, const char *);
  k->label = va_arg(ap, const char *);
  k->format = va_arg(ap, const char *);
  k->dst = va_arg(ap, char *);
  k->dst_size = va_arg(ap, int32_t);
  REQUIRE(k->label != nullptr && k->dst != nullptr && k->dst_size > 0);
  return 0;
}
int assign_build(xrpc_module_adt *mod, char *dst, int room, xrpc_packet_adt *p) {
  auto *k = as<numbering_assign_packet>(p);
  k->depth = 0;
  out o(dst, room);
  o.f("<%s method=\"%s\" label=\"%s\"", xrpc_module_name(mod), "assign", k->label);
  o.opt(" model=\"%s\"", k->model);
  o.opt(" format=\"%s\"", k->format);
  o.f("/>");
  return o.n;
}
void assign_start(xml_parser *parser, const char *, const xml_attr *attrs, xrpc_packet_adt *p) {
  auto *k = as<numbering_assign_packet>(p);
  if (xml_get_level(parser) != 2) {
    xrpc_status_set(p, XRPC_ERR_NO_URL);
    return;
  }
  if (!module_start(parser, p, &k->depth)) return;
  const char *number = xml_attr_getvalue_byname(attrs, "number");
  if (!number) {
    xrpc_status_set(p, XRPC_ERR_NO_URL);
    return;
  }
  stdc_strlcpy(k->dst, number, size_t(k->dst_size));
}

// ---- userdata ----

int read_prepare(xrpc_packet_adt *p, va_list ap) {
  auto *k = as<userdata_read_packet>(p);
  k->model = va_arg(ap, const char *);
  k->label = va_arg(ap, const char *);
  k->card = va_arg(ap, const char *);
  k->dst = va_arg(ap, uint8_t *);
  k->dst_size = va_arg(ap, int32_t);
  k->bytes = 0;
  k->time = 0;
  REQUIRE(k->card != nullptr && k->dst != nullptr && k->dst_size >= 0);
  return 0;
}
int read_build(xrpc_module_adt *mod, char *dst, int room, xrpc_packet_adt *p) {
  auto *k = as<userdata_read_packet>(p);
  k->depth = 0;
  k->bytes = 0;
  k->time = 0;
  out o(dst, room);
  o.f("<%s method=\"%s\" card=\"%s\"", xrpc_module_name(mod), "read", k->card);
  o.opt(" model=\"%s\"", k->model);
  o.opt(" label=\"%s\"", k->label);
  o.f("/>");
  return o.n;
}
void read_start(xml_parser *parser, const char *name, const xml_attr *attrs, xrpc_packet_adt *p) {
  auto *k = as<userdata_read_packet>(p);
  const int level = xml_get_level(parser);
  if (level == 2) {
    if (!module_start(parser, p, &k->depth)) return;
    if (const char *t = xml_attr_getvalue_byname(attrs, "time")) {
      int32_t v;
      if (dbutil_str2time(&v, t) == 0) k->time = v;
    }
    return;
  }
  if (level == 3 && minstack_peek(&k->depth) == D_MODULE && !stdc_strcmp(name, "b")) {
    minstack_push(&k->depth, D_CHILD);
    return;
  }
  xrpc_status_set(p, XRPC_ERR_NO_URL);
}
void read_end(xml_parser *parser, const char *, xrpc_packet_adt *p) {
  auto *k = as<userdata_read_packet>(p);
  const int level = xml_get_level(parser);
  if (level == 3) {
    minstack_pop(&k->depth);
  } else if (level == 2) {
    // Only a record read in full is good: a short answer would leave a stale tail.
    if (k->bytes != k->dst_size) {
      xrpc_status_set(p, XRPC_ERR_NO_URL);
      return;
    }
    module_end(p, &k->depth);
  }
}
void read_text(xml_parser *, const char *text, int length, xrpc_packet_adt *p) {
  auto *k = as<userdata_read_packet>(p);
  if (minstack_peek(&k->depth) != D_CHILD) {
    xrpc_status_set(p, XRPC_ERR_NO_URL);
    return;
  }
  // A piece that cannot be decoded or does not fit fails the packet; the count never passes
  // the destination size.
  const int n = base64_decode(k->dst + k->bytes, k->dst_size - k->bytes, text, length);
  if (n < 0) {
    xrpc_status_set(p, XRPC_ERR_NO_URL);
    return;
  }
  k->bytes += n;
}

int write_prepare(xrpc_packet_adt *p, va_list ap) {
  auto *k = as<userdata_write_packet>(p);
  k->model = va_arg(ap, const char *);
  k->label = va_arg(ap, const char *);
  k->card = va_arg(ap, const char *);
  k->data = va_arg(ap, const uint8_t *);
  k->length = va_arg(ap, int32_t);
  k->time = va_arg(ap, int32_t);
  REQUIRE(k->card != nullptr && k->length >= 0 && (k->data != nullptr || k->length == 0));
  return 0;
}
int write_build(xrpc_module_adt *mod, char *dst, int room, xrpc_packet_adt *p) {
  auto *k = as<userdata_write_packet>(p);
  k->depth = 0;
  out o(dst, room);
  o.f("<%s method=\"%s\" card=\"%s\"", xrpc_module_name(mod), "write", k->card);
  if (k->time != 0) {
    char t[32];
    dbutil_time2str(k->time, t, int(sizeof t));
    o.f(" time=\"%s\"", t);
  }
  o.opt(" model=\"%s\"", k->model);
  o.opt(" label=\"%s\"", k->label);
  o.f(">");
  for (int at = 0; at < k->length; at += kPiece) {
    const int n = k->length - at < kPiece ? k->length - at : kPiece;
    o.f("<b>");
    const int room_left = int(o.left());
    const int w = base64_encode(o.at(), room_left, k->data + at, n);
    o.n += w;
    o.f("</b>");
  }
  o.f("</%s>", xrpc_module_name(mod));
  return o.n;
}

// ---- userid ----

int ctou_prepare(xrpc_packet_adt *p, va_list ap) {
  auto *k = as<userid_ctou_packet>(p);
  k->model = va_arg(ap, const char *);
  k->card = va_arg(ap, const char *);
  k->user[0] = '\0';
  k->active = 0;
  REQUIRE(k->card != nullptr);
  return 0;
}
int ctou_build(xrpc_module_adt *mod, char *dst, int room, xrpc_packet_adt *p) {
  auto *k = as<userid_ctou_packet>(p);
  k->depth = 0;
  out o(dst, room);
  o.f("<%s method=\"%s\" card=\"%s\"", xrpc_module_name(mod), "ctou", k->card);
  o.opt(" model=\"%s\"", k->model);
  o.f("/>");
  return o.n;
}
void ctou_attrs(userid_ctou_packet *k, const xml_attr *attrs) {
  const char *u = xml_attr_getvalue_byname(attrs, "user");
  stdc_strlcpy(k->user, u ? u : "", sizeof k->user);
  const char *a = xml_attr_getvalue_byname(attrs, "active");
  k->active = a ? stdc_strtol(a, nullptr, 10) : 0;
}

int adduser_prepare(xrpc_packet_adt *p, va_list ap) {
  auto *k = as<userid_adduser_packet>(p);
  k->model = va_arg(ap, const char *);
  k->user = va_arg(ap, const char *);
  k->pass = va_arg(ap, const char *);
  k->card = va_arg(ap, const char *);
  k->aflag = va_arg(ap, int32_t);
  k->alter[0] = '\0';
  REQUIRE(k->user == nullptr || k->pass != nullptr);
  return 0;
}
int adduser_build(xrpc_module_adt *mod, char *dst, int room, xrpc_packet_adt *p) {
  auto *k = as<userid_adduser_packet>(p);
  k->depth = 0;
  out o(dst, room);
  o.f("<%s method=\"%s\"", xrpc_module_name(mod), "adduser");
  o.opt(" model=\"%s\"", k->model);
  if (k->user) o.f(" user=\"%s\" pass=\"%s\"", k->user, k->pass);
  o.opt(" card=\"%s\"", k->card);
  if (k->aflag != 0) o.f(" aflag=\"%d\"", k->aflag);
  o.f("/>");
  return o.n;
}
void adduser_attrs(userid_adduser_packet *k, const xml_attr *attrs) {
  const char *a = xml_attr_getvalue_byname(attrs, "alter");
  stdc_strlcpy(k->alter, a ? a : "", sizeof k->alter);
}

int addcard_prepare(xrpc_packet_adt *p, va_list ap) {
  auto *k = as<userid_addcard_packet>(p);
  k->model = va_arg(ap, const char *);
  k->user = va_arg(ap, const char *);
  k->pass = va_arg(ap, const char *);
  k->card = va_arg(ap, const char *);
  REQUIRE(k->user != nullptr && k->pass != nullptr && k->card != nullptr);
  return 0;
}
int addcard_build(xrpc_module_adt *mod, char *dst, int room, xrpc_packet_adt *p) {
  auto *k = as<userid_addcard_packet>(p);
  k->depth = 0;
  out o(dst, room);
  o.f("<%s method=\"%s\" user=\"%s\" pass=\"%s\" card=\"%s\"", xrpc_module_name(mod), "addcard",
      k->user, k->pass, k->card);
  o.opt(" model=\"%s\"", k->model);
  o.f("/>");
  return o.n;
}

// ---- package ----

int intend_prepare(xrpc_packet_adt *p, va_list ap) {
  auto *k = as<package_intend_packet>(p);
  k->model = va_arg(ap, const char *);
  k->url = va_arg(ap, const char *);
  REQUIRE(k->url != nullptr);
  return 0;
}
int intend_build(xrpc_module_adt *mod, char *dst, int room, xrpc_packet_adt *p) {
  auto *k = as<package_intend_packet>(p);
  k->depth = 0;
  out o(dst, room);
  o.f("<%s method=\"%s\" url=\"%s\"", xrpc_module_name(mod), "intend", k->url);
  o.opt(" model=\"%s\"", k->model);
  o.f("/>");
  return o.n;
}

int list_prepare(xrpc_packet_adt *p, va_list ap) {
  auto *k = as<package_list_packet>(p);
  k->model = va_arg(ap, const char *);
  k->pkgtype = va_arg(ap, const char *);
  k->items = va_arg(ap, package_item *);
  k->capacity = va_arg(ap, int32_t);
  k->count = 0;
  REQUIRE(k->pkgtype != nullptr && k->capacity >= 0 && (k->items != nullptr || k->capacity == 0));
  return 0;
}
int list_build(xrpc_module_adt *mod, char *dst, int room, xrpc_packet_adt *p) {
  auto *k = as<package_list_packet>(p);
  k->depth = 0;
  k->count = 0;
  out o(dst, room);
  o.f("<%s method=\"%s\" pkgtype=\"%s\"", xrpc_module_name(mod), "list", k->pkgtype);
  o.opt(" model=\"%s\"", k->model);
  o.f("/>");
  return o.n;
}
void copy_attr(char *dst, size_t size, const xml_attr *attrs, const char *name) {
  const char *v = xml_attr_getvalue_byname(attrs, name);
  stdc_strlcpy(dst, v ? v : "", size);
}
void list_start(xml_parser *parser, const char *name, const xml_attr *attrs, xrpc_packet_adt *p) {
  auto *k = as<package_list_packet>(p);
  const int level = xml_get_level(parser);
  if (level == 2) {
    module_start(parser, p, &k->depth);
    return;
  }
  if (level != 3 || minstack_peek(&k->depth) != D_MODULE || stdc_strcmp(name, "item") != 0) {
    xrpc_status_set(p, XRPC_ERR_NO_URL);
    return;
  }
  minstack_push(&k->depth, D_CHILD);
  if (k->count >= k->capacity) return;  // rows beyond the caller's array are skipped
  package_item *it = &k->items[k->count++];
  stdc_memset(it, 0, sizeof *it);
  copy_attr(it->url, sizeof it->url, attrs, "url");
  copy_attr(it->name, sizeof it->name, attrs, "name");
  copy_attr(it->desc, sizeof it->desc, attrs, "desc");
  const char *size = xml_attr_getvalue_byname(attrs, "size");
  it->size = size ? stdc_strtol(size, nullptr, 10) : 0;
  copy_attr(it->pkgtype, sizeof it->pkgtype, attrs, "pkgtype");
  copy_attr(it->sumtype, sizeof it->sumtype, attrs, "sumtype");
  copy_attr(it->sum, sizeof it->sum, attrs, "sum");
}
void list_end(xml_parser *parser, const char *, xrpc_packet_adt *p) {
  auto *k = as<package_list_packet>(p);
  const int level = xml_get_level(parser);
  if (level == 3)
    minstack_pop(&k->depth);
  else if (level == 2)
    module_end(p, &k->depth);
}

// ---- tables ----

const xrpc_method_ops kAssignOps = {assign_prepare, assign_build, assign_start,
                                    flat_end<numbering_assign_packet>, nullptr};
const xrpc_method kAssign = {"assign", "numbering", nullptr, &kAssignOps};
const xrpc_method *const kNumbering[] = {&kAssign};

const xrpc_method_ops kReadOps = {read_prepare, read_build, read_start, read_end, read_text};
const xrpc_method_ops kWriteOps = {
    write_prepare, write_build, flat_start<userdata_write_packet, no_attrs<userdata_write_packet>>,
    flat_end<userdata_write_packet>, nullptr};
const xrpc_method kRead = {"read", "userdata", nullptr, &kReadOps};
const xrpc_method kWrite = {"write", "userdata", nullptr, &kWriteOps};
const xrpc_method *const kUserdata[] = {&kRead, &kWrite};

const xrpc_method_ops kCtouOps = {ctou_prepare, ctou_build, flat_start<userid_ctou_packet, ctou_attrs>,
                                  flat_end<userid_ctou_packet>, nullptr};
const xrpc_method_ops kAdduserOps = {adduser_prepare, adduser_build,
                                     flat_start<userid_adduser_packet, adduser_attrs>,
                                     flat_end<userid_adduser_packet>, nullptr};
const xrpc_method_ops kAddcardOps = {addcard_prepare, addcard_build,
                                     flat_start<userid_addcard_packet, no_attrs<userid_addcard_packet>>,
                                     flat_end<userid_addcard_packet>, nullptr};
const xrpc_method kCtou = {"ctou", "userid", nullptr, &kCtouOps};
const xrpc_method kAdduser = {"adduser", "userid", nullptr, &kAdduserOps};
const xrpc_method kAddcard = {"addcard", "userid", nullptr, &kAddcardOps};
const xrpc_method *const kUserid[] = {&kCtou, &kAdduser, &kAddcard};

const xrpc_method_ops kIntendOps = {intend_prepare, intend_build,
                                    flat_start<package_intend_packet, no_attrs<package_intend_packet>>,
                                    flat_end<package_intend_packet>, nullptr};
const xrpc_method_ops kListOps = {list_prepare, list_build, list_start, list_end, nullptr};
const xrpc_method kIntend = {"intend", "package", nullptr, &kIntendOps};
const xrpc_method kList = {"list", "package", nullptr, &kListOps};
const xrpc_method *const kPackage[] = {&kIntend, &kList};

xrpc_module_adt g_numbering, g_userdata, g_userid, g_package;

}  // namespace

extern "C" {

int ludnet3_numbering_add() { return xrpc_module_add(&g_numbering, "numbering", kNumbering, 1, 0); }
int ludnet3_userdata_add() { return xrpc_module_add(&g_userdata, "userdata", kUserdata, 2, 0); }
int ludnet3_userid_add() { return xrpc_module_add(&g_userid, "userid", kUserid, 3, 1); }
int ludnet3_package_add() { return xrpc_module_add(&g_package, "package", kPackage, 2, 0); }

}  // extern "C"

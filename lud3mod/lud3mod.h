// The request-module library: four request modules for the RPC layer of the client library
// ("numbering", "userdata", "userid", "package") and the Base64 and date-time text helpers.
// After a registration, callers apply "module.method" with xrpc_apply and the arguments listed
// at each packet record; the record must stay alive until its done routine has run.
#pragma once
#include <cstdint>

#include "lud3lib/minstack.h"
#include "lud3lib/xrpc/xrpc.h"

#if defined(LUD3MOD_BUILD)
#define LUD3MOD_API __attribute__((visibility("default")))
#else
#define LUD3MOD_API
#endif

// One row of the "package.list" result; strings NUL-terminated, truncated to their size.
struct package_item {
  char url[96];
  char name[32];
  char desc[64];
  int32_t size;
  char pkgtype[8];
  char sumtype[8];
  char sum[40];
};
static_assert(sizeof(package_item) == 252, "package_item is a 252-byte row");

// Packet records: the header, then the fields xrpc_apply fills in argument order, then what
// the method keeps. Optional strings may be NULL.

// "numbering.assign" (model, label, format, destination, destination size): the number.
struct numbering_assign_packet {
  xrpc_packet_adt hdr;
  const char *model, *label, *format;
  char *dst;
  int32_t dst_size;
  minstack depth;
};
// "userdata.read" (model, label, card, destination, destination size): fails (-10) unless the
// decoded data fills the destination exactly; `bytes` counts what was decoded.
struct userdata_read_packet {
  xrpc_packet_adt hdr;
  const char *model, *label, *card;
  uint8_t *dst;
  int32_t dst_size;
  int32_t bytes;
  int32_t time;  // seconds since 1970, 0 when the answer gave none
  minstack depth;
};
// "userdata.write" (model, label, card, data, data length, time or 0).
struct userdata_write_packet {
  xrpc_packet_adt hdr;
  const char *model, *label, *card;
  const uint8_t *data;
  int32_t length;
  int32_t time;
  minstack depth;
};
// "userid.ctou" (model, card): the card's user and whether it is active.
struct userid_ctou_packet {
  xrpc_packet_adt hdr;
  const char *model, *card;
  char user[40];
  int32_t active;
  minstack depth;
};
// "userid.adduser" (model, user, pass, card, aflag): `alter` is the name given when it differs.
struct userid_adduser_packet {
  xrpc_packet_adt hdr;
  const char *model, *user, *pass, *card;
  int32_t aflag;
  char alter[40];
  minstack depth;
};
// "userid.addcard" (model, user, pass, card).
struct userid_addcard_packet {
  xrpc_packet_adt hdr;
  const char *model, *user, *pass, *card;
  minstack depth;
};
// "package.intend" (model, url).
struct package_intend_packet {
  xrpc_packet_adt hdr;
  const char *model, *url;
  minstack depth;
};
// "package.list" (model, pkgtype, items, capacity): rows beyond the capacity are skipped.
struct package_list_packet {
  xrpc_packet_adt hdr;
  const char *model, *pkgtype;
  package_item *items;
  int32_t capacity;
  int32_t count;
  minstack depth;
};

extern "C" {

// Register one module each (after ludnet3_init): 0, or -1 when already registered.
LUD3MOD_API int ludnet3_numbering_add();
LUD3MOD_API int ludnet3_userdata_add();
LUD3MOD_API int ludnet3_userid_add();
LUD3MOD_API int ludnet3_package_add();

// Standard Base64 with '=' padding: returns (length + 2) / 3 * 4 and writes what fits of it in
// size - 1 characters and a NUL (nothing for size <= 0; a negative length counts as 0).
LUD3MOD_API int base64_encode(char *dst, int size, const void *src, int length);
// Bytes written, or -1: a character outside the alphabet (TAB, LF, CR and space are skipped),
// text ending inside a group, '=' in a group's first two places, or a group that does not fit
// in what is left of the destination (earlier groups stay written). Stops after a padded group.
LUD3MOD_API int base64_decode(void *dst, int size, const char *text, int length);
// "YYYY-MM-DD hh:mm:ss+Z": the time in the system's local time, Z its offset in whole hours.
// The length of the whole text (written with truncation to size).
LUD3MOD_API int dbutil_time2str(int32_t time, char *dst, int size);
// Reads "YYYY-MM-DD hh:mm:ss", optionally followed by a signed number of hours of its zone
// (else UTC); 0 with the seconds since 1970 stored when `time` is given, or -1.
LUD3MOD_API int dbutil_str2time(int32_t *time, const char *text);

}  // extern "C"

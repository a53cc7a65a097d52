// The small blocking HTTP/1.0 client: one request at a time over one TCP connection that the
// server closes at the end of the answer; a client may be reused, each request connecting anew.
// A client belongs to one thread at a time. No allocation after httpac_new: the request head,
// URL parts and header lines share one 1024-byte block and the body streams through a 1024-byte
// buffer, so an answer of any length is read in constant memory.
#pragma once
#include "lud3lib/lud3lib_api.h"
#include "platform/zvk/zvk.h"

struct httpac;

enum { HTTPAC_METHOD_GET = 0, HTTPAC_METHOD_HEAD = 1, HTTPAC_METHOD_POST = 2, HTTPAC_METHOD_NUM = 3 };

enum {
  HTTPAC_HEADER_LINE = 0,    // int index follows; 0 is the status line
  HTTPAC_HEADER_VALUE = 1,   // const char *name follows
  HTTPAC_BODY = 2,
  HTTPAC_HTTP_VERSION = 3,
  HTTPAC_STATUS_CODE = 4,
  HTTPAC_REASON_PHRASE = 5,
  HTTPAC_TYPE_NUM = 6,
};

enum {
  HTTPAC_ERR_DEAD = -9,          // an earlier request could not resolve the host
  HTTPAC_ERR_RESOLVE = -10,      // the host (or proxy) could not be resolved; the client is dead
  HTTPAC_ERR_SOCKET = -11,
  HTTPAC_ERR_BLOCKING = -12,     // the socket could not be switched between blocking modes
  HTTPAC_ERR_CONNECT = -13,      // refused, or not writable within the connect time-out
  HTTPAC_ERR_SEND = -14,
  HTTPAC_ERR_RECV = -15,         // receive error other than the time-out
  HTTPAC_ERR_SHORT_SEND = -16,
  HTTPAC_ERR_RECV_TIMEOUT = -17, // no byte arrived within the receive time-out
  HTTPAC_ERR_HEAD_TOO_LONG = -20,
  HTTPAC_ERR_NO_ITEM = -21,      // no such header line, header name or status-line part
  HTTPAC_ERR_BAD_HEAD = -22,     // the answer's head did not end with an empty line
  HTTPAC_ERR_ARGUMENT = -1,      // a broken precondition (reported through the assertion)
};

extern "C" {

// Nothing is kept; 0.
LUD3_API int httpac_init(void *platform, int flag);
// `url`: [scheme "://"] host [":" port] [anything]; only "http". `proxy`: host [":" port] or NULL
// (port 8080 by default). NULL on a bad URL or proxy, or no memory.
LUD3_API httpac *httpac_new(const char *url, const char *proxy);
LUD3_API void httpac_dispose(httpac *htp);  // closes the connection; NULL is ignored
// Time-outs in seconds (30 each at creation); each returns the previous value.
LUD3_API int httpac_set_conn_timeout(httpac *htp, int seconds);
LUD3_API int httpac_set_send_timeout(httpac *htp, int seconds);
LUD3_API int httpac_set_recv_timeout(httpac *htp, int seconds);
// An absolute deadline (zvk_time_get's clock) for receiving, or NULL for none: each receive
// waits at most until then, and once it has passed receiving fails as a receive time-out (-17),
// so a server that drips bytes cannot hold the caller for ever. Kept until changed. An export of
// this project's own, beside the library's interface (the RPC layer's deadline).
LUD3_API void httpac_set_deadline(httpac *htp, const zvk_time *deadline);
// Sends a request: `method` HTTPAC_METHOD_*, `headers` a NULL-terminated array of header lines
// without line ends, or NULL; for POST the body pointer (const void *) and its length (int >= 0)
// follow. 0 or a negative HTTPAC_ERR_*. Blocks up to the connect and send time-outs.
LUD3_API int httpac_request(httpac *htp, int method, const char *path, const char *const *headers,
                            ...);
// Reads an item of the answer (the first header item reads the head): a length, or a negative
// HTTPAC_ERR_*. HTTPAC_BODY returns the bytes read, 0 at the end of the body (the connection is
// then closed, as on any receive failure).
LUD3_API int httpac_get(httpac *htp, int type, void *dst, int size, ...);
// A part of `url`: 0 scheme, 1 host, 2 port ("" when missing), 3 path ("/" when missing, the
// query cut off). NULL for a bad URL or part. The text lives in the client until its next call.
LUD3_API const char *httpac_parse_url(httpac *htp, const char *url, int part);

}  // extern "C"

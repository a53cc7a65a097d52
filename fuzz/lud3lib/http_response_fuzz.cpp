// libFuzzer target of the HTTP client's response reader: the head is read from the stream in
// pieces of a size the first byte chooses, every kind of head item is asked for, and the body
// is read to its end in pieces of a size the second byte chooses.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "lud3lib/httpac/httpac.h"
#include "lud3lib/httpac/httpac_strm.h"
#include "lud3lib/httpac/strpack.h"

namespace {
struct source {
  const uint8_t *data;
  size_t size, pos;
  int chunk;
};

int read_src(void *user, char *buf, int room) {
  auto *s = static_cast<source *>(user);
  size_t n = s->size - s->pos;
  if (n == 0) return s->chunk % 3 == 0 ? -17 : 0;  // end, or a receive time-out
  if (n > size_t(room)) n = size_t(room);
  if (n > size_t(s->chunk)) n = size_t(s->chunk);
  std::memcpy(buf, s->data + s->pos, n);
  s->pos += n;
  return int(n);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  source src{data + 2, size - 2, 0, 1 + data[0] * 8};
  static httpac_strm strm;
  static char block[1024];
  strpack store;
  strpack_init(&store, block, sizeof block);
  httpac_strm_init(&strm, read_src, &src);
  if (httpac_read_head(&strm, &store) < 0) return 0;
  char out[64];
  for (int type : {HTTPAC_HTTP_VERSION, HTTPAC_STATUS_CODE, HTTPAC_REASON_PHRASE})
    httpac_head_item(&store, type, out, int(sizeof out), 0, nullptr);
  for (int i = 0; i < 40; i++) httpac_head_item(&store, HTTPAC_HEADER_LINE, out, 1 + i, i, nullptr);
  httpac_head_item(&store, HTTPAC_HEADER_VALUE, out, int(sizeof out), 0, "Content-Length");
  httpac_head_item(&store, HTTPAC_HEADER_VALUE, out, int(sizeof out), 0, "");
  char body[4096];
  const int piece = 1 + data[1] * 16;
  while (httpac_strm_read(&strm, body, piece) > 0) {
  }
  return 0;
}

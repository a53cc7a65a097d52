// The Slide LZSS codec: block coder, the per-thread in-memory decode and the file functions.
#include "netpatch/slide.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr unsigned k_ring = 4096;         // window size
constexpr unsigned k_max_match = 18;      // longest match
constexpr unsigned k_threshold = 2;       // matches this long or shorter go as literals
constexpr unsigned k_start = k_ring - k_max_match;  // first write position, 4078
constexpr unsigned k_nil = k_ring;        // "no node" in the search trees

// Decodes LZSS data. The output buffer serves as the window: ring position p at output count n
// lies D = ((start + n - p - 1) mod 4096) + 1 bytes back, and bytes before the output's start
// are the ring's initial zeros.
int decode_core(uint8_t *out, size_t cap, const uint8_t *in, size_t n, size_t *produced) {
  size_t ip = 0, op = 0;
  unsigned flags = 0;
  int result = 1;
  for (;;) {
    if (flags & 0x200) {
      flags >>= 1;
    } else {
      if (ip >= n) break;
      flags = in[ip++] | 0xFF00u;
    }
    if (flags & 1) {
      if (ip >= n) break;
      if (op >= cap) {
        result = -1;
        break;
      }
      out[op++] = in[ip++];
      continue;
    }
    if (n - ip < 2) break;
    unsigned b0 = in[ip], b1 = in[ip + 1];
    ip += 2;
    unsigned p = b0 | (b1 & 0xF0u) << 4;
    unsigned len = (b1 & 0x0Fu) + 3;
    unsigned r = static_cast<unsigned>((k_start + op) & (k_ring - 1));
    size_t back = ((r - p - 1) & (k_ring - 1)) + 1;
    if (op >= back && cap - op >= len) {  // the common case: all source bytes already output
      uint8_t *d = out + op;
      const uint8_t *s = d - back;
      if (back >= len) {
        std::memcpy(d, s, len);
      } else {
        for (unsigned k = 0; k < len; k++) d[k] = s[k];
      }
      op += len;
      continue;
    }
    for (unsigned k = 0; k < len; k++) {
      if (op >= cap) {
        result = -1;
        break;
      }
      out[op] = op >= back ? out[op - back] : 0;
      op++;
    }
    if (result < 0) break;
  }
  if (result < 0) std::fputs("buff is over\n", stdout);
  if (produced) *produced = op;
  return result;
}

// The encoder's working state: the ring with 17 mirrored bytes, and binary search trees over
// the strings at each ring position (one root per first byte).
struct encoder {
  uint8_t text[k_ring + k_max_match - 1];
  int lson[k_ring + 1];
  int rson[k_ring + 257];
  int dad[k_ring + 1];
  unsigned match_pos;
  unsigned match_len;

  void init() {
    std::memset(text, 0, sizeof text);
    for (unsigned i = k_ring + 1; i <= k_ring + 256; i++) rson[i] = k_nil;
    for (unsigned i = 0; i < k_ring; i++) dad[i] = k_nil;
    match_pos = match_len = 0;
  }

  void insert(int r) {
    const uint8_t *key = &text[r];
    int cmp = 1;
    int p = k_ring + 1 + key[0];
    rson[r] = lson[r] = k_nil;
    match_len = 0;
    for (;;) {
      if (cmp >= 0) {
        if (rson[p] != static_cast<int>(k_nil)) {
          p = rson[p];
        } else {
          rson[p] = r;
          dad[r] = p;
          return;
        }
      } else {
        if (lson[p] != static_cast<int>(k_nil)) {
          p = lson[p];
        } else {
          lson[p] = r;
          dad[r] = p;
          return;
        }
      }
      unsigned i;
      for (i = 1; i < k_max_match; i++) {
        cmp = key[i] - text[p + i];
        if (cmp != 0) break;
      }
      if (i > match_len) {
        match_pos = p;
        match_len = i;
        if (i >= k_max_match) break;
      }
    }
    // A full match: r takes p's place in the tree.
    dad[r] = dad[p];
    lson[r] = lson[p];
    rson[r] = rson[p];
    dad[lson[p]] = r;
    dad[rson[p]] = r;
    if (rson[dad[p]] == p)
      rson[dad[p]] = r;
    else
      lson[dad[p]] = r;
    dad[p] = k_nil;
  }

  void remove(int p) {
    if (dad[p] == static_cast<int>(k_nil)) return;
    int q;
    if (rson[p] == static_cast<int>(k_nil)) {
      q = lson[p];
    } else if (lson[p] == static_cast<int>(k_nil)) {
      q = rson[p];
    } else {
      q = lson[p];
      if (rson[q] != static_cast<int>(k_nil)) {
        do {
          q = rson[q];
        } while (rson[q] != static_cast<int>(k_nil));
        rson[dad[q]] = lson[q];
        dad[lson[q]] = dad[q];
        lson[q] = lson[p];
        dad[lson[p]] = q;
      }
      rson[q] = rson[p];
      dad[rson[p]] = q;
    }
    dad[q] = dad[p];
    if (rson[dad[p]] == p)
      rson[dad[p]] = q;
    else
      lson[dad[p]] = q;
    dad[p] = k_nil;
  }
};

// Encodes in[0..n) into out (capacity cap). `progress` logs the input count every 1024 bytes.
int encode_core(uint8_t *out, size_t cap, const uint8_t *in, size_t n, size_t *out_len, bool progress) {
  if (n == 0) {
    std::printf("incount == %d\n", 0);
    return -1;
  }
  std::unique_ptr<encoder> e(new (std::nothrow) encoder);
  if (!e) return -1;
  e->init();
  size_t ip = 0, op = 0, print_at = 0;
  uint8_t group[17];
  unsigned group_len = 1;
  unsigned mask = 1;
  group[0] = 0;
  unsigned s = 0, r = k_start;
  unsigned len = 0;
  while (len < k_max_match && ip < n) e->text[r + len++] = in[ip++];
  for (unsigned i = 1; i <= k_max_match; i++) e->insert(r - i);
  e->insert(r);
  auto flush = [&]() {
    if (cap - op < group_len) {
      std::fputs("buff is over\n", stdout);
      return false;
    }
    std::memcpy(out + op, group, group_len);
    op += group_len;
    return true;
  };
  do {
    if (e->match_len > len) e->match_len = len;
    if (e->match_len <= k_threshold) {
      e->match_len = 1;
      group[0] |= static_cast<uint8_t>(mask);
      group[group_len++] = e->text[r];
    } else {
      group[group_len++] = static_cast<uint8_t>(e->match_pos);
      group[group_len++] =
          static_cast<uint8_t>(((e->match_pos >> 4) & 0xF0) | (e->match_len - (k_threshold + 1)));
    }
    mask <<= 1;
    if (mask == 0x100) {
      if (!flush()) return -1;
      group[0] = 0;
      group_len = mask = 1;
    }
    unsigned last = e->match_len;
    unsigned i = 0;
    for (; i < last && ip < n; i++) {
      uint8_t c = in[ip++];
      e->remove(s);
      e->text[s] = c;
      if (s < k_max_match - 1) e->text[s + k_ring] = c;
      s = (s + 1) & (k_ring - 1);
      r = (r + 1) & (k_ring - 1);
      e->insert(r);
    }
    if (progress && ip > print_at) {
      std::printf("%12lu\r", static_cast<unsigned long>(ip));
      print_at += 1024;
    }
    for (; i < last; i++) {
      e->remove(s);
      s = (s + 1) & (k_ring - 1);
      r = (r + 1) & (k_ring - 1);
      if (--len) e->insert(r);
    }
  } while (len > 0);
  if (group_len > 1 && !flush()) return -1;
  if (progress) {
    unsigned long in_n = static_cast<unsigned long>(n), out_n = static_cast<unsigned long>(op);
    std::printf("In : %lu bytes\n", in_n);
    std::printf("Out: %lu bytes\n", out_n);
    unsigned long long q = (static_cast<unsigned long long>(op) * 1000 + n / 2) / n;
    std::printf("Out/In: %lu.%03lu\n", static_cast<unsigned long>(q / 1000),
                static_cast<unsigned long>(q % 1000));
  }
  *out_len = op;
  return 1;
}

uint32_t be32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void put_be32(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

struct file_closer {
  void operator()(FILE *f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

struct mem_free {
  void operator()(uint8_t *p) const { std::free(p); }
};
using buf_ptr = std::unique_ptr<uint8_t, mem_free>;

// Reads `path` from `offset` to its end. 0, or the file functions' -201 / -205 / -203.
int read_from(const char *path, long offset, buf_ptr *buf, size_t *size) {
  file_ptr f(std::fopen(path, "rb"));
  if (!f) return -201;
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return -203;
  long end = std::ftell(f.get());
  if (end < 0 || offset < 0 || offset > end) return -203;
  size_t n = static_cast<size_t>(end - offset);
  buf->reset(static_cast<uint8_t *>(std::malloc(n ? n : 1)));
  if (!*buf) return -205;
  if (std::fseek(f.get(), offset, SEEK_SET) != 0) return -203;
  if (n && std::fread(buf->get(), 1, n, f.get()) != n) return -203;
  *size = n;
  return 0;
}

thread_local struct {
  uint32_t limit;
  uint32_t in_len;
} t_mem;

}  // namespace

int slide_decoded_size_ok(uint32_t decoded, uint32_t compressed) {
  uint64_t most = 9ull * compressed + 18;
  return decoded <= most && decoded <= SLIDE_MAX_DECODED;
}

void slide_mem_reset(void) { t_mem = {}; }

void slide_mem_read_header(const uint8_t *src, uint32_t *second, uint32_t *first) {
  // The words keep their stored byte order: bytes b0..b3 land in memory as b0..b3.
  auto raw = [](const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  };
  if (first) *first = raw(src);
  if (second) *second = raw(src + 4);
}

void slide_mem_set_sizes(uint32_t decoded, uint32_t compressed) {
  t_mem.limit = decoded;
  t_mem.in_len = compressed;
}

int slide_mem_decode(uint8_t *dst, const uint8_t *src) {
  if (!src || (!dst && t_mem.limit)) return -1;
  return decode_core(dst, t_mem.limit, src, t_mem.in_len, nullptr);
}

int slide_decode_block(uint8_t *out, size_t capacity, const uint8_t *in, size_t length, size_t *produced) {
  if ((!out && capacity) || (!in && length)) {
    if (produced) *produced = 0;
    return -1;
  }
  return decode_core(out, capacity, in, length, produced);
}

int slide_encode_block(uint8_t *out, size_t capacity, const uint8_t *in, size_t length, size_t *out_length) {
  if (!out_length || (!out && capacity) || (!in && length)) return -1;
  return encode_core(out, capacity, in, length, out_length, false);
}

int Slide_decode_from_file_to_file_offset(const char *dst, long offset, const char *src) {
  if (!dst || !src) return -201;
  buf_ptr in;
  size_t n = 0;
  int rc = read_from(src, offset, &in, &n);
  if (rc < 0) return rc;
  if (n < 8) return -203;
  uint32_t decoded = be32(in.get()), compressed = be32(in.get() + 4);
  if (compressed > n - 8) return -203;
  if (!slide_decoded_size_ok(decoded, compressed)) return -206;
  buf_ptr out(static_cast<uint8_t *>(std::malloc(decoded ? decoded : 1)));
  if (!out) return -206;
  size_t produced = 0;
  if (decode_core(out.get(), decoded, in.get() + 8, compressed, &produced) < 0) return -102;
  if (produced != decoded) return -102;
  in.reset();
  file_ptr f(std::fopen(dst, "wb"));
  if (!f) return -202;
  if (std::fwrite(out.get(), decoded, 1, f.get()) != 1) return -204;
  if (std::fclose(f.release()) != 0) return -204;
  return static_cast<int>(decoded);
}

int Slide_encode_from_file_to_file_offset(const char *dst, long offset, const char *src) {
  if (!dst || !src) return -201;
  if (offset < 0) return -202;
  buf_ptr in;
  size_t n = 0;
  int rc = read_from(src, 0, &in, &n);
  if (rc == -205) rc = -203;
  if (rc < 0) return rc;
  if (n == 0) {
    std::printf("incount == %d\n", 0);
    return -101;
  }
  if (n >= 0x7FFFFF00u) return -101;
  size_t cap = n + 100;
  buf_ptr out(static_cast<uint8_t *>(std::malloc(cap + 8)));
  if (!out) return -101;
  size_t clen = 0;
  if (encode_core(out.get() + 8, cap, in.get(), n, &clen, true) < 0) return -101;
  in.reset();
  put_be32(out.get(), static_cast<uint32_t>(n));
  put_be32(out.get() + 4, static_cast<uint32_t>(clen));
  file_ptr f(std::fopen(dst, "wb"));
  if (!f) return -202;
  static const uint8_t zeros[4096] = {};
  for (long left = offset; left > 0;) {
    size_t k = left > static_cast<long>(sizeof zeros) ? sizeof zeros : static_cast<size_t>(left);
    if (std::fwrite(zeros, 1, k, f.get()) != k) return -204;
    left -= static_cast<long>(k);
  }
  if (std::fwrite(out.get(), 1, clen + 8, f.get()) != clen + 8) return -204;
  if (std::fclose(f.release()) != 0) return -204;
  return static_cast<int>(clen + 8);
}

int Slide_decode_from_file_to_file(const char *dst, const char *src) {
  int rc = Slide_decode_from_file_to_file_offset(dst, 0, src);
  if (rc == -201) {
    std::printf("%s not found\n", src ? src : "(null)");
    return -1;
  }
  if (rc < 0) {
    std::fputs("decode false\n", stdout);
    return -1;
  }
  return 1;
}

int Slide_encode_from_file_to_file(const char *dst, const char *src) {
  int rc = Slide_encode_from_file_to_file_offset(dst, 0, src);
  if (rc < 0) {
    std::fputs("encode false\n", stdout);
    return -1;
  }
  return rc;
}

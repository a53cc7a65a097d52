// Image decoding (BMP, TGA, DDS by our own readers; PNG through libpng; JPEG through libjpeg),
// format conversion, DXT encoding, mip chains and PNG writing.
#include "platform/d3dx/texture.h"

#include "platform/os/file_commit.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <csetjmp>

extern "C" {
#include <jpeglib.h>
}

namespace {

constexpr uint32_t k_max_side = 4096;  // the largest texture side the devices take

uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t rd32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

int32_t fail(std::string *e, const char *msg) {
  if (e) *e = msg;
  return d3d_err_invalid_data;
}

int32_t decode_bmp(const uint8_t *d, size_t n, d3dx_image *img, std::string *e) {
  if (n < 54) return fail(e, "BMP: short header");
  uint32_t off = rd32(d + 10), hsize = rd32(d + 14);
  if (hsize < 40) return fail(e, "BMP: unsupported header");
  // Every field read below lies inside the header the file claims, and the header inside the file.
  if (hsize > n - 14) return fail(e, "BMP: header runs past the end");
  int32_t w = (int32_t)rd32(d + 18), h = (int32_t)rd32(d + 22);
  uint16_t bpp = rd16(d + 28);
  uint32_t comp = rd32(d + 30);
  bool top_down = h < 0;
  if (h == INT32_MIN) return fail(e, "BMP: bad size");
  if (h < 0) h = -h;
  if (w <= 0 || h <= 0 || (uint32_t)w > k_max_side || (uint32_t)h > k_max_side) return fail(e, "BMP: bad size");
  if (comp != 0 && !(comp == 3 && bpp == 32)) return fail(e, "BMP: compressed data is not supported");
  if (bpp != 24 && bpp != 32 && bpp != 8) return fail(e, "BMP: only 8, 24 and 32 bits per pixel");
  size_t pitch = (((size_t)w * bpp + 31) / 32) * 4;
  if (off > n || pitch * (size_t)h > n - off) return fail(e, "BMP: pixel data runs past the end");
  uint32_t palette[256] = {};
  if (bpp == 8) {
    uint32_t colors = rd32(d + 46);
    if (colors == 0 || colors > 256) colors = 256;
    size_t pal = 14 + (size_t)hsize;
    if (pal + colors * 4 > off) return fail(e, "BMP: palette runs past the pixel data");
    for (uint32_t i = 0; i < colors; i++) palette[i] = 0xFF000000u | (rd32(d + pal + i * 4) & 0xFFFFFFu);
  }
  // A 32-bit file carries alpha only with a bit-field header naming an alpha mask.
  bool alpha = bpp == 32 && comp == 3 && hsize >= 56 && rd32(d + 14 + 52) == 0xFF000000u;
  img->width = (uint32_t)w;
  img->height = (uint32_t)h;
  img->format = bpp == 32 && alpha ? d3d_fmt_a8r8g8b8 : d3d_fmt_x8r8g8b8;
  img->argb.resize((size_t)w * h);
  for (int32_t y = 0; y < h; y++) {
    const uint8_t *row = d + off + pitch * (size_t)(top_down ? y : h - 1 - y);
    for (int32_t x = 0; x < w; x++) {
      uint32_t c;
      if (bpp == 8) c = palette[row[x]];
      else if (bpp == 24) c = 0xFF000000u | (uint32_t)row[x * 3 + 2] << 16 | (uint32_t)row[x * 3 + 1] << 8 | row[x * 3];
      else c = alpha ? rd32(row + x * 4) : (rd32(row + x * 4) | 0xFF000000u);
      img->argb[(size_t)y * w + x] = c;
    }
  }
  return d3d_ok;
}

int32_t decode_tga(const uint8_t *d, size_t n, d3dx_image *img, std::string *e) {
  if (n < 18) return fail(e, "TGA: short header");
  uint8_t idlen = d[0], cmap = d[1], type = d[2], bpp = d[16], desc = d[17];
  uint32_t w = rd16(d + 12), h = rd16(d + 14);
  if (cmap || (type != 2 && type != 10)) return fail(e, "TGA: only true-colour images");
  if (bpp != 24 && bpp != 32) return fail(e, "TGA: only 24 and 32 bits per pixel");
  if (!w || !h || w > k_max_side || h > k_max_side) return fail(e, "TGA: bad size");
  size_t pos = 18 + (size_t)idlen, bytes = bpp / 8, count = (size_t)w * h;
  // Sizes the data cannot fill are refused before allocating: a run packet (a header byte and at
  // least one pixel) covers at most 128 pixels.
  if (pos > n) return fail(e, "TGA: pixel data runs past the end");
  if (type == 2 && count * bytes > n - pos) return fail(e, "TGA: pixel data runs past the end");
  if (type == 10 && count > (n - pos) / (1 + bytes) * 128) return fail(e, "TGA: run data too short for the image");
  std::vector<uint32_t> px(count);
  auto read_px = [&](size_t at) {
    const uint8_t *p = d + at;
    uint32_t a = bytes == 4 ? p[3] : 255;
    return a << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
  };
  if (type == 2) {
    for (size_t i = 0; i < count; i++) px[i] = read_px(pos + i * bytes);
  } else {
    size_t i = 0;
    while (i < count) {
      if (pos >= n) return fail(e, "TGA: run data runs past the end");
      uint8_t hdr = d[pos++];
      size_t len = (hdr & 0x7F) + 1u;
      if (len > count - i) return fail(e, "TGA: run longer than the image");
      if (hdr & 0x80) {
        if (bytes > n - pos) return fail(e, "TGA: run data runs past the end");
        uint32_t c = read_px(pos);
        pos += bytes;
        for (size_t k = 0; k < len; k++) px[i++] = c;
      } else {
        if (len * bytes > n - pos) return fail(e, "TGA: run data runs past the end");
        for (size_t k = 0; k < len; k++, pos += bytes) px[i++] = read_px(pos);
      }
    }
  }
  bool top = desc & 0x20;
  img->width = w;
  img->height = h;
  img->format = bpp == 32 ? d3d_fmt_a8r8g8b8 : d3d_fmt_x8r8g8b8;
  img->argb.resize(count);
  for (uint32_t y = 0; y < h; y++)
    std::memcpy(&img->argb[(size_t)y * w], &px[(size_t)(top ? y : h - 1 - y) * w], (size_t)w * 4);
  return d3d_ok;
}

int32_t decode_dds(const uint8_t *d, size_t n, d3dx_image *img, std::string *e) {
  if (n < 128 || rd32(d + 4) != 124) return fail(e, "DDS: short or bad header");
  uint32_t h = rd32(d + 12), w = rd32(d + 16), mips = rd32(d + 28);
  uint32_t pf_flags = rd32(d + 80), fourcc = rd32(d + 84), bits = rd32(d + 88);
  uint32_t rm = rd32(d + 92), gm = rd32(d + 96), bm = rd32(d + 100), am = rd32(d + 104);
  if (!w || !h || w > k_max_side || h > k_max_side) return fail(e, "DDS: bad size");
  if (mips == 0) mips = 1;
  if (mips > 16) return fail(e, "DDS: bad mip count");
  uint32_t fmt = 0;
  if (pf_flags & 4) {
    if (fourcc < d3d_fmt_dxt1 || fourcc > d3d_fmt_dxt5) return fail(e, "DDS: unsupported compression");
    fmt = fourcc;
  } else if (bits == 32 && rm == 0xFF0000 && gm == 0xFF00 && bm == 0xFF) {
    fmt = (pf_flags & 1) && am == 0xFF000000u ? d3d_fmt_a8r8g8b8 : d3d_fmt_x8r8g8b8;
  } else if (bits == 24 && rm == 0xFF0000) {
    fmt = d3d_fmt_r8g8b8;
  } else if (bits == 16 && rm == 0xF800 && gm == 0x7E0 && bm == 0x1F) {
    fmt = d3d_fmt_r5g6b5;
  } else if (bits == 16 && rm == 0xF00 && gm == 0xF0 && bm == 0xF) {
    fmt = (pf_flags & 1) ? d3d_fmt_a4r4g4b4 : d3d_fmt_x4r4g4b4;
  } else if (bits == 16 && rm == 0x7C00 && gm == 0x3E0 && bm == 0x1F) {
    fmt = (pf_flags & 1) ? d3d_fmt_a1r5g5b5 : d3d_fmt_x1r5g5b5;
  } else {
    return fail(e, "DDS: unsupported pixel format");
  }
  size_t pos = 128;
  img->width = w;
  img->height = h;
  img->format = fmt;
  for (uint32_t l = 0; l < mips; l++) {
    uint32_t lw = std::max(1u, w >> l), lh = std::max(1u, h >> l);
    size_t sz = d3d_format_level_size(fmt, lw, lh);
    if (sz > n - pos) {
      if (l == 0) return fail(e, "DDS: pixel data runs past the end");
      break;  // a truncated chain keeps the complete levels
    }
    if (d3d_format_is_dxt(fmt)) img->blocks.emplace_back(d + pos, d + pos + sz);
    if (l == 0) {
      img->argb.resize((size_t)w * h);
      if (d3d_format_is_dxt(fmt)) d3d_decode_dxt(fmt, d + pos, w, h, img->argb.data());
      else
        for (size_t i = 0; i < (size_t)w * h; i++) img->argb[i] = d3d_pixel_to_argb(fmt, d + pos + i * d3d_format_bytes(fmt));
    }
    pos += sz;
  }
  return d3d_ok;
}

int32_t decode_png(const uint8_t *d, size_t n, d3dx_image *img, std::string *e) {
  png_image pi;
  std::memset(&pi, 0, sizeof pi);
  pi.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&pi, d, n)) return fail(e, "PNG: not a readable image");
  if (pi.width == 0 || pi.height == 0 || pi.width > k_max_side || pi.height > k_max_side) {
    png_image_free(&pi);
    return fail(e, "PNG: bad size");
  }
  bool alpha = pi.format & PNG_FORMAT_FLAG_ALPHA;
  pi.format = PNG_FORMAT_BGRA;  // little-endian ARGB words
  img->argb.resize((size_t)pi.width * pi.height);
  if (!png_image_finish_read(&pi, nullptr, img->argb.data(), 0, nullptr)) {
    png_image_free(&pi);
    return fail(e, "PNG: damaged data");
  }
  img->width = pi.width;
  img->height = pi.height;
  img->format = alpha ? d3d_fmt_a8r8g8b8 : d3d_fmt_x8r8g8b8;
  return d3d_ok;
}

struct jpeg_fail {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpeg_exit(j_common_ptr c) {
  jpeg_fail *f = reinterpret_cast<jpeg_fail *>(c->err);
  c->err->format_message(c, f->message);
  longjmp(f->jump, 1);
}
// Warnings (a truncated file, corrupt entropy data) end the decode like errors: libjpeg would fill
// the rest of the image with grey and report success.
void jpeg_message(j_common_ptr c, int level) {
  if (level < 0) jpeg_exit(c);
}

int32_t decode_jpeg(const uint8_t *d, size_t n, d3dx_image *img, std::string *e) {
  jpeg_decompress_struct c;
  jpeg_fail err;
  err.message[0] = 0;
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_exit;
  err.mgr.emit_message = jpeg_message;
  std::vector<uint8_t> row;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&c);
    if (e) *e = std::string("JPEG: damaged data: ") + err.message;
    return d3d_err_invalid_data;
  }
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, d, (unsigned long)n);
  if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&c);
    return fail(e, "JPEG: bad header");
  }
  // The claimed size is checked before the decoder allocates anything for it (a progressive file
  // buffers every coefficient of the image).
  if (c.image_width == 0 || c.image_height == 0 || c.image_width > k_max_side || c.image_height > k_max_side) {
    jpeg_destroy_decompress(&c);
    return fail(e, "JPEG: bad size");
  }
  c.out_color_space = JCS_RGB;
  jpeg_start_decompress(&c);
  if (c.output_components != 3) {
    jpeg_destroy_decompress(&c);
    return fail(e, "JPEG: bad size");
  }
  img->width = c.output_width;
  img->height = c.output_height;
  img->format = d3d_fmt_x8r8g8b8;
  img->argb.resize((size_t)img->width * img->height);
  row.resize((size_t)img->width * 3);
  while (c.output_scanline < c.output_height) {
    uint32_t y = c.output_scanline;
    JSAMPROW rp = row.data();
    jpeg_read_scanlines(&c, &rp, 1);
    for (uint32_t x = 0; x < img->width; x++)
      img->argb[(size_t)y * img->width + x] =
          0xFF000000u | (uint32_t)row[x * 3] << 16 | (uint32_t)row[x * 3 + 1] << 8 | row[x * 3 + 2];
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  return d3d_ok;
}

// Box filter to half size (odd sides keep their last row or column).
std::vector<uint32_t> half(const std::vector<uint32_t> &src, uint32_t w, uint32_t h, uint32_t nw, uint32_t nh) {
  std::vector<uint32_t> out((size_t)nw * nh);
  for (uint32_t y = 0; y < nh; y++)
    for (uint32_t x = 0; x < nw; x++) {
      uint32_t acc[4] = {0, 0, 0, 0}, cnt = 0;
      for (uint32_t dy = 0; dy < 2; dy++)
        for (uint32_t dx = 0; dx < 2; dx++) {
          uint32_t sx = std::min(w - 1, x * 2 + dx), sy = std::min(h - 1, y * 2 + dy);
          uint32_t c = src[(size_t)sy * w + sx];
          for (int k = 0; k < 4; k++) acc[k] += (c >> (8 * k)) & 255;
          cnt++;
        }
      uint32_t c = 0;
      for (int k = 0; k < 4; k++) c |= ((acc[k] + cnt / 2) / cnt) << (8 * k);
      out[(size_t)y * nw + x] = c;
    }
  return out;
}

std::vector<uint32_t> resize(const std::vector<uint32_t> &src, uint32_t w, uint32_t h, uint32_t nw, uint32_t nh) {
  if (w == nw && h == nh) return src;
  std::vector<uint32_t> cur = src;
  while (w >= nw * 2 && h >= nh * 2 && (w % nw == 0) && (h % nh == 0) && (w != nw || h != nh)) {
    cur = half(cur, w, h, w / 2, h / 2);
    w /= 2;
    h /= 2;
  }
  if (w == nw && h == nh) return cur;
  std::vector<uint32_t> out((size_t)nw * nh);
  for (uint32_t y = 0; y < nh; y++)
    for (uint32_t x = 0; x < nw; x++)
      out[(size_t)y * nw + x] = cur[(size_t)((uint64_t)y * h / nh) * w + (size_t)((uint64_t)x * w / nw)];
  return out;
}

uint16_t to565(uint32_t c) { return (uint16_t)(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31)); }
uint32_t from565(uint16_t c) {
  uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

void encode_color_block(const uint32_t px[16], bool dxt1, uint8_t *out) {
  // Endpoints: the pixels of least and greatest luminance; indices by nearest palette entry.
  int lo = 0, hi = 0, llo = 1 << 30, lhi = -1;
  bool transparent = false;
  for (int i = 0; i < 16; i++) {
    uint32_t c = px[i];
    if (dxt1 && (c >> 24) < 128) {
      transparent = true;
      continue;
    }
    int l = (int)((c >> 16) & 255) * 3 + (int)((c >> 8) & 255) * 6 + (int)(c & 255);
    if (l < llo) { llo = l; lo = i; }
    if (l > lhi) { lhi = l; hi = i; }
  }
  uint16_t c0 = to565(px[hi]), c1 = to565(px[lo]);
  if (lhi < 0) c0 = c1 = 0;
  if (transparent) std::swap(c0, c1);  // c0 <= c1: three colours and transparent
  else if (c0 < c1) std::swap(c0, c1);
  else if (c0 == c1 && !transparent) {
    if (c1 > 0) c1--; else c0++;
  }
  uint32_t pal[4];
  pal[0] = from565(c0);
  pal[1] = from565(c1);
  auto mix = [](uint32_t a, uint32_t b, int wa, int wb, int d) {
    uint32_t r = 0;
    for (int s = 0; s < 24; s += 8) r |= (uint32_t)((((a >> s) & 255) * wa + ((b >> s) & 255) * wb) / d) << s;
    return r;
  };
  bool three = c0 <= c1;
  pal[2] = three ? mix(pal[0], pal[1], 1, 1, 2) : mix(pal[0], pal[1], 2, 1, 3);
  pal[3] = three ? 0 : mix(pal[0], pal[1], 1, 2, 3);
  uint32_t bits = 0;
  for (int i = 0; i < 16; i++) {
    int best = 0;
    if (three && dxt1 && (px[i] >> 24) < 128) {
      best = 3;
    } else {
      int bd = 1 << 30;
      for (int k = 0; k < (three ? 3 : 4); k++) {
        int d = 0;
        for (int s = 0; s < 24; s += 8) {
          int a = (int)((px[i] >> s) & 255) - (int)((pal[k] >> s) & 255);
          d += a * a;
        }
        if (d < bd) { bd = d; best = k; }
      }
    }
    bits |= (uint32_t)best << (2 * i);
  }
  out[0] = (uint8_t)c0; out[1] = (uint8_t)(c0 >> 8); out[2] = (uint8_t)c1; out[3] = (uint8_t)(c1 >> 8);
  for (int k = 0; k < 4; k++) out[4 + k] = (uint8_t)(bits >> (8 * k));
}

}  // namespace

void d3dx_encode_dxt(uint32_t format, const uint32_t *argb, uint32_t w, uint32_t h, uint8_t *blocks) {
  bool dxt1 = format == d3d_fmt_dxt1;
  uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4, bs = dxt1 ? 8 : 16;
  for (uint32_t by = 0; by < bh; by++)
    for (uint32_t bx = 0; bx < bw; bx++) {
      uint32_t px[16];
      for (uint32_t y = 0; y < 4; y++)
        for (uint32_t x = 0; x < 4; x++)
          px[y * 4 + x] = argb[(size_t)std::min(h - 1, by * 4 + y) * w + std::min(w - 1, bx * 4 + x)];
      uint8_t *b = blocks + ((size_t)by * bw + bx) * bs;
      if (format == d3d_fmt_dxt2 || format == d3d_fmt_dxt3) {
        for (int i = 0; i < 8; i++) b[i] = (uint8_t)(((px[2 * i] >> 28) & 15) | ((px[2 * i + 1] >> 28) & 15) << 4);
        b += 8;
      } else if (format == d3d_fmt_dxt4 || format == d3d_fmt_dxt5) {
        uint32_t amax = 0, amin = 255;
        for (auto c : px) {
          amax = std::max(amax, c >> 24);
          amin = std::min(amin, c >> 24);
        }
        b[0] = (uint8_t)amax;
        b[1] = (uint8_t)amin;
        uint32_t a[8] = {amax, amin};
        for (int i = 1; i < 7; i++) a[i + 1] = ((7 - i) * amax + i * amin) / 7;
        uint64_t bits = 0;
        for (int i = 0; i < 16; i++) {
          int best = 0, bd = 1 << 30;
          for (int k = 0; k < 8; k++) {
            int d = std::abs((int)(px[i] >> 24) - (int)a[k]);
            if (amax == amin && k > 1) break;
            if (d < bd) { bd = d; best = k; }
          }
          bits |= (uint64_t)best << (3 * i);
        }
        for (int i = 0; i < 6; i++) b[2 + i] = (uint8_t)(bits >> (8 * i));
        b += 8;
      }
      encode_color_block(px, dxt1, b);
    }
}

int32_t d3dx_decode_image(const void *data, size_t size, d3dx_image *out, std::string *error) {
  if (!data || !out) return fail(error, "no image");
  const uint8_t *d = static_cast<const uint8_t *>(data);
  *out = d3dx_image{};
  if (size >= 4 && std::memcmp(d, "DDS ", 4) == 0) return decode_dds(d, size, out, error);
  if (size >= 2 && d[0] == 'B' && d[1] == 'M') return decode_bmp(d, size, out, error);
  if (size >= 8 && std::memcmp(d, "\x89PNG", 4) == 0) return decode_png(d, size, out, error);
  if (size >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return decode_jpeg(d, size, out, error);
  if (size >= 18 && (d[2] == 2 || d[2] == 10) && d[1] == 0) return decode_tga(d, size, out, error);
  return fail(error, "unknown image format");
}

int32_t d3dx_fill_texture(d3d_texture *tex, const d3dx_image &img, uint32_t color_key) {
  if (!tex || img.argb.empty()) return d3d_err_invalid_call;
  d3d_surface_desc desc;
  tex->get_level_desc(0, &desc);
  bool keep_blocks = d3d_format_is_dxt(desc.format) && desc.format == img.format && !color_key &&
                     desc.width == img.width && desc.height == img.height;
  std::vector<uint32_t> cur = resize(img.argb, img.width, img.height, desc.width, desc.height);
  if (color_key)
    for (auto &c : cur)
      if (c == color_key) c = 0;
  uint32_t cw = desc.width, ch = desc.height;
  for (uint32_t l = 0; l < tex->level_count(); l++) {
    d3d_surface_desc ld;
    tex->get_level_desc(l, &ld);
    if (l > 0) {
      cur = half(cur, cw, ch, ld.width, ld.height);
      cw = ld.width;
      ch = ld.height;
    }
    d3d_locked_rect lr;
    int32_t r = tex->lock_rect(l, &lr, nullptr, 0);
    if (r != d3d_ok) return r;
    uint8_t *bits = static_cast<uint8_t *>(lr.bits);
    if (d3d_format_is_dxt(ld.format)) {
      if (keep_blocks && l < img.blocks.size())
        std::memcpy(bits, img.blocks[l].data(), std::min<size_t>(img.blocks[l].size(), d3d_format_level_size(ld.format, cw, ch)));
      else
        d3dx_encode_dxt(ld.format, cur.data(), cw, ch, bits);
    } else {
      uint32_t bpp = d3d_format_bytes(ld.format);
      for (uint32_t y = 0; y < ch; y++)
        for (uint32_t x = 0; x < cw; x++) d3d_argb_to_pixel(ld.format, cur[(size_t)y * cw + x], bits + (size_t)y * lr.pitch + x * bpp);
    }
    tex->unlock_rect(l);
  }
  return d3d_ok;
}

int32_t d3dx_create_texture_from_memory(d3d_device *dev, const void *data, size_t size, uint32_t width,
                                        uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                        uint32_t pool, uint32_t, uint32_t, uint32_t color_key, d3dx_image_info *info,
                                        d3d_texture **out) {
  if (!dev || !out) return d3d_err_invalid_call;
  d3dx_image img;
  std::string err;
  int32_t r = d3dx_decode_image(data, size, &img, &err);
  if (r != d3d_ok) {
    std::printf("d3dx: %s\n", err.c_str());
    return r;
  }
  if (info) *info = {img.width, img.height, img.blocks.empty() ? 1u : (uint32_t)img.blocks.size(), img.format};
  if (width == 0 || width == d3dx_default) width = img.width;
  if (height == 0 || height == d3dx_default) height = img.height;
  if (levels == d3dx_default) levels = 0;
  if (format == d3d_fmt_unknown || format == d3dx_default) {
    format = img.format;
    if (format == d3d_fmt_r8g8b8) format = d3d_fmt_x8r8g8b8;
    if (color_key && !d3d_format_is_dxt(format)) format = d3d_fmt_a8r8g8b8;
  }
  d3d_texture *t = nullptr;
  r = dev->create_texture(width, height, levels, usage, format, pool, &t);
  if (r != d3d_ok) return r;
  r = d3dx_fill_texture(t, img, color_key);
  if (r != d3d_ok) {
    t->release();
    return r;
  }
  *out = t;
  return d3d_ok;
}

int32_t d3dx_create_texture_from_file(d3d_device *dev, const char *path, uint32_t width, uint32_t height,
                                      uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool, uint32_t filter,
                                      uint32_t mip_filter, uint32_t color_key, d3dx_image_info *info, d3d_texture **out) {
  if (!path) return d3d_err_invalid_call;
  std::FILE *f = os_fopen_regular(path, "rb");  // a FIFO or a device would block the loader
  const int64_t length = f ? os_file_length(f) : -1;
  std::vector<char> bytes(length > 0 ? static_cast<size_t>(length) : 0);
  if (!f || length < 0 || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    if (f) std::fclose(f);
    std::printf("d3dx: cannot open %s\n", path);
    return d3d_err_not_available;
  }
  std::fclose(f);
  int32_t r = d3dx_create_texture_from_memory(dev, bytes.data(), bytes.size(), width, height, levels, usage, format,
                                              pool, filter, mip_filter, color_key, info, out);
  if (r == d3d_err_invalid_data) std::printf("d3dx: bad image file %s\n", path);
  return r;
}

int d3dx_save_png(const char *path, const uint8_t *rgba, uint32_t w, uint32_t h) {
  png_image pi;
  std::memset(&pi, 0, sizeof pi);
  pi.version = PNG_IMAGE_VERSION;
  pi.width = w;
  pi.height = h;
  pi.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&pi, path, 0, rgba, 0, nullptr)) return -1;
  return 0;
}

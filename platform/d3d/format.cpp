// Vertex format sizes, pixel formats, block decoding and result names.
#include "platform/d3d/d3d.h"

#include <cstring>

uint32_t d3d_fvf_stride(uint32_t fvf) {
  uint32_t n = 0;
  switch (fvf & d3d_fvf_position_mask) {
  case d3d_fvf_xyz: n = 12; break;
  case d3d_fvf_xyzrhw: n = 16; break;
  case d3d_fvf_xyzb1: n = 16; break;
  case d3d_fvf_xyzb2: n = 20; break;
  case d3d_fvf_xyzb3: n = 24; break;
  case d3d_fvf_xyzb4: n = 28; break;
  case d3d_fvf_xyzb5: n = 32; break;
  default: return 0;
  }
  if (fvf & d3d_fvf_normal) n += 12;
  if (fvf & d3d_fvf_psize) n += 4;
  if (fvf & d3d_fvf_diffuse) n += 4;
  if (fvf & d3d_fvf_specular) n += 4;
  uint32_t sets = (fvf & d3d_fvf_texcount_mask) >> d3d_fvf_texcount_shift;
  for (uint32_t i = 0; i < sets && i < 8; i++) {
    static const uint32_t sizes[4] = {8, 12, 16, 4};
    n += sizes[(fvf >> (16 + 2 * i)) & 3];
  }
  return n;
}

uint32_t d3d_format_bytes(uint32_t f) {
  switch (f) {
  case d3d_fmt_a8r8g8b8: case d3d_fmt_x8r8g8b8: case d3d_fmt_d24s8: case d3d_fmt_d24x8: case d3d_fmt_d32:
    return 4;
  case d3d_fmt_r8g8b8: return 3;
  case d3d_fmt_r5g6b5: case d3d_fmt_x1r5g5b5: case d3d_fmt_a1r5g5b5: case d3d_fmt_a4r4g4b4:
  case d3d_fmt_x4r4g4b4: case d3d_fmt_a8l8: case d3d_fmt_v8u8: case d3d_fmt_d16: case d3d_fmt_d16_lockable:
    return 2;
  case d3d_fmt_a8: case d3d_fmt_l8: return 1;
  default: return 0;
  }
}

bool d3d_format_is_dxt(uint32_t f) { return f >= d3d_fmt_dxt1 && f <= d3d_fmt_dxt5; }

bool d3d_format_is_depth(uint32_t f) {
  return f == d3d_fmt_d24s8 || f == d3d_fmt_d24x8 || f == d3d_fmt_d16 || f == d3d_fmt_d16_lockable || f == d3d_fmt_d32;
}

uint32_t d3d_format_pitch(uint32_t f, uint32_t w) {
  if (d3d_format_is_dxt(f)) return ((w + 3) / 4) * (f == d3d_fmt_dxt1 ? 8 : 16);
  return w * d3d_format_bytes(f);
}

uint32_t d3d_format_level_size(uint32_t f, uint32_t w, uint32_t h) {
  if (d3d_format_is_dxt(f)) return d3d_format_pitch(f, w) * ((h + 3) / 4);
  return w * h * d3d_format_bytes(f);
}

static uint32_t rgb565_to_argb(uint16_t c) {
  uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

static inline uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
static inline uint32_t rd32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

static void decode_color_block(const uint8_t *b, bool dxt1, uint32_t out[16]) {
  uint16_t c0 = rd16(b), c1 = rd16(b + 2);
  uint32_t pal[4];
  pal[0] = rgb565_to_argb(c0);
  pal[1] = rgb565_to_argb(c1);
  auto mix = [](uint32_t a, uint32_t b, int wa, int wb, int d) {
    uint32_t r = 0xFF000000u;
    for (int s = 0; s < 24; s += 8) r |= (uint32_t)((((a >> s) & 255) * wa + ((b >> s) & 255) * wb) / d) << s;
    return r;
  };
  if (!dxt1 || c0 > c1) {
    pal[2] = mix(pal[0], pal[1], 2, 1, 3);
    pal[3] = mix(pal[0], pal[1], 1, 2, 3);
  } else {
    pal[2] = mix(pal[0], pal[1], 1, 1, 2);
    pal[3] = 0;  // transparent black
  }
  uint32_t bits = rd32(b + 4);
  for (int i = 0; i < 16; i++) out[i] = pal[(bits >> (2 * i)) & 3];
}

void d3d_decode_dxt(uint32_t format, const uint8_t *blocks, uint32_t w, uint32_t h, uint32_t *argb) {
  bool dxt1 = format == d3d_fmt_dxt1;
  uint32_t bsize = dxt1 ? 8 : 16;
  uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
  for (uint32_t by = 0; by < bh; by++)
    for (uint32_t bx = 0; bx < bw; bx++) {
      const uint8_t *b = blocks + ((size_t)by * bw + bx) * bsize;
      uint32_t px[16];
      decode_color_block(dxt1 ? b : b + 8, dxt1, px);
      if (format == d3d_fmt_dxt2 || format == d3d_fmt_dxt3) {
        for (int i = 0; i < 16; i++) {
          uint32_t a = (b[i / 2] >> ((i & 1) * 4)) & 15;
          px[i] = (px[i] & 0xFFFFFFu) | ((a * 17) << 24);
        }
      } else if (format == d3d_fmt_dxt4 || format == d3d_fmt_dxt5) {
        uint32_t a[8];
        a[0] = b[0];
        a[1] = b[1];
        if (a[0] > a[1]) {
          for (int i = 1; i < 7; i++) a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
        } else {
          for (int i = 1; i < 5; i++) a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
          a[6] = 0;
          a[7] = 255;
        }
        uint64_t bits = 0;
        for (int i = 0; i < 6; i++) bits |= (uint64_t)b[2 + i] << (8 * i);
        for (int i = 0; i < 16; i++) px[i] = (px[i] & 0xFFFFFFu) | (a[(bits >> (3 * i)) & 7] << 24);
      }
      for (uint32_t y = 0; y < 4; y++)
        for (uint32_t x = 0; x < 4; x++) {
          uint32_t X = bx * 4 + x, Y = by * 4 + y;
          if (X < w && Y < h) argb[(size_t)Y * w + X] = px[y * 4 + x];
        }
    }
}

uint32_t d3d_pixel_to_argb(uint32_t f, const uint8_t *p) {
  auto e4 = [](uint32_t v) { return v * 17; };
  auto e5 = [](uint32_t v) { return v << 3 | v >> 2; };
  switch (f) {
  case d3d_fmt_a8r8g8b8: return rd32(p);
  case d3d_fmt_x8r8g8b8: return rd32(p) | 0xFF000000u;
  case d3d_fmt_r8g8b8: return 0xFF000000u | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
  case d3d_fmt_r5g6b5: return rgb565_to_argb(rd16(p));
  case d3d_fmt_a4r4g4b4: case d3d_fmt_x4r4g4b4: {
    uint16_t v = rd16(p);
    uint32_t a = f == d3d_fmt_x4r4g4b4 ? 255 : e4(v >> 12);
    return a << 24 | e4((v >> 8) & 15) << 16 | e4((v >> 4) & 15) << 8 | e4(v & 15);
  }
  case d3d_fmt_a1r5g5b5: case d3d_fmt_x1r5g5b5: {
    uint16_t v = rd16(p);
    uint32_t a = (f == d3d_fmt_x1r5g5b5 || (v & 0x8000)) ? 255 : 0;
    return a << 24 | e5((v >> 10) & 31) << 16 | e5((v >> 5) & 31) << 8 | e5(v & 31);
  }
  case d3d_fmt_a8: return (uint32_t)p[0] << 24;
  case d3d_fmt_l8: return 0xFF000000u | p[0] * 0x010101u;
  case d3d_fmt_a8l8: return (uint32_t)p[1] << 24 | p[0] * 0x010101u;
  case d3d_fmt_v8u8: return 0xFF000000u | (uint32_t)((p[0] + 128) & 255) << 16 | (uint32_t)((p[1] + 128) & 255) << 8;
  default: return 0;
  }
}

void d3d_argb_to_pixel(uint32_t f, uint32_t c, uint8_t *p) {
  uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  auto w16 = [p](uint32_t v) { p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); };
  switch (f) {
  case d3d_fmt_a8r8g8b8: case d3d_fmt_x8r8g8b8:
    p[0] = (uint8_t)b; p[1] = (uint8_t)g; p[2] = (uint8_t)r; p[3] = (uint8_t)(f == d3d_fmt_x8r8g8b8 ? 255 : a);
    break;
  case d3d_fmt_r8g8b8: p[0] = (uint8_t)b; p[1] = (uint8_t)g; p[2] = (uint8_t)r; break;
  case d3d_fmt_r5g6b5: w16((r >> 3) << 11 | (g >> 2) << 5 | b >> 3); break;
  case d3d_fmt_a4r4g4b4: case d3d_fmt_x4r4g4b4:
    w16((f == d3d_fmt_x4r4g4b4 ? 15 : a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4);
    break;
  case d3d_fmt_a1r5g5b5: case d3d_fmt_x1r5g5b5:
    w16((f == d3d_fmt_x1r5g5b5 || a >= 128 ? 1u : 0u) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
    break;
  case d3d_fmt_a8: p[0] = (uint8_t)a; break;
  case d3d_fmt_l8: p[0] = (uint8_t)((r * 77 + g * 150 + b * 29) >> 8); break;
  case d3d_fmt_a8l8: p[0] = (uint8_t)((r * 77 + g * 150 + b * 29) >> 8); p[1] = (uint8_t)a; break;
  case d3d_fmt_v8u8: p[0] = (uint8_t)(r - 128); p[1] = (uint8_t)(g - 128); break;
  default: break;
  }
}

const char *d3d_result_name(int32_t r) {
  switch (r) {
  case d3d_ok: return "ok";
  case d3d_err_device_lost: return "device_lost";
  case d3d_err_device_not_reset: return "device_not_reset";
  case d3d_err_not_available: return "not_available";
  case d3d_err_invalid_call: return "invalid_call";
  case d3d_err_out_of_video_memory: return "out_of_video_memory";
  case d3d_err_invalid_data: return "invalid_data";
  default: return "error";
  }
}

// PNG captures of the presented screens at the frames HB_CAPTURE_AT chooses.
#include "platform/capture/capture.h"

#include "platform/os/settings.h"
#include "platform/video/window.h"

#include <png.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
// Walks the items "N" and "A-B" of a frame list: at(a, b) for each, junk() for each that is neither.
template <class At, class Junk>
void frame_items(const std::string &list, At at, Junk junk) {
  size_t i = 0;
  while (i < list.size()) {
    size_t end = list.find(',', i);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(i, end - i);
    i = end + 1;
    if (item.empty()) continue;
    char *rest = nullptr;
    unsigned long a = std::strtoul(item.c_str(), &rest, 10);
    unsigned long b = a;
    bool ok = rest != item.c_str() && std::isdigit(static_cast<unsigned char>(item[0]));
    if (ok && *rest == '-') {
      const char *s = rest + 1;
      b = std::strtoul(s, &rest, 10);
      ok = rest != s;
    }
    if (ok && !*rest) {
      if (at(a, b)) return;
    } else {
      junk();
    }
  }
}
}  // namespace

bool cap_frame_chosen(const std::string &list, uint32_t frame) {
  bool chosen = false;
  frame_items(list, [&](unsigned long a, unsigned long b) { return chosen = frame >= a && frame <= b; }, [] {});
  return chosen;
}

int cap_write_png(const char *path, const uint8_t *rgba, uint32_t w, uint32_t h) {
  if (!path || !rgba || !w || !h) return -1;
  FILE *f = std::fopen(path, "wb");
  if (!f) return -1;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return -1;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < h; y++) {
    const uint8_t *s = rgba + static_cast<size_t>(y) * w * 4;
    for (uint32_t x = 0; x < w; x++) {
      row[x * 3] = s[x * 4];
      row[x * 3 + 1] = s[x * 4 + 1];
      row[x * 3 + 2] = s[x * 4 + 2];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0 ? 0 : -1;
}

int cap_read_png(const char *path, std::vector<uint8_t> *rgba, uint32_t *width, uint32_t *height) {
  if (!path || !rgba || !width || !height) return -1;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path)) return -1;
  img.format = PNG_FORMAT_RGBA;
  rgba->assign(PNG_IMAGE_SIZE(img), 0);
  if (!png_image_finish_read(&img, nullptr, rgba->data(), 0, nullptr)) {
    png_image_free(&img);
    return -1;
  }
  *width = img.width;
  *height = img.height;
  return 0;
}

void cap_screen_presented(int screen, d3d_device *device) {
  if (!device) return;
  std::string dir = os_setting_str("HB_CAPTURE", "");
  if (dir.empty()) return;
  const uint32_t frame = vid_pump_count();
  const std::string list = os_setting_str("HB_CAPTURE_AT", "");
  static const bool checked = [&] {
    bool junk = false;
    frame_items(list, [](unsigned long, unsigned long) { return false; }, [&] { junk = true; });
    if (junk) os_setting_report("HB_CAPTURE_AT", list.c_str(), "items other than N or A-B are ignored");
    return true;
  }();
  (void)checked;
  if (!cap_frame_chosen(list, frame)) return;
  std::vector<uint8_t> rgba;
  uint32_t w = 0, h = 0;
  if (device->read_front_buffer(&rgba, &w, &h) != d3d_ok || rgba.size() < static_cast<size_t>(w) * h * 4) {
    std::printf("capture: screen %d of frame %u cannot be read\n", screen, frame);
    return;
  }
  char name[64];
  std::snprintf(name, sizeof name, "/frame%u_screen%d.png", frame, screen);
  std::string path = dir + name;
  if (cap_write_png(path.c_str(), rgba.data(), w, h) == 0) std::printf("capture: %s\n", path.c_str());
  else std::printf("capture: cannot write %s\n", path.c_str());
  std::fflush(stdout);  // a run watching the log acts on the line
}

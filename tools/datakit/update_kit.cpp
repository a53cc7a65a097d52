// Update package builder.
#include "tools/datakit/update_kit.h"

#include <algorithm>
#include <cstring>

#include "netpatch/crc16.h"
#include "netpatch/slide.h"

namespace {

void put32(std::vector<uint8_t> *v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; i++) (*v)[at + i] = static_cast<uint8_t>(x >> (8 * i));
}
void put_be32(std::vector<uint8_t> *v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; i++) (*v)[at + i] = static_cast<uint8_t>(x >> (24 - 8 * i));
}

// 8 unread-and-CRC bytes, then the Slide stream of `data`.
std::vector<uint8_t> entry_of(const std::vector<uint8_t> &data, bool literal = false) {
  std::vector<uint8_t> out(16);
  size_t clen = 0;
  if (literal) {  // a flag byte of eight literals before every eight bytes
    out.reserve(16 + data.size() + data.size() / 8 + 1);
    for (size_t i = 0; i < data.size(); i += 8) {
      const size_t n = std::min<size_t>(8, data.size() - i);
      out.push_back(static_cast<uint8_t>((1u << n) - 1));
      out.insert(out.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + n));
    }
    clen = out.size() - 16;
  } else if (!data.empty()) {
    std::vector<uint8_t> lz(data.size() * 9 / 8 + 64);
    if (slide_encode_block(lz.data(), lz.size(), data.data(), data.size(), &clen) != 1) clen = 0;
    out.insert(out.end(), lz.begin(), lz.begin() + static_cast<long>(clen));
  }
  put_be32(&out, 8, static_cast<uint32_t>(data.size()));
  put_be32(&out, 12, static_cast<uint32_t>(clen));
  put32(&out, 4, netpatch_crc16_calc(out.data(), out.size()));
  return out;
}

std::vector<uint8_t> bytes_of(const std::string &s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    v[i] = static_cast<uint8_t>((i % 64 < 40) ? 'a' + (i % 7) : (seed >> 16));
  }
  return v;
}

}  // namespace

uint32_t upd_kit_offset(const std::vector<uint8_t> &pkg, uint32_t i) {
  const size_t at = 16 + 4 * static_cast<size_t>(i);
  return uint32_t(pkg[at]) | uint32_t(pkg[at + 1]) << 8 | uint32_t(pkg[at + 2]) << 16 | uint32_t(pkg[at + 3]) << 24;
}

void upd_kit_reseal(std::vector<uint8_t> *pkg) {
  put32(pkg, 4, 0);
  put32(pkg, 4, netpatch_crc16_calc(pkg->data(), pkg->size()));
}

std::vector<uint8_t> upd_kit_package(const std::string &contents, const std::vector<std::vector<uint8_t>> &bodies,
                                     bool literal) {
  std::vector<std::vector<uint8_t>> entries{entry_of(bytes_of(contents))};
  for (auto &b : bodies) entries.push_back(entry_of(b, literal));
  const uint32_t n = static_cast<uint32_t>(entries.size());
  std::vector<uint8_t> pkg(16 + 4 * n);
  for (uint32_t i = 0; i < n; i++) {
    put32(&pkg, 16 + 4 * i, static_cast<uint32_t>(pkg.size()));
    pkg.insert(pkg.end(), entries[i].begin(), entries[i].end());
  }
  put32(&pkg, 0, static_cast<uint32_t>(pkg.size()));
  put32(&pkg, 12, n);
  upd_kit_reseal(&pkg);
  return pkg;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> upd_kit_good_files() {
  return {{"data/base_a.bin", pattern(3000, 7)}, {"extra/new_c.bin", bytes_of("a new file of the update\n")}};
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> upd_kit_cabinet_files() {
  return {{"J42/base/base_a.bin", bytes_of("base a, before the update\n")},
          {"J42/base/base_b.bin", pattern(500, 3)},
          {"J42/base/base_d.bin", bytes_of("base d\n")}};
}

std::string upd_kit_cabinet_list() {
  std::string lines;
  for (auto &[rel, data] : upd_kit_cabinet_files()) {
    const size_t cut = rel.rfind('/');
    lines += rel.substr(cut + 1) + ",E:/J42/" + rel.substr(0, cut + 1) + "," + std::to_string(data.size()) + "," +
             std::to_string(netpatch_crc16_calc(data.data(), data.size())) + "\n";
  }
  return "!5,                                               \n# filename,path,size,crc\n" + lines;
}

bool upd_kit_rom_variant_known(const std::string &v) {
  return v.empty() || v == "missing-f" || v == "crc-e" || v == "count-high";
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> upd_kit_rom_tree(char letter, const std::string &variant) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  const auto files = upd_kit_cabinet_files();
  for (size_t i = 0; i < files.size(); i++) {
    const auto &[rel, data] = files[i];  // "J42/<folder>/<name>"
    const std::string below = rel.substr(rel.find('/') + 1);
    if (letter == 'E') {
      out.push_back({"J42/" + rel, data});
      if (i == 0 && variant == "crc-e") out.back().second[0] ^= 0x20;
    } else if (letter == 'D') {
      out.push_back({"J42/root/" + below, data});
    } else if (letter == 'F' && !(variant == "missing-f" && i + 1 == files.size())) {
      out.push_back({"J42/J42/" + below, data});
    }
  }
  if (letter == 'E') {
    std::string list = upd_kit_cabinet_list();
    if (variant == "count-high") list.replace(0, list.find(','), "!" + std::to_string(files.size() + 3));
    out.push_back({"J42/J42_latest.flst", bytes_of(list)});
  }
  return out;
}

std::vector<upd_kit_form> upd_kit_forms() {
  std::vector<upd_kit_form> out;
  const auto files = upd_kit_good_files();
  std::string contents = "pack_list.mplst\n# the update's files\n";
  std::vector<std::vector<uint8_t>> bodies;
  for (auto &[name, data] : files) {
    contents += name + "\n";
    bodies.push_back(data);
  }
  out.push_back({"hbupd_good", upd_kit_package(contents, bodies), ""});

  auto named = [&](const char *p, const std::string &bad_name, const char *why) {
    out.push_back({p, upd_kit_package("pack_list.mplst\n" + bad_name + "\nextra/new_c.bin\n", bodies), why});
  };
  named("hbupd_dotdot", "../escape.bin", "a \"..\" component");
  named("hbupd_absolute", "/x", "a leading \"/\"");
  named("hbupd_drive", "C:x", "a drive");
  named("hbupd_backslash", "a\\b", "a backslash");
  named("hbupd_duplicate", "extra/new_c.bin", "one name twice");
  named("hbupd_longline", std::string(300, 'a'), "a line over 259 characters");
  named("hbupd_toolong_row", "d/" + std::string(250, 'b'), "a row that does not fit");
  out.push_back({"hbupd_rows", upd_kit_package("pack_list.mplst\ndata/base_a.bin\n", bodies), "rows other than N"});

  auto edited = [&](const char *p, const char *why, auto edit, bool reseal) {
    std::vector<uint8_t> pkg = out[0].bytes;
    edit(&pkg);
    if (reseal) upd_kit_reseal(&pkg);
    out.push_back({p, pkg, why});
  };
  edited("hbupd_offsets", "descending offsets", [](std::vector<uint8_t> *v) {
    const uint32_t a = upd_kit_offset(*v, 1), b = upd_kit_offset(*v, 2);
    put32(v, 20, b), put32(v, 24, a);
  }, true);
  edited("hbupd_total", "total other than the size", [](std::vector<uint8_t> *v) { put32(v, 0, uint32_t(v->size() + 4)); }, true);
  edited("hbupd_huge_n", "a huge entry count", [](std::vector<uint8_t> *v) { put32(v, 12, 0x40000000u); }, true);
  edited("hbupd_whole_crc", "a bad whole-file CRC", [](std::vector<uint8_t> *v) { (*v)[v->size() - 1] ^= 0x5a; }, false);
  edited("hbupd_entry_crc", "a bad entry CRC", [](std::vector<uint8_t> *v) {
    (*v)[upd_kit_offset(*v, 2) - 1] ^= 0x5a;  // last byte of entry 1
  }, true);
  edited("hbupd_undecodable", "an entry that cannot be decoded", [](std::vector<uint8_t> *v) {
    const uint32_t at = upd_kit_offset(*v, 1);
    put_be32(v, at + 8, 0x7fffffffu);  // decoded size beyond what its data can give
    put32(v, at + 4, 0);
    const uint32_t end = upd_kit_offset(*v, 2);
    put32(v, at + 4, netpatch_crc16_calc(v->data() + at, end - at));
  }, true);
  return out;
}

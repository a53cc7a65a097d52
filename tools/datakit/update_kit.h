// Online-update packages built field by field: the header with its whole-file CRC, the offset
// table, and entries of a CRC and a Slide stream; the good package of the data kit and each
// broken form the update must refuse. Shared by the data kit, the tests and the benchmark.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr const char *kUpdKitSuffix = ".hbpack";  // 7 characters after the package name

// A package whose entry 0 holds `contents` and entry i the bytes of bodies[i-1]. With `literal`,
// the Slide streams hold every byte as a literal (quick to build for large bodies).
std::vector<uint8_t> upd_kit_package(const std::string &contents, const std::vector<std::vector<uint8_t>> &bodies,
                                     bool literal = false);
// Recomputes the whole-file CRC after an edit.
void upd_kit_reseal(std::vector<uint8_t> *pkg);
// The offset of entry i (little-endian field of the table).
uint32_t upd_kit_offset(const std::vector<uint8_t> &pkg, uint32_t i);

struct upd_kit_form {
  std::string name;           // the package name P; the file is P + kUpdKitSuffix
  std::vector<uint8_t> bytes;
  std::string why;            // what is wrong with it ("" for the good package)
};
// The good package first: "data/base_a.bin" (replacing the cabinet list's base_a.bin) and
// "extra/new_c.bin" (new). Then every broken form.
std::vector<upd_kit_form> upd_kit_forms();
// The good package's files (relative name, bytes).
std::vector<std::pair<std::string, std::vector<uint8_t>>> upd_kit_good_files();
// The cabinet list's files before the update: relative to "E:/J42/" (all below its "J42/"
// folder, where ROM CHECK looks for them), with their bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> upd_kit_cabinet_files();
// The cabinet list text for those files (folders under "E:/J42/").
std::string upd_kit_cabinet_list();
// The trees ROM CHECK verifies, as files relative to drive `letter`'s folder: on E: the cabinet
// list's files below "J42/" and the list "J42/J42_latest.flst"; their copies below "J42/root/" on
// D: and below "J42/J42/" on F:. Variants: "" all good, "missing-f" (a file missing on F:),
// "crc-e" (a file changed on E:, its size kept), "count-high" (the list's count one too high).
std::vector<std::pair<std::string, std::vector<uint8_t>>> upd_kit_rom_tree(char letter, const std::string &variant);
bool upd_kit_rom_variant_known(const std::string &variant);

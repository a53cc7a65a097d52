// Data kit writer "update": every package form in update/, a scenario for the service double
// that lists the good one, and, when the drives are mapped, the cabinet file list with its files
// on E: and the good package in the CD-ROM drive's "cd_update/". The list's files are also
// copied to the trees ROM CHECK verifies, "D:/J42/root/" and "F:/J42/J42/", where those drives
// are mapped. DATAKIT_ROMCHECK breaks one tree: "missing-f" (a file missing on F:), "crc-e" (a
// file changed on E:, its size kept), "count-high" (the list's count one too high).
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/os/settings.h"

#include "platform/os/drives.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/update_kit.h"

namespace {

constexpr const char *kScenario = R"({
  "comment": "the service lists the data kit's good update package",
  "files": {"/pkg/hbupd_good.hbpack": {"file": "hbupd_good.hbpack"}},
  "data": {"package": {"items": [
    {"url": "{base}/pkg/hbupd_good.hbpack", "name": "hbupd_good", "desc": "data update",
     "size": "{size:/pkg/hbupd_good.hbpack}", "pkgtype": "auto", "sumtype": "md5",
     "sum": "{md5:/pkg/hbupd_good.hbpack}"}]}}
}
)";

int write_update(const datakit_context &ctx) {
  const std::filesystem::path dir = ctx.root / "update";
  bool ok = true;
  const auto forms = upd_kit_forms();
  for (const auto &f : forms) ok = datakit_write_file(dir / (f.name + kUpdKitSuffix), f.bytes) && ok;
  ok = datakit_write_text(dir / "onlinesim_update.json", kScenario) && ok;
  if (const std::string e = os_drive_folder('E'); !e.empty()) {
    const std::string variant = os_setting_str("DATAKIT_ROMCHECK", "");
    if (!upd_kit_rom_variant_known(variant)) {
      std::fprintf(stderr, "datakit: DATAKIT_ROMCHECK=%s is no ROM CHECK variant\n", variant.c_str());
      return -1;
    }
    for (const char letter : {'D', 'E', 'F'}) {
      const std::string host = os_drive_folder(letter);
      if (host.empty()) continue;
      for (const auto &[rel, data] : upd_kit_rom_tree(letter, variant))
        ok = datakit_write_file(std::filesystem::path(host) / rel, data) && ok;
    }
  }
  if (const char cd = os_cdrom_letter(); cd != 0) {
    const std::filesystem::path folder = std::filesystem::path(os_drive_folder(cd)) / "cd_update";
    ok = datakit_write_file(folder / (forms[0].name + kUpdKitSuffix), forms[0].bytes) && ok;
  }
  return ok ? 0 : -1;
}

}  // namespace

DATAKIT_WRITER("update", write_update);

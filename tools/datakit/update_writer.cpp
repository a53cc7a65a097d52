// Data kit writer "update": every package form in update/, a scenario for the service double
// that lists the good one, and, when the drives are mapped, the cabinet file list with its files
// on E: and the good package in the CD-ROM drive's "cd_update/".
#include <filesystem>
#include <string>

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
    const std::filesystem::path top = std::filesystem::path(e) / "J42";
    for (const auto &[rel, data] : upd_kit_cabinet_files()) ok = datakit_write_file(top / rel, data) && ok;
    ok = datakit_write_text(top / "J42_latest.flst", upd_kit_cabinet_list()) && ok;
  }
  if (const char cd = os_cdrom_letter(); cd != 0) {
    const std::filesystem::path folder = std::filesystem::path(os_drive_folder(cd)) / "cd_update";
    ok = datakit_write_file(folder / (forms[0].name + kUpdKitSuffix), forms[0].bytes) && ok;
  }
  return ok ? 0 : -1;
}

}  // namespace

DATAKIT_WRITER("update", write_update);

// Data kit writer "mirror": when HB_DRIVES names the drives E: and F:, a tree under "E:\J42\"
// for the drive copy after an online update: files at two depths, a hidden dot entry and a
// symbolic link (which the copy skips). Without both drives nothing is written.
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/os/drives.h"
#include "platform/os/settings.h"
#include "tools/datakit/datakit.h"

namespace {
int write_mirror(const datakit_context &) {
  // Only a drive map that is given: the default one is settled by the settings writer.
  if (os_setting_str("HB_DRIVES", "").empty()) return 0;
  const std::string e = os_drive_folder('E'), f = os_drive_folder('F');
  if (e.empty() || f.empty()) return 0;
  const std::filesystem::path top = std::filesystem::path(e) / "J42";
  bool ok = datakit_write_text(top / "UPDATE.TXT", "update list 1\n") &&
            datakit_write_text(top / "data" / "stage1.bin", "stage one\n") &&
            datakit_write_text(top / "data" / "sub" / "deep.bin", "two folders down\n") &&
            datakit_write_text(top / ".hidden", "not copied\n");
  std::error_code ec;
  std::filesystem::remove(top / "link", ec);
  std::filesystem::create_directory_symlink(top / "data", top / "link", ec);
  if (ec) ok = false;
  return ok ? 0 : -1;
}
}  // namespace

DATAKIT_WRITER("mirror", write_mirror);

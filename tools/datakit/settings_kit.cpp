// Data kit writer "settings": a fully set-up settings pair on the fixed drives, so that the boot
// starts in game mode. The drives are those of HB_DRIVES; unset, the default drive below
// HB_STATE_DIR, which defaults to <root>/state as the run script has it.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/os/drives.h"
#include "platform/os/settings.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/settings_image.h"

namespace {
int write_settings(const datakit_context &ctx) {
  if (os_setting_str("HB_DRIVES", "").empty() && os_setting_str("HB_STATE_DIR", "").empty())
    setenv("HB_STATE_DIR", (ctx.root / "state").c_str(), 1);
  std::vector<std::filesystem::path> drives;
  for (int i = 0; i < os_drive_count(); ++i) drives.emplace_back(os_drive_folder(os_drive_letter(i)));
  dk_settings_options o;
  std::string region = os_setting_str("HB_REGION", "J");
  o.region = region.size() == 1 ? static_cast<char>(region[0] & ~0x20) : 'J';
  std::vector<uint8_t> image = dk_settings_image(o);
  for (int n = 0; n < 2; ++n) {
    std::filesystem::path p = dk_settings_copy_path(drives, n);
    if (!dk_settings_write(p, image)) {
      std::fprintf(stderr, "datakit: cannot write %s\n", p.c_str());
      return -1;
    }
  }
  return 0;
}
}  // namespace

DATAKIT_WRITER("settings", write_settings);

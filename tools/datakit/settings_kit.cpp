// Data kit writer "settings": a settings pair on the fixed drives. By default a fully set-up pair
// (clock set, guns 0..3 calibrated, setting area 13), so that the boot starts in game mode;
// DATAKIT_SETTINGS names a broken variant for the boot's other roads:
//   defaults            factory values, not set up (the boot starts in the test mode)
//   bad-crc-<section>   section system, ranking, clock or options damaged in both copies
//   no-marker           the options section's marker cleared in both copies (CRC right)
//   truncated, all-zero both copies so
//   copy0-bad           copy 0's ranking damaged, copy 1 missing
//   missing             no copy at all
//   copy1-missing       copy 0 good, copy 1 missing
//   copy1-bad           copy 0 good, copy 1's ranking damaged
//   bad-field           both copies with master volume 31 (the load repairs it)
//   clock-unset, guns-uncalibrated, area-unset, bookkeeping-year, shop-name, exhibition-on
//                       the test mode's set-up variants (settings_image.h)
//   ranking-low, ranking-off, ranking-kana  players' ranking rows (settings_image.h)
//   no-continue, continue-0, free-play, event-<n>   set up, with CONTINUATION off, CONTINUE
//                       PERIOD 0, FREE PLAY on, or EVENT MODE n (game-flow runs)
// DATAKIT_ONLINE=1 switches the online service on; DATAKIT_EVENT_MODE=n (0..255) sets EVENT MODE.
// The drives are those of HB_DRIVES; unset, the default drive below HB_STATE_DIR, which defaults
// to <root>/state as the run script has it.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/drives.h"
#include "platform/os/settings.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/settings_image.h"

namespace {
struct variant {
  const char *name;
  bool set_up;
  int copy0;  // -1 good, -2 missing, else a dk_damage
  int copy1;
};
constexpr int kGood = -1, kMissing = -2;
const variant kVariants[] = {
    {"good", true, kGood, kGood},
    {"defaults", false, kGood, kGood},
    {"bad-crc-system", true, static_cast<int>(dk_damage::bad_crc_system), static_cast<int>(dk_damage::bad_crc_system)},
    {"bad-crc-ranking", true, static_cast<int>(dk_damage::bad_crc_ranking), static_cast<int>(dk_damage::bad_crc_ranking)},
    {"bad-crc-clock", true, static_cast<int>(dk_damage::bad_crc_clock), static_cast<int>(dk_damage::bad_crc_clock)},
    {"bad-crc-options", true, static_cast<int>(dk_damage::bad_crc_options), static_cast<int>(dk_damage::bad_crc_options)},
    {"no-marker", true, static_cast<int>(dk_damage::no_marker_options), static_cast<int>(dk_damage::no_marker_options)},
    {"truncated", true, static_cast<int>(dk_damage::truncated), static_cast<int>(dk_damage::truncated)},
    {"all-zero", true, static_cast<int>(dk_damage::all_zero), static_cast<int>(dk_damage::all_zero)},
    {"copy0-bad", true, static_cast<int>(dk_damage::bad_crc_ranking), kMissing},
    {"missing", true, kMissing, kMissing},
    {"copy1-missing", true, kGood, kMissing},
    {"copy1-bad", true, kGood, static_cast<int>(dk_damage::bad_crc_ranking)},
    {"bad-field", true, static_cast<int>(dk_damage::master_volume_31), static_cast<int>(dk_damage::master_volume_31)},
    {"clock-unset", true, kGood, kGood},
    {"guns-uncalibrated", true, kGood, kGood},
    {"area-unset", true, kGood, kGood},
    {"bookkeeping-year", true, kGood, kGood},
    {"shop-name", true, kGood, kGood},
    {"ranking-low", true, kGood, kGood},
    {"ranking-off", true, kGood, kGood},
    {"ranking-kana", true, kGood, kGood},
    {"exhibition-on", true, kGood, kGood},
};

// Game-flow variants of the set-up pair: one option byte changed (offset in the block, value).
bool option_variant(const std::string &name, int *offset, uint8_t *value) {
  constexpr int kGameOptions = 3784, kCoinOptions = 4092;
  if (name == "no-continue") *offset = kGameOptions + 1, *value = 0;
  else if (name == "continue-0") *offset = kGameOptions + 3, *value = 0;
  else if (name == "free-play") *offset = kCoinOptions + 0, *value = 1;
  else if (name.rfind("event-", 0) == 0 && name.size() > 6 && std::isdigit(static_cast<unsigned char>(name[6])))
    *offset = kGameOptions + 5, *value = static_cast<uint8_t>(std::atoi(name.c_str() + 6));
  else return false;
  return true;
}

int write_settings(const datakit_context &ctx) {
  std::string name = os_setting_str("DATAKIT_SETTINGS", "good");
  const variant *v = nullptr;
  int option_offset = -1;
  uint8_t option_value = 0;
  if (option_variant(name, &option_offset, &option_value)) name = "good";
  for (const variant &c : kVariants)
    if (name == c.name) v = &c;
  if (!v) {
    std::fprintf(stderr, "datakit: DATAKIT_SETTINGS=%s is no settings variant\n", name.c_str());
    return -1;
  }
  if (os_setting_str("HB_DRIVES", "").empty() && os_setting_str("HB_STATE_DIR", "").empty())
    setenv("HB_STATE_DIR", (ctx.root / "state").c_str(), 1);
  std::vector<std::filesystem::path> drives;
  for (int i = 0; i < os_drive_count(); ++i) drives.emplace_back(os_drive_folder(os_drive_letter(i)));
  dk_settings_options o;
  // The region as the game reads it: a letter or an index 0..4 (J A U E K); J when unset.
  std::string region = os_setting_str("HB_REGION", "J");
  o.region = 'J';
  if (region.size() == 1 && region[0] >= '0' && region[0] <= '4') o.region = "JAUEK"[region[0] - '0'];
  else if (region.size() == 1) o.region = static_cast<char>(std::toupper(static_cast<unsigned char>(region[0])));
  o.fully_set_up = v->set_up;
  o.online = os_setting_int("DATAKIT_ONLINE", 0, 0, 1) != 0;  // 1: the online service switched on
  o.event_mode = static_cast<uint8_t>(os_setting_int("DATAKIT_EVENT_MODE", 0, 0, 255));
  std::vector<uint8_t> image = dk_settings_image(o);
  dk_settings_apply_variant(image, name);  // false (unchanged) for the variants without one
  if (option_offset >= 0) {
    image[static_cast<size_t>(option_offset)] = option_value;
    dk_settings_seal(image);
  }
  for (int n = 0; n < 2; ++n) {
    std::filesystem::path p = dk_settings_copy_path(drives, n);
    int how = n == 0 ? v->copy0 : v->copy1;
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    if (how == kMissing) {
      std::filesystem::remove(p, ec);
      continue;
    }
    std::vector<uint8_t> bytes = how == kGood ? image : dk_settings_damaged(image, static_cast<dk_damage>(how));
    if (!dk_settings_write(p, bytes)) {
      std::fprintf(stderr, "datakit: cannot write %s\n", p.c_str());
      return -1;
    }
  }
  return 0;
}
}  // namespace

DATAKIT_WRITER("settings", write_settings);

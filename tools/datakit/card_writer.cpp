// Writes the fixture cards into <root>/cards/<name>.bin for the simulator's "card insert" lines;
// the cabinet's region (HB_REGION, J when unset) gives their area.
#include <cctype>

#include "platform/os/settings.h"
#include "tools/datakit/card_kit.h"
#include "tools/datakit/datakit.h"

namespace {

int write_cards(const datakit_context &ctx) {
  std::string region = os_setting_str("HB_REGION", "J");
  int area = region.size() == 1 && (std::toupper(static_cast<unsigned char>(region[0])) == 'A' || region[0] == '1') ? 1 : 0;
  for (const card_kit_fixture &f : card_kit_fixtures(area))
    if (!datakit_write_file(ctx.root / "cards" / (f.name + ".bin"), f.image)) return -1;
  // The online double's scenario for these cards.
  const std::string json = card_kit_double_scenario();
  if (!datakit_write_file(ctx.root / "cards" / "cards-j.json", std::vector<uint8_t>(json.begin(), json.end())))
    return -1;
  return 0;
}

}  // namespace

DATAKIT_WRITER("card", write_cards);

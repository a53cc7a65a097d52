// The kit's pictures of the HUD, its event panels and the result screens.
#pragma once
#include "tools/datakit/model_kit.h"

#include <string>
#include <utility>
#include <vector>

// Adds every picture the HUD and the results look up to its pack (a pack that already holds a
// picture of that name keeps its own).
void kit_add_hud_pictures(std::vector<kit_pack> &packs);
// (pack, picture) of every picture above.
const std::vector<std::pair<std::string, std::string>> &kit_hud_picture_names();
// The flat colour (0xRRGGBB) a picture of the kit shows when drawn in white.
long kit_hud_picture_rgb(const std::string &name);

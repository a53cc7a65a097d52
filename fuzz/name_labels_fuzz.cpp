// The ranking section and the name codes from arbitrary bytes: the section loaded, a team score
// entered with shots at keys picked by the input, the insertion and the save (no drive: the save
// fails at once), the table drawn into a recording text sink, the four name checks and the title
// table. Layout: region and language (1), team score (4), title code (1), the section (244), then
// one byte a frame: 0xFF no shot, else a key of the grid (its index mod the key count).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/region.h"
#include "core/settings.h"
#include "game/namein.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "game/ranking.h"
#include "platform/os/drives.h"

namespace {
size_t g_chars = 0;
void text(int, uint32_t, uint32_t, int, int, float, float, const char *t) { g_chars += std::strlen(t); }
void model(const char *, const char *, float, float, float, uint32_t, float, float, float, float, int) {}
void fill(float, float, float, float, uint32_t, int, int) {}
void se(int) {}
void bgm(int, int, int, int) {}
void request(const char *) {}
int loaded() { return 1; }
const namein_links kLinks = {text, model, fill, se, bgm, request, loaded};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = false;
  if (!ready) {
    setenv("HB_DRIVES", "none", 1);
    os_drives_reload();
    namein_set_links(&kLinks);
    ready = true;
  }
  constexpr size_t kHead = 1 + 4 + 1 + 244;
  if (size < kHead) return 0;
  machine_region_reset_for_tests();
  machine_set_region(data[0] % 5);
  cfg_fill_defaults(cfg_get_block());
  cfg_get_game_options()[kOptLanguage] = static_cast<uint8_t>(data[0] >> 3);
  uint32_t team = 0;
  std::memcpy(&team, data + 1, 4);
  const int title = data[5];
  std::memcpy(cfg_get_block()->bytes + kCfgRankingValid, data + 6, 244);
  ranking_fill_fallback();
  player_start_game();
  stats_clear_all();
  stats_get_record(0)->bank[kBankTotal][kStatScore] = team;
  ranking_entry_start();
  int keys = 0;
  const namein_key *grid = namein_grid_keys(&keys);
  player_slot *s = player_get_slot(game_get_run_state()->last_player);
  size_t at = kHead;
  for (int frame = 0; frame < 200 && ranking_entry_screen() == 0; ++frame) {
    s->trigger_pressed = 0;
    const int pick = at < size ? data[at++] : frame > 20 ? keys - 1 : 0xFF;  // END once the input ends
    if (pick != 0xFF) {
      const namein_key &k = grid[pick % keys];
      s->sight_x = k.x;
      s->sight_y = k.y;
      s->trigger_pressed = 1;
    }
    s->start_pressed = frame > 150;
  }
  ranking_attract_init();
  for (int frame = 0; frame < 12; ++frame) ranking_attract_page();
  for (int i = 0; i < 20; ++i) {
    const uint8_t *name = cfg_get_block()->bytes + kCfgRankingRows + kRankingRowSize * i;
    g_chars += static_cast<size_t>(namein_check_kana(name) + namein_check_latin(name) + 2);
  }
  g_chars += static_cast<size_t>(namein_check_kana_player(title % 4) + namein_check_latin_player(title % 4) + 2);
  const player_title *t = player_title_entry(title);
  if (t) g_chars += std::strlen(t->japanese) + std::strlen(t->other);
  g_chars += std::strlen(player_title_text(title, title % 5, data[0]));
  return 0;
}

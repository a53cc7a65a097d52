// Minimal bodies of the card holders' online exchanges and name drawing the results use, until
// the card session lands: the exchanges end at once, the names are "P1".."P4".
#include "game/cardnet.h"
#include "game/soldier.h"
#include "gfx/text.h"

int cardnet_write_userdata() { return 1; }
int cardnet_register_stage_target() { return 1; }

int player_draw_name(int player, int mode, uint32_t flags, uint32_t colour, int x, int y) {
  const int p = player >= 0 && player < 4 ? player : 0;
  text_print_at(mode, flags, colour, x, y, "P%d", p + 1);
  return 2;
}

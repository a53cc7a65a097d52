// Minimal card-holder exchanges until the card session lands: no row is received and every
// registration is done at once.
#include "game/cardnet.h"
#include "game/soldier.h"
#include "gfx/text.h"

void cardsess_reset_globals() {}
void cardsess_clear_rank_request() {}
void cardnet_reset_stage_bytes() {}
void cardnet_get_stage_target() {}
int cardnet_stage_target_step() { return 1; }
const stage_target_row *cardnet_show_stage_target(int) { return nullptr; }
int32_t cardnet_stage_target_value() { return 0; }
int cardnet_register_rank(int) { return 1; }
int cardnet_update_grade(int) { return 1; }
int cardnet_write_userdata() { return 1; }
int cardnet_register_stage_target() { return 1; }

int player_draw_name(int player, int mode, uint32_t flags, uint32_t colour, int x, int y) {
  const int p = player >= 0 && player < 4 ? player : 0;
  text_print_at(mode, flags, colour, x, y, "P%d", p + 1);
  return 2;
}

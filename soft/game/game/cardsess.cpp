// The in-game card session: each playing player's card taken in, played, written back and
// ejected, with the card messages in the player's part of the screen. "MAIN LOOP".
#include "game/cardsess.h"

#include "core/log.h"
#include "core/settings.h"
#include "core/sound.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/hud_local.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "game/results.h"
#include "game/soldier.h"
#include "io/card_data.h"
#include "io/card_ops.h"
#include "io/card_units.h"
#include "stage/stage_table.h"

#include <cstring>

namespace {
// Runs one card state machine per player, normally one step a frame, with the state kept in the
// player slot and the counters kept per card slot in g_rows. The usual path is 1 recognise, 2 in
// play, 3 write, 7 and 8 eject, 10 pause, then back to 0. A refused card goes from 1 straight to
// 7, and a failed write waits in 6 before the eject. The recognise and eject steps poll the card
// unit and draw that frame's message, so cardsess_frame calls them again until they report an end.
constexpr uint32_t kWhite = 0xFFFFFFFFu, kRed = 0xFFFF0000u, kYellow = 0xFFFFFF00u, kCyan = 0xFF00FFFFu;

cardsess_row g_rows[kCardSlots];
cardsess_message g_shown[kPlayers];
uint8_t g_logged[kPlayers];  // the card state last logged per player

bool playing(const player_slot *s) { return s->state == kSlotPlaying; }
bool online_usable() { return cfg_is_online_enabled() && game_get_online_ok() == 1; }
// The steps receive only a slot, so the player is worked back from it: slot 3 is player 0 and slot
// 0 is player 3. This must stay the inverse of soldier_card_slot, or a message lands in another
// player's lane.
int slot_player(int slot) { return 3 - slot; }

// Draws the picture over the shared ZL_COIN one and records it for cardsess_shown. When two
// messages are drawn in one frame, as in cardsess_eject_step, only the later one stays recorded.
void message(int p, const char *name, uint32_t colour, int y = 460) {
  g_shown[p] = {name, colour};
  const float x = static_cast<float>(hud::lane_x(p) + 160);
  hud::draw("CMN", "ZL_COIN", x, static_cast<float>(y), kWhite);
  hud::draw(hud_common_pack(), name, x, static_cast<float>(y), colour);
}

void status_message(int p, const player_slot &s) {
  switch (s.card_online) {
    case 0: message(p, "ZL_CARDP", kYellow); break;
    case 1: message(p, "ZL_CANTUSE", kRed); break;
    case 2: message(p, "ZL_NOWCON", kWhite); break;
    case 3: message(p, "ZL_CONOK", kCyan); break;
    default: message(p, "ZL_CONNG", kRed); break;
  }
}

// Changes colour every 4 frames: frames 0 to 3 are white, 4 to 7 the other colour, 8 to 11 white
// again.
uint32_t blink(int frame, uint32_t other) { return (frame / 4) % 2 ? other : kWhite; }

// Zeroing card_state is what puts the player back in state 0, from where cardsess_frame can ask
// for a card again.
void clear_card_bytes(player_slot &s) {
  s.card_state = s.card_present = s.card_online = s.card_number_set = 0;
  s.card_read = s.card_written = s.card_grade = s.card_cleared = 0;
}

// The record is filled from the card and given its defaults before the play count is raised, so
// the count continues from the stored one. It stops at 65535 instead of wrapping to 0, and the
// save comes after it so that the new count is included.
void accept(int p, player_slot &s) {
  snd_play_se(204);
  s.card_present = 1;
  s.card_state = 2;
  soldier_read_card(p);
  soldier_new_card_defaults(p);
  soldier_record *r = soldier_get(p);
  if (r->play_count < 0xFFFF) ++r->play_count;
  cardprog_save(p);
  cardprog_clear_new(p);
}
}  // namespace

cardsess_row *cardsess_get_row(int slot) { return slot >= 0 && slot < kCardSlots ? &g_rows[slot] : nullptr; }
cardsess_message cardsess_shown(int p) {
  return p >= 0 && p < kPlayers ? g_shown[p] : cardsess_message{};
}

void cardsess_reset_globals() {
  for (cardsess_row &r : g_rows) r = cardsess_row{};
  for (cardsess_message &m : g_shown) m = cardsess_message{};
  std::memset(g_logged, 0, sizeof g_logged);
}

void cardsess_row_init(int slot, int player) {
  cardsess_row *r = cardsess_get_row(slot);
  if (!r) return;
  const uint8_t refusals = r->refusals;  // counted until the attract resets the rows
  *r = cardsess_row{};
  // The count survives the clearing of the row, so refusals add up over several cards in the same
  // slot.
  r->refusals = refusals;
  r->player = static_cast<uint8_t>(player);
  cardrw_reset_op(slot);
}

int cardsess_recognize_step(int slot) {
  cardsess_row *row = cardsess_get_row(slot);
  if (!row) return -1;
  // Once accepted, the unit is no longer polled and later calls simply repeat the 1.
  if (row->accepted) return 1;
  cardrw_recognize(slot);
  const int p = slot_player(slot);
  const bool usable = online_usable();
  const int frames = game_get_game_frames();
  switch (cardrw_get_op_result(slot)) {
    case kCardOpWaiting:
      // The two prompts change places every 60 game frames: ZL_CIRETE for frames 0 to 59,
      // ZL_CTUKAEMASU for 60 to 119.
      if (usable) message(p, (frames / 60) % 2 ? "ZL_CTUKAEMASU" : "ZL_CIRETE", kWhite);
      else message(p, "ZL_CANTUSE", kRed);
      return 0;
    case kCardOpReading:
      if (usable) message(p, "ZL_CYOMIKOMI", kWhite);
      else message(p, "ZL_CANTUSE", kRed);
      return 2;
    case kCardOpNewCard:
    case kCardOpUsedCard:
      // Acceptance is only noted here; the caller sees 1 on the next call. If the player stops
      // playing in this very frame, the 0 still lets cardsess_frame turn to the eject.
      row->accepted = 1;
      return 0;
    case kCardOpDeath: return -2;
    case kCardOpRefused:
      // Held at 255 so that the byte does not wrap to 0.
      if (row->refusals < 255) ++row->refusals;
      return -1;
    case kCardOpEjecting:
      // The reason shows for 60 frames, then the ZL_CNUITE message for 60, both blinking, with a
      // sound every 30 frames.
      if (frames % 120 < 60) message(p, usable ? "ZL_CYOMENAI" : "ZL_CANTUSE", blink(frames, usable ? kYellow : kRed));
      else message(p, "ZL_CNUITE", blink(frames, usable ? kYellow : kRed));
      if (frames % 30 == 0) snd_play_se(205);
      return 0;
    default: return 0;
  }
}

void cardsess_eject_init(int slot, int player) {
  cardsess_row *r = cardsess_get_row(slot);
  if (!r) return;
  r->frames = 0;
  r->player = static_cast<uint8_t>(player);
  cardrw_reset_op(slot);
}

// Polls the eject until the card is out, and otherwise draws the message and counts the frame. A
// bad slot reports 1 so that the caller does not wait for ever.
int cardsess_eject_step(int slot) {
  cardsess_row *r = cardsess_get_row(slot);
  if (!r) return 1;
  if (cardrw_eject(slot) == 1) return 1;
  const int p = slot_player(slot);
  const player_slot *s = player_get_slot(p);
  if (s->ended || s->state == kSlotIdle) {
    message(p, "ZL_CARDSIXTY", kWhite, 420);
    // Gives up on the first call that finds more than 150 frames counted, which is the 152nd. The
    // count also runs while the player is neither ended nor idle, so if it is already past 150
    // when the player leaves, the wait ends at once.
    if (r->frames > 150) {
      sys_log("CARD: slot %d: card not taken, left in the unit\n", slot);
      return 1;
    }
  }
  const int c = r->frames;
  if (cardrw_get_death_flag(slot) == 1) {
    message(p, "ZL_CKIGENNAI", c % 120 < 60 ? kRed : kWhite);
  } else if (online_usable()) {
    message(p, "ZL_CNUITE", blink(c, kYellow));
  } else {
    message(p, (c / 60) % 2 ? "ZL_CANTUSE" : "ZL_CNUITE", blink(c, kRed));
  }
  // The first sound comes on the 30th call, not on the first one as a test against 0 would give.
  if (c % 30 == 29) snd_play_se(205);
  // The 16-bit counter stops at 32767 instead of turning negative. From there the blink stands
  // still and the sound stops, since 32767 % 30 is 7.
  if (r->frames < 0x7FFF) ++r->frames;
  return 0;
}

void cardsess_frame() {
  if (stage_event_mode_on() || !cardsess_region_has_cards()) return;
  for (int p = 0; p < kPlayers; ++p) {
    player_slot &s = *player_get_slot(p);
    // The slot indexes g_rows without a check, so it must be within the card slots.
    const int slot = soldier_card_slot(p);
    cardsess_row &row = g_rows[slot];
    switch (s.card_state) {
      case 0:
        // A new card is asked for only while the player plays and the run goes on; otherwise the
        // player rests in state 0.
        if (!playing(&s) || game_run_finished()) break;
        cardsess_row_init(slot, p);
        s.card_state = 1;
        [[fallthrough]];
      case 1: {
        const int r = cardsess_recognize_step(slot);
        if (r == 1) {
          const uint64_t ver = carddata_get_field(slot, "soldier.local_ver");
          // Only cards of local version 0 or 4 are played. The service and the player are checked
          // again because either can change while the card is being read; a card that fails goes
          // to the eject without accept touching the record.
          if ((ver != 0 && ver != 4) || !online_usable() || !playing(&s)) {
            if (ver != 0 && ver != 4) sys_log("CARD: player %d: card of local version %u ejected\n", p + 1, unsigned(ver));
            s.card_state = 7;
          } else {
            accept(p, s);
          }
        } else if (r == -1 || r == -2) {
          s.card_present = 0;
          s.card_state = 7;
        } else if (r == 0 && (!playing(&s) || game_run_finished())) {
          // Leaving is acted on only for result 0. During result 2 the read is allowed to finish,
          // and the checks above then decide.
          s.card_state = 9;
        }
        break;
      }
      case 9: s.card_state = 7; break;
      case 2:
        // The card stays in play until the player has ended or is idle; waiting to continue does
        // not close the session.
        if (s.ended || s.state == kSlotIdle) {
          if (s.card_present) {
            soldier_record *rec = soldier_get(p);
            // The stage starts are added once, because the state moves on in the same frame. The
            // sum is taken in 32 bits and capped: 65530 with 10 starts gives 65535, not 4.
            rec->card_limit = static_cast<uint16_t>(
                std::min<uint32_t>(0xFFFF, rec->card_limit + stats_bank_get(p, kBankStage, kStatStageStarts)));
            cardrw_reset_op(slot);
            s.card_state = 3;
          } else {
            cardrw_reset_op(slot);
            s.card_state = 10;
            row.frames = 0;
          }
        }
        if (s.card_present) status_message(p, s);
        break;
      case 3: {
        // The record is put in place again before each poll of the write. Results other than 1, 2
        // and 4 leave the state alone, so the write is polled again next frame.
        soldier_write_card(p);
        const int r = cardrw_write_soldier(slot);
        message(p, "ZL_CHOZON", kWhite);
        if (r == 1) {
          s.card_state = 7;
        } else if (r == 2 || r == 4) {
          sys_log("CARD: player %d: the card could not be written (%d)\n", p + 1, r);
          s.card_state = 6;
          row.frames = 0;
        }
        break;
      }
      case 4: {
        soldier_write_identity(p);  // in place before the image is built
        const int r = cardrw_write_soldier(slot);
        message(p, "ZL_CHOZON", kWhite);
        // Unlike in state 3, result 4 is only logged here and play goes on; result 2 alone gives
        // the card up.
        if (r == 1 || r == 4) {
          if (r == 4) sys_log("CARD: player %d: the card number was not verified\n", p + 1);
          s.card_state = 2;
        } else if (r == 2) {
          sys_log("CARD: player %d: the card number could not be written\n", p + 1);
          s.card_state = 6;
          row.frames = 0;
        }
        break;
      }
      case 5: {
        soldier_write_area_only(p);
        const int r = cardrw_write_soldier(slot);
        message(p, "ZL_CKIGENNAI", kRed);
        // The three end results all lead to the eject, so a failed write does not hold the card
        // back.
        if (r == 1 || r == 2 || r == 4) s.card_state = 7;
        break;
      }
      case 6:
        // Holds for 32 frames before the eject; the states that lead here set the counter to 0
        // first.
        if (++row.frames >= 32) s.card_state = 7;
        break;
      case 7:
        cardsess_eject_init(slot, p);
        s.card_state = 8;
        break;
      case 8:
        if (cardsess_eject_step(slot) == 1) {
          cardrw_reset_op(slot);
          s.card_state = 10;
          row.frames = 0;
        }
        break;
      case 10:
        // After 32 frames the player returns to state 0 and the unit is asked to reset. A player
        // who is still playing is then asked for a card again on the next frame.
        if (++row.frames >= 32) {
          clear_card_bytes(s);
          cardrw_request_reset(slot);
        }
        break;
      default:
        sys_log("CARD: player %d: bad card state %d\n", p + 1, s.card_state);
        // An unknown state is sent to the eject, so a card in the unit is given back.
        s.card_state = 7;
        break;
    }
    // Logs changes only. A step from 0 into 1 happens within one frame and shows as state 1.
    if (s.card_state != g_logged[p]) {
      sys_log("CARD: player %d card state %d online %d\n", p + 1, s.card_state, s.card_online);
      g_logged[p] = s.card_state;
    }
  }
}

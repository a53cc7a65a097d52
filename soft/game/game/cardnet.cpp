// The card holders' exchanges with the online service: card numbers, user data read and merged
// at entry, user data written at the stage result and the game end, the personal ranking, the
// grade and the stage targets. Each is a step machine called once per frame until it returns 1.
#include "game/cardnet.h"

#include "core/log.h"
#include "core/settings.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "game/results.h"
#include "game/soldier.h"
#include "io/card_ops.h"
#include "net/client.h"
#include "net/requests.h"
#include "stage/stage_table.h"

#include <algorithm>
#include <cstring>

namespace {
// Runs the card holders' exchanges with the online service as step machines that are polled until
// they return 1. The batch exchanges gather the eligible players, send one request, poll it on
// later calls and apply the answer player by player; ranking and grade run per player. If the
// service is not usable they return 1 at once, though the user data write still puts the game onto
// the cards. Read and write share card_cleared and the pending play counts, so the card's counters
// are merged into the totals once and the plays can be returned if the upload fails.
constexpr int kNumberStride = 17;  // 16 digits and a NUL
constexpr int kAssignStride = 18;  // room to see a number longer than 16 digits

// One batch request. Records and numbers are packed by batch position, and players maps a position
// back to its player: if players 1 and 3 take part, players is {1, 3} and count is 2.
struct exchange {
  int step = 0;
  int count = 0;
  int8_t players[kPlayers] = {};
  uint8_t records[kPlayers][kSoldierTotalsBytes] = {};
  char numbers[kPlayers][kNumberStride] = {};
  char assigned[kPlayers][kAssignStride] = {};
  // Indexed by player, unlike the packed arrays above.
  uint16_t moved_plays[kPlayers] = {};
};
exchange g_assign, g_read, g_write;

// tries counts refused requests and failed answers together; wait counts the calls spent before a
// refused request is sent again. done stays set until the request is cleared.
struct rank_request {
  uint8_t step = 0, wait = 0, tries = 0, done = 0;
  perso_rank_entry entry{};
};
rank_request g_rank[kPlayers];

struct grade_request {
  uint8_t step = 0, done = 0;
};
grade_request g_grade[kPlayers];

struct target_state {
  int step = 0;  // 0 none, 1 waiting for the answer, 2 done
  int received = 0;
  int count = 0;
  stage_target_row rows[3]{};
  stage_target_row shown{};
  // The goal that belongs to the row last shown: the row's own value, or the stage's par time.
  int32_t value = 0;
  int reg_step = 0;
  stage_target_entry entry{};
} g_target;

// Set when the stage is taken up, before the upload's result is known, so a second write in the
// same stage adds nothing.
uint8_t g_stage_added[kPlayers];  // the stage bank is in the totals (once per stage)
uint16_t g_pending_plays[kPlayers];  // entries moved into the totals since the last upload

// Guards the array index in the functions that take a player number from the caller.
bool ok(int p) { return p >= 0 && p < kPlayers; }
bool playing_with_card(int p) {
  const player_slot *s = player_get_slot(p);
  return s && s->state == kSlotPlaying && s->card_present;
}

// The card holds 16 digits without a terminator; the requests take strings, so one is added.
void copy_number(char out[kNumberStride], const soldier_record *r) {
  std::memcpy(out, r->card_id, 16);
  out[16] = 0;
}

// The extra room in the assign buffer matters here: a number of 17 digits counts to 17 and is
// refused, where a shorter buffer would have hidden the last digit.
bool exactly_16_digits(const char *s, int size) {
  int n = 0;
  while (n < size && s[n]) {
    if (s[n] < '0' || s[n] > '9') return false;
    ++n;
  }
  return n == 16;
}

// The game's counters onto the card (the card session writes them at the game end).
void game_onto_card(int p) {
  player_slot *s = player_get_slot(p);
  soldier_add_stage(p);
  // 4 marks a game kept on the card; a confirmed upload sets 3 instead.
  s->card_online = 4;
}

// Takes the online record's identity into the card's and decides the title shown.
void reconcile(int p, const soldier_totals &online) {
  soldier_totals *t = soldier_totals_get(p);
  soldier_record *r = soldier_get(p);
  player_slot *s = player_get_slot(p);
  // The totals take the whole online identity first. The card's record takes the name, sex and age
  // only in the branches below that call take_online_name.
  t->local_version = online.local_version;
  t->online_flag = online.online_flag;
  t->country_area = online.country_area;
  std::memcpy(t->name, online.name, 5);
  t->sex = online.sex, t->age = online.age, t->home_area = online.home_area;
  r->local_version = online.local_version;
  r->online_flag = online.online_flag;
  r->country_area = online.country_area;
  r->home_area = online.home_area;
  auto take_online_name = [&] {
    std::memcpy(r->name, online.name, 5);
    r->sex = online.sex, r->age = online.age;
  };
  // The first byte of the name selects the case. Online 253 wins over the card; online 254 gives
  // way to a 253 on the card, whose name then goes into the totals. Any other online value leaves
  // the title and the card's name alone.
  if (online.name[0] == 253) {
    take_online_name();
    s->title = 253;
  } else if (online.name[0] == 254) {
    if (r->name[0] == 253) {
      std::memcpy(t->name, r->name, 5);
      t->sex = r->sex, t->age = r->age;
      s->title = 253;
    } else if (r->name[0] == 254) {
      take_online_name();
      // With 254 the second byte is the title, valid from 0 to 33. A larger one falls back to 30
      // plus the player index, so 31 for the second player.
      if (online.name[1] < 34) {
        s->title = online.name[1];
      } else {
        sys_log("CARDNET: player %d online title %u out of range\n", p + 1, online.name[1]);
        s->title = static_cast<uint8_t>(30 + p);
      }
    } else {
      s->title = static_cast<uint8_t>(30 + p);
    }
  }
  // The service's counters, rank, flags and weapons, then the card's counters on top.
  soldier_fields keep = *t;
  // This overwrites the identity fields too, so they are put back from keep; otherwise a name
  // taken from the card above would be lost.
  static_cast<soldier_fields &>(*t) = online;
  t->local_version = keep.local_version, t->online_flag = keep.online_flag, t->country_area = keep.country_area;
  std::memcpy(t->name, keep.name, 5);
  t->sex = keep.sex, t->age = keep.age, t->home_area = keep.home_area;
  std::memcpy(t->medals, online.medals, sizeof t->medals);
  std::memcpy(t->service_medals, online.service_medals, sizeof t->service_medals);
  std::memcpy(t->weapons, online.weapons, sizeof t->weapons);
  // The first weapon is held whatever the service sent.
  t->weapons[0] = 1;
  // Read before the merge, so that the pending count holds what the card had; a failed upload
  // gives that number back.
  const uint16_t plays = r->play_count;
  soldier_totals_merge(p);
  g_pending_plays[p] = static_cast<uint16_t>(g_pending_plays[p] + plays);
  cardprog_save(p);
  // Tells the write that the card's counters are already in the totals, so it does not merge them
  // a second time.
  s->card_cleared = 1;
  s->card_number_set = 1;
}

void count_medal_bits(const player_slot *s, uint8_t *count, uint8_t *bits) {
  int n = 0;
  for (uint8_t m : s->medals) n += m ? 1 : 0;
  *count = static_cast<uint8_t>(n);
  // Entry i becomes bit i: with entries 0 and 3 set the result is 1 + 8 = 9.
  uint8_t b = 0;
  for (int i = 0; i < 8; ++i)
    if (s->service_medals[i]) b = static_cast<uint8_t>(b | 1u << i);
  *bits = b;
}

// The ranking fields are signed, so a counter above 0x7FFFFFFF is held at that value instead of
// turning negative.
int32_t clamp32(uint32_t v) { return v > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(v); }
}  // namespace

// Checked again on each call of the exchanges, not just when one starts.
int cardnet_service_usable() {
  return !stage_event_mode_on() && cardsess_region_has_cards() && cfg_is_online_enabled() &&
         game_get_online_ok() == 1;
}

void cardnet_reset_all() {
  g_assign = exchange{};
  g_read = exchange{};
  g_write = exchange{};
  for (rank_request &r : g_rank) r = rank_request{};
  for (grade_request &g : g_grade) g = grade_request{};
  g_target = target_state{};
  std::memset(g_stage_added, 0, sizeof g_stage_added);
  std::memset(g_pending_plays, 0, sizeof g_pending_plays);
}

// Called between stages so the next game can be added. The pending plays stay, because a later
// failed upload still has to return them.
void cardnet_reset_stage_bytes() { std::memset(g_stage_added, 0, sizeof g_stage_added); }

// ---- card numbers ------------------------------------------------------------------------------
int cardnet_assign_numbers() {
  exchange &x = g_assign;
  if (!cardnet_service_usable()) return 1;
  switch (x.step) {
    case 0:
      x = exchange{};
      // Takes the cards whose number flag is still 0; if there are none the exchange is over
      // without a request.
      for (int p = 0; p < kPlayers; ++p)
        if (playing_with_card(p) && cardrw_get_iduse_flag(soldier_card_slot(p)) == 0) x.players[x.count++] = int8_t(p);
      if (x.count == 0) return 1;
      x.step = 1;
      [[fallthrough]];
    case 1: {
      const int r = req_numbering_assign(&x.assigned[0][0], kAssignStride, x.count);
      if (r != 0) {
        sys_log("CARDNET: numbers not asked (%d)\n", r);
        x.step = 0;
        return 1;
      }
      x.step = 2;
      return 0;
    }
    case 2: {
      const int r = req_numbering_assign_poll();
      if (r == 0) return 0;
      // Put back before the answer is looked at, so each way out leaves the machine ready to start
      // again.
      x.step = 0;
      if (r < 0) {
        sys_log("CARDNET: numbers not assigned (%d)\n", r);
        return 1;
      }
      for (int i = 0; i < x.count; ++i) {
        const int p = x.players[i];
        const int slot = soldier_card_slot(p);
        // A bad number costs just this player the assignment; the rest of the batch goes on.
        if (!exactly_16_digits(x.assigned[i], kAssignStride)) {
          sys_log("CARDNET: player %d: the assigned number is not 16 digits, not written\n", p + 1);
          continue;
        }
        cardrw_set_iduse_flag(slot);
        cardrw_reset_op(slot);
        std::memcpy(soldier_get(p)->card_id, x.assigned[i], 16);
        player_slot *s = player_get_slot(p);
        s->card_state = 4;
        // Keeps a freshly numbered card out of the user data read and lets the write upload it.
        s->card_number_set = 1;
      }
      return 1;
    }
    default: x.step = 0; return 1;
  }
}

// ---- user data read ----------------------------------------------------------------------------
int cardnet_read_userdata() {
  exchange &x = g_read;
  if (!cardnet_service_usable()) return 1;
  switch (x.step) {
    case 0:
      x = exchange{};
      for (int p = 0; p < kPlayers; ++p) {
        const soldier_record *r = soldier_get(p);
        // card_number_set is set both by a new assignment and by reconcile, so neither a new card
        // nor one already merged is read again.
        if (!playing_with_card(p) || player_get_slot(p)->card_number_set ||
            cardrw_get_iduse_flag(soldier_card_slot(p)) != 1 || !soldier_has_number(r))
          continue;
        copy_number(x.numbers[x.count], r);
        // The same buffer goes out with the request and is decoded as the answer in step 3.
        soldier_upload_record(p, x.records[x.count]);
        x.players[x.count++] = int8_t(p);
      }
      if (x.count == 0) return 1;
      x.step = 1;
      [[fallthrough]];
    case 1: {
      const int r = req_userdata_read(x.records, kSoldierTotalsBytes, &x.numbers[0][0], kNumberStride, x.count);
      if (r != 0) {
        sys_log("CARDNET: user data not asked (%d)\n", r);
        x.step = 0;
        return 1;
      }
      x.step = 2;
      return 0;
    }
    case 2: {
      // The start value is neither 0 nor 110, so a player for whom no code was filled in ends up
      // in the log branch unless the whole request succeeded.
      int codes[kPlayers] = {-1000, -1000, -1000, -1000};
      const int r = req_userdata_read_poll(codes);
      if (r == 0) return 0;
      for (int i = 0; i < x.count; ++i) {
        const int p = x.players[i];
        player_slot *s = player_get_slot(p);
        // 1 means the whole batch was read; otherwise each player's own code decides.
        if (r == 1 || codes[i] == 0) {
          s->card_read = 1;
        } else if (codes[i] == 110) {
          // Code 110 marks the card itself as dead and sets state 5. card_read is not set here.
          const int slot = soldier_card_slot(p);
          cardrw_set_death_flag(slot);
          cardrw_reset_op(slot);
          s->card_state = 5;
          sys_log("CARDNET: player %d: the card is no longer valid\n", p + 1);
        } else {
          sys_log("CARDNET: player %d: user data not read (%d, %d)\n", p + 1, r, codes[i]);
        }
      }
      x.step = 3;
      [[fallthrough]];
    }
    case 3:
      for (int i = 0; i < x.count; ++i) {
        const int p = x.players[i];
        // Players whose data did not arrive keep their card's own values and skip the merge.
        if (!player_get_slot(p)->card_read) continue;
        soldier_totals online;
        soldier_totals_decode(x.records[i], &online);
        reconcile(p, online);
      }
      x.step = 0;
      return 1;
    default: x.step = 0; return 1;
  }
}

// ---- user data write ---------------------------------------------------------------------------
int cardnet_write_userdata() {
  exchange &x = g_write;
  if (!cardnet_service_usable()) {
    // Offline the game still goes onto the cards, once per stage.
    for (int p = 0; p < kPlayers; ++p)
      if (playing_with_card(p) && !g_stage_added[p]) {
        // Marked here as well, so a later call in the same stage does not add the game twice, even
        // if the service has become usable by then.
        g_stage_added[p] = 1;
        soldier_add_stage(p);
      }
    return 1;
  }
  switch (x.step) {
    case 0:
      x = exchange{};
      for (int p = 0; p < kPlayers; ++p) {
        if (!playing_with_card(p) || g_stage_added[p]) continue;
        g_stage_added[p] = 1;
        player_slot *s = player_get_slot(p);
        soldier_record *r = soldier_get(p);
        // Without a number there is nothing to upload under, so the game goes onto the card alone.
        if (!soldier_has_number(r)) {
          soldier_add_stage(p);
          continue;
        }
        // A card already known online is uploaded only if it was read or numbered; otherwise its
        // totals lack the service's counters, and the game is kept on the card.
        if (r->online_flag == 0 || s->card_read || s->card_number_set) {
          if (!s->card_cleared) {  // the card's own counters go up once, with its first upload
            g_pending_plays[p] = static_cast<uint16_t>(g_pending_plays[p] + r->play_count);
            soldier_totals_merge(p);
            s->card_cleared = 1;
          }
          // Taken before the stage is added to the totals; the failure path below needs it.
          x.moved_plays[p] = r->play_count;
          soldier_totals_add_stage(p);
          copy_number(x.numbers[x.count], r);
          soldier_upload_record(p, x.records[x.count]);
          x.records[x.count][1] = 1;  // stored as sent once it is there
          x.players[x.count++] = int8_t(p);
        } else {
          game_onto_card(p);
        }
      }
      if (x.count == 0) return 1;
      x.step = 1;
      [[fallthrough]];
    case 1:
      // A request that cannot start goes straight to 4 and is settled in this same call; one that
      // starts is polled from the next call on.
      x.step = hbl3_usersdata_write_bg(x.records, kSoldierTotalsBytes, &x.numbers[0][0], kNumberStride, x.count) == 0
                   ? 2
                   : 4;
      if (x.step == 2) return 0;
      break;
    case 2: {
      const int r = req_userdata_write_poll();
      if (r == 0) return 0;
      x.step = r > 0 ? 3 : 4;
      if (r < 0) sys_log("CARDNET: user data not written (%d)\n", r);
      break;
    }
    default: break;
  }
  // Reached with step 3 (stored) or 4 (failed). Both are settled here and the step returns to 0.
  for (int i = 0; i < x.count; ++i) {
    const int p = x.players[i];
    player_slot *s = player_get_slot(p);
    soldier_record *r = soldier_get(p);
    soldier_totals *t = soldier_totals_get(p);
    if (x.step == 3) {
      s->card_online = 3;
      // The counters are cleared only after the service has confirmed the upload, since until then
      // they may have to stay on the card.
      soldier_clear_counters(p);
      r->online_flag = t->online_flag = 1;
      s->card_written = 1;
      g_pending_plays[p] = 0;
    } else {
      // The entries moved into the totals go back to the card with the game.
      const uint16_t back = static_cast<uint16_t>(g_pending_plays[p] + x.moved_plays[p]);
      // With 3 plays pending and 1 moved, back is 4: the totals lose 4 and the card gains 4. The
      // totals stop at 0 and the card at 65535.
      t->play_count = static_cast<uint16_t>(t->play_count - std::min(t->play_count, back));
      r->play_count = static_cast<uint16_t>(std::min(0xFFFF, r->play_count + back));
      g_pending_plays[p] = 0;
      game_onto_card(p);
      s->card_written = 0;
    }
  }
  x.step = 0;
  return 1;
}

// ---- personal ranking and grade ----------------------------------------------------------------
void cardsess_clear_rank_request() {
  // Clearing done is what allows a player to be registered again.
  for (rank_request &r : g_rank) r = rank_request{};
}
void cardnet_clear_grade_request() {
  for (grade_request &g : g_grade) g = grade_request{};
}

int cardnet_register_rank(int p) {
  if (!ok(p) || !cardnet_service_usable()) return 1;
  rank_request &q = g_rank[p];
  const player_slot *s = player_get_slot(p);
  if (q.done) return 1;
  // The ranking needs a number that was assigned or read in this session; without one the player
  // counts as finished.
  if (!playing_with_card(p) || !(s->card_number_set || s->card_read)) return 1;
  const soldier_totals *t = soldier_totals_get(p);
  // continue runs the next step within the same call, while return 0 waits for the next one.
  for (;;) switch (q.step) {
      case 0: {
        q.entry = perso_rank_entry{};
        text_append_bounded(q.entry.nm, player_name_text(p), sizeof q.entry.nm);
        q.entry.sc = clamp32(t->total_score);
        count_medal_bits(s, &q.entry.de, &q.entry.ed);
        q.entry.cb = static_cast<uint16_t>(std::min<uint32_t>(t->best_combo, 0xFFFF));
        q.entry.kp = clamp32(t->kill_humans);
        q.entry.kt = clamp32(t->kill_tanks);
        q.entry.kh = clamp32(t->kill_vehicles);  // kept as the service's order has them
        q.entry.kv = clamp32(t->kill_helis);
        q.entry.ct = game_get_play_frames();
        std::memcpy(q.entry.ci, soldier_get(p)->card_id, 16);
        q.step = 1;
        continue;
      }
      case 1:
        if (req_persorank_regist(&q.entry) != 0) {
          // The third failure gives up for good. The earlier ones go to the waiting step, so a
          // refused request is not repeated on each frame.
          if (++q.tries >= 3) {
            q.done = 1;
            return 1;
          }
          q.step = 3;
          q.wait = 0;
          return 0;
        }
        q.step = 2;
        return 0;
      case 2: {
        const int r = req_persorank_regist_poll();
        if (r == 0) return 0;
        // A failed answer is asked again on the next call without the wait, but it uses up the
        // same three tries.
        if (r < 0 && ++q.tries < 3) {
          q.step = 1;
          return 0;
        }
        q.entry = perso_rank_entry{};
        q.done = 1;
        return 1;
      }
      case 3:
        // Eleven calls return here and the twelfth sends the request again.
        if (++q.wait < 12) return 0;
        q.step = 1;
        continue;
      default: q.done = 1; return 1;
    }
}

int cardnet_update_grade(int p) {
  if (!ok(p) || !cardnet_service_usable()) return 1;
  grade_request &g = g_grade[p];
  if (g.done || !playing_with_card(p)) return 1;
  player_slot *s = player_get_slot(p);
  if (g.step == 0) {
    int medals = 0;
    for (uint8_t m : s->medals) medals += m ? 1 : 0;
    // Below 30 medals no grade is asked for, and the rank stays as it is.
    if (medals < 30) {
      g.done = 1;
      return 1;
    }
    char number[kNumberStride];
    copy_number(number, soldier_get(p));
    if (req_persorank_grade(number) != 0) {
      g.done = 1;
      return 1;
    }
    g.step = 1;
    return 0;
  }
  int grade = -1;
  const int r = req_persorank_grade_poll(&grade);
  if (r == 0) return 0;
  // Set for a failed answer too: unlike the ranking, the grade is not retried.
  g.done = 1;
  if (r > 0) {
    // grade starts at -1, so an answer that leaves it unfilled is refused here. An accepted one
    // goes to the slot, the card record and the totals, which keeps the three equal.
    if (grade >= 0 && grade <= kSoldierMaxRank) {
      s->card_grade = static_cast<uint8_t>(grade);
      soldier_totals_get(p)->rank = soldier_get(p)->rank = s->rank = static_cast<uint8_t>(grade);
    } else {
      sys_log("CARDNET: player %d: grade %d ignored\n", p + 1, grade);
    }
  }
  return 1;
}

// ---- stage targets -----------------------------------------------------------------------------
void cardnet_get_stage_target() {
  g_target.step = 0;
  g_target.received = 0;
  g_target.count = 0;
  if (!cardnet_service_usable() || stage_emergency_flag() == 2) return;
  // Eighty per cent of the bonus score in whole numbers: 12345 gives 98760 / 10 = 9876.
  const int sk = game_get_bonus_score() * 8 / 10;
  // The service counts stages from 1. If the request is refused the step stays 0, and
  // cardnet_stage_target_step reports the end at once.
  if (req_stgtarget_get(g_target.rows, game_get_stage_id() + 1, 0, sk, 0) == 0) g_target.step = 1;
}

int cardnet_stage_target_step() {
  if (g_target.step != 1) return 1;
  int count = 0;
  const int r = req_stgtarget_get_poll(&count);
  if (r == 0) return 0;
  g_target.step = 2;
  if (r == 1 && count > 0) {
    // rows has room for three, so a larger count is cut before cardnet_show_stage_target uses it
    // as its limit.
    g_target.count = std::min(count, 3);
    for (stage_target_row &row : g_target.rows) {
      // Ends both texts by force, so a field filled to its last byte can still be read as a
      // string.
      row.name[sizeof row.name - 1] = 0;
      row.location[sizeof row.location - 1] = 0;
    }
    g_target.received = 1;
  }
  return 1;
}

// Copies the row and returns a pointer to that copy, which the next successful call overwrites.
// Null when no target was received or the row is out of range.
const stage_target_row *cardnet_show_stage_target(int row) {
  if (!g_target.received || row < 0 || row >= g_target.count) return nullptr;
  g_target.shown = g_target.rows[row];
  // A row without a positive value falls back to the stage's par time.
  g_target.value = g_target.shown.v1 > 0 ? g_target.shown.v1 : stage_get_record(game_get_stage_id())->par_time;
  return &g_target.shown;
}

int32_t cardnet_stage_target_value() { return g_target.value; }

void cardnet_fill_stage_target(stage_target_entry *e) {
  *e = stage_target_entry{};
  const run_state *run = game_get_run_state();
  e->st = game_get_stage_id() + 1;
  e->rt = 0;
  e->v1 = game_get_stage_frames();
  e->v2 = run->start_flag;
  e->v3 = 0;
  e->v4 = net_is_develop_client() ? 1 : 0;
  e->unsent0 = cfg_get_setting_area();
  e->sk = game_get_bonus_score();
  text_append_bounded(e->name, player_name_text(player_get_leader()), sizeof e->name);
}

int cardnet_register_stage_target() {
  if (!g_target.received || !cardnet_service_usable()) return 1;
  if (g_target.reg_step == 0) {
    cardnet_fill_stage_target(&g_target.entry);
    // The 64-bit value travels as two halves, low first: 0x100000002 is sent as 2 and 1. It comes
    // from row 0, whichever row was shown.
    const int64_t dc = g_target.rows[0].dc;
    if (req_stgtarget_regist(&g_target.entry, static_cast<int32_t>(dc & 0xFFFFFFFF), static_cast<int32_t>(dc >> 32)) != 0) {
      // Withdraws the target, so later calls return 1 and cardnet_show_stage_target returns null.
      g_target.received = 0;
      return 1;
    }
    g_target.reg_step = 1;
    return 0;
  }
  // An answer other than 0 ends the registration, whether it succeeded or failed; there is no
  // retry.
  if (req_stgtarget_regist_poll() == 0) return 0;
  g_target.reg_step = 0;
  g_target.received = 0;
  return 1;
}

// The card operations: step machines over the unit commands and the card cache, one command
// queued at a time and its completion checked on later frames.
#include "io/card_ops.h"

#include <initializer_list>

#include <cstring>

#include "core/log.h"
#include "core/run_trace.h"
#include "core/settings.h"
#include "io/card_cache.h"
#include "io/card_data.h"
#include "io/card_units.h"

namespace {

card_op g_ops[kCardSlots];
int g_iduse[kCardSlots];
int g_death[kCardSlots];

bool slot_ok(int slot) { return slot >= 0 && slot < kCardSlots; }

int exhibition_setting() { return cfg_get_exhibition() ? 1 : 0; }

int command(int slot, card_op &o, int code, const cardrw_arg *arg = nullptr) {
  return cardrw_command_step(slot, &o.ticket, &o.unit_result, code, arg);
}

// The parsed header of a valid read is one this cabinet takes.
bool acceptable(const card_header &h) {
  return h.data_exist == 0 && h.exhibition == exhibition_setting() && h.ver == kCardVersion &&
         (!std::strcmp(h.gcode, "J42") || !std::strcmp(h.gcode, "???")) && h.area == carddata_get_area_code();
}

// Recognition's and the read check's states shared with the developer writes.
enum op_state : uint8_t {
  kOpStart = 0,
  kOpAccept = 1,
  kOpWaitCard = 2,
  kOpTakeIn = 3,
  kOpNoCard = 4,
  kOpRead = 5,
  kOpEject = 6,
  kOpWaitTaken = 7,
  kOpWrite = 8,
  kOpFinished = 9,
  kOpFailed = 10,
};

// A machine's start: no command in flight, no cancel asked, no read or write begun.
void restart(card_op &o) {
  o.ticket = -1;
  o.cancel = 0;
  o.started = 0;
}

// States 1 and 2: accept, then check inserted until a card is held. 0 while waiting (recognition
// returns 3), 1 a card is held, -1 cancelled or the unit failed.
int wait_for_card(int slot, card_op &o) {
  if (o.state == kOpAccept) {
    o.result = kCardOpAccepting;
    if (o.ticket < 0 && o.cancel) return -1;
    int r = command(slot, o, kCardrwAccept);
    if (r == 0) return 0;
    if (r == kCardrwFailed) return -1;
    o.state = kOpWaitCard;
    o.result = kCardOpWaiting;
    return 0;
  }
  o.result = kCardOpWaiting;
  if (o.ticket < 0) {
    if (cardrw_card_held(slot)) return 1;
    if (o.cancel) return -1;
  }
  int r = command(slot, o, kCardrwCheckInserted);
  if (r == 0) return 0;
  if (r == kCardrwFailed) return -1;
  return cardrw_card_held(slot) ? 1 : 0;
}

// States 6 and 7: eject, then check taken until the card is gone. 0 while running, 1 taken,
// -1 the unit failed.
int eject_and_wait(int slot, card_op &o) {
  if (o.state == kOpEject) {
    int r = command(slot, o, kCardrwEject);
    if (r == 0) return 0;
    if (r == kCardrwFailed) return -1;
    o.state = kOpWaitTaken;
  }
  o.result = kCardOpEjecting;
  int r = command(slot, o, kCardrwCheckTaken);
  if (r == 0) return 0;
  if (r == kCardrwFailed) return -1;
  return cardrw_card_taken(slot) ? 1 : 0;
}

// State 5: the cache read to its end; 0 while reading, 1 done.
int read_card(int slot, card_op &o) {
  if (!o.started) {
    cardcache_reset_read(slot);
    o.started = 1;
  }
  if (!cardcache_read_step(slot)) return 0;
  o.started = 0;
  return 1;
}

// The write of the current state to its end: 0 while writing, 1 verified, -1 not verified.
int write_card(int slot, card_op &o, int mode, int iduse, int data_area_use, int exhibition, int death) {
  if (!o.started) {
    cardcache_start_write(slot, mode, iduse, data_area_use, 0, exhibition, death, carddata_get_area_code(), "J42");
    o.started = 1;
  }
  if (!cardcache_write_step(slot)) return 0;
  o.started = 0;
  return cardcache_write_ok(slot) ? 1 : -1;
}

// write_card of a card in use, with the slot's ID-use and death flags and this cabinet's
// exhibition setting.
int write_flagged(int slot, card_op &o, int mode) {
  return write_card(slot, o, mode, cardrw_get_iduse_flag(slot) > 0, 1, exhibition_setting(),
                    cardrw_get_death_flag(slot) > 0);
}

}  // namespace

void cardrw_ops_init() {
  for (int s = 0; s < kCardSlots; ++s) {
    card_op &o = g_ops[s];
    o.ticket = -1;
    o.state = 0;
    o.area = 255;
    o.cancel = 0;
    o.result = 0;
    o.unit_result.store(0);
    o.started = 0;
  }
  cardrw_clear_iduse_flags();
  cardrw_clear_death_flags();
}

card_op *cardrw_get_op(int slot) { return slot_ok(slot) ? &g_ops[slot] : nullptr; }

void cardrw_reset_op(int slot) {
  if (!slot_ok(slot)) return;
  g_ops[slot].state = 0;
  g_ops[slot].result = 0;
}

int cardrw_get_op_result(int slot) { return slot_ok(slot) ? g_ops[slot].result : -1; }

namespace {
int recognize_run(int slot) {
  if (!slot_ok(slot)) return 0;
  card_op &o = g_ops[slot];
  for (;;) {
    int r;
    switch (o.state) {
      case kOpStart:
        o.result = kCardOpAccepting;
        restart(o);
        o.area = 255;
        carddata_fill(slot, 0);
        o.state = kOpAccept;
        continue;
      case kOpAccept:
      case kOpWaitCard:
        r = wait_for_card(slot, o);
        if (r == 0) return 3;
        o.state = r > 0 ? kOpRead : kOpTakeIn;
        continue;
      case kOpTakeIn:
        // The wait ended without a card: one try to take in a card lying in the mouth.
        o.result = kCardOpReading;
        if (o.ticket < 0 && !cardrw_unit_ready(slot)) {
          o.state = kOpNoCard;
          continue;
        }
        r = command(slot, o, kCardrwTakeIn);
        if (r == 0) return 0;
        o.state = r != kCardrwFailed && cardrw_card_held(slot) ? kOpRead : kOpNoCard;
        continue;
      case kOpNoCard:
        o.result = kCardOpNoCard;
        return 2;
      case kOpRead: {
        o.result = kCardOpReading;
        if (!read_card(slot, o)) return 0;
        const card_header *h = cardcache_get_header(slot);
        if (!cardcache_read_valid(slot) || !h || !acceptable(*h)) {
          o.result = kCardOpRefused;
        } else {
          o.area = static_cast<uint8_t>(h->area);
          if (h->iduse) cardrw_set_iduse_flag(slot);
          if (h->death) {
            cardrw_set_death_flag(slot);
            o.result = kCardOpDeath;
          } else {
            o.result = h->data_area_use ? kCardOpUsedCard : kCardOpNewCard;
          }
        }
        o.state = kOpFinished;
        continue;
      }
      case kOpEject:
      case kOpWaitTaken:
        r = eject_and_wait(slot, o);
        if (r == 0) {
          if (o.state == kOpWaitTaken && o.ticket < 0 && o.cancel) o.state = kOpTakeIn;
          return 0;
        }
        o.state = r > 0 ? kOpAccept : kOpTakeIn;  // taken: the next card
        if (r > 0) return 0;
        continue;
      case kOpFinished: return 1;
      default:
        sys_log("CARD: slot %d: bad recognition state %d\n", slot, o.state);
        o.result = kCardOpRefused;
        o.state = kOpFinished;
        return 1;
    }
  }
}

int write_soldier_run(int slot) {
  if (!slot_ok(slot)) return 4;
  card_op &o = g_ops[slot];
  for (;;) {
    int r;
    switch (o.state) {
      case 0:
        o.ticket = -1;
        o.started = 0;
        // A unit that is not ready writes nothing: the card keeps its old data, so the write is
        // reported unverified.
        o.state = cardrw_unit_ready(slot) ? 2 : kOpFailed;
        continue;
      case 2:
        r = command(slot, o, kCardrwCheckInserted);
        if (r == 0) return 0;
        if (r == kCardrwFailed) o.state = kOpFailed;
        else o.state = cardrw_card_held(slot) ? kOpWrite : kOpNoCard;
        continue;
      case kOpWrite:
        o.area = static_cast<uint8_t>(carddata_get_area_code());
        r = write_flagged(slot, o, kCardWriteRewrite);
        if (r == 0) return 0;
        o.state = r > 0 ? kOpFinished : kOpFailed;
        continue;
      case kOpNoCard: return 2;
      case kOpFinished: return 1;
      case kOpFailed: return 4;
      default:
        sys_log("CARD: slot %d: bad write state %d\n", slot, o.state);
        o.state = kOpFailed;
        return 4;
    }
  }
}

int eject_run(int slot) {
  if (!slot_ok(slot)) return 1;
  card_op &o = g_ops[slot];
  for (;;) {
    int r;
    switch (o.state) {
      case 0:
        o.ticket = -1;
        carddata_fill(slot, 0);
        o.state = cardrw_unit_ready(slot) ? 2 : kOpFinished;
        continue;
      case 2:
        r = command(slot, o, kCardrwCheckInserted);
        if (r == 0) return 0;
        if (r == kCardrwFailed) o.state = kOpFinished;
        else if (!cardrw_card_held(slot) && cardrw_card_waiting(slot)) o.state = kOpTakeIn;
        else o.state = kOpEject;
        continue;
      case kOpTakeIn:
        r = command(slot, o, kCardrwTakeIn);
        if (r == 0) return 0;
        if (r == kCardrwFailed) o.state = kOpFinished;
        else o.state = cardrw_card_held(slot) ? kOpEject : kOpWaitTaken;
        continue;
      case kOpEject:
      case kOpWaitTaken:
        r = eject_and_wait(slot, o);
        if (r == 0) return 0;
        o.state = kOpFinished;
        continue;
      case kOpFinished: return 1;
      default:
        sys_log("CARD: slot %d: bad eject state %d\n", slot, o.state);
        o.state = kOpFinished;
        return 1;
    }
  }
}

}  // namespace

int cardrw_read_check(int slot) {
  if (!slot_ok(slot)) return 1;
  card_op &o = g_ops[slot];
  for (;;) {
    int r;
    switch (o.state) {
      case kOpStart:
        restart(o);
        o.area = 255;
        o.state = kOpAccept;
        continue;
      case kOpAccept:
      case kOpWaitCard:
        r = wait_for_card(slot, o);
        if (r == 0) return 0;
        if (r < 0) {
          o.area = 255;
          o.state = kOpFinished;
        } else {
          o.state = kOpRead;
        }
        continue;
      case kOpRead: {
        o.result = kCardOpReading;
        if (!read_card(slot, o)) return 0;
        const card_header *h = cardcache_get_header(slot);
        o.area = cardcache_read_valid(slot) && h && acceptable(*h) ? static_cast<uint8_t>(h->area) : 255;
        o.state = kOpFinished;
        continue;
      }
      case kOpEject:
      case kOpWaitTaken:
        r = eject_and_wait(slot, o);
        if (r == 0) return 0;
        o.state = r > 0 ? kOpAccept : kOpFinished;
        if (r > 0) return 0;
        continue;
      case kOpFinished: return 1;
      default:
        o.state = kOpFinished;
        return 1;
    }
  }
}

namespace {

// The developer writes: wait for a card, (read,) write in create mode, eject.
int developer_write(int slot, bool blank) {
  if (!slot_ok(slot)) return 1;
  card_op &o = g_ops[slot];
  for (;;) {
    int r;
    switch (o.state) {
      case kOpStart:
        restart(o);
        o.state = kOpAccept;
        continue;
      case kOpAccept:
      case kOpWaitCard:
        r = wait_for_card(slot, o);
        if (r == 0) return 0;
        o.state = r > 0 ? (blank ? kOpRead : kOpWrite) : kOpFinished;
        continue;
      case kOpRead:
        if (!read_card(slot, o)) return 0;
        o.state = kOpWrite;
        continue;
      case kOpWrite:
        r = blank ? write_card(slot, o, kCardWriteCreate, 0, 0, 0, 0) : write_flagged(slot, o, kCardWriteCreate);
        if (r == 0) return 0;
        if (r < 0) sys_log("CARD: slot %d: developer write not verified\n", slot);
        o.state = kOpEject;
        continue;
      case kOpEject:
      case kOpWaitTaken:
        r = eject_and_wait(slot, o);
        if (r == 0) return 0;
        o.state = kOpFinished;
        continue;
      case kOpFinished: return 1;
      default:
        o.state = kOpFinished;
        return 1;
    }
  }
}

}  // namespace

int cardrw_create_card(int slot) { return developer_write(slot, false); }
int cardrw_write_blank(int slot) { return developer_write(slot, true); }

int cardrw_get_iduse_flag(int slot) { return slot_ok(slot) ? g_iduse[slot] : -1; }
int cardrw_get_death_flag(int slot) { return slot_ok(slot) ? g_death[slot] : -1; }
void cardrw_set_iduse_flag(int slot) { if (slot_ok(slot)) g_iduse[slot] = 1; }
void cardrw_clear_iduse_flag(int slot) { if (slot_ok(slot)) g_iduse[slot] = 0; }
void cardrw_set_death_flag(int slot) { if (slot_ok(slot)) g_death[slot] = 1; }
void cardrw_clear_death_flag(int slot) { if (slot_ok(slot)) g_death[slot] = 0; }
void cardrw_clear_iduse_flags() { for (int &f : g_iduse) f = 0; }
void cardrw_clear_death_flags() { for (int &f : g_death) f = 0; }

// The public steps: the operation's result is traced once, in the call that ends it.
namespace {
// `by_code`: the trace gives the slot's result code (recognition), else the step's return.
int traced(int slot, const char *op, int (*run)(int), std::initializer_list<int> finals, bool by_code) {
  const int before = slot_ok(slot) ? g_ops[slot].state : -1;
  const int r = run(slot);
  if (before < 0 || before == g_ops[slot].state) return r;
  for (int f : finals)
    if (r == f) trace_card(slot, op, by_code ? g_ops[slot].result : r);
  return r;
}
}  // namespace

int cardrw_recognize(int slot) { return traced(slot, "recognize", recognize_run, {1, 2}, true); }
int cardrw_write_soldier(int slot) { return traced(slot, "write", write_soldier_run, {1, 2, 4}, false); }
int cardrw_eject(int slot) { return traced(slot, "eject", eject_run, {1}, false); }

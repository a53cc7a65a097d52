// The simulator's card reader/writer units: four slots, two per card board (slot = board × 2 +
// unit, boards in bus order). Cards come from 65-byte image files and are inserted and pulled out
// by scenario lines; busy answers, error answers, faults, corrupt writes and a card pulled out
// during a write are injected the same way.
//
// Scenario lines ("card" followed by):
//   insert SLOT PATH        a card with the image of PATH lies in the slot's mouth (drawn in at
//                           once when the unit was opened for a card)
//   place SLOT PATH         the card is left in the mouth, not drawn in even when opened
//   remove SLOT             the card is pulled out, wherever it is
//   busy SLOT N             the next command with a poll answers busy, and N polls after it
//   error SLOT N            the next N commands answer an error status
//   fault SLOT 0|1          the unit reports a fault until its next unit reset
//   dead SLOT 0|1           every command answers an error and the status reports a fault
//   corrupt_writes SLOT N   the next N image writes store one byte changed
//   corrupt_reads SLOT N    the next N reads deliver one data byte changed
//   remove_on_write SLOT    the card is pulled out when the next write data arrive
//   save SLOT PATH          every write stores the card's image in PATH
// Record lines: "card S inserted", "card S written", "card S header", "card S ejected",
// "card S removed".
#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <utility>
#include <vector>

struct iobsim;

constexpr int kSimCardSlots = 4;
constexpr int kSimCardImage = 65;

struct sim_card_slot {
  bool present = false;   // a card is in the slot, in the mouth or inside
  bool inside = false;
  bool armed = false;     // opened for a card: an inserted card is drawn in
  bool fault = false;
  bool dead = false;
  uint8_t image[kSimCardImage] = {};
  uint8_t transfer[128] = {};
  uint8_t read_buffer[kSimCardImage] = {};
  int busy_next = 0;      // polls to answer busy for the next command with a poll
  int busy_left = 0;
  int pending = -1;       // the opcode that completes when its busy polls end
  uint8_t pending_motion = 0;
  int errors_next = 0;
  int corrupt_writes = 0;
  int corrupt_reads = 0;
  bool remove_on_write = false;
  std::string save_path;
  int writes = 0, header_writes = 0, reads = 0, ejects = 0, accepts = 0, unit_resets = 0;
};

struct sim_card_bank {
  sim_card_slot slots[kSimCardSlots];
  int board_resets[2] = {};
  std::vector<std::pair<int, int>> trace;  // (slot, opcode without the unit) of every packet
};

// What the tests read of a slot.
struct iobsim_card_info {
  bool present = false, inside = false, armed = false;
  int writes = 0, header_writes = 0, reads = 0, ejects = 0, accepts = 0, unit_resets = 0;
  int board_resets = 0;   // of the slot's board
};

// The card in the slot (false when there is none) and its image.
bool iobsim_card_image(iobsim *s, int slot, uint8_t out[kSimCardImage]);
iobsim_card_info iobsim_card_state(iobsim *s, int slot);
// Inserts a card with the given image bytes (the scenario's insert without a file); false for a
// slot outside 0..3 or a size other than 65.
bool iobsim_card_insert(iobsim *s, int slot, const uint8_t *image, int size);
std::vector<std::pair<int, int>> iobsim_card_trace(iobsim *s);
void iobsim_card_clear_trace(iobsim *s);

// Inside the simulator (its lock held): a runtime packet to card board node `node`; the bytes
// used, 0 to wait for more. And one "card ..." scenario line after its first word.
size_t iobsim_card_frame(iobsim &s, int node);
bool iobsim_card_command(iobsim &s, std::istream &in, const std::string &line, std::string *error);

// The board simulator: the four nodes of the serial I/O bus (main I/O board, gun I/O board, two
// card reader/writer boards) and the two gun-sensor units, answering the host's frames. Inputs
// come from scenario lines; outputs (lamps, meters, output controls) are recorded. The lines run
// over pseudo-terminals (iobsim_pty_start) or in memory (feed/take). Every call is thread-safe.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct iobsim;

// What the host has sent to the boards.
struct iobsim_record {
  std::vector<uint8_t> lamps;       // every lamp byte received by the gun I/O board
  std::vector<int> outputs;         // main board output control values (request 0x10)
  uint32_t meters[4] = {};          // coin meter pulses received
  int resets = 0;                   // reset frames seen
  int idle_zeros = 0;               // zero bytes between frames (the host's bus start sends 64)
  int enumerations = 0;
  int node_infos = 0;               // node information requests
  int starts = 0;                   // start frames
  int main_polls = 0, gun_polls = 0;
  int downloads_done[4] = {};       // completed downloads per node index
  std::vector<int> blocks_received; // block indices in arrival order (block loader)
  std::vector<int> main_tops;       // main loader block addresses in arrival order
  int sensor_requests = 0;
};

iobsim *iobsim_create();
void iobsim_destroy(iobsim *s);

// Scenario: one command per line, '#' starts a comment, numbers may be hex (0x..); "at MS command"
// runs the command MS ms after the first start frame of the bus (the boards are running), others
// run at once. Commands:
//   nodes KIND...            the chain in bus order (main, gun, card, other); default card card gun main
//   version KIND a.b.c       the firmware version that boards of KIND report
//   keep_version KIND        after a download the board keeps reporting its old version
//   drop_blocks KIND B...    those blocks are not kept when they first arrive (holes in a download)
//   block_error KIND         the block status answer reports an error
//   enum_count N             the enumeration reports N nodes
//   silent 0|1               the bus answers nothing
//   bad_checksum N           the next N runtime answers carry a wrong checksum
//   bad_bringup N            the next N enumeration or node information answers do
//   bad_node_info N          the next N node information answers do
//   reply_delay MS           the boards' answer delay (default 1)
//   press|release SWITCH, set SWITCH 0|1
//                            test, service0-1, coinsw0-1, din0-17, extra0-3, start0-3, trigger0-3
//   wait_polls N, wait_sensor N
//                            the lines after it wait until the host has polled the main board
//                            (the gun sensors) N more times: the host has seen what came before
//   coin N, coin_counter N   coins counted by the main board, or its counter set
//   gun_opt|gun_shoulder|gun_sense G 0|1   gun I/O board buttons (presses counted)
//   dip 1|2 0|1              gun I/O board DIP switches
//   gunpos G X Y             raw 8-bit sensor reading of gun G
//   gun_offscreen G 0|1, gun_led G WORD    off-screen flag, 10-bit LED word
//   sensor_valid U 0|1, sensor_info U BYTE  unit U's 'u' validity byte, information byte
//   sensor_units N, sensor_silent 0|1, sensor_bad_checksum N, sensor_delay MS
//   card WHAT SLOT ...       the card units' cards and faults (iobsim_card.h)
// False on the first bad line, with a message naming it.
bool iobsim_load_scenario_text(iobsim *s, const std::string &text, std::string *error);
bool iobsim_load_scenario_file(iobsim *s, const std::string &path, std::string *error);
// Runs one command now; false (and a message) when it is not understood.
bool iobsim_command(iobsim *s, const std::string &line, std::string *error);

// In-memory lines: bytes from the host, and the boards' bytes that are due by now.
void iobsim_bus_feed(iobsim *s, const uint8_t *b, int n);
int iobsim_bus_take(iobsim *s, uint8_t *b, int max);
void iobsim_sensor_feed(iobsim *s, const uint8_t *b, int n);
int iobsim_sensor_take(iobsim *s, uint8_t *b, int max);
// Runs the scenario lines that are due (take and feed do it too).
void iobsim_step(iobsim *s);

iobsim_record iobsim_get_record(iobsim *s);
// The time the boards started running (os_ms), or -1.
int64_t iobsim_run_epoch(iobsim *s);
// Each record line ("lamps 0x08", "meter 0 3", "output 1", "download 2 done") is also appended to
// this file as it happens; empty closes it.
void iobsim_record_to(iobsim *s, const std::string &path);

// Pseudo-terminals: makes a pair for the bus and for the sensors (either path may be empty), links
// each slave's name to the given path, and serves them on a thread until iobsim_pty_stop.
bool iobsim_pty_start(iobsim *s, const std::string &bus_link, const std::string &sensor_link,
                      std::string *error);
void iobsim_pty_stop(iobsim *s);
// The slave device names of the running pseudo-terminals.
std::string iobsim_pty_bus_path(iobsim *s);
std::string iobsim_pty_sensor_path(iobsim *s);

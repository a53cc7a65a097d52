// The I/O thread and the input layers: the raw snapshot of the main and gun I/O boards, refreshed
// once per frame, and the logical axes, switches and player buttons read by game and service mode.
#pragma once
#include <cstdint>
class worker_thread;
struct fatal_hw_probes;

constexpr int kSnapshotSize = 168;

// Threads.
int iothread_main(worker_thread *self);  // entry of the "I/O" thread
int iobus_thread_main(worker_thread *self);  // entry of "EXTRA_IOB"
// Start-up polls ("MAIN LOOP"): 0 while the bus brings itself up; then 1 ready, 2 stopped with an
// error (the drivers run from then on).
int input_poll_bus_start();
// 1 once the main and gun I/O boards and the card units have finished their start-up; ORs 1 main
// board, 2 gun board, 4 card board 1, 8 card board 2 into errbits for a failed one.
int input_check_boards(int *errbits);
void input_arm_watchdog();
int input_watchdog_fired();  // 1 once the watchdog ended the I/O loop (fatal 5-1070-0000)
void input_request_stop();
int input_stop_requested();
// The 1-based bus node of role 0 card board 1, 1 card board 2, 2 gun I/O board, 3 main I/O
// board; 255 absent or while the bus is not ready.
int input_board_node(int role);
// The per-frame hardware checks of the fatal errors (the I/O thread's watchdog, both boards' failed
// states, the gun sensors with their error code), for fatal_set_hw_probes.
const fatal_hw_probes *io_fatal_probes();
// 1 once the bus start-up has ended (ready, stopped on an error, or no bus in use).
int bus_is_started();

// Raw snapshot ("MAIN LOOP").
void input_raw_reset();
void input_raw_refresh();
const uint8_t *input_raw_current();   // 168 bytes (tests, service mode)
const uint8_t *input_raw_previous();
// Writes bytes into the current snapshot (tests: the analog block that no board fills).
void input_raw_poke(int offset, const uint8_t *bytes, int n);

// Raw accessors: 0 for an index outside the range.
int input_get_test_sw();
int input_test_sw_pressed();
int input_get_coin_sw(int i);          // 0-1
int input_get_service_sw(int i);       // 0-1
int input_service_sw_pressed(int i);
int input_get_din(int i);              // 0-17
int input_get_adin(int i);             // 0-7
int input_get_coin_count(int i);       // 0
int input_get_ain(int i);              // 0-7, 16-bit
int input_get_ain_raw(int i);          // the same as input_get_ain
int input_get_wcdio_opt(int g);        // guns 0-3
int input_wcdio_opt_pressed(int g);
int input_get_wcdio_shoulder(int g);
int input_get_wcdio_gundata(int g);
int input_get_wcdio_opt_count(int g);
int input_get_wcdio_shoulder_count(int g);
int input_get_wcdio_gundata_count(int g);
// The main I/O board's switch record (8 bytes, DIP switch 1 in byte 4, 2 in byte 5): 1, or 0 when
// the record is missing (the gun I/O board has not read it).
int dio_get_dipsw(uint8_t out[8]);

// Logical layer.
void input_logical_reset();
void input_logical_update();
float input_get_axis(int i);           // 0.0 outside 0..7; odd axes report their negative half
int input_get_axis_raw(int i);
int input_get_axis_calibration(int i, int *max, int *min, int *centre);  // 1
int input_get_switch(int i);           // 0..17: 2p START, 2p+1 TRIGGER of player p
int input_switch_pressed(int i);
int input_get_player_opt(int p);
int input_player_opt_pressed(int p);
int input_get_player_shoulder(int p);
int input_player_shoulder_pressed(int p);
int input_get_player_gundata(int p);
int input_player_gundata_pressed(int p);
// The value formula of an axis from its raw word and calibration (exposed for tests).
float input_axis_value(int raw, int centre, int max, int min);

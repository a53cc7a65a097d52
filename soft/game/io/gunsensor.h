// The gun-sensor units on their serial port ("COM1", 19200 8O1): the "OHMIC SENSOR" poller, the
// guns' calibrated and smoothed positions, the command ring of the service mode.
#pragma once
#include <cstdint>

#include "io/io_port.h"
class worker_thread;

// A gun's calibration: the settings' 20-byte record decoded.
struct gunsensor_cal {
  int16_t centre_x, centre_y;
  float gain_left, gain_right, gain_up, gain_down;
};

// Thread body of "OHMIC SENSOR": init (two units, "COM1"), a poll step every 3 ms until the exit
// request or gunsensor_stop, then the port is closed.
int gunsensor_thread_main(worker_thread *self);
// The port the next gunsensor_init opens (tests put an in-memory line here).
void gunsensor_set_port(const io_port &port);
void gunsensor_use_default_port();
// Closes the current port and forgets it (tests, before the port's owner goes away).
void gunsensor_detach_port();
void gunsensor_init(int units, int port_digit);
void gunsensor_poll_step();   // "OHMIC SENSOR"
void gunsensor_stop();        // ends the thread's loop
// Closes the port if it is open (the serial log takes "COM1" over). Any thread.
void gunsensor_close_port();

// "MAIN LOOP": the gun's screen position (x 0..1 of the total width, y 0..1 of 480 lines),
// calibrated and smoothed; offscreen non-zero while the gun points outside the screens; the raw
// 8-bit readings. Returns 1 (0 for a gun outside 0..3, outputs untouched).
int gunsensor_read_gun(int gun, float *x, float *y, int *offscreen, int *raw_x, int *raw_y);
void gunsensor_set_smoothing(int gun, int mode);  // 0 none, 1 light, 2 strong
void gunsensor_set_calibration(int gun, const gunsensor_cal &cal);
const gunsensor_cal *gunsensor_get_calibration(int gun);  // null outside 0..3
void gunsensor_load_calibration();  // the four records from the settings
void gunsensor_set_frequency_id(int id);
// Appends a command code unless it equals the last one queued; a full ring drops it. 1 end the
// special mode; 2, 3, 4 run special requests 0x0C, 0x1C, 0x10 on every unit.
void gunsensor_queue_command(int code);

// Queries (service mode).
int gunsensor_get_unit_count();            // 2
int gunsensor_get_unit_status(int unit);   // 0 not yet asked, 1 present, 2 absent or failed
void gunsensor_get_counts(uint32_t answer_errors[2]);
void gunsensor_get_miss_counts(uint32_t misses[2]);
int gunsensor_raw_word(int gun);           // the gun's 10-bit word of the 0x1C answer
int gunsensor_info_byte(int unit);         // version in the high nibble, DIP switches in the low
int gunsensor_status_byte(int unit);       // byte 5 of the unit's last valid position answer
int gunsensor_get_error(const char **text);  // 0, 100 or 200
int gunsensor_is_special_mode();
int gunsensor_transfer_state();            // tests
// 1 when the fatal check must stop the game: both units present and the driver failed or a unit
// missed more than 150 positions in a row; or the port could not be opened while the I/O boards
// are in use.
int gunsensor_failed();
// The boot's verdict after the gun board error screen: the driver's failed state (error 2), units
// not yet asked counted absent. "MAIN LOOP".
void gunsensor_mark_failed();

// The same queries in the service pages' terms.
int gunsensor_get_led_bits(int gun, uint16_t *out);
int gunsensor_get_dipsw(int unit, uint8_t *out);
int gunsensor_get_version(int unit);
int gunsensor_get_serial_errors(uint32_t out[2]);
int gunsensor_get_data_errors(uint32_t counts[2], uint32_t status[2]);

// The position formulas on one raw reading (tests): fills x and y from the calibration.
void gunsensor_calibrate(int raw_x, int raw_y, const gunsensor_cal &cal, float width, float *x, float *y);

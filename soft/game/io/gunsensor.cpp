// The gun-sensor units: one-byte requests polled every 3 ms, answers checked by their complement
// sum, reopen and failure on persistent errors; positions calibrated and smoothed for the game.
//
// "OHMIC SENSOR" writes the answer areas and counters (atomics); "MAIN LOOP" reads them and owns
// the calibration and smoothing; the command ring is written by "MAIN LOOP" and read by the thread.
#include "io/gunsensor.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "core/ini.h"
#include "core/log.h"
#include "core/main_loop.h"
#include "core/thread_table.h"
#include "io/io_settings.h"

namespace {

// Transfer states.
enum xfer_state { kIdle = 0, kSend = 1, kReceive = 2, kDelay = 3, kFlush = 4, kFailed = 5, kStopped = 6 };
// Request types.
enum { kReqInfo = 0, kReqPosition = 1, kReqSpecial2 = 2, kReqSpecial4 = 4, kReqSpecial5 = 5 };

// The single request in flight. gunsensor_poll_step fills it through start_transfer and lets
// transfer_step advance it, then acts when state is back at kIdle. The plain fields belong to the
// polling thread; state and answer_errors are atomic because other threads read them.
struct transfer {
  std::atomic<int> state{kIdle};
  uint8_t request[4] = {};
  int request_len = 0;
  // Destination of a checked answer; it must stay valid until the transfer is idle and hold
  // expected bytes.
  uint8_t *answer = nullptr;
  int expected = 0;
  // In milliseconds, compared with four times the step count.
  int delay = 0;
  uint8_t buf[32] = {};
  int received = 0;
  // Steps since the request was sent. It keeps counting through kDelay, so the time spent
  // receiving is part of the delay.
  int waited = 0;
  // Counts bad sums and timeouts together, and goes back to 0 on a good answer or a reopen.
  int retries = 0;
  int reopens = 0;
  int successes = 0;
  int flush_left = 0;
  int drop_steps = 0;
  bool error = false;
  std::atomic<uint32_t> answer_errors[2];
};

// What is known of one sensor unit, which serves two guns. status is 0 until the information
// request ends, then 1 when it was answered or 2 when it failed.
struct unit_state {
  std::atomic<int> status{0};
  std::atomic<uint8_t> info{0};
  std::atomic<uint32_t> misses{0};        // capped at 0xFFFF
  // Invalid position answers since the last valid one, whereas misses keeps the total.
  std::atomic<uint32_t> since_valid{0};
  int since_reopen = 0;
  std::atomic<uint8_t> status_byte{0};
  // Last valid position answer: x and y of the first gun, x and y of the second, the off-screen
  // flags, the status byte and the complement sum.
  std::atomic<uint8_t> position[7];
  std::atomic<uint8_t> special[6][16];
};

struct gun_state {
  gunsensor_cal cal{};
  int smoothing = 0;
  // Far outside the screen on purpose: gunsensor_read_gun takes any magnitude above 10000 as no
  // earlier position and starts from the first reading.
  float sx = 1e9f, sy = 1e9f;
};

// The port in use. g_choice only replaces it at the next gunsensor_init, and g_serial keeps the
// default port so that it is created once.
io_port g_port{};
io_port g_choice{};
bool g_chosen = false;
io_port g_serial{};
char g_com[5] = "COM1";
// 0 no error, 1 the port could not be opened, 2 the units failed.
std::atomic<int> g_error_state{0};
std::atomic<int> g_stop{0};
transfer g_x;
int g_poll = 0;
int g_units = 2;
int g_unit = 0;
int g_cur_type = kReqPosition;
int g_cur_unit = 0;
std::atomic<int> g_special_mode{0};
std::atomic<int> g_freq_id{0};
unit_state g_u[2];
uint8_t g_answer[16];
gun_state g_guns[4];
// Command ring.
std::atomic<uint8_t> g_ring[32];
// Free-running counters; the slot is the counter modulo 32 and the difference is the fill level,
// which stays right when they wrap.
std::atomic<uint32_t> g_ring_read{0}, g_ring_write{0};
std::atomic<int> g_ring_last{-1};
std::atomic<int> g_busy{0};
// Next unit to get the command at the head of the ring.
int g_cmd_sub = 0;
int g_special_type = -1;   // armed special request, -1 none
int g_special_unit = 0;
bool g_special_sent = false;

bool port_open() { return g_port.ops && g_port.ops->is_open(g_port.user); }
// A closed port reads as 0 bytes, the same as a port with nothing waiting.
int port_read(uint8_t *b, int n) { return port_open() ? g_port.ops->read(g_port.user, b, n) : 0; }

// The exchange changes only units still at status 0. A unit that has answered keeps status 1,
// which gunsensor_failed needs to report a failure during running.
void fail_driver() {
  if (g_x.state.load() != kFailed) sys_log("GUN: sensor units failed\n");
  g_x.error = true;
  g_x.state.store(kFailed, std::memory_order_release);
  g_error_state.store(2, std::memory_order_release);
  for (auto &u : g_u) {
    int expect = 0;
    u.status.compare_exchange_strong(expect, 2);
  }
}

// Stops at 0xFFFF instead of wrapping. The separate load and store are enough because only the
// polling thread counts.
void count_answer_error(int unit) {
  uint32_t v = g_x.answer_errors[unit & 1].load(std::memory_order_relaxed);
  if (v < 0xFFFF) g_x.answer_errors[unit & 1].store(v + 1, std::memory_order_relaxed);
}

// Sends the poll sequence back to state 0, so after ten flush steps the units are asked for their
// information again. retries starts afresh while reopens goes on counting towards the limit.
void reopen() {
  ++g_x.reopens;
  g_x.retries = 0;
  sys_log("GUN: reopening %s (%d)\n", g_com, g_x.reopens);
  g_poll = 0;
  g_x.flush_left = 10;
  g_x.state.store(kFlush, std::memory_order_release);
}

void start_transfer(int type, int unit, uint8_t *answer) {
  // A request made while another is in progress is dropped without notice, so callers check for
  // kIdle first.
  if (g_x.state.load(std::memory_order_relaxed) != kIdle) return;
  static const uint8_t codes[6] = {0x04, 0x08, 0x0C, 0, 0x1C, 0x10};
  // Answer lengths by request type, including the closing sum byte; entry 3 belongs to no request
  // type.
  static const int lengths[6] = {2, 7, 2, 0, 7, 2};
  uint8_t code = codes[type];
  if (type == kReqPosition && g_freq_id.load(std::memory_order_relaxed)) code = 0x20;
  // The unit number is the lowest bit: a position request to unit 1 is 0x09, or 0x21 with the
  // frequency id set.
  g_x.request[0] = static_cast<uint8_t>(code | unit);
  g_x.request_len = 1;
  g_x.answer = answer;
  g_x.expected = lengths[type];
  g_x.delay = type == kReqInfo ? 10 : 0;
  g_x.drop_steps = 0;
  g_x.state.store(kSend, std::memory_order_release);
}

// Sends the same request again, since its bytes are still in place. The thirty-first failure
// without a good answer between gives up.
void retry() {
  if (++g_x.retries > 30) {
    fail_driver();
    return;
  }
  g_x.drop_steps = 0;
  g_x.state.store(kSend, std::memory_order_relaxed);
}

// Transfer states: 1 drop stale bytes, send; 2 collect the answer; 3 delay after it; 4 flush
// after a reopen; 0 idle; 5 failed; 6 stopped (port open error).
void transfer_step() {
  switch (g_x.state.load(std::memory_order_relaxed)) {
    case kSend: {
      uint8_t junk[30];
      // The request goes out only in a step that found nothing to read, so old bytes cannot be
      // taken for its answer. A line that never falls quiet fails after 30 such steps.
      if (port_read(junk, 30) > 0) {
        if (++g_x.drop_steps > 30) fail_driver();
        return;
      }
      if (!port_open() || g_port.ops->write(g_port.user, g_x.request, g_x.request_len) != 0) {
        fail_driver();
        return;
      }
      g_x.received = 0;
      g_x.waited = 0;
      g_x.state.store(kReceive, std::memory_order_relaxed);
      return;
    }
    case kReceive: {
      // Limits the read to what is left of buf.
      int room = static_cast<int>(sizeof g_x.buf) - g_x.received;
      int n = port_read(g_x.buf + g_x.received, room < 31 ? room : 31);
      g_x.received += n;
      ++g_x.waited;
      int unit = g_x.request[0] & 1;
      if (g_x.received >= g_x.expected) {
        uint8_t extra;
        // A longer answer than expected is rejected too. When the length is exact, one more read
        // looks for a surplus byte.
        bool more = g_x.received > g_x.expected || port_read(&extra, 1) > 0;
        uint8_t sum = 0;
        for (int i = 0; i < g_x.expected - 1; ++i) sum = static_cast<uint8_t>(sum + g_x.buf[i]);
        // The last byte must be the inverted sum of those before it: a first byte of 0x12 needs
        // 0xED after it.
        if (more || static_cast<uint8_t>(~sum) != g_x.buf[g_x.expected - 1]) {
          count_answer_error(unit);
          retry();
          return;
        }
        // Copied only after the check, so a rejected answer never reaches the caller's buffer.
        std::memcpy(g_x.answer, g_x.buf, static_cast<size_t>(g_x.expected));
        if (g_x.successes < 64) ++g_x.successes;
        // From the ninth good answer since the start, each further one clears the count, so a link
        // that works in between does not add up to the limit of five.
        if (g_x.successes > 8) g_x.reopens = 0;
        g_x.retries = 0;
        if (g_x.delay < 4) {
          g_x.state.store(kIdle, std::memory_order_release);
        } else {
          g_x.state.store(kDelay, std::memory_order_relaxed);
        }
        return;
      }
      // Thirty steps are about 90 ms at the thread's 3 ms sleep.
      if (g_x.waited < 30) return;
      // Silence after ten failed attempts leads to a reopen, and to failure once five reopens have
      // been used. Bad sums alone go on to the higher limit in retry.
      if (g_x.retries > 9) {
        if (g_x.reopens >= 5) {
          fail_driver();
          return;
        }
        reopen();
        return;
      }
      count_answer_error(unit);
      retry();
      return;
    }
    case kDelay:
      ++g_x.waited;
      // With a delay of 10 the third step since sending ends it, as 12 exceeds 10. A slow answer
      // may have used up that time already, and then one step here is enough.
      if (4 * g_x.waited > g_x.delay) g_x.state.store(kIdle, std::memory_order_release);
      return;
    case kFlush: {
      uint8_t junk[32];
      port_read(junk, sizeof junk);
      // The poll sequence waits for kIdle, so nothing is sent until the flush steps are over.
      if (--g_x.flush_left <= 0) g_x.state.store(kIdle, std::memory_order_release);
      return;
    }
    default: return;
  }
}

// Command ring ("OHMIC SENSOR"): codes 1 end the special mode; 2, 3, 4 arm special request types
// 2, 4, 5 on every unit in turn.
void command_step() {
  // The command stays at the head of the ring until all units have had it. With two units, code 3
  // arms type 4 for unit 0, then for unit 1, and the third call finds g_cmd_sub at 2 and removes
  // it.
  if (g_special_type >= 0) return;  // an armed request is still running
  uint32_t r = g_ring_read.load(std::memory_order_relaxed);
  // The acquire pairs with the release in gunsensor_queue_command, so the slot is filled before
  // the new counter is seen.
  if (r == g_ring_write.load(std::memory_order_acquire) || g_busy.load(std::memory_order_relaxed)) return;
  int code = g_ring[r % 32].load(std::memory_order_relaxed);
  sys_log("%d %d \n", code, g_cmd_sub);
  // Unknown codes are treated as the end of the special mode, which also keeps the types table in
  // range.
  if (code < 1 || code > 4) code = 1;
  if (code == 1) {
    g_special_mode.store(0, std::memory_order_relaxed);
    g_cmd_sub = 0;
    g_ring_read.store(r + 1, std::memory_order_release);
    return;
  }
  g_special_mode.store(1, std::memory_order_relaxed);
  if (g_cmd_sub >= g_units) {
    g_cmd_sub = 0;
    g_ring_read.store(r + 1, std::memory_order_release);
    return;
  }
  static const int types[5] = {0, 0, kReqSpecial2, kReqSpecial4, kReqSpecial5};
  g_special_type = types[code];
  g_special_unit = g_cmd_sub++;
  g_special_sent = false;
}

int special_slot(int type) { return type == kReqSpecial2 ? 0 : type == kReqSpecial4 ? 1 : 2; }

}  // namespace

// Takes effect at the next gunsensor_init; the port in use is left alone.
void gunsensor_set_port(const io_port &port) {
  g_choice = port;
  g_chosen = true;
}
void gunsensor_use_default_port() { g_chosen = false; }

void gunsensor_detach_port() {
  if (g_port.ops) g_port.ops->close(g_port.user);
  g_port = io_port{};
  g_chosen = false;
}

// Resets the transfer and unit state but keeps each gun's calibration and smoothing. It writes
// plain fields used by the poll steps, so it must not run beside them; the thread calls it before
// its loop.
void gunsensor_init(int units, int port_digit) {
  if (g_port.ops) g_port.ops->close(g_port.user);
  g_units = units < 1 ? 1 : units > 2 ? 2 : units;
  // A digit outside 1-4 falls back to COM1.
  g_com[3] = static_cast<char>('0' + (port_digit >= 1 && port_digit <= 4 ? port_digit : 1));
  if (g_chosen) {
    g_port = g_choice;
  } else {
    if (!g_serial.ops) g_serial = io_port_serial();
    g_port = g_serial;
  }
  g_x.state.store(kIdle);
  g_x.received = g_x.waited = g_x.retries = g_x.reopens = g_x.successes = 0;
  g_x.error = false;
  for (auto &c : g_x.answer_errors) c.store(0);
  for (auto &u : g_u) {
    u.status.store(0);
    u.info.store(0);
    u.misses.store(0);
    u.since_valid.store(0);
    u.since_reopen = 0;
    u.status_byte.store(0);
    for (auto &b : u.position) b.store(0);
    for (auto &s : u.special)
      for (auto &b : s) b.store(0);
  }
  g_poll = 0;
  g_unit = 0;
  g_special_type = -1;
  // The ring is not emptied, so a command that was under way starts again from the first unit.
  g_cmd_sub = 0;
  g_stop.store(0);
  g_error_state.store(0);
  if (!g_port.ops->open(g_port.user, g_com, 19200, 8, 1, 1)) {
    sys_log("GUN: %s cannot be opened\n", g_com);
    g_error_state.store(1, std::memory_order_release);
    for (auto &u : g_u) u.status.store(2);
    g_x.flush_left = 10;
    g_x.state.store(kFlush);
    // The poll sequence never leaves state 5, so no request is sent on a port that did not open.
    g_poll = 5;  // flush, then idle for good
    return;
  }
  g_x.flush_left = 10;
  g_x.state.store(kFlush);
}

// Poll states: 0 initial flush; 1-2 information request of each unit, last first; 3 command ring,
// then a special or position request; 4 its answer; 5 idle (port open error).
void gunsensor_poll_step() {
  // The transfer moves first, so an answer completed in this step is used below in the same step.
  // A reopen inside it has already set g_poll to 0 when the switch reads it.
  transfer_step();
  int xs = g_x.state.load(std::memory_order_relaxed);
  switch (g_poll) {
    case 0:
      if (xs == kIdle) {
        g_poll = 1;
        g_unit = g_units - 1;
      }
      return;
    case 1:
      if (xs != kIdle) return;
      start_transfer(kReqInfo, g_unit, g_answer);
      g_poll = 2;
      return;
    case 2:
      // A failed transfer is let through so that the unit can be marked 2; other unfinished states
      // wait.
      if (xs != kIdle && xs != kFailed) return;
      if (g_poll != 2) return;  // reopened
      g_u[g_unit].info.store(g_answer[0], std::memory_order_relaxed);
      // Stored after the information byte with release, so a reader that sees the new status also
      // sees the byte.
      g_u[g_unit].status.store(xs == kFailed ? 2 : 1, std::memory_order_release);
      if (xs == kFailed) return;
      if (--g_unit < 0) {
        g_unit = 0;
        g_poll = 3;
      } else {
        g_poll = 1;
      }
      return;
    case 3:
      if (xs != kIdle) return;
      command_step();
      // An armed request takes the place of one position request; otherwise the units are polled
      // in turn.
      if (g_special_type >= 0 && !g_special_sent) {
        g_cur_type = g_special_type;
        g_cur_unit = g_special_unit;
        g_special_sent = true;
      } else {
        g_cur_type = kReqPosition;
        g_cur_unit = g_unit;
      }
      start_transfer(g_cur_type, g_cur_unit, g_answer);
      g_poll = 4;
      return;
    case 4: {
      // After a failure the state never returns to kIdle by itself, so polling rests here until
      // the next gunsensor_init.
      if (xs != kIdle) return;
      unit_state &u = g_u[g_cur_unit];
      if (g_cur_type != kReqPosition) {
        int slot = special_slot(g_cur_type);
        for (int i = 0; i < 7; ++i) u.special[slot][i].store(g_answer[i], std::memory_order_relaxed);
        // Disarming lets command_step go on to the next unit or remove the command.
        g_special_type = -1;
      } else if (g_answer[5] != 'u') {
        uint32_t m = u.misses.load(std::memory_order_relaxed);
        if (m < 0xFFFF) u.misses.store(m + 1, std::memory_order_relaxed);
        uint32_t sv = u.since_valid.load(std::memory_order_relaxed);
        if (sv < 0xFFFF) u.since_valid.store(sv + 1, std::memory_order_relaxed);
        if (++u.since_reopen > 4) {
          u.since_reopen = 0;
          reopen();
          // Leaves before the lines below, which would overwrite the restart state that reopen has
          // put in g_poll.
          return;
        }
      } else {
        u.since_valid.store(0, std::memory_order_relaxed);
        u.status_byte.store(g_answer[5], std::memory_order_relaxed);
        for (int i = 0; i < 7; ++i) u.position[i].store(g_answer[i], std::memory_order_relaxed);
      }
      g_unit = (g_unit + 1) % g_units;
      g_poll = 3;
      return;
    }
    default: return;
  }
}

int gunsensor_thread_main(worker_thread *self) {
  // Opening the port on this thread keeps the plain transfer fields with one owner. The sleep sets
  // the length of a step, on which the timeouts and delays depend.
  gunsensor_init(2, 1);
  while (!sys_get_exit_request() && !g_stop.load(std::memory_order_acquire)) {
    gunsensor_poll_step();
    thread_sleep(self, 3);
  }
  // The port is closed before the thread is reported finished.
  gunsensor_close_port();
  thread_mark_finished(self);
  return 0;
}

void gunsensor_stop() { g_stop.store(1, std::memory_order_release); }

void gunsensor_close_port() {
  if (g_port.ops) g_port.ops->close(g_port.user);
}

// Turns raw bytes 0-255 into screen fractions. The sign of the first gain sets the direction: with
// W 640, centre 0 and a left gain of 1, raw x 255 lands on the left border at 0 and raw 0 on the
// right at 1; a negative left gain turns this round.
void gunsensor_calibrate(int raw_x, int raw_y, const gunsensor_cal &c, float W, float *ox, float *oy) {
  float fx = static_cast<float>(raw_x) / 255.0f, fy = static_cast<float>(raw_y) / 255.0f;
  float h = W * (fx - 0.5f) - c.centre_x;
  float v = (fy - 0.5f) * 480.0f - c.centre_y;
  // One axis: the middle by the gains, the edge zones eased towards the screen border.
  auto axis = [](float f, float d, float lo_edge, float hi_edge, float zone_span, float target,
                 float centre, float g_first, float g_second) {
    // The first gain always yields values left of or above the middle and the second gain those on
    // the other side, so the two halves can be scaled apart.
    if (f >= lo_edge && f <= hi_edge) {
      bool first_side = g_first >= 0 ? d > 0 : d < 0;
      return first_side ? -(d * g_first) : d * g_second;
    }
    float zone, tgt, depth;
    // zone is what the middle rule gives at the edge of the zone, so the position does not jump on
    // crossing it. From there it moves towards the screen border with depth.
    if (g_first < 0) {
      if (d < 0) { zone = -(g_first * (-zone_span - centre)); tgt = -target; depth = lo_edge - f; }
      else { zone = g_second * (zone_span - centre); tgt = target; depth = f - hi_edge; }
    } else {
      if (d > 0) { zone = -(g_first * (zone_span - centre)); tgt = -target; depth = f - hi_edge; }
      else { zone = g_second * (-zone_span - centre); tgt = target; depth = lo_edge - f; }
    }
    return zone + depth * 10.0f * (tgt - zone);
  };
  // The spans match the edges: 0.9 is 0.4 of the width from the middle, and 0.95 is 216 of 480
  // lines.
  float outx = axis(fx, h, 0.1f, 0.9f, 0.4f * W, 0.5f * W, c.centre_x, c.gain_left, c.gain_right);
  float outy = axis(fy, v, 0.05f, 0.95f, 216.0f, 240.0f, c.centre_y, c.gain_up, c.gain_down);
  *ox = (0.5f * W + outx) / W;
  *oy = (outy + 240.0f) / 480.0f;
}

// Each call moves the smoothed position one step, so the call rate affects how quickly it follows.
// Guns 0 and 1 are on unit 0, guns 2 and 3 on unit 1. Every output pointer may be null.
int gunsensor_read_gun(int gun, float *x, float *y, int *offscreen, int *raw_x, int *raw_y) {
  if (gun < 0 || gun > 3) return 0;
  unit_state &u = g_u[gun / 2];
  int second = gun & 1;
  int rx = u.position[second * 2].load(std::memory_order_relaxed);
  int ry = u.position[second * 2 + 1].load(std::memory_order_relaxed);
  int flags = u.position[4].load(std::memory_order_relaxed);
  gun_state &gs = g_guns[gun];
  float nx, ny;
  gunsensor_calibrate(rx, ry, gs.cal, static_cast<float>(io_display_total_width()), &nx, &ny);
  // Without this start value the first readings would travel in from far outside the screen.
  if (std::fabs(gs.sx) > 10000.0f || std::fabs(gs.sy) > 10000.0f) {
    gs.sx = nx;
    gs.sy = ny;
  }
  float d2 = (nx - gs.sx) * (nx - gs.sx) + (ny - gs.sy) * (ny - gs.sy);
  // Squared distances, so the bands end at 0.01, 0.02, 0.03 and 0.1 of the screen. In mode 2 a
  // jump of 0.05 falls into the fourth band and moves 0.2 of the way, or 0.01; small tremors are
  // held back while large swings are followed almost at once.
  static const float limits[4] = {0.0001f, 0.0004f, 0.0009f, 0.01f};
  static const float light[5] = {0.5f, 0.6f, 0.7f, 0.8f, 1.0f};
  static const float strong[5] = {0.05f, 0.08f, 0.15f, 0.2f, 0.9f};
  int band = 4;
  for (int i = 0; i < 4; ++i)
    if (d2 <= limits[i]) { band = i; break; }
  // Any mode other than 1 or 2 passes the position through unsmoothed.
  float factor = gs.smoothing == 1 ? light[band] : gs.smoothing == 2 ? strong[band] : 1.0f;
  gs.sx += (nx - gs.sx) * factor;
  gs.sy += (ny - gs.sy) * factor;
  if (x) *x = gs.sx;
  if (y) *y = gs.sy;
  // Bit 7 belongs to the unit's first gun and bit 6 to its second.
  if (offscreen) *offscreen = (flags >> (7 - second)) & 1;
  if (raw_x) *raw_x = rx;
  if (raw_y) *raw_y = ry;
  return 1;
}

void gunsensor_set_smoothing(int gun, int mode) {
  if (gun >= 0 && gun < 4) g_guns[gun].smoothing = mode;
}
void gunsensor_set_calibration(int gun, const gunsensor_cal &cal) {
  if (gun >= 0 && gun < 4) g_guns[gun].cal = cal;
}
// Points at the live calibration, so later changes show through it; null for a gun outside 0-3.
const gunsensor_cal *gunsensor_get_calibration(int gun) { return gun >= 0 && gun < 4 ? &g_guns[gun].cal : nullptr; }

void gunsensor_load_calibration() {
  for (int gun = 0; gun < 4; ++gun) {
    uint8_t r[20];
    // A gun without a stored record keeps the calibration it has.
    if (!io_settings_gun_calibration(gun, r)) continue;
    gunsensor_cal c;
    c.centre_x = static_cast<int16_t>(r[0] | (r[1] << 8));
    c.centre_y = static_cast<int16_t>(r[2] | (r[3] << 8));
    float *gains[4] = {&c.gain_left, &c.gain_right, &c.gain_up, &c.gain_down};
    for (int i = 0; i < 4; ++i) {
      // The gains are stored as 32-bit floats, low byte first. The top byte is made unsigned
      // before the shift, because shifting it as an int could reach the sign bit.
      uint32_t bits = r[4 + 4 * i] | (r[5 + 4 * i] << 8) | (r[6 + 4 * i] << 16) | (uint32_t(r[7 + 4 * i]) << 24);
      std::memcpy(gains[i], &bits, 4);
    }
    g_guns[gun].cal = c;
  }
}

void gunsensor_set_frequency_id(int id) { g_freq_id.store(id & 1, std::memory_order_relaxed); }

// A code equal to the last one queued is ignored, so repeated calls do not fill the ring. To run a
// command twice, another must be queued between.
void gunsensor_queue_command(int code) {
  if (g_ring_last.load(std::memory_order_relaxed) == code) return;
  uint32_t w = g_ring_write.load(std::memory_order_relaxed);
  // A full ring drops the code but leaves g_ring_last unchanged, so the caller can try the same
  // code again.
  if (w - g_ring_read.load(std::memory_order_acquire) >= 32) return;
  g_ring[w % 32].store(static_cast<uint8_t>(code), std::memory_order_relaxed);
  g_ring_last.store(code, std::memory_order_relaxed);
  // Must come after the slot is written, since this store hands it to the polling thread.
  g_ring_write.store(w + 1, std::memory_order_release);
  g_busy.store(0, std::memory_order_relaxed);
}

int gunsensor_get_unit_count() { return 2; }
int gunsensor_get_unit_status(int unit) { return unit >= 0 && unit < 2 ? g_u[unit].status.load(std::memory_order_acquire) : 0; }
void gunsensor_get_counts(uint32_t out[2]) {
  for (int i = 0; i < 2; ++i) out[i] = g_x.answer_errors[i].load(std::memory_order_relaxed);
}
void gunsensor_get_miss_counts(uint32_t out[2]) {
  for (int i = 0; i < 2; ++i) out[i] = g_u[i].misses.load(std::memory_order_relaxed);
}
// Ten bits, low byte first, from the answers to request type 4: bytes 0-1 for a unit's first gun
// and 2-3 for its second.
int gunsensor_raw_word(int gun) {
  if (gun < 0 || gun > 3) return 0;
  const auto &s = g_u[gun / 2].special[1];
  int o = (gun & 1) * 2;
  return (s[o].load(std::memory_order_relaxed) | (s[o + 1].load(std::memory_order_relaxed) << 8)) & 0x3FF;
}
int gunsensor_info_byte(int unit) { return unit >= 0 && unit < 2 ? g_u[unit].info.load(std::memory_order_relaxed) : 0; }
int gunsensor_status_byte(int unit) { return unit >= 0 && unit < 2 ? g_u[unit].status_byte.load(std::memory_order_relaxed) : 0; }
int gunsensor_get_error(const char **text) {
  int st = g_error_state.load(std::memory_order_acquire);
  static const int codes[3] = {0, 100, 200};
  static const char *texts[3] = {"HARDWARE ERROR", "COM PORT OPEN ERROR", "HARDWARE ERROR"};
  if (st < 0 || st > 2) st = 2;
  if (text) *text = texts[st];
  return codes[st];
}
int gunsensor_is_special_mode() { return g_special_mode.load(std::memory_order_relaxed); }
int gunsensor_transfer_state() { return g_x.state.load(std::memory_order_acquire); }

// Like fail_driver, leaves the status of a unit that has already answered.
void gunsensor_mark_failed() {
  if (g_x.state.load() != kFailed) sys_log("GUN: sensor units marked failed by the boot\n");
  g_x.state.store(kFailed, std::memory_order_release);
  g_error_state.store(2, std::memory_order_release);
  for (auto &u : g_u) {
    int expect = 0;
    u.status.compare_exchange_strong(expect, 2);
  }
}

int gunsensor_failed() {
  int st = g_error_state.load(std::memory_order_acquire);
  // A port that did not open counts as a failure only when the game is not set to run without the
  // I/O board.
  if (st == 1) return sys_get_no_iob() == 0;
  // Until both units have answered their information request, no failure is reported here, even if
  // the transfer has failed.
  bool both = g_u[0].status.load(std::memory_order_acquire) == 1 && g_u[1].status.load(std::memory_order_acquire) == 1;
  if (!both) return 0;
  if (g_x.state.load(std::memory_order_acquire) == kFailed) return 1;
  // More than 150 invalid position answers from one unit without a valid one between.
  return g_u[0].since_valid.load(std::memory_order_relaxed) > 150 || g_u[1].since_valid.load(std::memory_order_relaxed) > 150;
}

int gunsensor_get_led_bits(int gun, uint16_t *out) {
  if (out) *out = static_cast<uint16_t>(gunsensor_raw_word(gun));
  return 1;
}
int gunsensor_get_dipsw(int unit, uint8_t *out) {
  if (out) *out = static_cast<uint8_t>(gunsensor_info_byte(unit) & 0x0F);
  return 1;
}
// The information byte holds two values: 0x35 is version 3 with switch setting 5.
int gunsensor_get_version(int unit) { return gunsensor_info_byte(unit) >> 4; }
int gunsensor_get_serial_errors(uint32_t out[2]) {
  gunsensor_get_counts(out);
  return 1;
}
int gunsensor_get_data_errors(uint32_t counts[2], uint32_t status[2]) {
  gunsensor_get_miss_counts(counts);
  // Only valid answers update this byte, so it does not show what an invalid one contained.
  for (int i = 0; i < 2; ++i) status[i] = g_u[i].status_byte.load(std::memory_order_relaxed);
  return 1;
}

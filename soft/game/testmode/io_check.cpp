// I/O CHECK: the menu of INPUT CHECK, GUN CHECK and LAMP CHECK, and the raw I/O page of the
// checkers menu.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/ini.h"
#include "core/machine.h"
#include "core/settings.h"
#include "gfx/text.h"
#include "io/input.h"
#include "io/wcdio.h"
#include "testmode/test_checks.h"
#include "testmode/test_mode.h"
#include "testmode/test_mode_local.h"

namespace {
// Drives the I/O CHECK menu and, separately, a page that prints raw inputs. io_check_init fills
// the record, then io_check_run is called each frame: it draws the menu while no page is open and
// passes control to the item handlers, where page_handler opens a page and keeps calling it until
// it reports done. page_open and busy in g_io_check tie the two together. The menu pages reach
// switches, sensors and lamps through the table in g_io, which can be swapped, while the raw page
// mostly calls the input functions directly and keeps only its own lamp counter.
const test_io_links kRealIo = {
    /*opt_down*/ input_get_player_opt,
    /*shoulder_down*/ input_get_player_shoulder,
    /*sense_down*/ input_get_player_gundata,
    /*coin_down*/ input_get_coin_sw,
    /*set_lamps*/ wcdio_set_lamps,
    /*force_lamps*/ wcdio_force_lamps,
    /*no_io_board*/ sys_get_no_iob,
};
test_io_links g_io = kRealIo;

constexpr uint32_t kOrange = 0xFFFF8000u;
constexpr uint32_t kCentre = text_align_hcentre;

// The screen's record.
struct io_check_record {
  test_editor_state st;
  int32_t page_open;
  // gun_edited is handed to the gun check, which rewrites it when its leaving page saves or
  // discards.
  uint8_t gun_default[kGunDataSize], gun_saved[kGunDataSize], gun_edited[kGunDataSize];
};
io_check_record g_io_check;

// LAMP CHECK's state (zeroed as the page starts).
struct lamp_state {
  // The highlighted line, 0 to 5: ALL, AUTO, then the four players.
  int32_t selected;
  int32_t on[6];
  // Frame count within the AUTO cycle; it moves only while AUTO is selected, so coming back to
  // that line resumes where it stopped.
  int32_t counter;
  // Zero on the first frame, which shows the list before any lamp is set.
  int32_t drawn;
  // 0 set up, 1 running, 2 lamps off, 3 finished.
  int32_t sub_step;
  int32_t spare;
};
lamp_state g_lamp;

void centred(int x, int y, uint32_t colour, const char *text) { tm_at(1, kCentre, colour, x, y, "%s", text); }

// A label with its state centred on the same point, the state padded to land after it.
void state_row(int x, int y, const char *label, const char *pad, int value) {
  centred(x, y, kTmWhite, label);
  const char *s = value == 1 ? " ON" : value == 0 ? "OFF" : "   ";
  tm_at(1, kCentre, value == 1 ? kOrange : kTmWhite, x, y, pad, s);
}

int32_t input_check_page() {
  centred(320, 64, kTmWhite, "INPUT CHECK");
  const test_input_links &in = tm_in();
  for (int p = 0; p < 4; ++p) {
    const int x = 160 * p + 80;
    tm_at(1, kCentre, kTmWhite, x, 96, "PLAYER %d", p + 1);
    const int values[5] = {in.switch_down(2 * p), in.switch_down(2 * p + 1), tm_io().opt_down(p),
                           tm_io().shoulder_down(p), tm_io().sense_down(p)};
    static const char *const kLabels[5] = {"START       ", "TRIGGER     ", "OPTION      ", "SHOULDER    ", "SENSE"};
    for (int r = 0; r < 5; ++r) state_row(x, 128 + 32 * r, kLabels[r], "         %3s", values[r]);
  }
  state_row(320, 300, "TEST BUTTON       ", "              %3s", in.test_down());
  state_row(320, 332, "SERVICE BUTTON    ", "               %3s", in.service_down());
  state_row(320, 364, "COIN MECH1       ", "               %3s", tm_io().coin_down(0));
  state_row(320, 396, "COIN MECH2       ", "               %3s", tm_io().coin_down(1));
  centred(320, 432, kTmWhite, "HOLD P1 GUN TRIGGER AND PRESS P1 START BUTTON = EXIT");
  // The trigger has to be held before START is pressed, so that START and the trigger can each be
  // tested without leaving the page.
  if (in.switch_pressed(0) && in.switch_down(1)) return 1;
  if (in.test_down() && in.service_down()) return 1;
  // In check mode a single press is enough to leave, so there P1 START alone ends the page.
  if (test_get_check_mode() &&
      (in.switch_pressed(0) || in.service_pressed() || in.key_pressed(kVkLControl)))
    return 1;
  return 0;
}

// The lamp byte of a lamp line.
uint8_t lamp_byte(int line, int counter) {
  static const uint8_t kPlayer[4] = {8, 4, 2, 1};
  if (line == 0) return 15;
  if (line == 1) return counter < 120 ? kPlayer[counter / 30] : 15;
  return kPlayer[line - 2];
}

// One frame of the lamp step; 1 when done.
int32_t lamp_step() {
  lamp_state &l = g_lamp;
  if (tm_execute()) return 1;
  if (tm_next_item()) l.selected = l.selected >= 5 ? 0 : l.selected + 1;
  else if (tm_prev_item()) l.selected = l.selected <= 0 ? 5 : l.selected - 1;
  static const char *const kCaptions[6] = {"ALL", "AUTO", "P1 START", "P2 START", "P3 START", "P4 START"};
  uint8_t lit = 0;
  if (l.drawn) {
    lit = lamp_byte(l.selected, l.counter);
    // The count runs from 0 to 150 inclusive, so the all-lit stage lasts 31 frames against 30 for
    // each single lamp.
    if (l.selected == 1) l.counter = l.counter >= 150 ? 0 : l.counter + 1;
    tm_io().set_lamps(lit);
  }
  l.drawn = 1;
  for (int i = 0; i < 6; ++i) {
    const int y = 100 + 32 * i;
    centred(128, y, i == l.selected ? kTmRed : kTmWhite, kCaptions[i]);
    // The first two rows show the selection, the player rows show the byte just sent. With ALL
    // selected lit is 15, so ALL and the four players read ON while AUTO reads OFF.
    l.on[i] = i < 2 ? (l.selected == i) : (lit & (8 >> (i - 2))) != 0;
    tm_at(1, 0, l.on[i] ? kTmRed : kTmWhite, 428, y, "%s", l.on[i] ? " ON" : "OFF");
  }
  return 0;
}

int32_t lamp_check_page() {
  centred(320, 64, kTmWhite, "LAMP CHECK");
  test_draw_help(0, 2);
  lamp_state &l = g_lamp;
  if (l.sub_step == 0) {
    // This also clears sub_step, so the step must be set to 1 afterwards. Control then falls
    // through and the first lamp frame runs in the same call.
    std::memset(&l, 0, sizeof l);
    tm_io().force_lamps(0);
    l.sub_step = 1;
  }
  if (l.sub_step == 1) {
    if (lamp_step()) l.sub_step = 2;
    return 0;
  }
  // The lamps go out on the call after the exit press, and the page reports done one call later.
  if (l.sub_step == 2) {
    tm_io().force_lamps(0);
    l.sub_step = 3;
    return 0;
  }
  l.sub_step = 0;
  return 1;
}

// INPUT CHECK (0), GUN CHECK (1), LAMP CHECK (2).
constexpr const char *kPageNames[3] = {"INPUT CHECK", "GUN CHECK", "LAMP CHECK"};
// The call that opens a page only prepares it; the page itself first runs on the next call. While
// busy is 1, io_check_run leaves the cursor alone.
int32_t page_handler(int32_t page) {
  io_check_record &r = g_io_check;
  if (!r.page_open) {
    r.st.busy = 0;
    if (tm_execute()) {
      r.page_open = 1;
      if (page == 1) gun_check_start(r.gun_edited);
      // Needed when the screen was closed in the middle of a lamp check, which leaves sub_step at
      // a later stage.
      if (page == 2) g_lamp.sub_step = 0;
      tm_trace("page %s", kPageNames[page]);
    }
    return 0;
  }
  r.st.busy = 1;
  int32_t done = page == 0 ? input_check_page() : page == 1 ? gun_check_step() : lamp_check_page();
  if (done) {
    // Gives the sensor driver the stored frequency id once the gun page is over.
    if (page == 1) gun_check_end();
    r.page_open = 0;
    r.st.busy = 0;
    tm_trace("page %s done", kPageNames[page]);
  }
  return 0;
}

// Takes two calls: the press is noted in sub_state, and the next call returns 1.
int32_t exit_handler(int32_t) {
  if (g_io_check.st.sub_state == 1) return 1;
  if (tm_execute()) g_io_check.st.sub_state = 1;
  return 0;
}

// The number after the handler is the page it receives, so it must match kPageNames and the tests
// for page 1 and 2. io_check_run and io_check_exit also rely on GUN CHECK being entry 1.
test_item g_items[4] = {
    {0, "INPUT CHECK", page_handler, 0, 0},
    {0, "GUN CHECK", page_handler, 1, 0},
    {0x8, "LAMP CHECK", page_handler, 2, 0},
    {kTiGap, "EXIT", exit_handler, 0, 0},
};
const test_editor kEditor = {&g_io_check.st, g_items, 4, nullptr, nullptr, nullptr, 0, 0, "I/O CHECK", nullptr};
}  // namespace

const test_io_links &tm_io() { return g_io; }
// Null puts the real functions back. The table is copied, so the caller's need not outlive the
// call.
void test_set_io_links(const test_io_links *links) { g_io = links ? *links : kRealIo; }

void io_check_init() {
  std::memset(&g_io_check, 0, sizeof g_io_check);
  std::memcpy(g_io_check.gun_default, test_get_factory_block()->bytes + kGunDataOffset, kGunDataSize);
  std::memcpy(g_io_check.gun_saved, cfg_get_block()->bytes + kGunDataOffset, kGunDataSize);
  std::memcpy(g_io_check.gun_edited, cfg_get_block()->bytes + kGunDataOffset, kGunDataSize);
}

int32_t io_check_run() {
  io_check_record &r = g_io_check;
  if (r.st.state > 0) {
    // The gun check draws its own title and background, so the menu's heading is left out while it
    // is open.
    const bool gun_page = r.page_open && r.st.cursor == 1;
    if (!gun_page) centred(320, 32, kTmWhite, "I/O CHECK");
    if (!r.page_open) {
      test_draw_help(0, 1);
      tm_draw_items(kEditor, 7, nullptr);
    }
  }
  if (r.st.state == 0) {
    // The cursor starts on EXIT, entry 3.
    r.st.cursor = 3;
    r.st.last_cursor = 3;
    r.st.state = 1;
    tm_trace_item(kEditor);
    return 0;
  }
  if (r.st.state == 2) return 1;
  if (r.st.busy == 0) tm_move_cursor(kEditor);
  tm_run_handler(kEditor);
  return 0;
}

void io_check_exit() {
  // Covers leaving with the gun check still open, when page_handler gets no chance to end it.
  // page_open must be read before it is cleared below.
  if (g_io_check.page_open && g_io_check.st.cursor == 1) gun_check_end();
  g_io_check.page_open = 0;
  tm_io().force_lamps(0);
}

// ---- the raw I/O page ----

namespace {
int32_t g_lamp_cycle = 0;

// Advances the caller's row even for an empty text, which is how the blank lines are made.
void line(int *row, const std::string &text) { tm_cell(20, (*row)++, kTmWhite, "%s\n", text.c_str()); }
std::string fmt(const char *f, int v) {
  char b[32];
  std::snprintf(b, sizeof b, f, v);
  return b;
}
}  // namespace

void io_test_page_init() { g_lamp_cycle = 0; }

int32_t io_test_page_run() {
  tm_cell(20, 1, kTmWhite, "I/O TEST\n");
  tm_cell(20, 27, kTmWhite, "P1START + P2START = EXIT\n");
  // P1 START must already be held when P2 START is pressed; the other order does not exit.
  const bool done = tm_in().switch_pressed(2) && tm_in().switch_down(0);
  if (tm_io().no_io_board()) {
    tm_cell(20, 10, kTmWhite, "I/O BOARD NOT USE\n");
    return done ? 1 : 0;
  }
  int row = 3;
  line(&row, "-- DIO --");
  uint8_t id[kMachineIdSize] = {};
  machine_get_id(id);
  std::string s = "GPCBID : ";
  // Shows at most ten bytes of the id, fewer if the id is shorter.
  for (int i = 0; i < 10 && i < kMachineIdSize; ++i) s += fmt("%02x ", id[i]);
  line(&row, s);
  line(&row, fmt("test     %d", input_get_test_sw()));
  line(&row, "coin     " + fmt("%d ", input_get_coin_sw(0)) + fmt("%d ", input_get_coin_sw(1)));
  line(&row, "service  " + fmt("%d ", input_get_service_sw(0)) + fmt("%d ", input_get_service_sw(1)));
  s.clear();
  for (int i = 0; i < 18; ++i) s += fmt("%d ", input_get_din(i));
  line(&row, "din      " + s);
  line(&row, "         " + s);
  line(&row, "adin     " + fmt("%d ", input_get_adin(0)) + fmt("%d ", input_get_adin(1)));
  std::string a = "ain      ", b = "        ";
  for (int i = 0; i < 4; ++i) a += fmt("%05d ", input_get_ain_raw(i));
  for (int i = 4; i < 8; ++i) b += fmt("%05d ", input_get_ain_raw(i));
  line(&row, a);
  line(&row, b);
  line(&row, "");
  line(&row, "coin num " + fmt("%02d ", input_get_coin_count(0)));
  line(&row, "");
  line(&row, "-- WCDIO --");
  static const char *const kNames[3] = {"opt         ", "shuld       ", "gundata     "};
  static const char *const kCounts[3] = {"opt     num ", "shuld   num ", "gundata num "};
  // These tables run parallel to kNames and kCounts; a change of order in one must be made in the
  // others.
  int (*const values[3])(int) = {input_get_wcdio_opt, input_get_wcdio_shoulder, input_get_wcdio_gundata};
  int (*const counts[3])(int) = {input_get_wcdio_opt_count, input_get_wcdio_shoulder_count,
                                 input_get_wcdio_gundata_count};
  for (int k = 0; k < 3; ++k) {
    s = kNames[k];
    for (int g = 0; g < 4; ++g) s += fmt("%02d ", values[k](g));
    line(&row, s);
  }
  line(&row, "");
  for (int k = 0; k < 3; ++k) {
    s = kCounts[k];
    // Only the low 16 bits are shown, so 65536 prints as 000.
    for (int g = 0; g < 4; ++g) s += fmt("%03d ", counts[k](g) & 0xFFFF);
    line(&row, s);
  }
  line(&row, "");
  line(&row, "-- LAMP --");
  // The lamp cycle: 30 frames a step, 211 frames in all.
  static const char *const kSteps[8] = {"", "00", "01", "02", "03", "OFF", "ALL", "OFF"};
  static const uint8_t kBytes[8] = {0, 8, 4, 2, 1, 0, 15, 0};
  const int step = g_lamp_cycle / 30;
  // Lamps are set only as a step begins: count 30 sends 8, 60 sends 4, 90 sends 2, 120 sends 1,
  // 150 sends 0 and 180 sends 15. Count 210 sends 0 and lasts a single frame before the wrap. Step
  // 0 sends nothing.
  if (step > 0 && g_lamp_cycle % 30 == 0) tm_io().force_lamps(kBytes[step]);
  line(&row, kSteps[step]);
  g_lamp_cycle = g_lamp_cycle >= 210 ? 0 : g_lamp_cycle + 1;
  uint8_t dip[8] = {};
  dio_get_dipsw(dip);
  char d[40];
  std::snprintf(d, sizeof d, "DIPSW  1:%d 2:%d", dip[4], dip[5]);
  line(&row, d);
  return done ? 1 : 0;
}

// The seven developer menus and CHECKERS, and the text line and list objects of the network pages.
#include "testmode/dev_tools.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/frame_timing.h"
#include "core/sound.h"
#include "game/ending.h"
#include "gfx/anim_checker.h"
#include "gfx/dlist.h"
#include "gfx/model_table.h"
#include "gfx/shader.h"
#include "gfx/text.h"
#include "platform/crt/rand.h"
#include "testmode/test_checks.h"
#include "testmode/test_mode_local.h"

namespace {

// Runs tables of init, run and exit callbacks as per-frame state machines: a cursor picks an
// entry, its init runs once, its run repeats until it returns non-zero, then its exit runs and the
// list comes back. A null run counts as finished at once. Menus 3, 4 and 5 share one machine and
// differ in their data, while menus 2 and 7 and CHECKERS each have their own. The shared menus
// point into tables that are filled at run time, so their init has to come before their run.
constexpr uint32_t kOrange = 0xFFFF8000u, kBlack = 0xFF000000u;

int sw(int n) { return tm_in().switch_pressed(n); }
void clear_text() { text_clear(); }
// Handles a step past either end, not larger jumps: with count 3, -1 gives 2 and 3 gives 0.
int wrap(int v, int count) { return v < 0 ? count - 1 : v >= count ? 0 : v; }

// The list of menus 3, 4, 5 and 7: "> caption" in red under the cursor, "- caption" elsewhere.
void draw_pointer_list(const dev_menu_entry *e, int count, int cursor) {
  for (int i = 0; i < count; i++)
    tm_cell(20, 7 + i, i == cursor ? kTmRed : kTmWhite, "%c %s\n", i == cursor ? '>' : '-', e[i].caption);
}

// ---- menu 1 ----
int32_t menu1_frame() {
  tm_cell(20, 10, kTmWhite, "DEVELOPER MENU 1\n");
  tm_cell(20, 20, kTmWhite, "EXIT = 1P START\n");
  return sw(2) ? 1 : 0;
}

// ---- menu 2 ----
struct menu2_state {
  int32_t state, cursor;
} g_m2;

// ---- menus 3, 4 and 5 ----
struct shared_menu {
  // Points at one of the entry arrays below; count must match its length, because the cursor
  // indexes it without a check.
  const dev_menu_entry *entries;
  int count;
  int title_column, title_row;
  const char *title, *exit_line;
  bool start_advances;  // menus 3 and 5: P1 START steps the state
  int32_t state, cursor;
};

dev_menu_entry g_menu3_entries[3], g_menu4_entries[4], g_menu5_entries[2];
shared_menu g_m3, g_m4, g_m5;

void shared_init(shared_menu &m) {
  m.state = 0;
  m.cursor = 0;
}

int32_t shared_run(shared_menu &m) {
  // Remembered because the switch below may change the state before START is looked at.
  const int at_start = m.state;
  const dev_menu_entry &e = m.entries[m.cursor];
  switch (m.state) {
    case 0:
      tm_cell(m.title_column, m.title_row, kTmWhite, "%s\n", m.title);
      tm_cell(m.title_column, m.title_row + 1, kTmWhite, "%s", m.exit_line);
      draw_pointer_list(m.entries, m.count, m.cursor);
      if (sw(3)) m.cursor = wrap(m.cursor - 1, m.count);
      if (sw(1)) m.cursor = wrap(m.cursor + 1, m.count);
      break;
    case 1:
      if (e.init) e.init();
      clear_text();
      m.state = 2;
      break;
    case 2:
      // A NULL entry has no run, so it passes through states 1, 2 and 3 and drops back to the
      // list.
      if (!e.run || e.run()) m.state = 3;
      break;
    case 3:
      if (e.exit) e.exit();
      m.state = 0;
      break;
    case 4:
      return 1;
    default:
      break;
  }
  // START turns 0 into 1 to open the entry and 2 into 3 to close it; the init or exit then runs on
  // the next frame. Testing the state after the switch instead would let a press during the init
  // frame take 2 straight to 3, closing the entry before its run was ever called.
  if (m.start_advances && (at_start == 0 || at_start == 2) && sw(0)) m.state++;
  return 0;
}

// ---- menu 6 ----
struct menu6_state {
  int32_t state;
  dev_list_menu list;
} g_m6;

// ---- menu 7 ----
struct menu7_state {
  int32_t state, cursor, count;
} g_m7;

void make_shader_text() { shader_write_text_tables(); }
int32_t ending_check_run() { return ending_run(); }

// ---- CHECKERS ----
void nop() {}
// Ends an entry on its first run call. In CHECKERS a positive answer leads back to the list, while
// the negative one of answer_exit closes CHECKERS as well.
int32_t answer_one() { return 1; }
int32_t answer_exit() { return -1; }
int32_t sound_check_run() { return snd_check_run(); }

const dev_menu_entry kCheckers[11] = {
    {"Sound   Check", snd_check_init, sound_check_run, nop},
    {"Motion  Check", nop, answer_one, nop},
    {"NIC     Check", dev_nic_check_init, dev_nic_check_run, nop},
    {"Service Check", nop, dev_service_check_run, nop},
    {"KpAlive Check", dev_keepalive_check_init, dev_keepalive_check_run, nop},
    {"Model   Check", dev_model_checker_init, dev_model_checker_run, dev_model_checker_exit},
    {"Stage   Check", dev_stage_checker_init, dev_stage_checker_run, dev_checker_exit},
    {"Texture Check", dev_texture_checker_init, dev_texture_checker_run, dev_texture_checker_exit},
    {"Video   Check", dev_video_check_init, dev_video_check_run, dev_video_check_exit},
    {"I/O     Chcek", io_test_page_init, io_test_page_run, io_check_exit},
    {"EXIT", nop, answer_exit, nop},
};
// Index of the EXIT entry, which must stay last in kCheckers: the list loop draws the rows before
// it, and EXIT is drawn apart after a blank row.
constexpr int kCheckersExit = 10;
struct checkers_state {
  int32_t state, cursor, frames;
  // Indexed like kCheckers; a non-zero value keeps the row from being drawn and makes the cursor
  // step over it.
  int32_t hidden[11];
} g_ck;

int anim_run() { return anim_checker_run(); }
int32_t anim_run32() { return anim_run(); }

// Rebuilds all three shared menus whichever one is opening, so the state and cursor of the other
// two return to 0 too.
void build_tables() {
  g_menu3_entries[0] = {"ANIME_CHECK", anim_checker_init, anim_run32, anim_checker_exit};
  g_menu3_entries[1] = kDevEsetUpdatePage;
  g_menu3_entries[2] = {"NULL", nullptr, nullptr, nullptr};
  // The NULL entry goes into slot 3 afterwards, so a fourth game page would be overwritten unless
  // the array, that index and the count in g_m4 grow with it.
  for (int i = 0; i < kDevGameTestPages; i++) g_menu4_entries[i] = kDevGameTestPage[i];
  g_menu4_entries[3] = {"NULL", nullptr, nullptr, nullptr};
  g_menu5_entries[0] = kDevDemoPage;
  g_menu5_entries[1] = {"NULL", nullptr, nullptr, nullptr};
  g_m3 = {g_menu3_entries, 3, 0, 2, "DEVELOPER MENU 3", "EXIT = 1P START\n", true, 0, 0};
  g_m4 = {g_menu4_entries, 4, 17, 3, "DEVELOPER MENU 4", " EXIT = Q\n", false, 0, 0};
  g_m5 = {g_menu5_entries, 2, 17, 3, "DEVELOPER MENU 5", " EXIT = 1P START\n", true, 0, 0};
}

}  // namespace

// Menu 7 skips null callbacks, so make_Shader_text does all its work in init and returns to the
// list, and Shader_Reload ends after one run call.
const dev_menu_entry kDevViewerPage[kDevViewerPages] = {
    {"Model_Checker", dev_model_checker_init, dev_model_checker_run, dev_model_checker_exit},
    {"Stage_Checker", dev_stage_checker_init, dev_stage_checker_run, dev_checker_exit},
    {"Texture_Checker", dev_texture_checker_init, dev_texture_checker_run, dev_texture_checker_exit},
    {"Effect_Checker", dev_effect_checker_init, dev_effect_checker_run, dev_clear_scene},
    {"Caps_Checker", nullptr, dev_caps_checker_run, nullptr},
    {"FontTex_Viewer", dev_fonttex_init, dev_fonttex_run, nullptr},
    {"Screen_Slide", dev_screen_slide_init, dev_screen_slide_run, dev_screen_slide_exit},
    {"make_Shader_text", make_shader_text, nullptr, nullptr},
    {"Shader_Reload", dev_shader_reload, answer_one, nullptr},
    {"Ending Check", ending_prepare, ending_check_run, ending_release},
};

// ---- the text line and the list ----
void dev_text_line::format(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
}
// The stored text goes through "%s" so that a percent sign in it is not taken as a format.
void dev_text_line::draw() const { tm_cell(column, row, color, "%s", text); }
// Repeats the formatting because variable arguments cannot be passed on to another function that
// takes "...".
void dev_text_line::format_draw(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  draw();
}

// Starts from an empty list, so the cursor and active flag are reset as well. Copying stops at
// kMax entries or at the first null caption, and exit callbacks are not taken over.
void dev_list_menu::build(const dev_menu_entry *table, int entries, int at_column, int at_row) {
  *this = dev_list_menu{};
  for (int i = 0; i < entries && count < kMax && table[i].caption; i++, count++) {
    captions[count] = table[i].caption;
    inits[count] = table[i].init;
    runs[count] = table[i].run;
  }
  column = at_column;
  row = at_row;
}
// There are count + 1 positions, the last being EXIT. With count 11, -1 from 0 lands on 11 (EXIT)
// and +1 from 11 gives 12 % 12 = 0. Any move below 0 lands on EXIT, so d is meant to be a single
// step.
void dev_list_menu::move(int d) {
  int c = cursor + d;
  if (c < 0) c = count;
  cursor = c % (count + 1);
}
// While active, only the chosen caption stays on screen as a heading.
void dev_list_menu::draw() const {
  if (active) {
    if (cursor < count) tm_cell(column, row, kTmWhite, "%s", captions[cursor]);
    return;
  }
  for (int i = 0; i < count; i++) tm_cell(column, row + i, i == cursor ? kTmRed : kTmWhite, "%s", captions[i]);
  tm_cell(column, row + count + 1, cursor == count ? kTmRed : kTmWhite, "EXIT");
}
// Returns 1 for finished when nothing is active, when the cursor is on EXIT or when the entry has
// no run; otherwise passes on the entry's own answer.
int32_t dev_list_menu::step() const {
  if (!active) return 1;
  return cursor < count && runs[cursor] ? runs[cursor]() : 1;
}

// ---- the menus ----
int32_t dev_menu1_run() { return menu1_frame(); }

void dev_menu2_init() {
  g_m2.cursor = 0;
  // States 3 and 4 come before the list, so the entries first appear on the third run call.
  g_m2.state = 3;
}
int32_t dev_menu2_run() {
  const dev_menu_entry &e = kDevBenchPage[g_m2.cursor];
  switch (g_m2.state) {
    case 0:
      if (sw(1)) g_m2.cursor = wrap(g_m2.cursor + 1, kDevBenchPages);
      if (sw(3)) g_m2.cursor = wrap(g_m2.cursor - 1, kDevBenchPages);
      for (int i = 0; i < kDevBenchPages; i++)
        tm_cell(16, 5 + 2 * i, i == g_m2.cursor ? kTmRed : kTmWhite, "%s", kDevBenchPage[i].caption);
      if (sw(0) || sw(2)) {
        clear_text();
        // Looked up again because e was bound before the cursor moved in this frame.
        const dev_menu_entry &chosen = kDevBenchPage[g_m2.cursor];
        if (chosen.init) chosen.init();
        g_m2.state = 1;
      }
      break;
    case 1:
      if (!e.run || e.run()) {
        clear_text();
        if (e.exit) e.exit();
        g_m2.state = 0;
      }
      break;
    case 3:
      g_m2.state = 4;
      break;
    case 4:
      // The random low byte is the blue part, so the colour lies anywhere between yellow (0) and
      // white (255). The line is printed in this one call only.
      tm_at(0, 0, 0xFFFFFF00u | static_cast<uint32_t>(crt_rand() & 0xFF), 128, 128, "LOCALOG");
      g_m2.state = 0;
      break;
    default:
      break;
  }
  // P2 START closes the menu at once, even over a running entry (its exit is not run).
  return sw(2) ? 1 : 0;
}

void dev_menu3_init() {
  build_tables();
  shared_init(g_m3);
}
int32_t dev_menu3_run() { return shared_run(g_m3); }
void dev_menu4_init() {
  build_tables();
  shared_init(g_m4);
}
int32_t dev_menu4_run() {
  // Works in every state, so an entry's exit would be called here even if its init never ran, and
  // after the models are unloaded. The entries of this menu have no exit; one added later must
  // cope with both.
  if (sw(4)) {
    clear_text();
    mdl_unload_nonresident();
    dlist_init();
    const dev_menu_entry &e = g_m4.entries[g_m4.cursor];
    if (e.exit) e.exit();
    return 1;
  }
  return shared_run(g_m4);
}
void dev_menu5_init() {
  build_tables();
  shared_init(g_m5);
}
int32_t dev_menu5_run() { return shared_run(g_m5); }

void dev_menu6_init() {
  g_m6.state = 0;
  g_m6.list = dev_list_menu{};
}
// The list is built on the first call after init and drawn in that same call. Moving the cursor
// only changes which row is red, and the result is 0 in every state.
int32_t dev_menu6_run() {
  switch (g_m6.state) {
    case 0:
      g_m6.list.build(kDevNetPage, kDevNetPages, 20, 3);
      g_m6.state = 1;
      break;
    case 1:
      if (sw(3)) g_m6.list.move(-1);
      if (sw(1)) g_m6.list.move(1);
      break;
    default:
      break;
  }
  g_m6.list.draw();
  tm_cell(0, 20, kTmWhite, "STEP %d %d\n", g_m6.state, g_m6.list.count);
  return 0;
}

void dev_menu7_init() {
  clear_text();
  g_m7.cursor = 0;
  g_m7.count = kDevViewerPages;
  g_m7.state = 0;
}
// Returns 0 in every state, so closing this menu is left to the caller. Opening an entry is spread
// over calls: START sets state 1, the next call runs init, and the one after that makes the first
// run.
int32_t dev_menu7_run() {
  text_print_scaled(3, text_align_hcentre | text_align_vcentre, kTmWhite, 300, 400, -1.0f, 1.0f, "ABC");
  const dev_menu_entry &e = kDevViewerPage[g_m7.cursor];
  switch (g_m7.state) {
    case 0:
      tm_cell(0, 2, kTmWhite, "DEVELOPER MENU 7\n");
      tm_cell(0, 12, kTmWhite, "EXIT = Q key\n");
      draw_pointer_list(kDevViewerPage, g_m7.count, g_m7.cursor);
      if (sw(3)) g_m7.cursor = wrap(g_m7.cursor - 1, g_m7.count);
      if (sw(1)) g_m7.cursor = wrap(g_m7.cursor + 1, g_m7.count);
      if (sw(0)) g_m7.state = 1;
      break;
    case 1:
      if (e.init) e.init();
      clear_text();
      g_m7.state = 2;
      break;
    case 2: {
      static const char *const kLines[2] = {"RETURN MENU SELECT [CTRL+(1)key]", "RETURN TOP  MENU   [CTRL+(Q)key]"};
      for (int i = 0; i < 2; i++) {
        // The black copy is printed first, one pixel right and down, and serves as the shadow of
        // the orange line.
        tm_at(0, 0, kBlack, 201, 1 + 17 * i, "%s", kLines[i]);
        tm_at(0, 0, kOrange, 200, 17 * i, "%s", kLines[i]);
      }
      if (!e.run || e.run()) g_m7.state = 3;
      break;
    }
    case 3:
      if (e.exit) e.exit();
      g_m7.state = 0;
      break;
    default:
      break;
  }
  return 0;
}

int32_t test_checkers_run() {
  switch (g_ck.state) {
    case 0:
      // State 0 is passed only once, since closing leaves state 1: a later opening finds the
      // cursor where it was left.
      g_ck.cursor = kCheckersExit;
      g_ck.state = 1;
      tm_trace("checkers cursor %d", g_ck.cursor);
      return 0;
    case 1: {
      int dir = 0;
      if (tm_next_item()) dir = 1;
      else if (tm_prev_item()) dir = -1;
      if (dir) {
        int c = g_ck.cursor;
        // Steps on until a visible row turns up. From 10 a step of +1 gives 11, which wraps to 0.
        // The limit of 11 steps ends the search even if every row is hidden, back at the starting
        // row.
        for (int n = 0; n < 11; n++) {
          c = c + dir > kCheckersExit ? 0 : c + dir < 0 ? kCheckersExit : c + dir;
          if (!g_ck.hidden[c]) break;
        }
        g_ck.cursor = c;
        tm_trace("checkers cursor %d", c);
      }
      tm_cell(20, 5, kTmWhite, "  CHECKERS MENU  ");
      for (int i = 0; i < kCheckersExit; i++)
        if (!g_ck.hidden[i]) tm_cell(20, 7 + i, i == g_ck.cursor ? kTmRed : kTmWhite, "  %s  ", kCheckers[i].caption);
      tm_cell(20, 7 + kCheckersExit + 1, g_ck.cursor == kCheckersExit ? kTmRed : kTmWhite, "  %s  ", "EXIT");
      if (tm_execute()) {
        const dev_menu_entry &e = kCheckers[g_ck.cursor];
        if (!e.init) return 1;
        e.init();
        g_ck.state = 2;
        g_ck.frames = 0;
        tm_trace("checkers open %s at frame %u", e.caption, frame_get_count());
      }
      return 0;
    }
    case 2: {
      const dev_menu_entry &e = kCheckers[g_ck.cursor];
      const int32_t r = e.run ? e.run() : 1;
      // The equality test logs this once, on the 30th run call; an entry that closes sooner does
      // not log it.
      if (++g_ck.frames == 30) tm_trace("checkers %s shown at frame %u", e.caption, frame_get_count());
      // 0 keeps the entry running, a positive answer returns to the list and a negative one also
      // closes CHECKERS. EXIT takes this path too: one call opens it and the next gets -1 from
      // answer_exit.
      if (r == 0) return 0;
      if (e.exit) e.exit();
      g_ck.state = 1;
      tm_trace("checkers close %s at frame %u", e.caption, frame_get_count());
      return r < 0 ? 1 : 0;
    }
    default:
      return 0;
  }
}

// Menu 2 is left in state 0, not in the state 3 its init sets, so it starts directly at the list.
void dev_menus_reset_for_tests() {
  g_m2 = {};
  build_tables();
  g_m3.state = g_m4.state = g_m5.state = 0;
  g_m6.state = 0;
  g_m6.list = dev_list_menu{};
  g_m7 = {};
  g_ck = {};
}

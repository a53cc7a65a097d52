// Machine identity and game version.
#include "core/machine.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/coin.h"
#include "core/ini.h"
#include "core/log.h"
#include "gfx/display.h"
#include "gfx/prim2d.h"
#include "gfx/text.h"
#include "io/dio.h"
#include "io/input.h"
#include "io/iobus.h"
#include "platform/os/settings.h"

namespace {
constexpr const char *kGameCodes[5] = {"GNJ42", "GMJ42", "GKJ42", "GEJ42", "GQJ42"};
constexpr char kEditionLetters[5] = {'N', 'M', 'K', 'E', 'Q'};
constexpr char kSpecLetters[2] = {'A', 'B'};
constexpr const char *kVersion = "1.01";
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// An installation setting: index, -1 while unset; set once per run.
struct install_setting {
  std::atomic<int> index{-1};
  void set(int i, int max) {
    if (i < 0) return;
    if (i > max) i = 0;
    int unset = -1;
    index.compare_exchange_strong(unset, i, std::memory_order_acq_rel);
  }
  int get() const { return index.load(std::memory_order_acquire); }
};

install_setting g_edition, g_spec;

struct machine_identity {
  uint8_t id[kMachineIdSize];
  int id_missing;
  int variant;
  int view_state, view_sub, view_frames, view_presses;
};
machine_identity g_mid{{}, 1, 0, 0, 0, 0, 0};

// The bitmap text, the 2D primitives and the screens' x offsets.
void print_at(int font, int x, int y, uint32_t argb, const char *text) {
  text_print_at(1, static_cast<uint32_t>(font), argb, x, y, "%s", text);
}
void print(const char *text) { text_printf("%s", text); }
void fill_rect(int x1, int y1, int x2, int y2, uint32_t argb) {
  prim2d_fill_rect(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2),
                   argb, 0, 0, 1, 6);
}
int pending_coins() { return coin_get_coins(0); }

const machine_links kDefaults = {
    /*text_locate*/ text_locate,
    /*text_set_color*/ text_set_color,
    /*text_print*/ print,
    /*text_print_at*/ print_at,
    /*fill_rect*/ fill_rect,
    /*set_screen_x_offset*/ gfx_set_screen_x_offset,
    /*switch_down*/ input_get_switch,
    /*switch_pressed*/ input_switch_pressed,
    /*pending_coins*/ pending_coins,
};
machine_links g_links = kDefaults;

template <typename T>
void take(T &dst, T src) {
  if (src) dst = src;
}

// A setting given as one of the letters or as an index 0..max; -2 when it is neither.
int parse_setting(const std::string &v, const char *letters, int max) {
  if (v.size() != 1) return -2;
  for (int i = 0; i <= max; ++i)
    if (v[0] == letters[i] || v[0] == letters[i] + 32) return i;
  if (v[0] >= '0' && v[0] <= '0' + max) return v[0] - '0';
  return -2;
}

void apply_setting(const char *env_key, const char *ini_key, const char *letters, int max,
                   void (*set)(int)) {
  std::string env = os_setting_str(env_key, "");
  if (!env.empty()) {
    int i = parse_setting(env, letters, max);
    if (i >= 0) {
      set(i);
      return;
    }
    sys_log("%s=\"%s\" is not a valid setting; ignored\n", env_key, env.c_str());
  }
  int v = ini_get_int(ini_key);
  if (v == kIniAbsent) return;
  if (v > max) sys_log("%s %d in the INI is out of range; %c\n", ini_key, v, letters[0]);
  set(v);
}

bool start_held_by_others() {
  return g_links.switch_down(2) || g_links.switch_down(4) || g_links.switch_down(6);
}

void draw_id_at(int column, int row) {
  char text[kMachineIdTextSize];
  machine_format_id(g_mid.id, text);
  g_links.text_locate(column, row);
  g_links.text_set_color(kWhite);
  g_links.text_print(text);
}

bool screen_gap_allowed() {
  if (g_mid.variant != 1) return false;
  int fs = ini_get_int("FULLSCREEN");
  int nr = ini_get_int("NR_SCREEN");
  return (fs == kIniAbsent || fs != 0) && (nr == kIniAbsent || nr > 1);
}
}  // namespace

void machine_set_edition(int index) { g_edition.set(index, 4); }
void machine_set_spec(int index) { g_spec.set(index, 1); }

void machine_apply_install_settings() {
  apply_setting("HB_EDITION", "EDITION", kEditionLetters, 4, machine_set_edition);
  apply_setting("HB_SPEC", "SPEC", kSpecLetters, 1, machine_set_spec);
}

const char *machine_get_game_code() {
  int i = g_edition.get();
  return i < 0 ? "G*J42" : kGameCodes[i];
}

const char *machine_game_code_at() {
  int i = g_edition.get();
  return kGameCodes[i < 0 ? 0 : i];
}

char machine_get_spec_char() {
  int i = g_spec.get();
  return i < 0 ? '*' : kSpecLetters[i];
}

char machine_get_revision_char() { return 'B'; }
int machine_get_year() { return 2004; }
char machine_get_base_revision() { return 'A'; }
const char *machine_get_version() { return kVersion; }

void machine_compose_id() {
  machine_compose_id_from(dio_get_seq_block() + 64, iobus_is_ready());
}

void machine_compose_id_from(const uint8_t *copy, int bus_running) {
  std::memset(g_mid.id, 0, sizeof g_mid.id);
  if (!copy || !bus_running) {
    g_mid.id_missing = 1;
    sys_log("machine id: the I/O bus is not running; id missing\n");
    return;
  }
  static constexpr int kOrder[8] = {8, 2, 3, 4, 5, 6, 7, 1};
  g_mid.id[0] = 0x01;
  g_mid.id[1] = 0x40;
  for (int k = 0; k < 8; ++k) g_mid.id[2 + k] = copy[kOrder[k]];
  g_mid.id_missing = 0;
}

int machine_get_id(uint8_t out[kMachineIdSize]) {
  std::memcpy(out, g_mid.id, kMachineIdSize);
  return g_mid.id_missing;
}

void machine_format_id(const uint8_t id[kMachineIdSize], char out[kMachineIdTextSize]) {
  int n = 0;
  for (int i = 0; i < kMachineIdSize; ++i) {
    if (i >= 2 && i % 2 == 0) out[n++] = '-';
    std::snprintf(out + n, 3, "%02x", id[i]);
    n += 2;
  }
  out[n] = 0;
}

void machine_decide_variant() {
  const int edition = g_edition.get() < 0 ? 0 : g_edition.get();
  const char region = machine_get_region_char();
  const char spec_letter = machine_get_spec_char();
  switch (edition) {
    case 0: g_mid.variant = 1; break;
    case 1: g_mid.variant = 0; break;
    case 2: g_mid.variant = region == 'K' ? 0 : spec_letter == 'A' ? 1 : 0; break;
    case 3: g_mid.variant = region == 'A' ? 0 : spec_letter == 'A' ? 1 : 0; break;
    default: break;  // 4: unchanged
  }
}

int machine_get_cabinet_variant() { return g_mid.variant; }

void sys_set_screen_gap(int on) {
  if (!screen_gap_allowed()) return;
  g_links.set_screen_x_offset(0, on ? -8 : 0);
  g_links.set_screen_x_offset(1, on ? 8 : 0);
}

void sys_draw_version_label() {
  g_links.fill_rect(24, 14, 24 + 65, 14 + 20, 0x80000000u);
  char text[16];
  std::snprintf(text, sizeof text, "Ver%s", kVersion);
  g_links.text_print_at(1, 26, 16, 0xFF909090u, text);
}

void machine_draw_id_boot() { draw_id_at(108, 28); }

void machine_reset_id_view() {
  g_mid.view_state = 0;
  g_mid.view_sub = 0;
  g_mid.view_frames = 0;
  g_mid.view_presses = 0;
}

int machine_id_unlock_step() {
  if (g_links.pending_coins() > 0 || start_held_by_others()) {
    g_mid.view_sub = 0;
    g_mid.view_frames = 0;
  }
  switch (g_mid.view_sub) {
    case 0:  // start over
      g_mid.view_frames = 0;
      g_mid.view_presses = 0;
      g_mid.view_sub = 1;
      return 0;
    case 1:  // at least 90 frames, then the first press
      ++g_mid.view_frames;
      if (g_mid.view_frames >= 90 && g_links.switch_pressed(0)) {
        g_mid.view_frames = 0;
        g_mid.view_sub = 2;
      }
      return 0;
    case 2:  // three further presses within 30 frames of the first
      if (++g_mid.view_frames >= 30) {
        g_mid.view_sub = 0;
        return 0;
      }
      if (g_links.switch_pressed(0) && ++g_mid.view_presses >= 3) {
        g_mid.view_frames = 0;
        g_mid.view_presses = 0;
        g_mid.view_sub = 3;
      }
      return 0;
    case 3:  // then held for 60 frames
      if (!g_links.switch_down(0)) {
        g_mid.view_sub = 0;
        return 0;
      }
      if (++g_mid.view_frames >= 60) {
        g_mid.view_frames = 0;
        g_mid.view_presses = 0;
        g_mid.view_sub = 4;
        return 1;
      }
      return 0;
    case 4:
      return 1;
    default:
      sys_log("machine id view: bad unlock step %d\n", g_mid.view_sub);
      g_mid.view_sub = 0;
      return 0;
  }
}

void machine_id_view_step() {
  switch (g_mid.view_state) {
    case 0:
    case 2:
      g_mid.view_sub = 0;
      g_mid.view_frames = 0;
      g_mid.view_presses = 0;
      g_mid.view_state += 1;
      return;
    case 1:
      if (machine_id_unlock_step()) g_mid.view_state = 2;
      return;
    case 3:
      draw_id_at(28, 28);
      ++g_mid.view_frames;
      if (g_mid.view_frames >= 600 || g_links.switch_pressed(0) || start_held_by_others() ||
          g_links.pending_coins() > 0)
        g_mid.view_state = 0;
      return;
    default:
      sys_log("machine id view: bad state %d\n", g_mid.view_state);
      g_mid.view_state = 0;
      return;
  }
}

int machine_id_view_state() { return g_mid.view_state; }

void machine_set_links(const machine_links *l) {
  if (!l) {
    g_links = kDefaults;
    return;
  }
  take(g_links.text_locate, l->text_locate);
  take(g_links.text_set_color, l->text_set_color);
  take(g_links.text_print, l->text_print);
  take(g_links.text_print_at, l->text_print_at);
  take(g_links.fill_rect, l->fill_rect);
  take(g_links.set_screen_x_offset, l->set_screen_x_offset);
  take(g_links.switch_down, l->switch_down);
  take(g_links.switch_pressed, l->switch_pressed);
  take(g_links.pending_coins, l->pending_coins);
}

void machine_reset_for_tests() {
  g_edition.index.store(-1);
  g_spec.index.store(-1);
  g_mid = machine_identity{{}, 1, 0, 0, 0, 0, 0};
  machine_set_links(nullptr);
}

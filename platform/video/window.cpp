// SDL2 windows, event pump, keyboard state by virtual-key code and the run control.
#include "platform/video/window.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/clock.h"
#include "platform/os/settings.h"
#include "platform/video/sdl_window.h"

namespace {
SDL_Window *g_windows[kMaxWindows] = {};
bool g_started = false;
bool g_headless = false;
uint32_t g_pumps = 0;
uint32_t g_start_ms = 0;
int g_frames_limit = 0;
bool g_limit_reported = false;
uint8_t g_script_keys[256] = {};
std::vector<vid_key_event> g_script;
bool g_script_loaded = false;
struct step_key {
  int step, vk;
  bool down;
};
std::vector<step_key> g_step_script;  // items "b<step>:<key>:<down|up>" of the boot sequence

struct key_name {
  const char *name;
  int vk;
};
const key_name kKeyNames[] = {
    {"BACK", 8},    {"TAB", 9},     {"RETURN", 13}, {"ENTER", 13},   {"SHIFT", 16}, {"CONTROL", 17},
    {"MENU", 18},   {"ALT", 18},    {"PAUSE", 19},  {"ESCAPE", 27},  {"ESC", 27},   {"SPACE", 32},
    {"PRIOR", 33},  {"NEXT", 34},   {"END", 35},    {"HOME", 36},    {"LEFT", 37},  {"UP", 38},
    {"RIGHT", 39},  {"DOWN", 40},   {"INSERT", 45}, {"DELETE", 46},  {"LSHIFT", 160}, {"RSHIFT", 161},
    {"LCONTROL", 162}, {"RCONTROL", 163}, {"LMENU", 164}, {"RMENU", 165},
};

// Windows virtual-key code of an SDL scancode, 0 when it has none.
int vk_of_scancode(int sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc == SDL_SCANCODE_0) return '0';
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return 112 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 97 + (sc - SDL_SCANCODE_KP_1);
  switch (sc) {
    case SDL_SCANCODE_KP_0: return 96;
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_PAUSE: return 19;
    case SDL_SCANCODE_ESCAPE: return 27;
    case SDL_SCANCODE_SPACE: return 32;
    case SDL_SCANCODE_PAGEUP: return 33;
    case SDL_SCANCODE_PAGEDOWN: return 34;
    case SDL_SCANCODE_END: return 35;
    case SDL_SCANCODE_HOME: return 36;
    case SDL_SCANCODE_LEFT: return 37;
    case SDL_SCANCODE_UP: return 38;
    case SDL_SCANCODE_RIGHT: return 39;
    case SDL_SCANCODE_DOWN: return 40;
    case SDL_SCANCODE_INSERT: return 45;
    case SDL_SCANCODE_DELETE: return 46;
    case SDL_SCANCODE_LSHIFT: return 160;
    case SDL_SCANCODE_RSHIFT: return 161;
    case SDL_SCANCODE_LCTRL: return 162;
    case SDL_SCANCODE_RCTRL: return 163;
    case SDL_SCANCODE_LALT: return 164;
    case SDL_SCANCODE_RALT: return 165;
    default: return 0;
  }
}

void load_script() {
  if (g_script_loaded) return;
  g_script_loaded = true;
  std::string list = os_setting_str("HB_KEYS", "");
  size_t pos = 0;
  while (pos < list.size()) {
    size_t end = list.find(',', pos);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(pos, end - pos);
    pos = end + 1;
    if (!item.empty() && (item[0] == 'D' || item[0] == 'd')) continue;  // the fatal dialog's own items
    if (!item.empty() && (item[0] == 'b' || item[0] == 'B')) {
      size_t a = item.find(':'), b = item.rfind(':');
      int vk = a != std::string::npos && b > a ? vid_key_code(item.substr(a + 1, b - a - 1).c_str()) : -1;
      std::string dir = b != std::string::npos ? item.substr(b + 1) : "";
      char *e = nullptr;
      long step = std::strtol(item.c_str() + 1, &e, 10);
      if (vk < 0 || e != item.c_str() + a || (dir != "down" && dir != "up")) std::printf("HB_KEYS: ignoring \"%s\"\n", item.c_str());
      else g_step_script.push_back({static_cast<int>(step), vk, dir == "down"});
      continue;
    }
    size_t c1 = item.find(':'), c2 = item.rfind(':');
    if (c1 == std::string::npos || c2 == c1) {
      std::printf("HB_KEYS: ignoring \"%s\"\n", item.c_str());
      continue;
    }
    std::string at = item.substr(0, c1), key = item.substr(c1 + 1, c2 - c1 - 1), dir = item.substr(c2 + 1);
    vid_key_event ev{};
    ev.by_time = !at.empty() && (at[0] == 't' || at[0] == 'T');
    char *e = nullptr;
    const char *num = at.c_str() + (ev.by_time ? 1 : 0);
    unsigned long v = std::strtoul(num, &e, 10);
    ev.at = static_cast<uint32_t>(v);
    ev.vk = vid_key_code(key.c_str());
    ev.down = dir == "down" || dir == "d";
    bool up = dir == "up" || dir == "u";
    if (e == num || *e || ev.vk < 0 || (!ev.down && !up)) {
      std::printf("HB_KEYS: ignoring \"%s\"\n", item.c_str());
      continue;
    }
    g_script.push_back(ev);
  }
}

// Applies the script's events due at this pump (frame events) or by now (time events).
void apply_script() {
  load_script();
  uint32_t elapsed = os_ms() - g_start_ms;
  for (size_t i = 0; i < g_script.size(); ++i) {
    const vid_key_event &ev = g_script[i];
    if (!ev.by_time && ev.at == g_pumps) g_script_keys[ev.vk & 255] = ev.down ? 0x80 : 0;
  }
  for (auto &ev : g_script)
    if (ev.by_time && elapsed >= ev.at) g_script_keys[ev.vk & 255] = ev.down ? 0x80 : 0;
  // Time events replay in order: the last due event of a key wins because the list is in order.
}
}  // namespace

int vid_key_code(const char *name) {
  if (!name || !*name) return -1;
  if (std::isdigit(static_cast<unsigned char>(name[0]))) {
    char *e = nullptr;
    long v = std::strtol(name, &e, 10);
    if (!*e && v >= 0 && v < 256) {
      if (name[1] == 0) return '0' + (name[0] - '0');  // a single digit is the digit key
      return static_cast<int>(v);
    }
    return -1;
  }
  std::string up(name);
  for (auto &c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (up.size() == 1 && std::isalpha(static_cast<unsigned char>(up[0]))) return up[0];
  if (up.size() >= 2 && up[0] == 'F' && std::isdigit(static_cast<unsigned char>(up[1]))) {
    int n = std::atoi(up.c_str() + 1);
    if (n >= 1 && n <= 12) return 111 + n;
  }
  for (auto &k : kKeyNames)
    if (up == k.name) return k.vk;
  return -1;
}

void vid_script_boot_step(int step) {
  load_script();
  for (const step_key &k : g_step_script)
    if (k.step == step) g_script_keys[k.vk & 255] = k.down ? 0x80 : 0;
}

const std::vector<vid_key_event> &vid_key_script() {
  load_script();
  return g_script;
}

int vid_init() {
  if (g_started) return 0;
  const char *drv = std::getenv("SDL_VIDEODRIVER");
  const char *x = std::getenv("DISPLAY");
  const char *w = std::getenv("WAYLAND_DISPLAY");
  if ((!drv || !*drv) && (!x || !*x) && (!w || !*w)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::printf("video: SDL start failed: %s\n", SDL_GetError());
    return -1;
  }
  const char *cur = SDL_GetCurrentVideoDriver();
  g_headless = cur && (!std::strcmp(cur, "offscreen") || !std::strcmp(cur, "dummy"));
  g_started = true;
  g_start_ms = os_ms();
  g_frames_limit = os_setting_int_or("HB_FRAMES", 0, 0, 0x7FFFFFFF, 300);  // a typing error must not run for ever
  load_script();
  return 0;
}

void vid_shutdown() {
  for (int i = 0; i < kMaxWindows; ++i) vid_window_destroy(i);
  if (g_started) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  g_started = false;
}

bool vid_is_headless() { return g_headless; }

int vid_window_create(int index, const char *title, int w, int h, bool fullscreen) {
  if (index < 0 || index >= kMaxWindows || (!g_started && vid_init() != 0)) return -1;
  if (g_windows[index]) return 0;
  Uint32 flags = SDL_WINDOW_OPENGL | (fullscreen ? SDL_WINDOW_BORDERLESS : 0);
  SDL_Window *win = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, flags);
  if (!win) {
    std::printf("video: window %d with OpenGL failed (%s), trying without\n", index, SDL_GetError());
    win = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, flags & ~SDL_WINDOW_OPENGL);
  }
  if (!win) {
    std::printf("video: window %d failed: %s\n", index, SDL_GetError());
    return -1;
  }
  g_windows[index] = win;
  return 0;
}

void vid_window_destroy(int index) {
  if (index < 0 || index >= kMaxWindows || !g_windows[index]) return;
  SDL_DestroyWindow(g_windows[index]);
  g_windows[index] = nullptr;
}

bool vid_window_exists(int index) { return index >= 0 && index < kMaxWindows && g_windows[index]; }

void vid_window_raise(int index) {
  if (vid_window_exists(index)) SDL_RaiseWindow(g_windows[index]);
}

int vid_window_place(int index, int x, int y, int w, int h, bool topmost) {
  if (!vid_window_exists(index)) return -1;
  SDL_Window *win = g_windows[index];
  SDL_SetWindowSize(win, w, h);
  SDL_SetWindowPosition(win, x, y);
  SDL_SetWindowAlwaysOnTop(win, topmost ? SDL_TRUE : SDL_FALSE);
  SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
  SDL_ShowWindow(win);
  return 0;
}

SDL_Window *vid_sdl_window(int index) { return index >= 0 && index < kMaxWindows ? g_windows[index] : nullptr; }

void vid_pump(vid_pump_result *out) {
  vid_pump_result r{};
  if (g_started) {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
      if (ev.type == SDL_QUIT) r.close_requested = true;
      else if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE) r.close_requested = true;
      else if (ev.type == SDL_MOUSEMOTION) {
        r.mouse_moved = true;
        r.mouse_x = ev.motion.x & 0xFFFF;
        r.mouse_y = ev.motion.y & 0xFFFF;
      }
    }
  }
  ++g_pumps;
  apply_script();
  if (g_frames_limit > 0 && g_pumps >= static_cast<uint32_t>(g_frames_limit) && !g_limit_reported) {
    g_limit_reported = true;
    r.close_requested = true;
  }
  if (out) *out = r;
}

uint32_t vid_pump_count() { return g_pumps; }

bool vid_quit_pending() {
  if (!g_started) return false;
  SDL_PumpEvents();
  return SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
}

void vid_get_keyboard(uint8_t state[256]) {
  std::memset(state, 0, 256);
  if (g_started) {
    int n = 0;
    const Uint8 *keys = SDL_GetKeyboardState(&n);
    for (int sc = 0; sc < n; ++sc) {
      if (!keys[sc]) continue;
      int vk = vk_of_scancode(sc);
      if (!vk) continue;
      state[vk] = 0x80;
      if (vk == 160 || vk == 161) state[16] = 0x80;
      if (vk == 162 || vk == 163) state[17] = 0x80;
      if (vk == 164 || vk == 165) state[18] = 0x80;
    }
  }
  for (int i = 0; i < 256; ++i) state[i] |= g_script_keys[i];
}

bool vid_async_key_down(int vk) {
  if (g_started) SDL_PumpEvents();
  apply_script();
  uint8_t state[256];
  vid_get_keyboard(state);
  return (state[vk & 255] & 0x80) != 0;
}

void vid_get_cursor_pos(int *x, int *y) {
  int gx = 0, gy = 0;
  if (g_started) SDL_GetGlobalMouseState(&gx, &gy);
  if (x) *x = gx;
  if (y) *y = gy;
}

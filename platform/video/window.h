// Game windows over SDL2 with the message pump, the keyboard state (Windows virtual-key codes) and
// the run control: HB_FRAMES (close after N pumps), HB_KEYS (keyboard script). The calling thread
// that creates the windows must also pump them.
#pragma once
#include <cstdint>
#include <vector>

constexpr int kMaxWindows = 2;

// Starts the video layer; with no display it picks SDL's offscreen driver. 0 ok, -1 failed.
int vid_init();
void vid_shutdown();
bool vid_is_headless();
// Creates window `index` with a client area of w x h; fullscreen gives a borderless window, else a
// captioned one. 0 ok, -1 failed.
int vid_window_create(int index, const char *title, int w, int h, bool fullscreen);
void vid_window_destroy(int index);
bool vid_window_exists(int index);
void vid_window_raise(int index);  // brings the window to the foreground
// Shows window `index` with its top-left corner at (x, y) of the desktop and a w x h client area,
// kept above other windows when topmost, without taking the keyboard focus. 0 ok, -1 no window.
int vid_window_place(int index, int x, int y, int w, int h, bool topmost);

struct vid_pump_result {
  bool close_requested;  // the user closed a window, or HB_FRAMES was reached
  bool mouse_moved;
  int mouse_x, mouse_y;  // client coordinates of the last move
};
// Takes every waiting event without blocking. Each call counts as one frame of the run control.
void vid_pump(vid_pump_result *out);
uint32_t vid_pump_count();
// Whether the program was asked to end (its last window closed, SIGTERM or SIGINT) without taking
// the request: the next vid_pump still reports it. For loops that run before the frames do.
bool vid_quit_pending();

// The keyboard now: 256 bytes by virtual-key code, bit 7 set while down (SDL state plus script).
void vid_get_keyboard(uint8_t state[256]);
// Whether the key is down at this moment; pumps SDL's event queue first.
bool vid_async_key_down(int vk);
void vid_get_cursor_pos(int *x, int *y);

// The keyboard script of HB_KEYS: "<at>:<key>:<down|up>,..." where <at> is a pump count (frame)
// or "t<ms>" (milliseconds on the program's clock since the layer started) and <key> a virtual-key
// number or a name (RETURN, ESCAPE, SPACE, LEFT, UP, RIGHT, DOWN, LCONTROL, SHIFT, F1..F12, A..Z, 0..9).
struct vid_key_event {
  bool by_time;
  uint32_t at;
  int vk;
  bool down;
};
const std::vector<vid_key_event> &vid_key_script();
// Items "b<step>:<key>:<down|up>" go by boot step: the boot calls this as it enters each step.
void vid_script_boot_step(int step);
int vid_key_code(const char *name);  // virtual-key code of a name or number, -1 when unknown

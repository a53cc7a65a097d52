// The two game windows of class "HALBERN", the message pump and the per-frame keyboard state.
#include "core/window.h"

#include <cstring>

#include "core/ini.h"
#include "core/main_loop.h"
#include "platform/video/window.h"

namespace {
uint8_t g_keys[256];
uint8_t g_prev_keys[256];
int g_mouse_x = 0, g_mouse_y = 0, g_prev_mouse_x = 0, g_prev_mouse_y = 0;
}  // namespace

int sys_create_windows() {
  int fs = ini_get_int("FULLSCREEN");
  bool fullscreen = fs == kIniAbsent || fs != 0;
  if (vid_window_create(0, "HALBERN", 640, 480, fullscreen) != 0) return 1;
  if (vid_window_create(1, "HALBERN", 640, 480, fullscreen) != 0) return 1;
  return 0;
}

void sys_destroy_windows() {
  vid_window_destroy(1);
  vid_window_destroy(0);
}

int sys_windows_exist() { return vid_window_exists(0) ? 1 : 0; }

void sys_place_windows(int screens) {
  for (int i = 0; i < screens && i < 2; ++i) vid_window_place(i, i * 640, 0, 640, 480, true);
}

int sys_pump_messages() {
  vid_pump_result r;
  vid_pump(&r);
  if (r.mouse_moved) {
    g_prev_mouse_x = g_mouse_x;
    g_prev_mouse_y = g_mouse_y;
    g_mouse_x = r.mouse_x;
    g_mouse_y = r.mouse_y;
  }
  if (r.close_requested) sys_request_exit();
  return 0;
}

void sys_get_mouse_pos(int *x, int *y) {
  if (x) *x = g_mouse_x;
  if (y) *y = g_mouse_y;
}

void sys_get_cursor_pos(int *x, int *y) { vid_get_cursor_pos(x, y); }

int32_t task_keyboard_step_read() {
  std::memcpy(g_prev_keys, g_keys, sizeof g_keys);
  vid_get_keyboard(g_keys);
  return 0;
}

int sys_key_down(int vk) { return g_keys[vk & 255] & 0x80; }
int sys_key_pressed(int vk) { return (g_keys[vk & 255] & 0x80) && !(g_prev_keys[vk & 255] & 0x80) ? 1 : 0; }
const uint8_t *sys_get_key_state() { return g_keys; }
const uint8_t *sys_get_prev_key_state() { return g_prev_keys; }
int sys_async_key_down(int vk) { return vid_async_key_down(vk) ? 1 : 0; }

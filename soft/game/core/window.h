// The two game windows, the message pump and the per-frame keyboard state (virtual-key codes).
#pragma once
#include <cstdint>

int sys_create_windows();      // 0 ok, 1 failed
void sys_destroy_windows();
int sys_windows_exist();
// Shows and places the windows of the screens in use: window i at (i x 640, 0), 640x480, topmost,
// without activating it (the renderer's device set-up).
void sys_place_windows(int screens);
int sys_pump_messages();       // 0; a close asks the program to exit
void sys_get_mouse_pos(int *x, int *y);
void sys_get_cursor_pos(int *x, int *y);
int32_t task_keyboard_step_read();  // copies this frame's state to the previous one, reads anew
int sys_key_down(int vk);
int sys_key_pressed(int vk);
const uint8_t *sys_get_key_state();
const uint8_t *sys_get_prev_key_state();
int sys_async_key_down(int vk);

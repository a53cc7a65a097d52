// The dialog's SDL window, its modal loop, the headless capture and the keyboard script's close.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/dialog_local.h"
#include "platform/dialog/dialog_script.h"
#include "platform/os/settings.h"


namespace {
constexpr int kScreenW = 640, kScreenH = 480;
std::atomic<int> g_dialog_count{0};

struct geometry {
  int x, y, w, h;
};

// Both screens: the bounds of the first two displays when there are two, else two 640x480
// screens side by side from the origin.
geometry cover_both_screens(bool headless) {
  if (!headless && SDL_GetNumVideoDisplays() >= 2) {
    SDL_Rect a, b;
    if (SDL_GetDisplayBounds(0, &a) == 0 && SDL_GetDisplayBounds(1, &b) == 0) {
      SDL_Rect u;
      SDL_UnionRect(&a, &b, &u);
      return {u.x, u.y, u.w, u.h};
    }
  }
  return {0, 0, 2 * kScreenW, kScreenH};
}

void capture(const dialog_canvas *c, int index) {
  std::string dir = os_setting_str("HB_CAPTURE", "");
  if (dir.empty()) return;
  const int w = dialog_canvas_width(c), h = dialog_canvas_height(c);
  const int half = w / 2;
  for (int s = 0; s < 2; ++s) {
    char name[64];
    std::snprintf(name, sizeof name, "/dialog%d_screen%d.png", index, s);
    std::string path = dir + name;
    if (dialog_canvas_write_png(c, s * half, 0, half, h, path.c_str()) == 0)
      std::printf("dialog: captured %s\n", path.c_str());
    else
      std::printf("dialog: cannot write %s\n", path.c_str());
  }
}

void present(SDL_Window *win, const dialog_canvas *c) {
  SDL_Surface *dst = SDL_GetWindowSurface(win);
  if (!dst) return;
  const int w = dialog_canvas_width(c), h = dialog_canvas_height(c);
  SDL_Surface *src = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t *>(dialog_canvas_pixels(c)), w, h,
                                                        32, w * 4, SDL_PIXELFORMAT_RGB888);
  if (src) {
    SDL_BlitSurface(src, nullptr, dst, nullptr);
    SDL_FreeSurface(src);
  }
  SDL_UpdateWindowSurface(win);
}
}  // namespace

int dialog_run_modal(void (*paint)(dialog_canvas *c, void *user), void *user) {
  const int index = g_dialog_count.fetch_add(1) + 1;
  // The canvas goes to the window through the plain framebuffer: no GL context is needed.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Without a display and without a chosen driver the dialog is drawn offscreen, as the game is.
  const char *drv = std::getenv("SDL_VIDEODRIVER");
  const char *x = std::getenv("DISPLAY");
  const char *wl = std::getenv("WAYLAND_DISPLAY");
  if ((!drv || !*drv) && (!x || !*x) && (!wl || !*wl)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::printf("dialog: no video: %s\n", SDL_GetError());
    return kDialogFailed;
  }
  const char *driver = SDL_GetCurrentVideoDriver();
  const bool headless = driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"));
  const geometry g = cover_both_screens(headless);
  SDL_Window *win = SDL_CreateWindow("", g.x, g.y, g.w, g.h,
                                     SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SHOWN);
  dialog_canvas *canvas = win ? dialog_canvas_create(g.w, g.h) : nullptr;
  if (!win || !canvas) {
    std::printf("dialog: no window: %s\n", SDL_GetError());
    if (win) SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return kDialogFailed;
  }
  SDL_RaiseWindow(win);
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_KEYUP);  // keys pressed before the dialog opened do not close it
  paint(canvas, user);
  present(win, canvas);
  if (headless) capture(canvas, index);

  const dialog_script script = dialog_script_parse(os_setting_str("HB_KEYS", "").c_str());
  const int timeout_ms = os_setting_int("HB_DIALOG_TIMEOUT_MS", headless ? 10000 : 0, 0, 3600000);
  const uint32_t opened = SDL_GetTicks();
  int result = 0;
  for (int frame = 1; !result; ++frame) {
    SDL_Event e;
    while (!result && SDL_PollEvent(&e)) {
      if (e.type == SDL_KEYDOWN) {
        SDL_Keycode k = e.key.keysym.sym;
        if (k == SDLK_RETURN || k == SDLK_KP_ENTER) result = kDialogClosedOk;
        else if (k == SDLK_ESCAPE) result = kDialogClosedCancel;
      } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
        result = kDialogClosedCancel;
      } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
        paint(canvas, user);
        present(win, canvas);
      }
    }
    const uint32_t elapsed = SDL_GetTicks() - opened;
    if (!result) {
      int key = dialog_script_due(script, frame, elapsed);
      if (key == kDialogKeyEnter) result = kDialogClosedOk;
      else if (key == kDialogKeyEscape) result = kDialogClosedCancel;
      if (result) std::printf("dialog: closed by the keyboard script (frame %d, %u ms)\n", frame, elapsed);
    }
    if (!result && timeout_ms > 0 && elapsed >= static_cast<uint32_t>(timeout_ms)) {
      std::printf("dialog: nothing closed it within %d ms; closing\n", timeout_ms);
      result = kDialogTimedOut;
    }
    if (!result) SDL_Delay(33);
  }
  dialog_canvas_destroy(canvas);
  SDL_DestroyWindow(win);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return result;
}

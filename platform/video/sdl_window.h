// The SDL window behind a game window, for the other platform layers only (d3d, dialog, movie).
#pragma once
struct SDL_Window;

SDL_Window *vid_sdl_window(int index);  // null when the window does not exist

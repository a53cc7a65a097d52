// The movie player: a requested movie from the data directory's "tom" folder decoded onto both
// screens (one texture each, drawn by a frame callback) with its sound track. "MAIN LOOP" only.
#pragma once
#include "platform/d3d/d3d.h"

#include <cstdint>
struct task_node;

constexpr int32_t movie_volume_min = -10000;  // hundredths of a decibel: silent
constexpr int32_t movie_volume_max = 0;

// 1 accepted (the movie opens at the MOVIE task's next step), 0 refused while a movie plays.
// Mode 1 draws the movie over each screen; any other mode decodes it undrawn.
int32_t movie_request_play(const char *file_name, int32_t mode);
void movie_request_stop();  // the MOVIE task tears the movie down at its next step
int32_t movie_is_active();  // 1 from an accepted request until the movie has been torn down
// Clamped to -10000..0; applies from the next open.
void movie_set_volume(int32_t volume);
int32_t movie_get_volume();
// 1 with the movie clock and the duration in 100-ns units (the clock at most the duration); 0
// with both -1 while no movie is open.
int32_t movie_get_positions(int64_t *current, int64_t *stop);
// The MOVIE task's work each frame: opens a requested movie (0, or -1 when the opening failed and
// the movie has ended at once), or uploads the picture due and ends a finished or stopped movie.
int32_t movie_step();
// Tears everything down (decoder, sound stream, frame callback, textures) and goes idle.
void movie_release();
int32_t task_movie_step(task_node *node);

// For tests: frames copied so far (0..4), and what the frame callback hands to the textured
// rectangle on a screen (false when it draws nothing there).
int32_t movie_frames_copied();
struct movie_draw_call {
  d3d_texture *texture;
  d3d_rect source;
  int32_t width, height;  // of the texture
  uint32_t color, flags;
  int32_t set_format;
};
bool movie_draw_call_for(int screen, movie_draw_call *out);

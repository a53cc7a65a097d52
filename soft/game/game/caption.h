// Captions: the caption rows (picture pair and sound per row), the one caption shown on the band
// at the foot of the screens, the stage-intro and attract timelines and the big centre captions.
// "MAIN LOOP" only.
#pragma once
#include <cstdint>

constexpr int kCaptionRows = 110;
constexpr int kCaptionAnyStage = 20;

struct caption_row {
  int8_t stage;  // the stage id the row may start in; 20 any stage
  int16_t sound;  // 0 none
  const char *pack;
  const char *picture;     // Japanese
  const char *picture_en;  // the Japanese name + "U"
};
const caption_row *caption_get_row(int row);  // null outside 0..109

// Starts a row for `frames` frames (its sound at once) when the row's stage is "any" or the
// current stage; a row outside 0..109 is logged and ignored.
void caption_start(int row, int frames);
void caption_stop();
void caption_frame();  // once per frame: the band and the picture, or the caption's removal
void caption_intro_cues(int frame);
void caption_attract_cues(int frame);
// mode 0 fades in place at (640, 240), mode 1 slides in from the left; null when no object is free.
struct display_object;
display_object *caption_big_start(const char *picture, int mode, int duration);

// The caption showing: 1 with its row and the frames left, 0 when none.
int caption_current(int *row, int *frames_left);

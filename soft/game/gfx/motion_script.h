// Motion scripts: constant step tables walked one game frame at a time, on an object's first
// channel (object scripts) or on a given channel (channel scripts).
#pragma once
#include "gfx/motion.h"

#include <cstdint>

using motion_done_fn = int32_t (*)(int32_t user);
using motion_next_fn = int (*)(int32_t user);

struct motion_step {
  int8_t result;
  int8_t repeat;   // 0 once; n > 0 loop, finish after n passes; negative loop until the done test
  int8_t reverse;
  int8_t mirror_mode;
  float speed;
  int16_t start_frame;  // 0 with reverse: the last frame
  int16_t end_frame;    // 0: the last frame forward, frame 0 in reverse
  int16_t next;         // -1: the following entry
  motion_done_fn done;
  motion_next_fn choose_next;
  const char *motion;  // null ends the script
};

struct process_motion_step {
  int8_t result, repeat, reverse, mirror_mode;
  float speed;
  uint8_t root_trans_mode, root_rot_mode;
  int16_t start_frame, end_frame, next;
  uint8_t blend;  // non-zero: start with blend mode 1 over 5 frames
  const char *mask;
  motion_done_fn done;
  motion_next_fn choose_next;
  const char *motion;
};

struct motion_script {
  uint8_t active;
  int8_t step, phase, repeat;
  int16_t first_blend, starts;
  int32_t user;
  const motion_step *table;
};

struct process_motion_script {
  uint8_t active;
  int8_t step, phase, repeat;
  int16_t first_blend, starts;
  int32_t user;
  motion_task *task;
  const process_motion_step *table;
};

void motion_script_clear(motion_script *p);
void motion_script_start(motion_script *p, const motion_step *table, int32_t user);
void motion_script_start_blend(motion_script *p, const motion_step *table, int32_t user);
int motion_script_step(model_object *o, motion_script *p);
void motion_chscript_clear(process_motion_script *p);
void motion_chscript_start(process_motion_script *p, const process_motion_step *table, int32_t user);
int motion_chscript_step(model_object *o, motion_process *channel, process_motion_script *p);

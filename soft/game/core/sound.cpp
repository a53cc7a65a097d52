// The SOUND task (minimal until the sound interface lands).
#include "core/sound.h"

#include "core/main_loop.h"
#include "core/task.h"

int32_t task_sound_step(task_node *node) {
  if (sys_is_closing()) task_finish(node);
  return 0;
}

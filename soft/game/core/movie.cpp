// The MOVIE task (minimal until the movie player lands).
#include "core/movie.h"

#include "core/main_loop.h"
#include "core/task.h"

int32_t task_movie_step(task_node *node) {
  if (sys_is_closing()) task_finish(node);
  return 0;
}

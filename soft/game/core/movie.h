// The movie player as the MOVIE task runs it.
#pragma once
#include <cstdint>
struct task_node;

int32_t task_movie_step(task_node *node);

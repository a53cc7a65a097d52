// The game program: a thin entry over the game library.
#include "core/main_loop.h"

int main(int argc, char **argv) { return sys_win_main(argc, argv); }

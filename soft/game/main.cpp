// The game program: a thin entry over the game library.
#include "core/main_loop.h"
#include "platform/os/program_dir.h"

int main(int argc, char **argv) {
  os_enter_program_dir();  // the cabinet's relative paths hold wherever the program was started
  return sys_win_main(argc, argv);
}

// Weak stand-ins for what the coin, display and boot-screen modules provide; theirs take over at
// link time.
#include "io/io_settings.h"
#include "io/iobus.h"

__attribute__((weak)) int io_display_total_width() { return 1280; }
__attribute__((weak)) void coin_init() {}
__attribute__((weak)) void coin_update() {}

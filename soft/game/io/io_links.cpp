// What the cabinet I/O reads of the display.
#include "io/io_settings.h"

#include "gfx/display.h"

int io_display_total_width() {
  const int w = gfx_get_total_width();
  return w > 0 ? w : 1280;
}

// The hardware-error dialog's paint routine.
#include "haltpanel/halt_dialog.h"

#include <cstring>

#include "platform/dialog/dialog.h"

halt_dialog halt_dialog_make() { return {"HARDWARE ERROR", nullptr}; }

void halt_dialog_set_message(halt_dialog *d, const char *text) { d->message = text; }

void halt_dialog_paint(dialog_canvas *c, const halt_dialog *d) {
  const int w = dialog_canvas_width(c), h = dialog_canvas_height(c);
  const uint32_t kWhite = 0xFFFFFF;
  dialog_fill(c, 0x000000);
  int len = static_cast<int>(std::strlen(d->caption));
  int top = h / 2;
  dialog_draw_text(c, w / 4 - (len * 10) / 2, top, w, h, d->caption, kWhite);
  int text_h = dialog_draw_text(c, 3 * w / 4 - (len * 10) / 2, top, w, h, d->caption, kWhite);
  if (!d->message) return;
  len = static_cast<int>(std::strlen(d->message));
  top = h / 2 + 2 * text_h;
  dialog_draw_text(c, w / 4 - (len * 12) / 2, top, w, h, d->message, kWhite);
  dialog_draw_text(c, 3 * w / 4 - (len * 12) / 2, top, w, h, d->message, kWhite);
}

// The hardware-error dialog record and its paint routine.
#pragma once

struct dialog_canvas;

struct halt_dialog {
  const char *caption;  // "HARDWARE ERROR"
  const char *message;  // the caller's text, not copied
};

halt_dialog halt_dialog_make();                          // the caption set, no message
void halt_dialog_set_message(halt_dialog *d, const char *text);
// Black, then the caption and the message in white, each twice: centred on x = w/4 and x = 3w/4
// at 10 and 12 pixels per character, the caption at y = h/2 and the message two caption heights
// below it.
void halt_dialog_paint(dialog_canvas *c, const halt_dialog *d);

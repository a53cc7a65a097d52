// The fatal-error dialog library: one modal dialog per call, no state kept between calls.
#include "haltpanel/haltpanel.h"

#include "haltpanel/halt_dialog.h"
#include "platform/dialog/dialog.h"

namespace {
void paint(dialog_canvas *c, void *user) { halt_dialog_paint(c, static_cast<const halt_dialog *>(user)); }
}  // namespace

extern "C" void HaltPanel(const char *message) {
  halt_dialog d = halt_dialog_make();
  halt_dialog_set_message(&d, message ? message : "");
  dialog_run_modal(paint, &d);
}

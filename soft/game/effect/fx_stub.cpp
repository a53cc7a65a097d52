// Effects of the later families: each call is recorded, nothing happens yet.
#include "effect/fx_local.h"

display_object *fx_attach_model_effect(model_object *) { return nullptr; }
void fx_smoke_screen_reset() { fx_record("smoke_screen_reset"); }
void fx_debris_burst_init() { fx_record("debris_burst_init"); }
display_object *fx_spawn_binoculars(float zoom, int) {
  fx_record("binoculars", zoom);
  return nullptr;
}
void fx_binoculars_set_zoom(display_object *, float zoom) { fx_record("binoculars_zoom", zoom); }
void fx_binoculars_close(display_object *) { fx_record("binoculars_close"); }

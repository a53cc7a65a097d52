// Effects of the later families: each call is recorded, nothing happens yet.
#include "effect/fx_local.h"

display_object *fx_attach_model_effect(model_object *) { return nullptr; }
void fx_smoke_screen_reset() { fx_record("smoke_screen_reset"); }
void fx_debris_burst_init() { fx_record("debris_burst_init"); }

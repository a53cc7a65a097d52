// Effects of the later families: each call is recorded, nothing happens yet.
#include "effect/fx_local.h"

display_object *fx_attach_model_effect(model_object *) { return nullptr; }

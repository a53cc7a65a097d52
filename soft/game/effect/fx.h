// The visual effects' services the renderer's frame calls: the wind, the impact pool and the
// gunfire phases.
#pragma once
#include "gfx/math.h"

// The wind: a base vector (set by the stage map) and the current one, the base scaled per axis by
// three factors in 0.6..1.2 drawn anew at the start of every frame render.
void fx_set_base_wind(const vec3 *base);
void fx_wind_step();
void fx_get_wind(vec3 *out);

// Empties the impact effect pool (display-list start).
void fx_impact_pool_reset();
// The five gunfire animation phases: back to their start values / advanced one step.
void fx_gunfire_phase_reset();
void fx_gunfire_phase_step();

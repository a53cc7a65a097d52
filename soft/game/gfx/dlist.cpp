// Display lists (the objects and particles come with their own work).
#include "gfx/dlist.h"

#include "effect/fx.h"

namespace {
int g_updated;
}

void dlist_init() {
  g_updated = 0;
  fx_impact_pool_reset();
  fx_gunfire_phase_reset();
}
void dlist_update() { g_updated = 1; }
int dlist_is_updated() { return g_updated; }
void dlist_clear_updated() { g_updated = 0; }
void dlist_render_scene() {}
int dlist_init_particles() { return 1; }
void dlist_release_particles() {}
void dlist_update_particles() {}
void dlist_draw_particles(int) {}
void dlist_clear_skip_draw() {}

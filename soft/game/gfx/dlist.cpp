// Display lists (the objects and particles come with their own work).
#include "gfx/dlist.h"

#include "effect/fx.h"
#include "gfx/display.h"
#include "gfx/shader.h"

namespace {
int g_updated;
}

void dlist_init() {
  g_updated = 0;
  fx_impact_pool_reset();
  fx_gunfire_phase_reset();
}
void dlist_update() {
  g_updated = 1;
  const display_record *d = gfx_get_display();
  if (d->screens < 1) return;
  for (int i = 0; i < d->screens && i < gfx_max_screens; i++)
    if (!d->screen[i].device) return;
  shader_water_step();
}
int dlist_is_updated() { return g_updated; }
void dlist_clear_updated() { g_updated = 0; }
void dlist_render_scene() {}
int dlist_init_particles() { return 1; }
void dlist_release_particles() {}
void dlist_update_particles() {}
void dlist_draw_particles(int) {}
void dlist_clear_skip_draw() {}

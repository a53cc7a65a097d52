// Display objects, draw lists and particles: what the frame render calls.
#pragma once

void dlist_init();
void dlist_update();
int dlist_is_updated();
void dlist_clear_updated();
void dlist_render_scene();  // the scene, particles, reflections and afterimage into the scene target
int dlist_init_particles();  // current screen
void dlist_release_particles();
void dlist_update_particles();
void dlist_draw_particles(int mode);
void dlist_clear_skip_draw();

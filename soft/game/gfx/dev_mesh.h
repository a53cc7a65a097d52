// Fixed geometry of each screen: the two full-screen quads of the post filters and the developer
// axis cross, ground grid and arrow meshes.
#pragma once

int dev_create_axis_buffer();  // 1 ok (also when it exists), 0 failed
void dev_draw_axis();
int dev_create_grid_buffer();
void dev_draw_grid();
int dev_create_quad_buffers();  // 1 ok, 0 failed
void dev_draw_screen_quad(int quad);
int dev_create_arrow_meshes();  // cone and shaft; 1 ok, 0 failed
void dev_draw_arrow_cone();
void dev_draw_arrow_shaft();
void dev_release_axis_buffer();
void dev_release_grid_buffer();
void dev_release_quad_buffers();
void dev_release_arrow_meshes();
int dev_grid_vertex_count();  // vertices in the grid buffer of the current screen

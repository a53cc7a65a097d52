// The status banner of the attract cycle (top right of the right-hand screen) and the server
// maintenance flag it carries. "MAIN LOOP", except the maintenance flag (any thread).
#pragma once
#include <cstdint>

// Index -1 nothing, 0 local mode, 1 server maintenance, 2 checking the connection, 3 offline.
void net_banner_update();  // recomputes the index and rebakes the text layer (regions J and A)
void net_banner_draw();    // the box and the baked text, regions J and A, index >= 0
void net_banner_draw_box();
void net_banner_draw_text();  // queues the two lines when both are set
int net_banner_get_index();
uint8_t net_get_maintenance();
void net_set_maintenance(int flag);  // set: index 3 unless it is 0 or 2
// The two lines of an index in the language asked (Shift-JIS); null outside 0..3.
const char *net_banner_line(int index, int line, bool japanese);
uint32_t net_banner_colour(int index);  // frame colour, 0 outside 0..3

// What the banner draws with (by default the renderer's 2D queue and system-font layer); a null
// row draws nothing.
struct net_banner_links {
  void (*fill_rect)(float x1, float y1, float x2, float y2, uint32_t argb, int layer, int blend);
  void (*frame_rect)(float x1, float y1, float x2, float y2, uint32_t argb, int layer, int blend);
  void (*line)(float x1, float y1, float x2, float y2, uint32_t argb, int layer);
  void (*create_bake)(int cell_w, int cell_h, int a, int b, int c);
  void (*queue_text)(int x, int y, uint32_t argb, const char *sjis);
  void (*bake)();
  void (*draw_baked)(uint32_t argb, int x, int y);
};
void net_banner_set_links(const net_banner_links *links);  // null: the renderer's rows
void net_banner_reset_for_tests();

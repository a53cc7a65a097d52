// The status banner and the maintenance flag.
#include "net/banner.h"

#include <atomic>

#include "core/region.h"
#include "core/run_trace.h"
#include "core/settings.h"
#include "game/hud.h"
#include "gfx/prim2d.h"
#include "gfx/text_sysfont.h"
#include "net/client.h"
#include "net/keepalive.h"

namespace {
struct banner_row {
  const char *japanese;  // Shift-JIS
  const char *english;
  uint32_t colour;
};
// "ローカルモードで運営中", "サーバーメンテナンス中", "ネットワーク接続状況確認中", "オフラインモードで運営中"
const banner_row kRows[] = {
    /*0*/ {"\x83\x8d\x81[\x83J\x83\x8b\x83\x82\x81[\x83h\x82\xc5\x89^\x89" "c\x92\x86", "Local Mode", 0xFF00FF00},
    /*1*/ {"\x83T\x81[\x83o\x81[\x83\x81\x83\x93\x83" "e\x83i\x83\x93\x83X\x92\x86", "Offline for server maintenance.",
           0xFFFFFF00},
    /*2*/ {"\x83l\x83" "b\x83g\x83\x8f\x81[\x83N\x90\xda\x91\xb1\x8f\xf3\x8b\xb5\x8am\x94" "F\x92\x86",
           "Checking network connection...", 0xFFFF0000},
    /*3*/ {"\x83I\x83t\x83\x89\x83" "C\x83\x93\x83\x82\x81[\x83h\x82\xc5\x89^\x89" "c\x92\x86", "Offline Mode", 0xFF00FF00},
};
constexpr int kRowCount = sizeof kRows / sizeof kRows[0];
// "只今、エントリーカード及び LUDNET\nサービスがご利用頂けません。"
const char kSecondJapanese[] =
    "\x91\xfc\x8d\xa1\x81" "A\x83G\x83\x93\x83g\x83\x8a\x81[\x83J\x81[\x83h\x8by\x82\xd1 LUDNET\n"
    "\x83T\x81[\x83r\x83X\x82\xaa\x82\xb2\x97\x98\x97p\x92\xb8\x82\xaf\x82\xdc\x82\xb9\x82\xf1\x81" "B";
const char kSecondEnglish[] = "Entry Card/LUDNET service is \ncurrently unavailable";

// The renderer's 2D queue and system-font layer.
void draw_fill(float x1, float y1, float x2, float y2, uint32_t c, int layer, int blend) {
  prim2d_fill_rect(x1, y1, x2, y2, c, 0, 0, layer, blend);
}
void draw_line(float x1, float y1, float x2, float y2, uint32_t c, int layer) { prim2d_line(x1, y1, x2, y2, c, 0, layer); }
void create_bake(int cell_w, int cell_h, int face, int reserved, int) { text_create_bake_dxfont(cell_w, cell_h, face, reserved); }
void queue_text(int x, int y, uint32_t c, const char *sjis) { text_dxfont_printf(x, y, c, 0, 0, "%s", sjis); }
const net_banner_links kRenderer{draw_fill, prim2d_frame_rect, draw_line, create_bake,
                                 queue_text, text_bake_dxfont_layer, text_draw_baked_layer};

net_banner_links g_links = kRenderer;
int g_index = -1;
const char *g_lines[2] = {};
std::atomic<uint8_t> g_maintenance{0};

void bake_empty() {
  if (g_links.create_bake) g_links.create_bake(8, 16, 2, 0, 0);
  if (g_links.bake) g_links.bake();
}
}  // namespace

const char *net_banner_line(int index, int line, bool japanese) {
  if (index < 0 || index >= kRowCount) return nullptr;
  if (line == 0) return japanese ? kRows[index].japanese : kRows[index].english;
  return japanese ? kSecondJapanese : kSecondEnglish;
}

uint32_t net_banner_colour(int index) { return index >= 0 && index < kRowCount ? kRows[index].colour : 0; }

void net_banner_set_links(const net_banner_links *links) { g_links = links ? *links : kRenderer; }

void net_banner_update() {
  if (!machine_is_region_j_or_a()) return;
  if (!cfg_is_online_enabled()) g_index = 0;
  else if (gsrv_server_unreachable() || !net_is_connected()) g_index = 2;
  else if (g_maintenance.load()) g_index = 1;
  else g_index = -1;
  trace_online("banner", g_index);
  if (g_index < 0) {
    g_lines[0] = g_lines[1] = nullptr;
    bake_empty();
    return;
  }
  const bool japanese = hud_lang_is_japanese() != 0;
  g_lines[0] = net_banner_line(g_index, 0, japanese);
  g_lines[1] = net_banner_line(g_index, 1, japanese);
  if (g_links.create_bake) g_links.create_bake(8, 16, 2, 0, 0);
  net_banner_draw_text();
  if (g_links.bake) g_links.bake();
}

void net_banner_draw() {
  if (!machine_is_region_j_or_a() || g_index < 0) return;
  net_banner_draw_box();
  if (g_links.draw_baked) g_links.draw_baked(0xFFFFFFFF, 0, 0);
}

void net_banner_draw_box() {
  const uint32_t c = net_banner_colour(g_index);
  if (g_links.fill_rect) g_links.fill_rect(928, 8, 1258, 76, 0x90000000, 1, 6);
  if (g_links.frame_rect) {
    g_links.frame_rect(928, 8, 1258, 76, c, 1, 6);
    g_links.frame_rect(929, 9, 1257, 75, c, 1, 6);
  }
  if (g_links.line) g_links.line(940, 34, 1246, 34, c, 1);
}

void net_banner_draw_text() {
  if (!g_lines[0] || !g_lines[1] || !g_links.queue_text) return;
  g_links.queue_text(940, 14, 0xFFFFFFFF, g_lines[0]);
  g_links.queue_text(944, 38, 0xFFFFFFFF, g_lines[1]);
}

int net_banner_get_index() { return g_index; }
uint8_t net_get_maintenance() { return g_maintenance.load(); }

void net_set_maintenance(int flag) {
  if (flag) {
    g_maintenance = 1;
    if (g_index != 0 && g_index != 2) g_index = 3;
  } else {
    g_maintenance = 0;
  }
}

void net_banner_reset_for_tests() {
  g_index = -1;
  g_lines[0] = g_lines[1] = nullptr;
  g_maintenance = 0;
}

// The game result: the best player, the total score, the play time and the six grades on the
// radar chart, then the local ranking entry.
#include "core/settings.h"
#include "core/sound.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/hud_links.h"
#include "game/hud_local.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "game/ranking.h"
#include "game/results.h"
#include "game/soldier.h"
#include "gfx/display.h"
#include "gfx/prim2d.h"
#include "gfx/text.h"

#include <algorithm>

using namespace hud;

namespace result_detail {
void store_grades();
}

namespace {
struct game_result {
  int step, frame, alpha, ranking;
  float chart_x, chart_y, scale;
  float shown[kGrades], label_scale[kGrades];
} g_game;

// Axis directions of grades 1..6 (up, upper right, lower right, down, lower left, upper left) per
// unit of chart scale and value, and their label places per unit of chart scale.
constexpr float kAxis[kGrades][2] = {{0, -6.4f}, {5.5425625f, -3.2f}, {5.5425625f, 3.2f},
                                     {0, 6.4f},  {-5.5425625f, 3.2f}, {-5.5425625f, -3.2f}};
constexpr float kLabel[kGrades][2] = {{0, -74}, {80, -37}, {80, 37}, {0, 74}, {-80, 37}, {-80, -37}};
const char *const kLabelPicture[kGrades] = {"ZL_JRESULTFONT03", "ZL_JRESULTFONT04", "ZL_JRESULTFONT10",
                                            "ZL_JRESULTFONT01", "ZL_JRESULTFONT09", "ZL_JRESULTFONT06"};

void result_chart_draw() {
  game_result &c = g_game;
  const int *grades = result_grades();
  draw(common(), "ZL_CHART00", c.chart_x, c.chart_y, 0xffffffffu, 2.0f, 8);
  draw(common(), "ZL_SSR", c.chart_x, 105, 0xffffffffu);
  auto end = [&](int g) {
    return prim2d_point{c.chart_x + kAxis[g][0] * c.scale * c.shown[g], c.chart_y + kAxis[g][1] * c.scale * c.shown[g]};
  };
  const prim2d_point mid{c.chart_x, c.chart_y};
  for (int g = 0; g < kGrades; ++g)
    prim2d_fill_triangle(mid, end(g), end((g + 1) % kGrades), 0x80dd0000u, 0x8000dd00u, 0x8000dd00u, 0);
  for (int g = 0; g < kGrades; ++g) {
    if (c.frame < 2 * (g + 1) - 1) continue;
    draw(common(), kLabelPicture[g], c.chart_x + kLabel[g][0] * c.scale, c.chart_y + kLabel[g][1] * c.scale, 0xffffffffu,
         c.label_scale[g]);
    c.label_scale[g] = std::max(1.0f, c.label_scale[g] - 0.2f);
    if (c.frame >= 20 && c.shown[g] < static_cast<float>(grades[g])) c.shown[g] = std::min(static_cast<float>(grades[g]), c.shown[g] + 1.0f);
  }
}
}  // namespace

void result_game_init() {
  result_detail::store_grades();
  g_game = game_result{};
  g_game.chart_x = static_cast<float>(gfx_get_total_width() > 0 ? gfx_get_total_width() : 1280) / 4.0f;
  g_game.chart_y = 295;
  g_game.scale = 2.0f;
  for (float &s : g_game.label_scale) s = 2.0f;
  snd_play_bgm_ex(8, 0, 0);
}

int result_game_screen() {
  game_result &c = g_game;
  if (c.ranking) return ranking_entry_screen();
  const int x = centre();
  const int best = result_best_player();
  const player_slot *s = player_get_slot(best);
  const uint32_t white = with_alpha(0xffffff, c.alpha);
  draw(common(), "ZL_LECP02", static_cast<float>(x), 240, with_alpha(0x8080ff, c.alpha), 1.0f, 120);
  draw(common(), "ZL_SKH", static_cast<float>(x), 50, white);
  prim2d_fill_rect(0, 20, 1280, 80, 0x60808080u, 0, 0, 0, 6);
  draw(common(), "ZL_KOSYOD", static_cast<float>(x + 230), 144, white);
  player_draw_name(best, 2, text_align_vcentre, white, x + 300, 144);
  rank_print_name(s->rank, 1, text_align_vcentre, 1, x + 300, 168, white);
  if (cfg_get_game_options()[4]) {
    draw(common(), "ZL_TSC", static_cast<float>(x + 230), 208, white);
    text_print_at(2, text_align_vcentre, white, x + 300, 208, "%08u ", stats_sum_total_score());
  }
  const int t = game_get_play_frames();
  draw(common(), "ZL_PT", static_cast<float>(x + 230), 272, white);
  text_print_at(2, text_align_vcentre, white, x + 300, 272, "%02d'%02d\"%03d ", t / 1800, t / 30 % 60, t % 30 * 1000 / 30);
  draw(common(), "ZL_SSH", static_cast<float>(x + 230), 336, white);
  rank_draw_scaled(s->rank, x + 294, 392, white, 1.5f);
  if (c.step == 1 || c.step == 2) result_chart_draw();
  ++c.frame;
  switch (c.step) {
    case 0:
      c.alpha = std::min(250, c.alpha + 50);
      if (c.alpha >= 250) c.step = 1, c.frame = 0;
      break;
    case 1:
      if (c.frame >= 61) c.step = 2;
      break;
    case 2:
      if (c.frame >= 300 || player_any_start_pressed()) c.step = 3;
      break;
    default:
      c.alpha = std::max(0, c.alpha - 50);
      if (c.alpha > 0) break;
      if (!cfg_get_game_options()[4]) return 1;
      ranking_entry_start();
      c.ranking = 1;
      break;
  }
  return 0;
}

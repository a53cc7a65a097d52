// The national ranking board at the end of each attract cycle: a fly-through of stage 2 with the
// service's national ranking as a military hierarchy (the national view and the cabinet's
// division view in turn), or the promotion page when no ranking can be had. "MAIN LOOP".
#include "game/rankboard.h"

#include "core/log.h"
#include "core/region.h"
#include "core/settings.h"
#include "core/sound.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/hud_local.h"
#include "game/player.h"
#include "game/screens.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/load.h"
#include "gfx/matrix_stack.h"
#include "gfx/model_files.h"
#include "gfx/motion.h"
#include "gfx/post.h"
#include "gfx/prim2d.h"
#include "gfx/text.h"
#include "gfx/text_sysfont.h"
#include "net/banner.h"
#include "net/requests.h"
#include "stage/actor.h"
#include "stage/enemy_set.h"
#include "stage/stage_info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Shows a ranking or promotion page over a moving stage scene, one rankboard_step a frame.
// rankboard_init chooses the view and whether a ranking may be fetched; the step function then
// loads the map, starts the request on a first cycle, bakes the texts into one layer, fades in,
// holds, fades out and releases the layer. The record, its held mark and the showing count live in
// g_board and survive each init, so later cycles reuse the ranking fetched earlier. Without a
// usable ranking the promotion page takes its place.
constexpr uint32_t kPanelFill = 0x82BA7343u, kPanelLine = 0xFF82502Fu;
constexpr uint32_t kTitleFill = 0x8253D053u, kTitleLine = 0xFF3A913Au;
constexpr uint32_t kRankFill = 0x82D05363u, kRankLine = 0xFF913A45u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Indexed by division number; the national view lists entries 1 to 7.
constexpr const char *kDivisions[8] = {
    "\x96\xA2\x90\xDD\x92\xE8", "\x96\x6B\x8A\x43\x93\xB9\x81\x45\x93\x8C\x96\x6B\x8E\x74\x92\x63", "\x8A\xD6\x93\x8C\x8E\x74\x92\x63", "\x92\x86\x95\x94\x81\x45\x96\x6B\x97\xA4\x8E\x74\x92\x63", "\x8B\xDF\x8B\x45\x8E\x74\x92\x63", "\x8E\x6C\x8D\x91\x81\x45\x92\x86\x8D\x91\x8E\x74\x92\x63", "\x8B\xE3\x8F\x42\x8E\x74\x92\x63", "\x8D\x81\x8D\x60\x81\x45\x91\xE4\x98\x70\x8E\x74\x92\x63",
};
constexpr const char *kNationalTitle = "\x91\x53\x8D\x91\x83\x89\x83\x93\x83\x4C\x83\x93\x83\x4F\x81\x69\x91\x8D\x8D\x87\x81\x6A";
constexpr const char *kMarshal = "\x8C\xB3\x90\x83", *kGeneral = "\x91\xE5\x8F\xAB", *kLieutenant = "\x92\x86\x8F\xAB",
                     *kMajor = "\x8F\xAD\x8F\xAB", *kBattalion = "\x91\xE5\x91\xE0";
// rankboard_draw_promo picks these by index and adds "U" to the name when the language is not
// Japanese.
constexpr const char *kPromo[5] = {"ZL_KYOURYOKU", "ZL_OMOSHIROI", "ZL_TOKUTEN", "ZL_UBAIAE", "ZL_TOUSAI"};

rankboard g_board;
uint8_t g_answer[kNationalRankBytes];  // the request's buffer; copied into the record when complete
// Kept outside g_board because rankboard_init resets that structure, while a request may still be
// filling g_answer. It also stops a second request from being started into the same buffer.
uint8_t g_pending = 0;                 // a request in flight, polled to its end across boards

void real_scene_setup() {
  post_set_scene_mode(2, 0);
  stage_env_apply(2, 0, nullptr);
  game_reset_view();
  campath_load_fixed();
  enm_load_attract();
}
void real_scene_frame() {
  campath_update_camera();
  actor_frame_demo();
  obj_update_all();
  // A field of view of zero or less in the run state falls back to 40, and the result serves both
  // cameras.
  const float fov = game_get_run_state()->fov > 0 ? game_get_run_state()->fov : 40.0f;
  gfx_set_camera_lens(fov, -1.67f, camera_id{0});
  gfx_set_camera_lens(fov, 0.33f, camera_id{8});
  gfx_setup_screen_camera(camera_id{0});
  gfx_setup_screen_camera(camera_id{8});
}
// The text goes through "%s" so that a percent sign in a player's name is printed and not read as
// a format.
void real_text(int x, int y, uint32_t flags, const char *text) { text_dxfont_printf(x, y, 0xFFFFFFFFu, flags, 0, "%s", text); }

// Filled by position, so the order must match the members of rankboard_links.
const rankboard_links kReal = {
    [](int stage) { game_load_stage_map_start(stage); },
    [] { return game_load_stage_map_step(); },
    [] { return load_common_eset(0); },
    real_scene_setup,
    real_scene_frame,
    real_text,
};
const rankboard_links *g_links = &kReal;

// Asked both when baking and when drawing, so other regions get the scene and frames without a
// text layer.
bool texts_shown() {
  const char r = machine_get_region_char();
  return r == 'J' || r == 'A';
}

void frame_rect(float x1, float y1, float x2, float y2, uint32_t fill, uint32_t line) {
  prim2d_fill_rect(x1, y1, x2, y2, fill, 0, 0, 0, 6);
  prim2d_frame_rect(x1, y1, x2, y2, line, 0, 6);
}

// Polls a request still in flight; a completed answer becomes the held ranking.
void poll_pending() {
  if (!g_pending) return;
  const int r = req_persorank_general_poll();
  if (r == 0) return;
  // Cleared for success and failure alike, which is what lets state 5 go on. A failure leaves the
  // record and its held mark as they were.
  g_pending = 0;
  if (r == 1) {
    std::memcpy(g_board.record, g_answer, sizeof g_board.record);
    g_board.ranking_held = 1;
    g_board.flags |= 1;
  } else {
    sys_log("RANKBOARD: the national ranking was not received (%d)\n", r);
  }
}

void black(int alpha, int layer) {
  if (alpha <= 0) return;
  prim2d_fill_rect(0, 0, 1280, 480, static_cast<uint32_t>(std::min(alpha, 255)) << 24, 0, 0, layer, 6);
}

void scene() {
  g_links->scene_frame();
  // The promotion page goes before both ranking views, so setting promo is enough to replace them
  // whatever the division is.
  if (g_board.promo) rankboard_draw_promo();
  else if (g_board.division >= 0) rankboard_draw_division_frames();
  else rankboard_draw_national_frames();
  if (texts_shown()) {
    net_banner_draw_box();
    if (g_board.baked) text_draw_baked_layer(kWhite, 0, 0);
  }
}

void print(int x, int y, uint32_t flags, const char *fmt, const char *a, const char *b = "") {
  char line[160];
  std::snprintf(line, sizeof line, fmt, a, b);
  g_links->text(x, y, flags, line);
}
void print_points(int x, int y, uint32_t flags, const char *fmt, int32_t points) {
  char line[32];
  std::snprintf(line, sizeof line, fmt, points);
  g_links->text(x, y, flags, line);
}
constexpr uint32_t kCentre = 0x20000, kRight = 0x10000;
}  // namespace

rankboard *rankboard_get() { return &g_board; }
void rankboard_set_links(const rankboard_links *links) { g_links = links ? links : &kReal; }
void rankboard_reset_for_tests() {
  g_board = rankboard{};
  g_pending = 0;
}

// Two 4-byte counts come first, then rows of 52 bytes, so row 3 starts at 8 + 156 = 164. An index
// outside the table gives a zeroed row. The texts are cut at their last byte because a full field
// may carry no terminator.
national_rank_row rankboard_row(const uint8_t *record, int i) {
  national_rank_row r{};
  if (i < 0 || i >= kNationalRankRows) return r;
  const uint8_t *b = record + 8 + 52 * i;
  std::memcpy(r.name, b, sizeof r.name);
  r.name[sizeof r.name - 1] = 0;
  // Low byte first. The top byte is made unsigned before the shift, so that a value of 128 or more
  // does not shift into the sign of an int.
  r.score = static_cast<int32_t>(b[12] | b[13] << 8 | b[14] << 16 | static_cast<uint32_t>(b[15]) << 24);
  r.flag = b[16];
  std::memcpy(r.location, b + 17, sizeof r.location);
  r.location[sizeof r.location - 1] = 0;
  r.ud = b[51];
  return r;
}

// The counts arrive with the record and drive the drawing loops, so they are held to the rows the
// page has space for: a negative count becomes 0, and 40 major-generals become 15.
int rankboard_count(const uint8_t *record, int which) {
  const uint8_t *b = record + 4 * which;
  const int32_t n = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
  const int max = which == 0 ? kNationalLuteMax : 15;
  return std::clamp(n, 0, max);
}

// An area outside the seven divisions gives -1, which the rest of the board reads as the national
// view, so such a cabinet shows that view in both turns.
int rankboard_cabinet_division() {
  const int d = net_get_prefecture_area(cfg_get_setting_area());
  return d >= 1 && d <= 7 ? d : -1;
}

void rankboard_init(int first_cycle) {
  const int32_t shown = g_board.showing;
  const uint8_t held = g_board.ranking_held;
  uint8_t record[kNationalRankBytes];
  // The reset below wipes the whole structure, so the record waits on the stack and is put back
  // afterwards.
  std::memcpy(record, g_board.record, sizeof record);
  g_board = rankboard{};
  g_board.showing = shown;
  g_board.ranking_held = held;
  std::memcpy(g_board.record, record, sizeof record);
  if (first_cycle) {
    g_board.showing = 0;
    g_board.first_cycle = 1;
    // The old record stays in memory but no longer counts as held, so a first cycle depends on a
    // fresh answer.
    g_board.ranking_held = 0;
  }
  // The count is still that of the boards before this one: 0 gives the national view, 1 the
  // division view, 2 the national view again. State 1 raises it.
  g_board.division = g_board.showing % 2 ? rankboard_cabinet_division() : -1;
  rankboard_layout_init();
  // A ranking is wanted only with the service enabled, no maintenance and no banner chosen; a
  // banner index of 0 or more therefore leads to the promotion page, which prints its lines.
  const bool online = cfg_is_online_enabled() && !net_get_maintenance() && net_banner_get_index() < 0;
  g_board.offline = g_board.promo = online ? 0 : 1;
}

void rankboard_layout_init() {
  g_board.promo_scale = 4.0f;
}

// The strings are printed once between creating and baking the layer, and scene then draws the
// finished layer each frame. A negative division means the national view.
void rankboard_bake_ranking_text(int division) {
  text_create_bake_dxfont(8, 16, 2, 0);
  const uint8_t *rec = g_board.record;
  char line[64];
  if (division < 0) {
    print(320, 28, kCentre, "%s%s", kNationalTitle);
    print(320, 56, kCentre, "%s%s", kMarshal);
    // Row 0 is the national leader and rows 1 to 7 the leaders of the divisions, so a division
    // number serves directly as a row index.
    const national_rank_row m = rankboard_row(rec, 0);
    print(320, 80, kCentre, "%s%s", m.name, kMarshal);
    print_points(320, 98, kCentre, "%dpt", m.score);
    print(320, 116, kCentre, "%s%s", m.location);
    print(320, 142, kCentre, "%s%s", kGeneral);
    for (int d = 1; d <= 7; ++d) {
      const int y = 168 + 40 * (d - 1);
      const national_rank_row r = rankboard_row(rec, d);
      print(212, y, kRight, "%s%s", kDivisions[d]);
      print(244, y, 0, "%s%s", r.name, kGeneral);
      print_points(244, y + 18, 0, "%d pt", r.score);
      print(328, y + 18, 0, "%s%s", r.location);
    }
  } else if (division <= 7) {
    print(320, 40, kCentre, "%s%s", kDivisions[division]);
    print(320, 74, kCentre, "%s%s", kGeneral);
    const national_rank_row g = rankboard_row(rec, division);
    print(320, 104, kCentre, "%s%s", g.name, kGeneral);
    print_points(320, 122, kCentre, "%dpt", g.score);
    print(320, 140, kCentre, "%s%s", g.location);
    print(320, 180, kCentre, "%s%s", kLieutenant);
    const int lute = rankboard_count(rec, 0);
    for (int i = 0; i < lute; ++i) {
      // At most ten rows: the last lies at 216 + 24 * 9 = 432, inside the panel that ends at 452.
      const int y = 216 + 24 * i;
      const national_rank_row r = rankboard_row(rec, kNationalLuteFirst + i);
      std::snprintf(line, sizeof line, "%s", net_get_prefecture_name(r.flag));
      print(124, y, kRight, "%s%s", line, kBattalion);
      print(248, y, kRight, "%s%s", r.name, kLieutenant);
      print_points(334, y, kRight, "%dpt", r.score);
      print(342, y, 0, "%s%s", r.location);
    }
    print(960, 78, kCentre, "%s%s", net_get_prefecture_name(cfg_get_setting_area()), kBattalion);
    print(960, 110, kCentre, "%s%s", kMajor);
    const int majr = rankboard_count(rec, 1);
    for (int i = 0; i < majr; ++i) {
      // Fifteen rows end at 144 + 20 * 14 = 424, again inside the panel.
      const int y = 144 + 20 * i;
      const national_rank_row r = rankboard_row(rec, kNationalMajrFirst + i);
      print(832, y, kRight, "%s%s", r.name, kMajor);
      print_points(956, y, kRight, "%dpt", r.score);
      print(962, y, 0, "%s%s", r.location);
    }
  }
  text_bake_dxfont_layer();
  // Tells scene that there is a layer to draw and the last state that there is one to release.
  g_board.baked = 1;
}

void rankboard_bake_promo_text() {
  const int index = net_banner_get_index();
  // With no banner there is no layer, and baked stays 0.
  if (index < 0) return;
  const bool ja = hud_lang_is_japanese() != 0;
  text_create_bake_dxfont(8, 16, 2, 0);
  for (int line = 0; line < 2; ++line)
    if (const char *t = net_banner_line(index, line, ja)) print(320, 420 + 20 * line, kCentre, "%s%s", t);
  text_bake_dxfont_layer();
  g_board.baked = 1;
}

// The rectangles are fixed around the text positions in rankboard_bake_ranking_text; moving one
// means moving the other. The division view below is tied to it in the same way.
void rankboard_draw_national_frames() {
  frame_rect(192, 26, 448, 46, kTitleFill, kTitleLine);
  frame_rect(256, 54, 384, 74, kRankFill, kRankLine);
  frame_rect(32, 78, 608, 134, kPanelFill, kPanelLine);
  frame_rect(256, 140, 384, 160, kRankFill, kRankLine);
  frame_rect(32, 164, 608, 452, kPanelFill, kPanelLine);
}

void rankboard_draw_division_frames() {
  frame_rect(192, 38, 448, 58, kTitleFill, kTitleLine);
  frame_rect(256, 72, 384, 92, kRankFill, kRankLine);
  frame_rect(32, 100, 608, 160, kPanelFill, kPanelLine);
  frame_rect(256, 178, 384, 198, kRankFill, kRankLine);
  frame_rect(32, 208, 608, 452, kPanelFill, kPanelLine);
  frame_rect(832, 76, 1088, 96, kTitleFill, kTitleLine);
  frame_rect(896, 108, 1024, 128, kRankFill, kRankLine);
  frame_rect(708, 136, 1212, 452, kPanelFill, kPanelLine);
}

void rankboard_draw_promo() {
  rankboard &b = g_board;
  const int p = b.promo_frames;
  if (p == 11 || p == 160 || p == 330) snd_play_se(69);
  // A new page starts at four times its size and loses 0.25 a frame, reaching normal size after 12
  // frames. The first page gets its 4.0 from rankboard_layout_init.
  if (p == 150 || p == 320) b.promo_scale = 4.0f;
  const bool ja = hud_lang_is_japanese() != 0;
  const float s = b.promo_scale;
  // The opacity grows as the picture shrinks: 0 at scale 4, 96 at 2.5 and 192 (0xC0) at 1, where
  // the fixed value takes over.
  const uint32_t argb = s > 1.0f ? static_cast<uint32_t>((1.0f - (1.0f - s) / (1.0f - 4.0f)) * 192.0f) << 24 | 0xFFFFFF
                                 : 0xC0FFFFFFu;
  char name[32];
  auto draw = [&](int i, float x, float y) {
    std::snprintf(name, sizeof name, "%s%s", kPromo[i], ja ? "" : "U");
    hud::draw("DEMO", name, x, y, argb, std::max(1.0f, s));
  };
  if (p < 150) {
    draw(0, 434, ja ? 294.0f : 326.0f);
    draw(1, 384, 228);
  } else if (p < 320) {
    draw(2, 434, ja ? 294.0f : 310.0f);
    draw(3, 384, 228);
  } else {
    draw(4, ja ? 384.0f : 480.0f, 228);
  }
  b.promo_scale = std::max(1.0f, s - 0.25f);
  ++b.promo_frames;
}

int rankboard_step() {
  rankboard &b = g_board;
  poll_pending();
  // A state that ends after 22 frames: the frame in which the counter, before its increment,
  // exceeds 20.
  auto after22 = [&] { return b.hold++ > 20; };
  int result = 0;
  switch (b.state) {
    case 0:
      // The counter has run past its limit when this is true, so it must be zeroed before another
      // timed state uses it.
      if (after22()) b.state = 1, b.hold = 0;
      break;
    case 1:
      g_links->map_start(2);
      mtx_stack_reset();
      dlist_init();
      // Drops the ready bit too, even if an answer came in during state 0. Later cycles get it
      // back below from ranking_held; a first cycle asks again.
      b.flags = 0;
      ++b.showing;
      if (b.first_cycle) {
        b.state = 2;
      } else {
        // Later cycles send no request. If nothing is held, bit 0 stays clear and state 6 turns to
        // the promotion page.
        if (b.ranking_held) b.flags |= 1;
        b.state = 3;
        break;
      }
      [[fallthrough]];
    case 2:
      // A request left over from an earlier board is waited for instead of starting another. A
      // cabinet without a division asks with 0, and a request that cannot be started settles on
      // the promotion page.
      if (!b.offline && !g_pending) {
        const int area = rankboard_cabinet_division();
        if (req_persorank_general(g_answer, area < 0 ? 0 : area, cfg_get_setting_area(), 30) == 0) g_pending = 1;
        else b.promo = 1;
      } else if (b.offline) {
        b.promo = 1;
      }
      b.state = 3;
      [[fallthrough]];
    case 3: {
      const int r = g_links->map_step();
      if (r < 0) {  // no map: the board ends after its loading states
        sys_log("RANKBOARD: the stage map did not load\n");
        b.state = 6;
        break;
      }
      if (r == 0) break;
      load_reset_objects();
      b.flags |= 2;
      b.state = 4;
    }
      [[fallthrough]];
    case 4:
      // Polled once a frame until it is done; the scene setup then runs a single time, as both
      // ways out leave this state.
      if (!g_links->common_set_step()) break;
      g_links->scene_setup();
      b.flags |= 4;
      if (b.offline) {
        b.promo = 1;
        b.state = 6;
      } else {
        b.state = 5;
      }
      break;
    case 5:
      // Just the first cycle waits, since the later ones already know whether a ranking is held.
      if (!b.promo && b.first_cycle && g_pending) break;  // poll_pending ends it
      b.state = 6;
      break;
    case 6:
      // Without a map there is no scene to draw, so the texts, the music and the fades are passed
      // over.
      if (!(b.flags & 2)) {
        b.state = 11;
        break;
      }
      if ((b.flags & 1) && !b.promo) {
        if (texts_shown()) rankboard_bake_ranking_text(b.division);
      } else {
        b.promo = 1;
        if (texts_shown()) rankboard_bake_promo_text();
      }
      snd_play_bgm(7);
      b.state = 7;
      b.hold = 0;
      b.fade = 0;
      break;
    case 7:
      // The promotion count restarts here, so its page changes are timed from the first frame in
      // which the scene is drawn.
      if (after22()) b.hold = b.fade = b.promo_frames = 0, b.state = 8;
      break;
    case 8:
      scene();
      if (after22()) b.state = 9, b.hold = 0, b.fade = 0;
      break;
    case 9:
      scene();
      // The hold is raised in the overlay part below, starting in the frame that enters this
      // state, so the picture stands for 496 frames between the two fades.
      if (b.hold > 495) b.state = 10, b.hold = 0, b.fade = 0;
      break;
    case 10:
      scene();
      if (after22()) b.state = 11;
      break;
    default:
      dlist_init();
      black(255, 1);
      snd_play_bgm_ex(-2, 0, 0);
      if (b.baked) text_release_dxfont();
      b.baked = 0;
      return 1;
  }
  // Overlays.
  if (b.state <= 7) {
    black(255, 1);
    if (hud_lang_is_japanese()) {
      int alpha = 255;
      // The picture comes in at 15 a frame: 0, 15, up to 225, then 255. State 7 runs it back from
      // 15 * 17 = 255 to 30, and then to nothing.
      if (b.state == 0) alpha = b.fade < 16 ? 15 * b.fade : 255;
      else if (b.state == 7) alpha = b.fade < 16 ? 15 * (17 - b.fade) : 0;
      if (alpha > 0)
        hud::draw_rot("CMN", "ZL_LUDNET01", 640, 240, static_cast<uint32_t>(std::min(alpha, 255)) << 24 | 0xFFFFFF, 1.0f,
                      4.712389f, 0.5f);
    }
  } else if (b.state == 8) {
    // The overlays follow the state as the switch left it. In the frame that enters state 7 or 8
    // the fade is 0 and this slope gives full strength, so there is no jump.
    black(b.fade < 16 ? 15 * (17 - b.fade) : 0, 1);
  } else if (b.state == 9) {
    ++b.hold;
    b.fade = 0;
  } else if (b.state == 10) {
    black(b.fade < 16 ? 15 * b.fade : 255, 1);
  }
  if (b.state != 9) ++b.fade;
  ++b.total_frames;
  return result;
}

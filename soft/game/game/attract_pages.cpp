// The attract pages: the regional warning notice, the maker logo, the title logo after a coin and
// the story scrolling through the scope mask.
#include "game/attract.h"

#include "core/region.h"
#include "core/sound.h"
#include "game/hud.h"
#include "gfx/display.h"
#include "gfx/model_files.h"
#include "gfx/model_table.h"
#include "gfx/prim2d.h"
#include "gfx/text.h"

#include <cstring>

namespace {
constexpr int kNoticeLines = 12;

// The territorial notices: the first two lines and the last stay empty (the title stands there).
struct notice {
  char region;
  // Text lines are padded with blanks to one length, so that centring gives them a common left
  // edge in a fixed-width font. Unused lines are empty strings, not null, because null is how
  // attract_notice_line reports a region without a notice.
  const char *lines[kNoticeLines];
};
const notice kNotices[] = {
    {'J',
     {"", "", "This game is for use in Japan only.   ", "Sales, export or operation outside    ",
      "this territory may be construed as    ", "copyright and trademark infringement  ",
      "and is strictly prohibited.           ", "Its music, characters and artwork are ",
      "owned by their authors. Public        ", "performance elsewhere is prohibited by",
      "law unless authorized by the maker.   ", ""}},
    {'U',
     {"", "", "This game is for sale and use only in ", "North and South America.              ",
      "Sales, export or operation outside    ", "this territory is prohibited.         ",
      "Its music, characters and artwork are ", "owned by their authors.               ",
      "Public performance outside this       ", "territory is prohibited by law unless ",
      "specially authorized by the maker.    ", ""}},
    {'A',
     {"", "", "This game is for sale and use only in ", "Asia, excluding Japan and Korea.      ",
      "Sales, export or operation outside    ", "this territory is prohibited.         ",
      "Its music, characters and artwork are ", "owned by their authors.               ",
      "Public performance outside this       ", "territory is prohibited by law unless ",
      "specially authorized by the maker.    ", ""}},
    {'K',
     {"", "", "This game is for sale and use only in ", "Korea.                                ",
      "Sales, export or operation outside    ", "this territory is prohibited.         ",
      "Its music, characters and artwork are ", "owned by their authors.               ",
      "Public performance outside this       ", "territory is prohibited by law unless ",
      "specially authorized by the maker.    ", ""}},
};

struct warning_page {
  // phase and frames drive the fade, with frames starting again at 0 in each phase; the fields
  // after them hold the layout chosen at the start.
  uint8_t phase;
  uint16_t frames;
  int mode, step, first_y, title_offset;
} g_warning{};

struct logo_page {
  uint8_t phase;
  int alpha, counter;
  float x;
} g_logo{};

struct title_page {
  int counter;
  float x;
} g_title{};

struct story_page {
  uint8_t phase;
  int fade, frames, scroll;
  float x;
} g_story{};

float centre_x() { return static_cast<float>(gfx_get_total_width()) / 2; }
int total_width() { return gfx_get_total_width(); }

// The texture of a pack's name on every screen (nulls where it is not loaded).
int screen_textures(const char *pack, const char *name, d3d_texture *out[2]) {
  // A total width above 640 means two screens, each with its own texture of the model; on a single
  // screen the second entry stays null.
  const int screens = total_width() > 640 ? 2 : 1;
  const model_handle h = mdl_lookup_model(pack, name);
  for (int s = 0; s < 2; ++s) out[s] = s < screens && h ? mdl_get_texture(h, s) : nullptr;
  return screens;
}
}  // namespace

const char *attract_notice_line(char region, int line) {
  // Both a line outside 0..11 and an unknown region give null, so callers must test the result
  // before printing it.
  if (line < 0 || line >= kNoticeLines) return nullptr;
  for (const notice &n : kNotices)
    if (n.region == region) return n.lines[line];
  return nullptr;
}

void attract_scope_view(float cx, uint32_t alpha_plate, uint32_t alpha_mask) {
  d3d_texture *plate[2], *mask[2];
  const int screens = screen_textures("GCMN", "MIS_PLATETE", plate);
  screen_textures("CMN", "44_SCOPEMASK", mask);
  // The same part of the plate is drawn three times in the same place, so a translucent plate
  // builds up to a denser one.
  for (int i = 0; i < 3; ++i)
    prim2d_draw_sprite(cx - 206, 90, cx + 206, 370, 0.126953125f, 0.17578125f, 0.44921875f, 0.72265625f, 0,
                       alpha_plate, plate, 2, screens, 0);
  prim2d_draw_sprite(cx - 206, 90, cx + 206, 370, 0, 0, 1, 1, 0, alpha_mask, mask, 6, screens, 0);
}

// ---- warning notice ---------------------------------------------------------------------------
void attract_warning_init() {
  const bool one = total_width() == 640;
  // On one screen the lines start at 112, 18 apart, and the title stands on the first. On two they
  // start at 21, 35 apart, with the title at 37 and the last line at 21 + 11 * 35 = 406.
  g_warning = warning_page{0, 0, one ? 1 : 6, one ? 18 : 35, one ? 112 : 21, one ? 0 : 16};
}

int attract_warning_step() {
  const char region = machine_get_region_char();
  if (!attract_notice_line(region, 0)) return 1;  // "E" and an unset region: no notice
  int alpha = 0;
  bool done = false;
  switch (g_warning.phase) {
    case 0:
      // Fades in over 15 frames by 17 a frame, from 0 to 238; the next phase then holds 255 for 90
      // frames.
      alpha = 17 * g_warning.frames;
      // Moves to the next phase with its frame count at 0 and carries the layout fields over
      // unchanged.
      if (++g_warning.frames >= 15) g_warning = {1, 0, g_warning.mode, g_warning.step, g_warning.first_y, g_warning.title_offset};
      break;
    case 1:
      alpha = 255;
      if (++g_warning.frames >= 90) g_warning = {2, 0, g_warning.mode, g_warning.step, g_warning.first_y, g_warning.title_offset};
      break;
    default:
      // Equals 255 - 17 * frames, so the fade out runs from 255 down to 17 in 15 frames.
      alpha = (3825 - 255 * g_warning.frames) / 15;
      if (++g_warning.frames >= 15) done = true;
      break;
  }
  if (alpha < 0) alpha = 0;
  if (alpha > 255) alpha = 255;
  const uint32_t colour = static_cast<uint32_t>(alpha) * 0x1000000u + 0xFFFFFFu;
  const int x = total_width() / 2;
  constexpr uint32_t flags = text_align_hcentre | text_align_vcentre | 2;
  text_print_at(g_warning.mode, flags, colour, x, g_warning.first_y + g_warning.title_offset, "WARNING");
  for (int i = 0; i < kNoticeLines; ++i)
    text_print_at(g_warning.mode, flags, colour, x, g_warning.first_y + i * g_warning.step, "%s",
                  attract_notice_line(region, i));
  // The last frame is still drawn in full before the end is reported.
  return done ? 1 : 0;
}

// ---- maker logo -------------------------------------------------------------------------------
void attract_logo_init() {
  g_logo = logo_page{0, 0, 0, centre_x()};
  snd_play_bgm(17);
}

int attract_logo_step() {
  // The end is tested before drawing, so no frame is spent on a fully transparent logo after the
  // fade out.
  if (g_logo.phase == 2 && g_logo.alpha <= 0) return 1;
  const uint32_t colour = static_cast<uint32_t>(g_logo.alpha) << 24 | 0xFFFFFFu;
  // The white background carries the logo's alpha, so both fade together.
  prim2d_fill_rect(0, 0, static_cast<float>(total_width()), 480, colour, 0, 0, 0, 6);
  prim2d_queue_model(g_logo.x, 240, 0, mdl_find_model("DEMO", "ZL_MAKERLOGO"), colour, 6);
  switch (g_logo.phase) {
    case 0:
      // The rise takes 50 frames, the hold 61 and the fall by 50 a frame another 5, so the call
      // after those 116 returns 1.
      g_logo.alpha += 5;
      if (g_logo.alpha >= 250) {
        g_logo.alpha = 250;
        g_logo.phase = 1;
      }
      break;
    case 1:
      if (++g_logo.counter >= 61) g_logo.phase = 2;
      break;
    default:
      g_logo.alpha -= 50;
      if (g_logo.alpha < 0) g_logo.alpha = 0;
      break;
  }
  return 0;
}
int attract_logo_alpha() { return g_logo.alpha; }

// ---- title logo -------------------------------------------------------------------------------
void attract_title_init() { g_title = title_page{0, centre_x()}; }

int attract_title_step() {
  prim2d_queue_model_scaled(g_title.x, 212, 0, mdl_find_model("DEMO", "ZL_LOGO01"), 0xFFFFFFFFu, 1.143f, 1.143f,
                            1.143f, 6);
  // The test sees the count before it is raised: the first 301 calls return 0 and the next one
  // returns 1. Each of them draws the logo.
  return g_title.counter++ > 300 ? 1 : 0;
}

// ---- story ------------------------------------------------------------------------------------
void attract_story_init() {
  // The story starts under a nearly opaque black cover, which the first phase takes away.
  g_story = story_page{0, 250, 0, 0, centre_x()};
  snd_play_se(278);
}

int attract_story_step() {
  const float w = static_cast<float>(total_width());
  prim2d_fill_rect(0, 0, w, 480, 0xFF000000u, 0, 0, 0, 6);
  // The music waits for 60 frames, which leaves the opening to the sound started in
  // attract_story_init.
  if (g_story.frames == 60) snd_play_bgm(6);
  attract_scope_view(g_story.x, 0xFFFFFFFFu, 0xFF000000u);
  const char *pack = hud_lang_is_japanese() ? "JGCMN" : "UGCMN";
  // The text moves up one row a frame, from 720 below the screen to -240 above it when scroll
  // reaches 960.
  prim2d_queue_model(g_story.x, static_cast<float>(720 - g_story.scroll), 0, mdl_find_model(pack, "ZL_HBLEC"),
                     0xFFFFFFFFu, 6);
  if (g_story.fade != 0) prim2d_fill_rect(0, 0, w, 480, static_cast<uint32_t>(g_story.fade) << 24, 0, 0, 1, 6);
  int done = 0;
  switch (g_story.phase) {
    case 0:
      // The cover goes from 250 to 0 in ten frames; the scroll starts after that.
      g_story.fade -= 25;
      if (g_story.fade <= 0) {
        g_story.fade = 0;
        g_story.phase = 1;
      }
      break;
    case 1:
      if (++g_story.scroll >= 960) {
        g_story.phase = 2;
        snd_play_bgm_ex(-2, 0, 0);
      }
      break;
    default:
      // The cover grows back to 250 in ten frames, and the end is reported one frame later, so the
      // fully covered picture is drawn once before the page is left.
      if (g_story.fade >= 250) done = 1;
      else g_story.fade += 25;
      break;
  }
  ++g_story.frames;
  return done;
}
int attract_story_text_y() { return 720 - g_story.scroll; }

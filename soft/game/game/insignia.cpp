// The rank and grade tables and their print and draw routines.
#include "game/insignia.h"

#include "core/settings.h"
#include "game/hud.h"
#include "gfx/model_files.h"
#include "gfx/prim2d.h"
#include "gfx/text.h"

#include <cstring>

namespace {
// Maps a rank or grade number to its names, picture and colour, and prints or draws it. Both
// getters clamp the number first, so they return a valid entry for any input and the other
// routines use it without a null test. Names are chosen by the HUD language before printing, while
// pictures are found by name in the "GCMN" pack and queued for 2D drawing. The tables are constant
// and nothing is remembered between calls.
constexpr rank_def kRanks[kRankCount] = {
    {"ZL_RANK00", "bde", "E-1", "Private E-1", "E-1"},
    {"ZL_RANK01", "ade", "E-2", "Private E-2", "E-2"},
    {"ZL_RANK02", "cde", "PFC", "Private 1st Class", "PFC"},
    {"ZL_RANK03", "eg", "CPL", "Corporal", "CPL"},
    {"ZL_RANK04", "fg", "SGT", "Sergeant", "SGT"},
    {"ZL_RANK05", "hi", "SSGT", "Staff Sergeant", "SSGT"},
    {"ZL_RANK06", "ig", "MSG", "Master Sergeant", "MSG"},
    {"ZL_RANK07", "jn", "WOI", "Warrant Officer", "WOI"},
    {"ZL_RANK08", "kn", "2Lt", "Second Lieutenant", "2Lt"},
    {"ZL_RANK09", "ln", "Lt", "Lieutenant", "Lt"},
    {"ZL_RANK10", "mn", "CPt", "Captain", "CPt"},
    {"ZL_RANK11", "ko", "Maj", "Major", "Maj"},
    {"ZL_RANK12", "lo", "LCL", "Lieutenant Colonel", "LCL"},
    {"ZL_RANK13", "mo", "COl", "Colonel", "COl"},
    {"ZL_RANK14", "jp", "BG", "Brigadier", "BG"},
    {"ZL_RANK15", "kp", "MG", "Major General", "MG"},
    {"ZL_RANK16", "lp", "LG", "Lieutenant General", "LG"},
    {"ZL_RANK17", "mp", "Gen", "General", "Gen"},
    {"ZL_RANK18", "qr", "FM", "Field Marshal", "FM"},
    {"ZL_RANK19", "mqr", "FM", "Field Marshal", "FM"},
};
// Colours are plain RGB with an empty top byte; with_alpha() fills that byte when drawing.
constexpr grade_def kGrades[kGradeCount] = {
    {"ZL_RANKE", 0x808080}, {"ZL_RANKD", 0xFF00FF}, {"ZL_RANKC", 0x00FF00}, {"ZL_RANKB", 0x0000FF},
    {"ZL_RANKA", 0xFF0000}, {"ZL_RANKS", 0xFF8000}, {"ZL_RANKSS", 0xFFFF30},
};
constexpr float kDepth = 0.0f;  // layer 6, depth 0

// The upper bound is inclusive, so callers pass the count minus one: rank 20 becomes 19.
int clamp(int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; }

// The text of the language option and the glyph-set flags it prints with.
const char *rank_text(int rank, int long_name, uint32_t *flags) {
  // The long_name choice matters only in the default case; languages 6 and 7 have one form each.
  const rank_def *r = rank_get(rank);
  switch (hud_get_language()) {
  case 6:
    *flags |= 4;
    // These letters select cells of the insignia glyph set, so the flag set just above has to
    // travel with the string to the print call.
    return r->japanese;
  case 7:
    return r->korean;
  default:
    // Rank 7 gives "Warrant Officer" in the long form and "WOI" in the short one.
    return long_name ? r->long_name : r->short_name;
  }
}

// Masking the colour keeps stray top bits out of the alpha byte: 0xFF8000 with alpha 128 gives
// 0x80FF8000.
uint32_t with_alpha(uint32_t rgb, int alpha) { return static_cast<uint32_t>(clamp(alpha, 255)) << 24 | (rgb & 0xFFFFFF); }
}  // namespace

const rank_def *rank_get(int rank) { return &kRanks[clamp(rank, kRankCount - 1)]; }
const grade_def *grade_get(int grade) { return &kGrades[clamp(grade, kGradeCount - 1)]; }

int rank_print_name(int rank, int size_mode, uint32_t flags, int long_name, int x, int y, uint32_t colour) {
  // This has to run before the print, since it may add a bit to flags. Only the local copy
  // changes, so the caller's flags stay as they were.
  const char *text = rank_text(rank, long_name, &flags);
  text_print_at(size_mode, flags, colour, x, y, "%s", text);
  // The result follows the chosen form: rank 9 returns 2 for "ln" or "Lt" and 10 for "Lieutenant".
  return static_cast<int>(std::strlen(text));
}

int rank_print_name_scaled(int rank, int size_mode, uint32_t flags, int long_name, int x, int y, float scale,
                           uint32_t colour) {
  const char *text = rank_text(rank, long_name, &flags);
  text_print_scaled(size_mode, flags, colour, x, y, scale, scale, "%s", text);
  // The length is in bytes and does not take the scale into account.
  return static_cast<int>(std::strlen(text));
}

void rank_draw_scaled(int rank, int x, int y, uint32_t colour, float scale) {
  prim2d_queue_model_scaled(static_cast<float>(x), static_cast<float>(y), kDepth,
                            mdl_find_model("GCMN", rank_get(rank)->picture), colour, scale, scale, scale, 0);
}

void rank_draw(int rank, int x, int y, uint32_t colour) { rank_draw_scaled(rank, x, y, colour, 1.0f); }

void grade_draw_scaled(int grade, int x, int y, int alpha, float scale) {
  const grade_def *g = grade_get(grade);
  const model_handle m = mdl_find_model("GCMN", g->picture);
  // RGB 0 gives the black shadow. It shares the picture's alpha, so both fade together, and is
  // queued first at the same depth.
  prim2d_queue_model_scaled(static_cast<float>(x + 1), static_cast<float>(y + 1), kDepth, m, with_alpha(0, alpha), scale,
                            scale, scale, 0);
  prim2d_queue_model_scaled(static_cast<float>(x), static_cast<float>(y), kDepth, m, with_alpha(g->rgb, alpha), scale, scale,
                            scale, 0);
}
void grade_draw(int grade, int x, int y, int alpha) { grade_draw_scaled(grade, x, y, alpha, 1.0f); }
void grade_draw_rotated(int grade, int x, int y, int alpha, float rx, float ry, float rz) {
  const grade_def *g = grade_get(grade);
  const model_handle m = mdl_find_model("GCMN", g->picture);
  // Both copies get the same three angles, which keeps the shadow's outline matched to the picture
  // while it turns.
  prim2d_queue_model_rotated(static_cast<float>(x + 1), static_cast<float>(y + 1), kDepth, m, with_alpha(0, alpha), rx, ry,
                             rz, 0);
  prim2d_queue_model_rotated(static_cast<float>(x), static_cast<float>(y), kDepth, m, with_alpha(g->rgb, alpha), rx, ry, rz,
                             0);
}

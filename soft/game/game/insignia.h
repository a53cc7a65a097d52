// Rank insignia: the 20 military ranks and the 7 insignia grades, and their print and draw
// routines (overlay layer, depth 0).
#pragma once
#include <cstdint>

constexpr int kRankCount = 20, kGradeCount = 7;

struct rank_def {
  const char *picture;   // "GCMN" model
  const char *japanese;  // cells of the insignia glyph set
  const char *korean;
  const char *long_name;
  const char *short_name;
};
struct grade_def {
  const char *picture;  // "GCMN" model
  uint32_t rgb;
};

const rank_def *rank_get(int rank);    // clamped to 0..19
const grade_def *grade_get(int grade);  // clamped to 0..6
// Prints the rank's name in the language option's form; the length of the text chosen.
int rank_print_name(int rank, int size_mode, uint32_t flags, int long_name, int x, int y, uint32_t colour);
int rank_print_name_scaled(int rank, int size_mode, uint32_t flags, int long_name, int x, int y, float scale,
                           uint32_t colour);
void rank_draw(int rank, int x, int y, uint32_t colour);
void rank_draw_scaled(int rank, int x, int y, uint32_t colour, float scale);
// A black shadow at (x + 1, y + 1), then the picture in the grade's colour; both with the alpha.
void grade_draw(int grade, int x, int y, int alpha);
void grade_draw_scaled(int grade, int x, int y, int alpha, float scale);
void grade_draw_rotated(int grade, int x, int y, int alpha, float rx, float ry, float rz);

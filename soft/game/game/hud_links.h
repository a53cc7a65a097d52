// The military ranks (names and pictures) and the insignia grades E..SS (pictures) that the HUD
// and the results draw.
#pragma once
#include <cstdint>

int rank_print_name(int rank, int mode, uint32_t flags, int long_name, int x, int y, uint32_t colour);
void rank_draw(int rank, int x, int y, uint32_t colour);
void rank_draw_scaled(int rank, int x, int y, uint32_t colour, float scale);
void grade_draw(int grade, int x, int y, int alpha);
void grade_draw_scaled(int grade, int x, int y, int alpha, float scale);
void grade_draw_rotated(int grade, int x, int y, int alpha, float rx, float ry, float rz);

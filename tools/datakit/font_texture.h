// The bitmap font texture: 1024 x 1024, white glyphs with alpha = coverage, in seven cell rows.
#pragma once
#include "tools/datakit/image_write.h"

#include <string>

// The face file: HB_FONT, else the installed Japanese gothic face; "" when none is found.
std::string dk_font_face_path();
// Draws every cell the game's glyph sets use; false (and a message on stderr) without a face.
bool dk_font_texture(dk_image *out);

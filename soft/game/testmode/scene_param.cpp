// The stage checker's scene parameter table and editor: 36 rows of environment values, their
// stepping with wrap-around, their text, and their mapping onto an environment record.
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "stage/stage_info.h"
#include "testmode/dev_tools.h"

// Describes each scene value by name, kind, minimum, maximum, step and default, and lets an editor
// select, step and print them. Values live as floats in an array indexed by table row, whatever
// their kind, and become integers only when printed or packed. scene_values_from_env fills that
// array from an environment record and scene_values_to_env writes it back, both through the row
// numbers below, so the table order and those numbers must change together. Integer rows step by
// 0.5, so it takes two steps to move the printed number by one.
const scene_param kSceneParam[kSceneParams] = {
    /*0*/ {">> INFO  #", kSpRecord, 0, 7, 1, 0},
    /*1*/ {"Angle", kSpReal, 0, 180, 0.2f, 50},
    /*2*/ {"Depth Far", kSpReal, 0.1f, 1000, 0.5f, 1000},
    /*3*/ {"Fog Start", kSpReal, 0, 1000, 0.5f, 0},
    /*4*/ {"Fog End  ", kSpReal, 0, 1000, 0.5f, 1000},
    /*5*/ {"Fog Color[R]", kSpInt, 0, 255, 0.5f, 128},
    /*6*/ {"Fog Color[G]", kSpInt, 0, 255, 0.5f, 128},
    /*7*/ {"Fog Color[B]", kSpInt, 0, 255, 0.5f, 128},
    /*8*/ {"Fog Type", kSpFogType, 0, 2, 1, 0},
    /*9*/ {"Fog Density", kSpReal, 0, 0.5f, 0.0003f, 0.0001f},
    /*10*/ {"Light Diffuse[R]", kSpInt, 0, 255, 0.5f, 255},
    /*11*/ {"Light Diffuse[G]", kSpInt, 0, 255, 0.5f, 255},
    /*12*/ {"Light Diffuse[B]", kSpInt, 0, 255, 0.5f, 255},
    /*13*/ {"Light Ambient[R]", kSpInt, 0, 255, 0.5f, 200},
    /*14*/ {"Light Ambient[G]", kSpInt, 0, 255, 0.5f, 200},
    /*15*/ {"Light Ambient[B]", kSpInt, 0, 255, 0.5f, 200},
    /*16*/ {"Light Specular[R]", kSpInt, 0, 255, 0.5f, 0},
    /*17*/ {"Light Specular[G]", kSpInt, 0, 255, 0.5f, 0},
    /*18*/ {"Light Specular[B]", kSpInt, 0, 255, 0.5f, 0},
    /*19*/ {"Light Direction[X]", kSpReal, -1, 1, 0.005f, 1},
    /*20*/ {"Light Direction[Y]", kSpReal, -1, 1, 0.005f, -1},
    /*21*/ {"Light Direction[Z]", kSpReal, -1, 1, 0.005f, 1},
    /*22*/ {"Ambient[R]", kSpInt, 0, 255, 0.5f, 200},
    /*23*/ {"Ambient[G]", kSpInt, 0, 255, 0.5f, 200},
    /*24*/ {"Ambient[B]", kSpInt, 0, 255, 0.5f, 200},
    /*25*/ {"LOD Limit Dist[ZL]", kSpReal, 0, 1000, 0.5f, 100},
    /*26*/ {"LOD Limit Dist[ZM]", kSpReal, 0, 1000, 0.5f, 200},
    /*27*/ {"LOD Limit Dist[ZS]", kSpReal, 0, 1000, 0.5f, 300},
    /*28*/ {"MIPMAP Bias", kSpReal, -10, 10, 0.02f, 0},
    /*29*/ {"Back Color[R]", kSpInt, 0, 255, 0.5f, 128},
    /*30*/ {"Back Color[G]", kSpInt, 0, 255, 0.5f, 128},
    /*31*/ {"Back Color[B]", kSpInt, 0, 255, 0.5f, 128},
    /*32*/ {"Edge Color[R]", kSpInt, 0, 255, 0.5f, 16},
    /*33*/ {"Edge Color[G]", kSpInt, 0, 255, 0.5f, 0},
    /*34*/ {"Edge Color[B]", kSpInt, 0, 255, 0.5f, 0},
    /*35*/ {"Edge Diff", kSpReal, 0, 3, 0.01f, 1.5f},
};

namespace {
// These are indices into kSceneParam, with explicit values where a group of three ends. A colour,
// direction or LOD name marks the first row of its group: kFogColor is 5, and rows 6 and 7 are its
// green and blue.
enum row : int {
  kAngle = 1, kDepthFar, kFogStart, kFogEnd, kFogColor, kFogType = 8, kFogDensity, kDiffuse, kLightAmbient = 13,
  kSpecular = 16, kDirection = 19, kAmbient = 22, kLod = 25, kMipBias = 28, kBack, kEdge = 32, kEdgeDiff = 35,
};

// Three integer rows (red, green, blue) from and into an ARGB word.
void rgb_from(uint32_t argb, float *v) {
  // The shift binds tighter than the mask, so this takes bits 16 to 23. The alpha byte is dropped
  // and has to be supplied again by rgb_to.
  v[0] = static_cast<float>(argb >> 16 & 0xFF);
  v[1] = static_cast<float>(argb >> 8 & 0xFF);
  v[2] = static_cast<float>(argb & 0xFF);
}
uint32_t byte_of(float v) {
  // NaN and infinity have no integer value, so they become 0 before the cast. The cast cuts the
  // fraction: 127.5 gives 127, and a result of 300 is then clamped to 255.
  const int i = std::isfinite(v) ? static_cast<int>(v) : 0;
  return static_cast<uint32_t>(i < 0 ? 0 : i > 255 ? 255 : i);
}
// Three rows of 128 with alpha 0xFF give 0xFF808080. The clamp in byte_of keeps one channel from
// spilling into its neighbour.
uint32_t rgb_to(const float *v, uint32_t alpha) {
  return alpha << 24 | byte_of(v[0]) << 16 | byte_of(v[1]) << 8 | byte_of(v[2]);
}
}  // namespace

// A null or unknown name gives 0, which is also the row of the first entry, so the result alone
// does not show a failure. The match is exact, including the trailing blanks of "Fog End  ".
int scene_param_find(const char *name) {
  if (name)
    for (int i = 0; i < kSceneParams; i++)
      if (std::strcmp(kSceneParam[i].name, name) == 0) return i;
  return 0;
}

void scene_editor_reset(scene_editor *e) {
  *e = scene_editor{};
  for (int i = 0; i < kSceneParams; i++) e->value[i] = kSceneParam[i].def;
}

int scene_editor_move(scene_editor *e) {
  const int before = e->selected;
  if (e->up) {
    if (--e->selected < 0) {
      e->selected = kSceneParams - 1;
      e->cursor_line = 15;
    } else if (e->cursor_line > 0) {
      e->cursor_line--;
    }
  }
  if (e->down) {
    if (++e->selected >= kSceneParams) {
      e->selected = 0;
      e->cursor_line = 0;
    } else if (e->cursor_line < 15) {
      e->cursor_line++;
    }
  }
  return e->selected != before;
}

// Returns whether the value changed, so holding neither key gives 0. selected is used as an index
// unchecked and must be within the table, as scene_editor_move keeps it.
int scene_editor_adjust(scene_editor *e) {
  const scene_param &p = kSceneParam[e->selected];
  float &v = e->value[e->selected];
  const float before = v;
  if (e->increase) {
    v += p.step;
    // Passing a limit jumps to the opposite end and the excess is dropped. A colour at 255 stays
    // valid, and the next step to 255.5 makes it 0.
    if (v > p.max) v = p.min;
  }
  if (e->decrease) {
    v -= p.step;
    if (v < p.min) v = p.max;
  }
  return v != before;
}

void scene_param_value_text(int row, float value, char *out, size_t size) {
  static const char *const kFog[3] = {"EXP", "EXP2", "LINEAR"};
  const int i = std::isfinite(value) ? static_cast<int>(value) : 0;
  // A row outside the table is printed as a plain real number, which avoids indexing kSceneParam
  // with it.
  const int kind = row < 0 || row >= kSceneParams ? static_cast<int>(kSpReal) : kSceneParam[row].kind;
  switch (kind) {
  case kSpBool: std::snprintf(out, size, "[%s]", i ? "TRUE" : "FALSE"); break;
  case kSpInt:
  case kSpRecord: std::snprintf(out, size, "[%d]", i); break;
  // The bounds test covers values that come straight from a record, where the mode is not limited
  // to the three names.
  case kSpFogType: std::snprintf(out, size, "[%s]", i >= 0 && i < 3 ? kFog[i] : "--"); break;
  default: std::snprintf(out, size, "[%f]", static_cast<double>(value)); break;
  }
}

// Rows 0, 33 and 34 have no source in the record and keep what the array held, so the caller
// should have filled it first, for example with scene_editor_reset.
void scene_values_from_env(const stage_env &r, float v[kSceneParams]) {
  v[kAngle] = r.fov;
  v[kDepthFar] = r.far_clip;
  v[kFogStart] = r.fog_start;
  v[kFogEnd] = r.fog_end;
  rgb_from(r.fog_color, v + kFogColor);
  v[kFogType] = r.fog_mode;
  v[kFogDensity] = r.fog_density;
  rgb_from(r.diffuse, v + kDiffuse);
  rgb_from(r.ambient, v + kLightAmbient);
  rgb_from(r.specular, v + kSpecular);
  v[kDirection] = r.direction.x;
  v[kDirection + 1] = r.direction.y;
  v[kDirection + 2] = r.direction.z;
  rgb_from(r.global_ambient, v + kAmbient);
  for (int i = 0; i < 3; i++) v[kLod + i] = r.lod[i];
  v[kMipBias] = r.mip_bias;
  rgb_from(r.clear_color, v + kBack);
  // The record keeps the edge colour's red byte only (as the filter's grey level) and the edge
  // parameter as the bits of its float.
  v[kEdge] = r.grey_level;
  // A copy of the bits, not a numeric conversion: the word 0x3FC00000 reads as 1.5.
  v[kEdgeDiff] = std::bit_cast<float>(r.filter_word);
}

// Record fields not assigned here keep their values, and rows 0, 33 and 34 are not read. Colours
// get alpha 0xFF, except the clear colour, which gets 0, so the alpha of a record does not survive
// a round trip.
void scene_values_to_env(const float v[kSceneParams], stage_env *r) {
  r->fov = v[kAngle];
  r->far_clip = v[kDepthFar];
  r->fog_start = v[kFogStart];
  r->fog_end = v[kFogEnd];
  r->fog_color = rgb_to(v + kFogColor, 0xFF);
  const uint32_t fog = byte_of(v[kFogType]);
  // Modes end at 2, so a larger value such as 7 is stored as 2.
  r->fog_mode = static_cast<uint8_t>(fog > 2 ? 2 : fog);
  r->fog_density = v[kFogDensity];
  r->diffuse = rgb_to(v + kDiffuse, 0xFF);
  r->ambient = rgb_to(v + kLightAmbient, 0xFF);
  r->specular = rgb_to(v + kSpecular, 0xFF);
  r->direction = {v[kDirection], v[kDirection + 1], v[kDirection + 2]};
  r->global_ambient = rgb_to(v + kAmbient, 0xFF);
  for (int i = 0; i < 3; i++) r->lod[i] = v[kLod + i];  // each distance back where it was read
  r->mip_bias = v[kMipBias];
  r->clear_color = rgb_to(v + kBack, 0);
  r->grey_level = static_cast<uint8_t>(byte_of(v[kEdge]));
  // Negative, infinite and NaN values are stored as 0, so the word written holds the bits of a
  // finite float that is not negative.
  const float d = std::isfinite(v[kEdgeDiff]) && v[kEdgeDiff] > 0 ? v[kEdgeDiff] : 0;
  r->filter_word = std::bit_cast<uint32_t>(d);
}

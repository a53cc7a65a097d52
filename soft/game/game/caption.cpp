// Captions: the row table, the band caption, the two timelines and the big captions.
#include "game/caption.h"

#include "core/log.h"
#include "core/sound.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/player.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/model_files.h"
#include "gfx/prim2d.h"

#include <cstdio>
#include <cstring>

namespace {
// Shows captions on a band near the foot of the screen and the large pictures of the attract
// sequence. The intro and attract timelines compare the frame number they are given with fixed cue
// frames, then start a caption from the row table or a big picture. One shared state holds the
// band caption, so starting another replaces it at once; caption_frame draws it and counts it
// down. A big picture is a separate display object with its own work, moved on by big_update, so
// it runs independently of the band caption.
constexpr int8_t A = kCaptionAnyStage;

// The English name of a picture is its Japanese name with a trailing "U".
#define CAP(stage, sound, pack, name) {stage, sound, pack, name, name "U"}
// The index is the row number that the cue tables and both timelines pass, so a row inserted in
// the middle shifts the numbers after it. Rows 14 to 19 and 90 to 95 name the same pictures and
// sounds for stages 0 and 12, but take the pictures from different packs.
const caption_row kRows[kCaptionRows] = {
    /*0*/ CAP(A, 0, "DEMO", "ZL_ATTA"), CAP(A, 0, "DEMO", "ZL_ATTB"), CAP(A, 0, "DEMO", "ZL_ATTC"),
    CAP(A, 0, "DEMO", "ZL_ATTD"), CAP(A, 0, "DEMO", "ZL_ATTE"), CAP(A, 0, "DEMO", "ZL_ATTF"),
    /*6*/ CAP(A, 801, "GCMN", "ZL_KIOTSUKE"), CAP(A, 911, "GCMN", "ZL_BREF"), CAP(A, 802, "GCMN", "ZL_PROF"),
    CAP(A, 917, "GCMN", "ZL_KIOTSUKE"), CAP(A, 948, "GCMN", "ZL_NORMA"), CAP(A, 953, "GCMN", "ZL_KIOTSUKE"),
    CAP(A, 954, "GCMN", "ZL_BREF"), CAP(A, 955, "GCMN", "ZL_PROF"),
    /*14*/ CAP(0, 913, "S1", "ZF_S01A"), CAP(0, 915, "S1", "ZF_S01B"), CAP(0, 0, "S1", "ZF_SERIFU01A"),
    CAP(0, 0, "S1", "ZF_SERIFU01C"), CAP(0, 0, "S1", "ZF_SERIFU01D"), CAP(0, 0, "S1", "ZF_SERIFU01B"),
    /*20*/ CAP(1, 822, "S2", "ZF_S02A"), CAP(1, 0, "S2", "ZF_S02B"), CAP(1, 823, "S2", "ZF_S02C"),
    CAP(1, 824, "S2", "ZF_S02D"), CAP(1, 0, "S2", "ZF_SERIFU02A"), CAP(1, 0, "S2", "ZF_SERIFU02B"),
    CAP(1, 0, "S2", "ZF_SERIFU02C"), CAP(1, 0, "S2", "ZF_SERIFU02D"), CAP(1, 0, "S2", "ZF_SERIFU02E"),
    /*29*/ CAP(2, 817, "S3", "ZF_S03A"), CAP(2, 0, "S3", "ZF_S03B"), CAP(2, 0, "S3", "ZF_S03C"),
    CAP(2, 811, "S3", "ZF_S03D"), CAP(2, 0, "S3", "ZF_S03E"), CAP(2, 0, "S3", "ZF_S03F"),
    CAP(2, 808, "S3", "ZF_S03G"), CAP(2, 0, "S3", "ZF_S03H"), CAP(2, 810, "S3", "ZF_S03I"),
    CAP(2, 0, "S3", "ZF_SERIFU03A"), CAP(2, 705, "S3", "ZF_SERIFU03B"), CAP(2, 0, "S3", "ZF_SERIFU03C"),
    CAP(2, 0, "S3", "ZF_SERIFU03D"),
    /*42*/ CAP(3, 0, "S4", "ZF_SERIFU04A"), CAP(3, 0, "S4", "ZF_SERIFU04B"), CAP(3, 0, "S4", "ZF_SERIFU04C"),
    /*45*/ CAP(4, 819, "S5", "ZF_S05A"), CAP(4, 236, "S5", "ZF_S05B"), CAP(4, 0, "S5", "ZF_SERIFU05A"),
    CAP(4, 0, "S5", "ZF_SERIFU05B"), CAP(4, 0, "S5", "ZF_SERIFU05C"),
    /*50*/ CAP(5, 785, "S6", "ZF_SERIFU06A"), CAP(5, 728, "S6", "ZF_SERIFU06B"), CAP(5, 0, "S6", "ZF_SERIFU06C"),
    /*53*/ CAP(6, 707, "S7", "ZF_SERIFU07A"), CAP(6, 0, "S7", "ZF_SERIFU07B"), CAP(6, 0, "S7", "ZF_SERIFU07C"),
    CAP(6, 0, "S7", "ZF_SERIFU07D"),
    /*57*/ CAP(7, 955, "S8", "ZF_S08A"), CAP(7, 900, "S8", "ZF_S08B"), CAP(7, 901, "S8", "ZF_S08C"),
    CAP(7, 305, "S8", "ZF_S08D"), CAP(7, 904, "S8", "ZF_S08E"), CAP(7, 0, "S8", "ZF_S08F"),
    CAP(7, 905, "S8", "ZF_S08G"), CAP(7, 906, "S8", "ZF_S08H"), CAP(7, 0, "S8", "ZF_S08I"),
    CAP(7, 804, "S8", "ZF_S08J"), CAP(7, 0, "S8", "ZF_S08K"), CAP(7, 0, "S8", "ZF_SERIFU08A"),
    CAP(7, 0, "S8", "ZF_SERIFU08B"), CAP(7, 0, "S8", "ZF_SERIFU08C"), CAP(7, 0, "S8", "ZF_SERIFU08D"),
    CAP(7, 0, "S8", "ZF_SERIFU08E"), CAP(7, 0, "S8", "ZF_SERIFU08F"), CAP(7, 0, "S8", "ZF_SERIFU08G"),
    /*75*/ CAP(8, 729, "S9", "ZF_SERIFU09A"),
    /*76*/ CAP(9, 826, "S10", "ZF_S10A"), CAP(9, 827, "S10", "ZF_S10B"), CAP(9, 828, "S10", "ZF_S10C"),
    CAP(9, 804, "S10", "ZF_S10D"), CAP(9, 0, "S10", "ZF_S10E"), CAP(9, 0, "S10", "ZF_SERIFU10A"),
    CAP(9, 0, "S10", "ZF_SERIFU10B"), CAP(9, 0, "S10", "ZF_SERIFU10C"), CAP(9, 0, "S10", "ZF_SERIFU10D"),
    CAP(9, 0, "S10", "ZF_SERIFU10E"), CAP(9, 0, "S10", "ZF_SERIFU10F"), CAP(9, 760, "S10", "ZF_SERIFU10G"),
    CAP(9, 753, "S10", "ZF_SERIFU10H"), CAP(9, 0, "S10", "ZF_SERIFU10I"),
    /*90*/ CAP(12, 913, "S13", "ZF_S01A"), CAP(12, 915, "S13", "ZF_S01B"), CAP(12, 0, "S13", "ZF_SERIFU01A"),
    CAP(12, 0, "S13", "ZF_SERIFU01C"), CAP(12, 0, "S13", "ZF_SERIFU01D"), CAP(12, 0, "S13", "ZF_SERIFU01B"),
    /*96*/ CAP(13, 829, "S14", "ZF_S14A"), CAP(13, 924, "S14", "ZF_S14B"), CAP(13, 927, "S14", "ZF_S14C"),
    CAP(13, 0, "S14", "ZF_SERIFU14A"), CAP(13, 0, "S14", "ZF_SERIFU14B"), CAP(13, 0, "S14", "ZF_SERIFU14C"),
    CAP(13, 0, "S14", "ZF_SERIFU14D"),
    /*103*/ CAP(14, 925, "S15", "ZF_S15A"), CAP(14, 926, "S15", "ZF_S15B"), CAP(14, 927, "S15", "ZF_S15C"),
    CAP(14, 0, "S15", "ZF_SERIFU15A"), CAP(14, 0, "S15", "ZF_SERIFU15B"), CAP(14, 0, "S15", "ZF_SERIFU15C"),
    CAP(14, 0, "S15", "ZF_SERIFU15D"),
};
#undef CAP

// While active is set, row is a valid table index, because caption_start fills the state and
// refuses a bad row first.
struct caption_state {
  int active, row, frames_left;
} g_caption{};

// A cue's frame is matched exactly and frames is a duration. {320, 33, 30} asks for 30 frames, but
// the cue at 335 replaces that caption after 15.
struct cue {
  int16_t frame, row, frames;
};

// Stage intro timeline rows by stage.
constexpr cue kCuesStage2[] = {{80, 29, 60},   {140, 30, 60},  {200, 31, 60},  {280, 32, 30}, {320, 33, 30},
                               {335, 34, 30},  {430, 35, 70},  {500, 36, 80},  {620, 37, 100}};
constexpr cue kCuesPlain[] = {{15, 9, 30}, {65, 10, 70}};
// Rows 57 and 58 belong to stage 7, so in another stage caption_start would drop the last two
// cues.
constexpr cue kCuesStage7[] = {{15, 11, 30}, {65, 12, 90}, {155, 57, 30}, {190, 58, 150}};
constexpr cue kCuesCommon[] = {{15, 6, 30}, {65, 7, 90}, {155, 8, 30}};

// Cues fire on equality: a frame number that is skipped loses its cue, and one passed twice
// restarts the caption, sound included.
template <int N> void run_cues(const cue (&cues)[N], int frame) {
  for (const cue &c : cues)
    if (c.frame == frame) caption_start(c.row, c.frames);
}

// Big captions: picture, mode, duration, phase, alpha, x, frames.
struct big_caption {
  model_handle picture;
  int32_t mode, duration, phase, alpha, frames;
  float x;
};

// Moves one big picture on by a frame and queues it. Returns 1 once it has faded out or has no
// work, 0 while it still draws.
int32_t big_update(display_object *d) {
  big_caption *b = dlist_work_as<big_caption, 0>(d->work);
  if (!b) return 1;
  ++b->frames;
  if (b->mode == 1) {
    // Slide in: 64 a frame brings x to 640 on frame 10, while alpha is already at 250 on frame 5.
    if (b->phase == 0) {
      if (b->alpha < 250) b->alpha += 50;
      if (b->x < 640) b->x += 64;
      if (b->x >= 640) {
        b->x = 640;
        b->phase = 1;
      }
    } else if (b->phase == 1) {
      // With a duration of 31 the phase changes on frame 27 and alpha falls from frame 28. Frame
      // 31 is the last one drawn, at alpha 50, and frame 32 ends the object.
      if (b->frames > b->duration - 5) b->phase = 2;
    } else {
      b->alpha -= 50;
      if (b->alpha <= 0) return 1;
    }
  } else {
    // Fade in place: alpha reaches 250 on frame 5. With a duration of 50 it starts to fall on
    // frame 41, is drawn last on frame 44 at 50, and the object ends on frame 45.
    if (b->phase == 0) {
      b->alpha += 50;
      if (b->alpha >= 250) {
        b->alpha = 250;
        b->phase = 1;
      }
    } else if (b->phase == 1) {
      if (b->frames > b->duration - 10) {
        b->alpha -= 50;
        b->phase = 2;
      }
    } else {
      b->alpha -= 50;
      if (b->alpha <= 0) return 1;
    }
  }
  if (b->alpha < 0) b->alpha = 0;
  // Alpha goes into the top byte of the colour, so it has to fit in 8 bits before the shift.
  const uint32_t a = static_cast<uint32_t>(b->alpha > 255 ? 255 : b->alpha);
  prim2d_queue_model(b->mode == 1 ? b->x : 640.0f, 240.0f, 6.0f, b->picture, a << 24 | 0xFFFFFFu, 6);
  return 0;
}

void start_big(const char *name, int mode, int duration) {
  char full[32];
  // The buffer holds 31 characters including the added "U"; snprintf cuts a longer name, and the
  // lookup would then get the cut name.
  std::snprintf(full, sizeof full, "%s%s", name, hud_lang_is_japanese() ? "" : "U");
  caption_big_start(full, mode, duration);
}
}  // namespace

const caption_row *caption_get_row(int row) { return row >= 0 && row < kCaptionRows ? &kRows[row] : nullptr; }

void caption_start(int row, int frames) {
  const caption_row *r = caption_get_row(row);
  if (!r) {
    sys_log("CAPTION: row %d is not a caption row\n", row);
    return;
  }
  // A row of another stage is dropped without a log line and before its sound, and a caption
  // already showing stays.
  if (r->stage != kCaptionAnyStage && r->stage != game_get_stage_id()) return;
  if (r->sound != 0) snd_play_se(r->sound);
  g_caption = {1, row, frames};
}

void caption_stop() { g_caption.active = 0; }

int caption_current(int *row, int *frames_left) {
  // caption_stop clears just the active flag, so the old row and count are masked here. Either
  // pointer may be null.
  if (row) *row = g_caption.active ? g_caption.row : -1;
  if (frames_left) *frames_left = g_caption.active ? g_caption.frames_left : 0;
  return g_caption.active;
}

void caption_frame() {
  if (!g_caption.active) return;
  // Once the stage runs with the HUD visible the caption is dropped, not paused; it does not come
  // back when the HUD is hidden again.
  if (game_stage_running() && !hud_is_hidden()) {
    g_caption.active = 0;
    return;
  }
  // The count is tested before it is lowered, so 30 frames are drawn on 30 calls. The last call
  // takes it from 1 to 0, draws, and clears the caption below; a caption of 0 frames draws
  // nothing.
  if (g_caption.frames_left-- > 0) {
    const float y = game_in_attract() ? 420.0f : 390.0f;
    prim2d_fill_rect(0, y - 20, 1280, y + 20, 0x80000000u, 0, 0, 0, 6);
    const caption_row &r = kRows[g_caption.row];
    // The picture is looked up on each frame, so a change of language shows on the next one.
    const model_handle h = mdl_find_model(r.pack, hud_lang_is_japanese() ? r.picture : r.picture_en);
    prim2d_queue_model(static_cast<float>(gfx_get_total_width()) / 2, y, 6.0f, h, 0xFFFFFFFFu, 6);
  }
  if (g_caption.frames_left <= 0) g_caption.active = 0;
}

void caption_intro_cues(int f) {
  const int stage = game_get_stage_id();
  switch (stage) {
    case 2: run_cues(kCuesStage2, f); break;
    case 3: case 5: case 6: case 8: run_cues(kCuesPlain, f); break;
    case 7: run_cues(kCuesStage7, f); break;
    case 0: case 1: case 4: case 9: case 12: case 13: case 14:
      run_cues(kCuesCommon, f);
      if (stage == 1 && f == 195) caption_start(20, 60);
      // Cuts row 20 short: it was started at 195 for 60 frames and is replaced after 50.
      if (stage == 1 && f == 245) caption_start(21, 60);
      if (stage == 4 && f == 230) caption_start(45, 120);
      if (stage == 9 && f == 195) caption_start(76, 120);
      // A sound alone; the caption state is not touched.
      if (stage == 12 && f == 230) snd_play_se(46);
      if (stage == 13 && f == 195) caption_start(96, 300);
      if (stage == 14 && f == 280) caption_start(103, 60);
      break;
    default: break;
  }
}

void caption_attract_cues(int f) {
  switch (f) {
    case 150: caption_start(0, 150); break;
    // Row 0 asks for 150 frames from frame 150, so this cue replaces it after 90.
    case 240: caption_start(1, 150); break;
    case 342: caption_start(2, 90); break;
    // The three slides start 32 frames apart, which is when a slide of duration 31 has just ended.
    case 831: start_big("ZL_ATBIGA", 1, 31); break;
    case 863: start_big("ZL_ATBIGB", 1, 31); break;
    case 895: start_big("ZL_ATBIGC", 1, 33); break;
    case 989: start_big("ZL_ATBIGD", 0, 50); break;
    case 1039: start_big("ZL_ATBIGE", 0, 50); break;
    case 1089: start_big("ZL_ATBIGF", 0, 50); break;
    case 2490: caption_start(3, 55); break;
    case 2545: caption_start(4, 30); break;
    case 2585: caption_start(5, 50); break;
    default: break;
  }
}

display_object *caption_big_start(const char *picture, int mode, int duration) {
  display_object *d = dlist_create_object(big_update, nullptr, nullptr);
  if (!d) return nullptr;
  d->flags &= ~static_cast<uint32_t>(dobj_active);
  d->work = dlist_alloc_work(0);
  big_caption *b = dlist_work_as<big_caption, 0>(d->work);
  // Without work the object could not be updated, so it is given back and the caller gets null.
  if (!b) {
    dlist_free_object(d);
    return nullptr;
  }
  *b = big_caption{mdl_find_model("DEMO", picture), mode, duration, 0, 0, 0, 0.0f};
  return d;
}

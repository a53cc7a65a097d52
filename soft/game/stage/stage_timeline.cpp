// Timed stage events.
#include "stage/stage_timeline.h"

#include "core/sound.h"
#include "game/campath.h"
#include "game/play_links.h"
#include "game/stage_links.h"
#include "stage/enemy_set.h"

// Goes through the table once per call and fires the entries whose window holds the current area
// and frame and whose done bit is still clear. The caller keeps the mask between calls; an entry
// with no done bit fires on every call inside its window.
void stage_timeline_run(const stage_event *table, uint32_t *done_mask) {
  if (!table || !done_mask) return;
  int area = actor_area()->area_marker;
  const int frames = campath_area_frames();
  for (const stage_event *e = table; !(e->from_area < 0 && e->to_area < 0); ++e) {
    if (*done_mask & e->done_bit) continue;
    const bool lower = e->from_area < 0 || area > e->from_area || (area == e->from_area && frames >= e->from_frame);
    const bool upper = e->to_area < 0 || area < e->to_area || (area == e->to_area && frames <= e->to_frame);
    if (!lower || !upper) continue;
    if (e->bgm) snd_play_bgm(e->bgm);
    if (e->sound) {
      if (game_m_flag())
        snd_play_se_ex(e->sound, 127, 0);
      else
        snd_play_se(e->sound);
    }
    if (e->caption_row >= 0) caption_start(e->caption_row, e->caption_time);
    if (e->callback) e->callback();
    *done_mask = (*done_mask | e->done_bit) & ~e->clear_mask;
    // A callback can move the area marker, so later entries are tested against the new one.
    area = actor_area()->area_marker;
  }
}

// Fuzzes the stage environment file: the reader, then applying each record and stepping fades
// towards values of the next one.
#include "stage/stage_info.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  stage_env records[stage_env_records];
  stage_env_parse(data, size, records);
  for (int i = 0; i < stage_env_records; ++i) {
    const stage_env &e = records[i];
    const stage_env &n = records[(i + 1) % stage_env_records];
    stage_env_apply(i, 0, &e);
    stage_env_fade_diffuse(n.diffuse, static_cast<int>(n.grey_level) - 100);
    stage_env_fade_fog_range(n.fog_start, n.fog_end, n.fog_density, n.fog_mode);
    stage_env_fade_direction(&n.direction, 3);
    stage_env_set_fog_mode(n.fog_mode + 1);
    for (int k = 0; k < 4; ++k) stage_env_update();
    stage_env_restore_clear_color(2);
    stage_env_update();
  }
  return 0;
}

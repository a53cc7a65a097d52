// Fuzzes the stage placement file: the reader, then the placement of whatever it accepted (with
// the S3 prop table, on a pack that is not loaded).
#include "gfx/dlist.h"
#include "gfx/math.h"
#include "stage/prop.h"
#include "stage/stage_map.h"
#include "stage/stage_table.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool once = [] {
    mtx_init_dispatch();
    return true;
  }();
  (void)once;
  stage_map_data map;
  const char *field = nullptr;
  const int model_count = size > 0 ? data[0] : -1;
  if (stage_map_parse(data, size, model_count, &map, &field) || stage_map_parse(data, size, -1, &map, &field)) {
    dlist_init();
    stage_map_place(*stage_get_record(2)->prop_table, 0, map);
  }
  return 0;
}

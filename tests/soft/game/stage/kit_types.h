// The kit's motion types, their motions and the named model types read by the loader's own readers
// into fresh tables (tests and benchmarks of the actors on real models).
#pragma once

#include "gfx/load.h"
#include "gfx/load_local.h"
#include "tools/datakit/anime_kit.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace kit_types {

inline bool read_into_arena(int (*reader)(const char *, const uint8_t *, size_t), const std::string &name,
                            const std::vector<uint8_t> &bytes) {
  const uint8_t *copy = load_arena_copy(bytes.data(), bytes.size());
  return copy && reader(name.c_str(), copy, bytes.size()) == 1;
}

// `soldier_motions`: the first type carries every soldier motion of the kit, not only the defaults.
inline bool load(std::initializer_list<const char *> models, bool soldier_motions = false) {
  load_reset_tables();
  load_reset_objects();
  const auto types = kit_default_anime_types();
  if (!read_into_arena(load_parse_anime_types, "anime_type.bin", kit_anime_type_file(types))) return false;
  for (size_t i = 0; i < types.size(); i++) {
    const auto motions = i == 0 && soldier_motions ? kit_soldier_motions_all() : kit_default_motions(static_cast<int>(i));
    if (!read_into_arena(load_parse_motions, "adata_type_" + types[i].name + ".bin", kit_motion_file(motions))) return false;
  }
  for (const kit_type_entry &t : kit_default_model_types())
    if (std::find_if(models.begin(), models.end(), [&](const char *m) { return t.name == m; }) != models.end() &&
        !read_into_arena(load_parse_model_type, kit_type_file_name(t.name), kit_model_type_file(t.type)))
      return false;
  return true;
}

}  // namespace kit_types

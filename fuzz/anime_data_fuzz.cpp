// Fuzzes one of the loader's readers (FUZZ_READER: 0 eset_pack.bin, 1 typepack.bin, 2
// anime_type.bin, 3 motion data, 4 model type file). The input either is the file ("RAW" first)
// or edits a good kit-written file: a 16-bit length cut, then (16-bit offset, byte) patches.
// Whatever the reader accepts is then used: objects of every model type play every motion.
#include "core/fatal.h"
#include "fuzz/kit_patch.h"
#include "gfx/load.h"
#include "gfx/load_local.h"
#include "gfx/motion.h"
#include "gfx/obj_draw.h"
#include "gfx/object.h"
#include "tools/datakit/anime_kit.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The kit's files, made once.
const std::vector<uint8_t> &kit_types() {
  static const std::vector<uint8_t> b = kit_anime_type_file(kit_default_anime_types());
  return b;
}
const std::vector<uint8_t> &kit_motions() {
  static const std::vector<uint8_t> b = kit_motion_file(kit_default_motions(0));
  return b;
}
const std::vector<uint8_t> &kit_model() {
  static const std::vector<uint8_t> b = kit_model_type_file(kit_default_model_types()[3].type);
  return b;
}

std::vector<uint8_t> make_good_file() {
  switch (FUZZ_READER) {
    case 0: return kit_eset_pack(kit_default_esets());
    case 1: return kit_typepack(kit_default_typepack());
    case 2: return kit_types();
    case 3: return kit_motions();
    default: return kit_model();
  }
}
const std::vector<uint8_t> &good_file() {
  static const std::vector<uint8_t> b = make_good_file();
  return b;
}

std::vector<uint8_t> input_file(const uint8_t *data, size_t size) { return fuzz_patched_input(good_file(), data, size); }

int read(int (*reader)(const char *, const uint8_t *, size_t), const std::vector<uint8_t> &b) {
  const uint8_t *copy = load_arena_copy(b.data(), b.size());
  return copy ? reader("fuzz.bin", copy, b.size()) : 0;
}

void play_everything() {
  for (int i = 0; i < model_type_count(); i++) {
    model_object *o = obj_create_by_type(model_type_get(i)->name);
    if (!o) continue;
    for (int m = 0; m < motion_data_count(); m++) {
      motion_data *md = motion_data_get(m);
      if (md->type != o->type->anime || !md->name) continue;
      motion_task *t = motion_play(o, md->name);
      motion_set_mirror_mode(o, t, m & 3);
      motion_set_root_trans_mode(o, t, 3);
      motion_set_root_rot_mode(o, t, 1 + (m & 3));
      motion_add_layer(o, o->first_channel, md->name, 2, 4, 0.5f, "UPPER");
      for (int k = 0; k < 3; k++) obj_update_all();
      pose p;
      motion_calc_root_step(o, nullptr, &p);
    }
    obj_add_hit_spheres(o, nullptr, 1);
    matrix44 mm;
    obj_get_null_matrix(o, "S_OFFSET", &mm);
    obj_draw(o);
    obj_delete(o);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  mtx_init_dispatch();
  fatal_reset_for_tests();
  load_reset_tables();
  load_reset_objects();
  const std::vector<uint8_t> b = input_file(data, size);
  switch (FUZZ_READER) {
    case 0: read(load_parse_eset_pack, b); break;
    case 1: read(load_parse_typepack, b); break;
    case 2:
      if (read(load_parse_anime_types, b)) read(load_parse_motions, kit_motions());
      break;
    case 3:
      read(load_parse_anime_types, kit_types());
      read(load_parse_motions, b);
      read(load_parse_model_type, kit_model());
      break;
    default:
      read(load_parse_anime_types, kit_types());
      read(load_parse_motions, kit_motions());
      read(load_parse_model_type, b);
      break;
  }
  play_everything();
  return 0;
}

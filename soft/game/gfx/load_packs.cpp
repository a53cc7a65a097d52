// The loader's questions to the pack list and the model loader.
#include "gfx/load_local.h"
#include "gfx/model_table.h"
#include "gfx/obj_draw.h"

int load_pack_count() { return mdl_get_pack_count(); }
const char *load_pack_name(int pack) { return mdl_get_pack_name(pack); }
const char *load_pack_type_file(int pack) {
  const char *name = mdl_get_pack_name(pack);
  return name ? mdl_get_extra_file_name(name) : nullptr;
}
int load_find_pack(const char *name) { return mdl_find_pack(name); }
void load_request_pack(int pack) { mdl_request_load(pack); }
int load_pack_done() { return mdl_is_load_done(); }
int load_wait_pack(int pack) { return pack >= 0 && mdl_load_pack_wait(pack) == 1 ? 1 : 0; }
void obj_set_palette(const matrix44 *palette, int count) { mdl_set_matrix_palette(palette, count); }

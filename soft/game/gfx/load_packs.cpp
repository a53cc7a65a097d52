// The loader's questions to the pack list and the model loader. The pack list is not built yet:
// it has no packs, so the loads it would wait for are done at once.
#include "gfx/load_local.h"
#include "gfx/obj_draw.h"

int load_pack_count() { return 0; }
const char *load_pack_name(int) { return nullptr; }
const char *load_pack_type_file(int) { return nullptr; }
int load_find_pack(const char *) { return -1; }
void load_request_pack(int) {}
int load_pack_done() { return 1; }
int load_wait_pack(int) { return 1; }
void obj_set_palette(const matrix44 *, int) {}

// Model files and the pack list: the name index built by "MODELNAME" and model look-up.
#pragma once
#include <cstdint>

using model_handle = int32_t;

constexpr uint32_t mdl_flag_no_fog = 0x20000, mdl_flag_no_cull = 0x80000, mdl_flag_vertex_color = 0x200000;

void mdl_init_name_index();    // starts building the index
int mdl_is_name_index_ready(); // 1 when ready
model_handle mdl_find_model(const char *pack, const char *name);
model_handle mdl_lookup_model(const char *pack, const char *name);  // texture list; 0 when absent

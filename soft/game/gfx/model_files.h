// Model files and the pack list: the name index built by "MODELNAME" and model look-up.
#pragma once
#include <cstdint>

using model_handle = int32_t;

void mdl_init_name_index();    // starts building the index
int mdl_is_name_index_ready(); // 1 when ready
model_handle mdl_find_model(const char *pack, const char *name);

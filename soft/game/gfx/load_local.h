// Internals of the data loader: the pack-list side it asks the model tables about.
#pragma once
#include "gfx/model_files.h"

int load_pack_count();
const char *load_pack_name(int pack);
const char *load_pack_type_file(int pack);  // the pack's model type file, null without one
int load_find_pack(const char *name);       // -1 when the pack list lacks it
void load_request_pack(int pack);
int load_pack_done();            // 1 when the last request completed
int load_wait_pack(int pack);    // 1 loaded, 0 failed (yields until then)

// Empties the loaded tables and the arena's bump pointer without clearing the arena (tests and
// fuzzers run many files through the readers).
void load_reset_tables();

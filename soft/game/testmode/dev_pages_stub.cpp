// Minimal bodies of the developer pages until they land: each shows its caption and ends on
// P3 START.
#include "testmode/dev_tools.h"
#include "testmode/test_mode_local.h"

namespace {
const char *g_caption = "";
int32_t page_frame(const char *caption) {
  g_caption = caption;
  tm_cell(20, 10, kTmWhite, "%s", g_caption);
  return tm_in().switch_pressed(4) ? 1 : 0;
}
#define DEV_PAGE(fn, caption) \
  int32_t fn() { return page_frame(caption); }
DEV_PAGE(checker_run, "CHECKER")
#undef DEV_PAGE
}  // namespace

void dev_model_checker_init() {}
int32_t dev_model_checker_run() { return checker_run(); }
void dev_model_checker_exit() {}
void dev_stage_checker_init() {}
int32_t dev_stage_checker_run() { return checker_run(); }
void dev_checker_exit() {}
void dev_texture_checker_init() {}
int32_t dev_texture_checker_run() { return checker_run(); }
void dev_texture_checker_exit() {}

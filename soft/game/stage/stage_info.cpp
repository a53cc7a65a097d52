// Stage environment files (the stage map work fills the readers).
#include "stage/stage_info.h"

void stage_info_load_all() {}
void stage_env_update() {}

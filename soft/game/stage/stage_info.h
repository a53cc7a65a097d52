// Stage environment files: read for every stage when the renderer starts.
#pragma once

void stage_info_load_all();  // stages 0..19
void stage_env_update();  // steps the environment transitions, once per frame

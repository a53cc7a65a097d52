// Stage environment files: read for every stage when the renderer starts.
#pragma once

void stage_info_load_all();  // stages 0..19
void stage_env_update();  // steps the environment transitions, once per frame
// The environment block in force: its first four floats are the edge filter's parameters
// (the parameter word as a float, then the grey level three times). Null while none is loaded.
const float *stage_env_get_state();

// Stage environment files: read for every stage when the renderer starts.
#pragma once

void stage_info_load_all();  // stages 0..19

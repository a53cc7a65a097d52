// The animation work areas of the stage framework, cleared before play.
#pragma once

// Resets the 4x4 matrix stack. "MAIN LOOP" thread.
void obj_reset_anim_work();

// The animation checker of the developer menu ("ANIME_CHECK"): one object of a chosen model type
// plays a chosen motion, with four text panels. Up and down step the types, left and right the
// motions, space restarts the motion, escape ends it.
#pragma once

void anim_checker_init();
int anim_checker_run();  // non-zero when done
void anim_checker_exit();
// One key press (virtual-key code), as anim_checker_run takes them from the keyboard.
void anim_checker_key(int vk);

// Stand-in for the sound interface's coin sound until the sound interface provides it; its
// definition takes over at link time.
__attribute__((weak)) void snd_play_se_always(int) {}

// The game's sound interface over the sound library: the SOUND task, the attract-cycle silence,
// the memory of the playing music, and the developer screen "[ SOUND CHECK ]".
// "MAIN LOOP" only.
#pragma once
#include <cstdint>
struct task_node;

constexpr int32_t kSndBgmNone = 0xEFFF;

struct sound_state {
  int32_t current_bgm;   // kSndBgmNone when none
  int32_t enabled;       // 1: effects and music may play
  uint8_t options[4];    // sound_options as at the last snd_apply_settings: attract mode, volume
};
const sound_state &snd_get_state();

// The SOUND task (always-run 0x5002): starts the library, checks it every frame (fatal
// 5-1040-0000 / 5-1040-0001), releases it in the closing frame.
int32_t task_sound_step(task_node *node);

void snd_apply_settings();            // options from the settings block, master volume, stop all
void snd_set_attract_cycle(int cycle);  // -1 outside the attract cycle
int snd_is_enabled();
int snd_play_se(int id);              // the enable flag
void snd_play_se_ex(int id, int a, int b);
void snd_play_se_always(int id);      // the coin sound, the test mode
void snd_play_bgm(int id);
int snd_play_bgm_ex(int id, int a, int b);  // the enable flag
void snd_play_bgm_always(int id);
void snd_stop_all();
void snd_stop_effects();
void snd_stop_bgm();
void snd_reset_bgm();

// The developer screen "[ SOUND CHECK ]": init sets the volume value to 4, the rest to 0; run
// draws it and reads its inputs, 0 to stay, non-zero when it ends (P1 START or SPACE).
void snd_check_init();
int snd_check_run();

// What the sound interface needs from modules built beside it; each row has a default that
// works alone (noted), and the program replaces rows once those modules are linked in.
struct snd_links {
  uint32_t (*options_word)();          // sound_options, byte 0 first; default the live settings
  void (*io_reset_seq)();              // main I/O board command sequence; default no-op
  int (*io_seq_output)(int control);   // the output sequence: 1 done; default 1
  void (*text_locate)(int column, int row);  // default the bitmap text's cursor text
  void (*text_set_color)(uint32_t argb);
  void (*text_print)(const char *text);      // at the cursor; '\n' returns to the margin
  int (*switch_pressed)(int sw);       // logical switch went down this frame; default 0
  int (*key_pressed)(int vk);          // default sys_key_pressed
  int (*key_down)(int vk);             // default sys_key_down
};
// Replaces the non-null rows; null restores every default.
void snd_set_links(const snd_links *links);

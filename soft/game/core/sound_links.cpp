// The sound interface's links to neighbouring modules, with their stand-alone defaults.
#include <cstdint>

#include "core/settings.h"
#include "core/sound_local.h"
#include "core/window.h"
#include "gfx/text.h"
#include "io/dio.h"
#include "io/input.h"

namespace {

uint32_t live_options() { return cfg_get_u32(cfg_get_block(), kCfgSoundOptions); }
void print(const char *text) { text_printf("%s", text); }

const snd_links kDefaults = {
    /*options_word*/ live_options,
    /*io_reset_seq*/ dio_reset_boot_seq,
    /*io_seq_output*/ dio_seq_output,
    /*text_locate*/ text_locate,
    /*text_set_color*/ text_set_color,
    /*text_print*/ print,
    /*switch_pressed*/ input_switch_pressed,
    /*key_pressed*/ sys_key_pressed,
    /*key_down*/ sys_key_down,
};

snd_links g_links = kDefaults;

template <typename T>
void take(T &dst, T src) {
  if (src) dst = src;
}

}  // namespace

const snd_links &snd_links_get() { return g_links; }

void snd_set_links(const snd_links *l) {
  if (!l) {
    g_links = kDefaults;
    return;
  }
  take(g_links.options_word, l->options_word);
  take(g_links.io_reset_seq, l->io_reset_seq);
  take(g_links.io_seq_output, l->io_seq_output);
  take(g_links.text_locate, l->text_locate);
  take(g_links.text_set_color, l->text_set_color);
  take(g_links.text_print, l->text_print);
  take(g_links.switch_pressed, l->switch_pressed);
  take(g_links.key_pressed, l->key_pressed);
  take(g_links.key_down, l->key_down);
}

// Private to the sound interface: the links table in use.
#pragma once
#include "core/sound.h"

const snd_links &snd_links_get();

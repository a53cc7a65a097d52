// Data-kit writer of the sound bank (data/sound).
#include "tools/datakit/datakit.h"
#include "tools/datakit/sound_wav.h"

namespace {
int write_sound(const datakit_context &ctx) { return sound_bank_write(ctx.data_dir() / "sound"); }
}  // namespace

DATAKIT_WRITER("sound", write_sound);

// Registers the character data writer.
#include "tools/datakit/anime_kit.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/model_kit.h"

namespace {
int write_anime(const datakit_context &ctx) { return kit_write_anime_files(ctx.data_dir()) ? 0 : -1; }
// After "model": the pack list again, with the character packs and the weapons.
int write_character_packs(const datakit_context &ctx) { return kit_write_model_tree(ctx.data_dir(), kit_game_packs()) ? 0 : -1; }
}  // namespace
DATAKIT_WRITER("anime", write_anime);
DATAKIT_WRITER("model_chars", write_character_packs);

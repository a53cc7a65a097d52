// Registers the character data writer.
#include "tools/datakit/anime_kit.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/model_kit.h"

bool kit_write_anime_tree(const std::filesystem::path &data_dir) {
  bool ok = datakit_write_file(data_dir / "eset" / "eset_pack.bin", kit_eset_pack(kit_default_esets()));
  ok = ok && datakit_write_file(data_dir / "model" / "typepack.bin", kit_typepack(kit_default_typepack()));
  const auto types = kit_default_anime_types();
  ok = ok && datakit_write_file(data_dir / "anime" / "anime_type.bin", kit_anime_type_file(types));
  for (size_t i = 0; ok && i < types.size(); i++)
    ok = datakit_write_file(data_dir / "anime" / ("adata_type_" + types[i].name + ".bin"),
                            kit_motion_file(kit_default_motions(static_cast<int>(i))));
  for (auto &t : kit_default_model_types())
    if (ok) ok = datakit_write_file(data_dir / "model" / kit_type_file_name(t.name), kit_model_type_file(t.type));
  return ok;
}

namespace {
int write_anime(const datakit_context &ctx) { return kit_write_anime_tree(ctx.data_dir()) ? 0 : -1; }
// After "model": the pack list again, with the character packs and the weapons.
int write_character_packs(const datakit_context &ctx) { return kit_write_model_tree(ctx.data_dir(), kit_game_packs()) ? 0 : -1; }
}  // namespace
DATAKIT_WRITER("anime", write_anime);
DATAKIT_WRITER("model_chars", write_character_packs);

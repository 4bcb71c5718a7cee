// FEDS: {word 0, N, N entry offsets}, then the entries {name, JSON}.
#include "tools/gamedata/GameDataEffectEncode.h"

namespace
{

// Writes the effect table as label references and then the entries they point to, in two passes
// over the same indexes joined by EntryLabel.
const std::string kLabelPrefix = std::string(kGameDataInternalLabel) + "FEDS.";

std::string EntryLabel(size_t index)
{
    return kLabelPrefix + "entry." + std::to_string(index);
}

} // namespace

CGameDataBlock GameDataEncode_Effects(const GameDataEffects& effects)
{
    CGameDataBlock block;
    block.U32(effects.word0);
    block.U32(static_cast<uint32_t>(effects.entries.size()));
    // Every entry gets a reference, since this list has no empty slots; an empty list leaves just
    // the two leading words.
    for (size_t i = 0; i < effects.entries.size(); i++)
        block.LabelRef(EntryLabel(i), "FEDS");
    for (size_t i = 0; i < effects.entries.size(); i++)
    {
        const GameDataEffect& entry = effects.entries[i];
        block.Label(EntryLabel(i));
        block.String(entry.name, "FEDS entry " + std::to_string(i) + " name");
        block.String(entry.json, "FEDS entry " + std::to_string(i) + " description");
    }
    return block;
}

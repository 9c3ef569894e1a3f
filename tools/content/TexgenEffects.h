#pragma once
// The texture tool's "effects" mode: the effect sprites, the monsters'
// portraits, the inventory's and the barber's pictures and the battle
// scenery, painted from distance fields into <folder>/Textures/.

#include <filesystem>

bool WriteEffects(const std::filesystem::path& folder);

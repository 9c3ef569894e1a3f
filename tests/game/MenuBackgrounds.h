#pragma once
// The town's eight backgrounds with their alphas, which entering "MainMenu"
// loads (and must find): one-pixel pictures in a test's content folder.

#include "tests/media/PictureTestUtil.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace game_test
{
inline void WriteMenuBackgrounds(const std::filesystem::path& root)
{
    std::filesystem::create_directories(root / "Textures");
    for (int n = 1; n <= 8; ++n)
    {
        const std::string number = std::to_string(n);
        picture_test::WritePng(root / "Textures" / ("MainMenu" + number + ".jpg"), {0x406080u}, 1, 1);
        // The alpha needs a channel of its own: a 32-bit TGA pixel.
        const char alpha[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 8, '\xff', '\xff', '\xff', '\xff'};
        std::ofstream(root / "Textures" / ("MainMenuA" + number + ".dds"), std::ios::binary)
            .write(alpha, sizeof alpha);
    }
}
} // namespace game_test

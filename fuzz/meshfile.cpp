// A mesh file over arbitrary bytes: the frame tree, the animation sets with
// their keys and the skins, then an instance bound to it playing every
// animation at a few times, including far past and before the start. The same
// bytes as a shadow mesh must give faces that index its positions.

#include "common/directx/MeshFile.h"
#include "common/directx/MeshInstance.h"
#include "common/directx/ShadowVolume.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ShadowMesh shadow;
    if (shadow.Load(data, size, nullptr))
        for (uint16_t index : shadow.faces)
            if (index >= shadow.positions.size())
                std::abort();
    MeshFile file;
    if (!file.ParseX(data, size, nullptr, nullptr))
        return 0;
    MeshInstance instance;
    instance.Bind(&file);
    for (int i = 0; i < file.GetAnimationSetCount(); ++i)
    {
        instance.SetAnimationByIndex(i, nullptr, nullptr, 0.0f);
        for (float seconds : {0.0f, 0.37f, 1.0f, 59.0f, 3e38f, -2.5f})
        {
            instance.SetTime(seconds);
            instance.AdvanceAlphas(0.25f);
            instance.UpdateWorld();
            if (!std::isfinite(instance.GetTime()))
                std::abort();
        }
    }
    return 0;
}

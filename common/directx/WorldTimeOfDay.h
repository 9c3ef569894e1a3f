#pragma once
// The scene lighting of the 3D world: the sun and two accent lights, the
// ambient and shadow colours, fog, and the sky and horizon settings of one
// named block of the lighting definition "SkySunAndHorizon".

#include "common/Array.h"
#include "common/String.h"
#include "common/ValueTypes.h"
#include "common/directx/Light.h"
#include "common/directx/RenderBuffers.h"
#include "common/directx/TextureRef.h"

class FogMode;
class Stream;

class WorldTimeOfDay
{
  public:
    WorldTimeOfDay();
    virtual ~WorldTimeOfDay() = default;
    WorldTimeOfDay(const WorldTimeOfDay&) = delete;
    WorldTimeOfDay& operator=(const WorldTimeOfDay&) = delete;

    bool SetOwner(TimeOfDayOwner* engine);
    // Reads the block of that name; with collectNames the names of every block are
    // gathered first. A missing file or an incomplete block ends the process.
    bool Load(const String& timeOfDay, bool collectNames);
    void SetTimeOfDay(const String& timeOfDay);
    void Apply(bool lightsOn, bool fogOn);
    void SetLightingAndFog(bool lightsOn, bool fogOn);
    void UpdateLightDirections();
    void OnDeviceLost();
    void OnDeviceReset();
    // The three lights' locators at one position.
    void DrawLightBoxes(const Vec3& position);
    void DestroyLightBoxes();

    const Vec3& GetSunDirection() const { return sun.GetDirection(); }
    Color GetShadowColor() const { return shadowColour; }
    Color GetFogColor() const { return fogColour; }
    Color GetAmbientColor() const { return ambient; }
    String GetTimeOfDayName(int index) const { return names[index]; }
    int GetTimeOfDayCount() const { return names.GetCount(); }
    const String& GetName() const { return name; }
    const Light& GetSun() const { return sun; }
    const Light& GetAccent1() const { return accent1; }
    const Light& GetAccent2() const { return accent2; }
    const FogMode& GetFogMode() const { return *fogMode; }
    float GetFogStart() const { return fogStart; }
    float GetFogEnd() const { return fogEnd; }
    float GetFogDensity() const { return fogDensity; }
    const TextureRef& GetSkyTexture() const { return skyTexture; }
    const TextureRef& GetHorizonTexture() const { return horizonTexture; }
    bool IsSkyRebuildNeeded() const { return skyRebuild != 0; }
    bool IsHorizonRebuildNeeded() const { return horizonRebuild != 0; }

    // The sky and horizon numbers, kept as read.
    struct SkyNumbers
    {
        float posHighY = 0, posLowY = 0, posFarZ = 0, posNearZ = 0, sizeX = 0;
        float repeatCount = 1, topV = 0, bottomV = 1;
    };
    struct HorizonNumbers
    {
        float posY = 0, posZ = 0, sizeX = 0, sizeY = 0;
        float repeatCount = 1, topV = 0, bottomV = 1;
    };
    const SkyNumbers& GetSky() const { return sky; }
    const HorizonNumbers& GetHorizon() const { return horizon; }

  private:
    bool ReadBlocks(Stream& stream, bool collectNames);

    TimeOfDayOwner* owner = nullptr;
    String name;
    Array<String> names{320, 16};
    Light sun;
    Light accent1;
    Light accent2;
    Color ambient{55, 51, 43};
    Color shadowColour{0, 0, 92};
    const FogMode* fogMode;
    Color fogColour{0, 0, 0};
    float fogStart = 0, fogEnd = 0, fogDensity = 0;
    TextureRef skyTexture;
    uint8_t skyRebuild = 1;
    VertexBuffer skyBuffer;
    SkyNumbers sky;
    TextureRef horizonTexture;
    uint8_t horizonRebuild = 1;
    VertexBuffer horizonBuffer;
    HorizonNumbers horizon;
    // Texture names of the block read last.
    String skyName, horizonName;
};

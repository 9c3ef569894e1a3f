/*
 * Loads one named lighting block from a definition resource and applies it to the device as three
 * lights, an ambient colour and fog. SetOwner comes first, because the resources, textures and
 * graphics are all reached through the owner. Load then parses the blocks, fetches the sky and
 * horizon textures and refreshes the light directions; Apply pushes the result to the device, and
 * SetLightingAndFog can switch lights and fog afterwards without loading again.
 */
#include "common/directx/WorldTimeOfDay.h"

#include "common/Errors.h"
#include "common/ResourceFile.h"
#include "common/ResourceSystem.h"
#include "common/Stream.h"
#include "common/directx/Graphics.h"
#include "common/directx/GraphicsConstants.h"
#include "common/directx/Texture.h"

// These values hold until a block is read. fogMode must point at a mode from the start, since
// GetFogMode and SetLightingAndFog dereference it unchecked.
WorldTimeOfDay::WorldTimeOfDay()
    : name("Afternoon"), sun("SunLight", "VozIdoraSunLightBox"),
      accent1("AccentLight1", "VozIdoraAccentLight1Box"), accent2("AccentLight2", "VozIdoraAccentLight2Box"),
      fogMode(&FogMode::None)
{
    sun.Set(25, 30, ColorF(1, 1, 1, 1));
    accent1.Set(0, 140, ColorF(0.25f, 0.25f, 0.31f, 1));
    accent2.Set(19, 210, ColorF(0.12f, 0.12f, 0.1f, 1));
}

bool WorldTimeOfDay::SetOwner(TimeOfDayOwner* engine)
{
    owner = engine;
    sun.SetOwner(engine);
    accent1.SetOwner(engine);
    accent2.SetOwner(engine);
    return true;
}

// The five sky placement numbers stand once ahead of the blocks. Each block is then parsed into
// the same members, so stopping at the wanted name is what leaves its values in place. With blocks
// A, B and C and the name B, C is never read; a collecting pass reads all three.
bool WorldTimeOfDay::ReadBlocks(Stream& stream, bool collectNames)
{
    stream.ReadFloat("SkyPosHighY", sky.posHighY);
    stream.ReadFloat("SkyPosLowY", sky.posLowY);
    stream.ReadFloat("SkyPosFarZ", sky.posFarZ);
    stream.ReadFloat("SkyPosNearZ", sky.posNearZ);
    stream.ReadFloat("SkySizeX", sky.sizeX);
    bool ok = true;
    while (ok)
    {
        // Zeroed for each block, because an empty name after a failed read is how the end of the
        // file is recognised.
        char blockName[Stream::kStringTokenLimit + 1] = {};
        String fogName;
        skyName = String();
        horizonName = String();
        fogColour = Color(0, 0, 0);
        fogStart = fogEnd = fogDensity = 0;
        // Short-circuits at the first failure. A block that breaks off after its name leaves
        // blockName filled, so it counts as an error and not as the end.
        ok = stream.ReadToken(blockName, sizeof blockName) && stream.ReadBlockBegin() &&
             ambient.Read(stream, "AmbientLightColor") && sun.Read(stream) && accent1.Read(stream) &&
             accent2.Read(stream) && shadowColour.Read(stream, "ShadowColor");
        if (!ok && blockName[0] == 0)
        {
            ok = true; // the end of the file
            break;
        }
        // The results of these reads are ignored: from here on only the closing of the block can
        // turn ok false.
        stream.ReadString("Fog", fogName);
        fogColour.Read(stream, "FogColor");
        stream.ReadFloat("FogStart", fogStart);
        stream.ReadFloat("FogEnd", fogEnd);
        stream.ReadFloat("FogDensity", fogDensity);
        stream.ReadString("Sky", skyName);
        stream.ReadFloat("SkyRepeatCount", sky.repeatCount);
        stream.ReadFloat("SkyTopV", sky.topV);
        stream.ReadFloat("SkyBottomV", sky.bottomV);
        stream.ReadString("Horizon", horizonName);
        stream.ReadFloat("HorizonRepeatCount", horizon.repeatCount);
        stream.ReadFloat("HorizonTopV", horizon.topV);
        stream.ReadFloat("HorizonBottomV", horizon.bottomV);
        stream.ReadFloat("HorizonPosY", horizon.posY);
        stream.ReadFloat("HorizonPosZ", horizon.posZ);
        stream.ReadFloatPair("HorizonSizeXY", horizon.sizeX, horizon.sizeY);
        ok = ok && stream.ReadBlockEnd();
        fogMode = &FogMode::FromName(fogName);
        if (collectNames)
            names.Add(String(blockName));
        else if (name == blockName)
            break;
    }
    return ok;
}

// Old texture handles and numbers are dropped first, so a block without a sky or horizon name ends
// up with a null texture.
bool WorldTimeOfDay::Load(const String& timeOfDay, bool collectNames)
{
    name = timeOfDay;
    skyTexture = nullptr;
    skyRebuild = 1;
    sky = SkyNumbers();
    horizonTexture = nullptr;
    horizonRebuild = 1;
    horizon = HorizonNumbers();
    if (collectNames)
        names.Clear(false);
    ResourceSystem* resources = owner != nullptr ? owner->GetResourceSystem() : nullptr;
    ResourceFile* file = resources != nullptr ? resources->OpenResource(ResDef, "SkySunAndHorizon") : nullptr;
    bool ok = file != nullptr && file->OpenRead();
    if (ok)
        ok = ReadBlocks(*file, collectNames);
    // The code below depends on this report not returning: it uses file and owner without a null
    // check.
    if (!ok)
        // The report puts a space between the message and the file name.
        ReportDefinitionError(
            String(("Unable to read '" + std::string(name.c_str()) + "' World Default Light from").c_str()),
            nullptr, "WorldTimeOfDay.def");
    file->Close();
    // The collecting pass ran past the wanted block to the end of the file, so a second pass reads
    // again and stops at it. The name is passed as a fresh String because Load assigns its
    // argument to the name member.
    if (collectNames)
        return Load(String(name.c_str()), false);
    TextureManager* textures = owner->GetTextureManager();
    if (textures != nullptr)
    {
        if (!skyName.IsEmpty())
            skyTexture = textures->GetTextureByName(skyName);
        if (!horizonName.IsEmpty())
            horizonTexture = textures->GetTextureByName(horizonName);
    }
    UpdateLightDirections();
    return ok;
}

void WorldTimeOfDay::SetTimeOfDay(const String& timeOfDay)
{
    Load(timeOfDay, false);
}

// The light numbers 0 to 2 used here must match the loop in SetLightingAndFog, which enables or
// disables them.
void WorldTimeOfDay::Apply(bool lightsOn, bool fogOn)
{
    Graphics* graphics = owner != nullptr ? owner->GetGraphics() : nullptr;
    if (graphics == nullptr)
        return;
    sun.Apply(0);
    accent1.Apply(1);
    accent2.Apply(2);
    graphics->SetLighting(true);
    graphics->SetAmbient(ambient);
    SetLightingAndFog(lightsOn, fogOn);
}

void WorldTimeOfDay::SetLightingAndFog(bool lightsOn, bool fogOn)
{
    Graphics* graphics = owner != nullptr ? owner->GetGraphics() : nullptr;
    if (graphics == nullptr)
        return;
    for (int i = 0; i < 3; ++i)
        graphics->EnableLight(i, lightsOn);
    // With the lights off, lighting itself is not disabled here; full white ambient takes their
    // place. This also overrides the ambient colour that Apply has just set.
    graphics->SetAmbient(lightsOn ? ambient : Color(255, 255, 255));
    // Fog needs both the caller's consent and a block whose mode is not None.
    if (fogOn && *fogMode != FogMode::None)
        graphics->SetFog(true, fogColour, *fogMode, fogStart, fogEnd, fogDensity);
    else
        graphics->SetFogEnable(false);
}

void WorldTimeOfDay::UpdateLightDirections()
{
    sun.UpdateDirection();
    accent1.UpdateDirection();
    accent2.UpdateDirection();
}

void WorldTimeOfDay::OnDeviceLost()
{
    sun.OnDeviceLost();
    accent1.OnDeviceLost();
    accent2.OnDeviceLost();
    // Nothing builds the sky and horizon geometry yet; it is kept empty and flagged.
    skyBuffer.Clear();
    // The flag stays set after a device reset too, since OnDeviceReset only forwards to the
    // lights.
    skyRebuild = 1;
    horizonBuffer.Clear();
    horizonRebuild = 1;
}

void WorldTimeOfDay::OnDeviceReset()
{
    sun.OnDeviceReset();
    accent1.OnDeviceReset();
    accent2.OnDeviceReset();
}

void WorldTimeOfDay::DrawLightBoxes(const Vec3& position)
{
    sun.DrawBox(position);
    accent1.DrawBox(position);
    accent2.DrawBox(position);
}

void WorldTimeOfDay::DestroyLightBoxes()
{
    sun.DestroyBox();
    accent1.DestroyBox();
    accent2.DestroyBox();
}

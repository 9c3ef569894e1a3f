#pragma once
// The named constants that render-state operations take instead of bare
// numbers. TextureOp and FogMode constants are compared by identity (two
// texture operations share one device value); the other kinds carry only
// their device value.

#include "platform/d3d/Device.h"

#include <cstdint>

class String;

class TextureOp
{
  public:
    static const TextureOp Disable;
    static const TextureOp SelectTexture;
    static const TextureOp SelectCurrent;
    static const TextureOp Modulate;
    static const TextureOp Modulate2X;
    static const TextureOp Blend;
    static const TextureOp BlendPreModulated;
    static const TextureOp Add;

    // Case-sensitive; any other text gives SelectTexture.
    static const TextureOp& FromName(const String& name);
    static const TextureOp& FromName(const char* name);
    // Knows Disable, SelectTexture, Modulate, Blend, BlendPreModulated and Add;
    // any other value gives SelectTexture.
    static const TextureOp& FromValue(uint32_t value);

    uint32_t GetValue() const { return value; }
    const char* GetName() const { return name; }
    bool operator==(const TextureOp& other) const { return this == &other; }
    bool operator!=(const TextureOp& other) const { return this != &other; }

    TextureOp(const TextureOp&) = delete;
    TextureOp& operator=(const TextureOp&) = delete;

  private:
    constexpr TextureOp(uint32_t code, const char* label) : value(code), name(label) {}

    uint32_t value;
    const char* name;
};

class FogMode
{
  public:
    static const FogMode None;
    static const FogMode Linear;
    static const FogMode Exp;
    static const FogMode Exp2;

    // Case-sensitive; any other text gives None.
    static const FogMode& FromName(const String& name);
    static const FogMode& FromName(const char* name);
    static const FogMode& FromValue(uint32_t value);

    uint32_t GetValue() const { return value; }
    const char* GetName() const { return name; }
    bool operator==(const FogMode& other) const { return this == &other; }
    bool operator!=(const FogMode& other) const { return this != &other; }

    FogMode(const FogMode&) = delete;
    FogMode& operator=(const FogMode&) = delete;

  private:
    constexpr FogMode(uint32_t code, const char* label) : value(code), name(label) {}

    uint32_t value;
    const char* name;
};

struct FillMode
{
    uint32_t value;
    static const FillMode Solid, Wireframe, Point;
};

struct CullMode
{
    uint32_t value;
    static const CullMode CW, CCW, None;
};

struct ShadeMode
{
    uint32_t value;
    static const ShadeMode Gouraud, Phong, Flat;
};

struct TextureFilter
{
    uint32_t value;
    static const TextureFilter None, Point, Linear, Anisotropic, FlatCubic, GaussianCubic;
};

struct TextureAddress
{
    uint32_t value;
    static const TextureAddress Clamp, Wrap, Mirror, Border;
};

// A light in the device's layout; every constructor clears all fields first.
struct LightDesc : platform::d3d::Light
{
    LightDesc();
    // Directional: type 3, the way the light travels and its diffuse colour.
    LightDesc(const platform::Vector3& lightDirection, const platform::ColorValue& lightDiffuse);
    LightDesc(const platform::Vector3& lightDirection, const platform::ColorValue& lightDiffuse,
              const platform::ColorValue& lightSpecular);
    LightDesc(const platform::Vector3& lightDirection, const platform::ColorValue& lightDiffuse,
              const platform::ColorValue& lightSpecular, const platform::ColorValue& lightAmbient);
    // Point lights with attenuation 0, 1, 0.
    LightDesc(const platform::Vector3& lightPosition, float lightRange, const platform::ColorValue& lightDiffuse);
    LightDesc(const platform::Vector3& lightPosition, float lightRange, const platform::ColorValue& lightDiffuse,
              const platform::ColorValue& lightSpecular);

  private:
    void Clear();
};

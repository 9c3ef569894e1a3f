/*
 * Defines the shared render-state constants, looks texture operations and fog modes up by name or
 * device value, and fills light records. A lookup walks a fixed list of pointers and hands back a
 * reference to the constant itself, which matters because TextureOp and FogMode compare by address
 * and cannot be copied. Unknown input ends in a fallback constant, not in an error. The shortest
 * directional and the shortest point constructor zero the light record and set its type; the
 * longer ones delegate to them and add colours on top.
 */
#include "common/directx/GraphicsConstants.h"

#include "common/String.h"

#include <cstring>

namespace d3d = platform::d3d;

namespace
{
// Compares text exactly with strcmp and returns the listed object by reference, so the result can
// be compared by address with the named constants. A null name skips the search, since strcmp must
// not be given one, and yields the fallback just as an unknown name does.
template <class Constant, size_t N>
const Constant& FindByName(const Constant* const (&all)[N], const char* name, const Constant& otherwise)
{
    if (name != nullptr)
    {
        for (const Constant* c : all)
        {
            if (std::strcmp(c->GetName(), name) == 0)
                return *c;
        }
    }
    return otherwise;
}

// Takes the first entry whose device value matches, so where two constants share a value the list
// decides which one can come back.
template <class Constant, size_t N>
const Constant& FindByValue(const Constant* const (&all)[N], uint32_t value, const Constant& otherwise)
{
    for (const Constant* c : all)
    {
        if (c->GetValue() == value)
            return *c;
    }
    return otherwise;
}
} // namespace

// constinit makes the compiler reject these unless they are initialised at compile time, so static
// initialisers in other sources can already use them, whatever order they run in.
constinit const TextureOp TextureOp::Disable(d3d::TextureOp::Disable, "Disable");
constinit const TextureOp TextureOp::SelectTexture(d3d::TextureOp::SelectArg1, "SelectTexture");
// Shares SelectArg1 with SelectTexture, so GetValue() cannot tell the two apart; the address and
// the name do.
constinit const TextureOp TextureOp::SelectCurrent(d3d::TextureOp::SelectArg1, "SelectCurrent");
constinit const TextureOp TextureOp::Modulate(d3d::TextureOp::Modulate, "Modulate");
constinit const TextureOp TextureOp::Modulate2X(d3d::TextureOp::Modulate2X, "Modulate2X");
constinit const TextureOp TextureOp::Blend(d3d::TextureOp::BlendTextureAlpha, "Blend");
constinit const TextureOp TextureOp::BlendPreModulated(d3d::TextureOp::BlendTextureAlphaPM,
                                                       "BlendPreModulated");
constinit const TextureOp TextureOp::Add(d3d::TextureOp::Add, "Add");

const TextureOp& TextureOp::FromName(const String& name)
{
    return FromName(name.c_str());
}

const TextureOp& TextureOp::FromName(const char* name)
{
    // A constant left out of this list could not be found by name and would resolve to
    // SelectTexture.
    static const TextureOp* const all[] = {&Disable,    &SelectTexture, &SelectCurrent,     &Modulate,
                                           &Modulate2X, &Blend,         &BlendPreModulated, &Add};
    return FindByName(all, name, SelectTexture);
}

const TextureOp& TextureOp::FromValue(uint32_t value)
{
    // SelectCurrent has the same value as SelectTexture, so a round trip through GetValue() turns
    // it into SelectTexture, which operator== treats as a different operation.
    static const TextureOp* const known[] = {&Disable, &SelectTexture,     &Modulate,
                                             &Blend,   &BlendPreModulated, &Add};
    return FindByValue(known, value, SelectTexture);
}

constinit const FogMode FogMode::None(d3d::Fog::None, "None");
constinit const FogMode FogMode::Linear(d3d::Fog::Linear, "Linear");
constinit const FogMode FogMode::Exp(d3d::Fog::Exp, "Exp");
constinit const FogMode FogMode::Exp2(d3d::Fog::Exp2, "Exp2");

namespace
{
// One list serves both lookups below, so a fog mode added here is found by name and by value
// alike.
const FogMode* const kFogModes[] = {&FogMode::None, &FogMode::Linear, &FogMode::Exp, &FogMode::Exp2};
} // namespace

const FogMode& FogMode::FromName(const String& name)
{
    return FromName(name.c_str());
}

const FogMode& FogMode::FromName(const char* name)
{
    return FindByName(kFogModes, name, None);
}

const FogMode& FogMode::FromValue(uint32_t value)
{
    return FindByValue(kFogModes, value, None);
}

constinit const FillMode FillMode::Solid{d3d::Fill::Solid};
constinit const FillMode FillMode::Wireframe{d3d::Fill::Wireframe};
constinit const FillMode FillMode::Point{d3d::Fill::Point};

constinit const CullMode CullMode::CW{d3d::Cull::CW};
constinit const CullMode CullMode::CCW{d3d::Cull::CCW};
constinit const CullMode CullMode::None{d3d::Cull::None};

constinit const ShadeMode ShadeMode::Gouraud{d3d::Shade::Gouraud};
constinit const ShadeMode ShadeMode::Phong{d3d::Shade::Phong};
constinit const ShadeMode ShadeMode::Flat{d3d::Shade::Flat};

constinit const TextureFilter TextureFilter::None{d3d::TextureFilter::None};
constinit const TextureFilter TextureFilter::Point{d3d::TextureFilter::Point};
constinit const TextureFilter TextureFilter::Linear{d3d::TextureFilter::Linear};
constinit const TextureFilter TextureFilter::Anisotropic{d3d::TextureFilter::Anisotropic};
constinit const TextureFilter TextureFilter::FlatCubic{d3d::TextureFilter::FlatCubic};
constinit const TextureFilter TextureFilter::GaussianCubic{d3d::TextureFilter::GaussianCubic};

constinit const TextureAddress TextureAddress::Clamp{d3d::TextureAddress::Clamp};
constinit const TextureAddress TextureAddress::Wrap{d3d::TextureAddress::Wrap};
constinit const TextureAddress TextureAddress::Mirror{d3d::TextureAddress::Mirror};
constinit const TextureAddress TextureAddress::Border{d3d::TextureAddress::Border};

void LightDesc::Clear()
{
    std::memset(static_cast<platform::d3d::Light*>(this), 0, sizeof(platform::d3d::Light));
}

LightDesc::LightDesc()
{
    Clear();
}

LightDesc::LightDesc(const platform::Vector3& lightDirection, const platform::ColorValue& lightDiffuse)
{
    Clear();
    type = platform::d3d::LightType::Directional;
    direction = lightDirection;
    diffuse = lightDiffuse;
}

// Delegation runs the clearing constructor first; the specular colour has to be set in the body,
// after it, or the clearing would wipe it.
LightDesc::LightDesc(const platform::Vector3& lightDirection, const platform::ColorValue& lightDiffuse,
                     const platform::ColorValue& lightSpecular)
    : LightDesc(lightDirection, lightDiffuse)
{
    specular = lightSpecular;
}

LightDesc::LightDesc(const platform::Vector3& lightDirection, const platform::ColorValue& lightDiffuse,
                     const platform::ColorValue& lightSpecular, const platform::ColorValue& lightAmbient)
    : LightDesc(lightDirection, lightDiffuse, lightSpecular)
{
    ambient = lightAmbient;
}

LightDesc::LightDesc(const platform::Vector3& lightPosition, float lightRange, const platform::ColorValue& lightDiffuse)
{
    Clear();
    type = platform::d3d::LightType::Point;
    position = lightPosition;
    range = lightRange;
    diffuse = lightDiffuse;
    // Direct3D divides a light's strength by a0 + a1*d + a2*d*d, so 0, 1, 0 gives a falloff of
    // 1/d: a quarter at distance 4.
    attenuation0 = 0.0f;
    attenuation1 = 1.0f;
    attenuation2 = 0.0f;
}

LightDesc::LightDesc(const platform::Vector3& lightPosition, float lightRange, const platform::ColorValue& lightDiffuse,
                     const platform::ColorValue& lightSpecular)
    : LightDesc(lightPosition, lightRange, lightDiffuse)
{
    specular = lightSpecular;
}

#pragma once
// Numeric constants of the graphics device. The values are the ones the
// media engine writes into render states, stage states, vertex formats and
// resource descriptions, so they are kept as plain integers the engine can
// store and compare.

#include <cstdint>

namespace platform::d3d
{

// Result of every device call. ResultName gives the text used in fatal messages.
enum class Result : int32_t
{
    Ok = 0,
    DeviceLost,
    DeviceNotReset,
    InvalidCall,
    NotAvailable,
    OutOfVideoMemory,
    DriverInternalError,
    OutOfMemory,
    InvalidData,
};

inline bool Succeeded(Result r)
{
    return r == Result::Ok;
}
inline bool Failed(Result r)
{
    return r != Result::Ok;
}
// "D3D_OK", "D3DERR_INVALIDCALL", ...
const char* ResultName(Result r);

// Surface, texture, depth and index formats.
enum class Format : uint32_t
{
    Unknown = 0,
    R8G8B8 = 20,
    A8R8G8B8 = 21,
    X8R8G8B8 = 22,
    R5G6B5 = 23,
    X1R5G5B5 = 24,
    A1R5G5B5 = 25,
    A4R4G4B4 = 26,
    R3G3B2 = 27,
    A8 = 28,
    X4R4G4B4 = 30,
    D32 = 71,
    D15S1 = 73,
    D24S8 = 75,
    D24X8 = 77,
    D24X4S4 = 79,
    D16 = 80,
    Index16 = 101,
    Index32 = 102,
    // Block-compressed, tagged by their four character codes.
    Dxt1 = 0x31545844,
    Dxt2 = 0x32545844,
    Dxt3 = 0x33545844,
    Dxt4 = 0x34545844,
    Dxt5 = 0x35545844,
};

enum class DeviceType : uint32_t
{
    Hal = 1,
    Reference = 2,
    Software = 3,
};

enum class ResourceType : uint32_t
{
    Surface = 1,
    Volume = 2,
    Texture = 3,
    VolumeTexture = 4,
    CubeTexture = 5,
    VertexBuffer = 6,
    IndexBuffer = 7,
};

enum class Pool : uint32_t
{
    Default = 0,
    Managed = 1,
    SystemMem = 2,
};

namespace Usage
{
constexpr uint32_t RenderTarget = 0x1;
constexpr uint32_t DepthStencil = 0x2;
constexpr uint32_t WriteOnly = 0x8;
constexpr uint32_t SoftwareProcessing = 0x10;
constexpr uint32_t DoNotClip = 0x20;
constexpr uint32_t Points = 0x40;
constexpr uint32_t Dynamic = 0x200;
} // namespace Usage

namespace LockFlag
{
constexpr uint32_t ReadOnly = 0x10;
constexpr uint32_t NoSysLock = 0x800;
constexpr uint32_t NoOverwrite = 0x1000;
constexpr uint32_t Discard = 0x2000;
} // namespace LockFlag

namespace ClearFlag
{
constexpr uint32_t Target = 0x1;
constexpr uint32_t ZBuffer = 0x2;
constexpr uint32_t Stencil = 0x4;
} // namespace ClearFlag

namespace CreateFlag
{
constexpr uint32_t FpuPreserve = 0x2;
constexpr uint32_t Multithreaded = 0x4;
constexpr uint32_t PureDevice = 0x10;
constexpr uint32_t SoftwareVertexProcessing = 0x20;
constexpr uint32_t HardwareVertexProcessing = 0x40;
constexpr uint32_t MixedVertexProcessing = 0x80;
} // namespace CreateFlag

enum class SwapEffect : uint32_t
{
    Discard = 1,
    Flip = 2,
    Copy = 3,
    CopyVsync = 4,
};

namespace PresentInterval
{
constexpr uint32_t Default = 0;
constexpr uint32_t One = 1;
constexpr uint32_t Two = 2;
constexpr uint32_t Immediate = 0x80000000u;
} // namespace PresentInterval

// Device capability bits the engine reads.
namespace DevCap
{
constexpr uint32_t HwTransformAndLight = 0x10000;
} // namespace DevCap

enum class PrimitiveType : uint32_t
{
    PointList = 1,
    LineList = 2,
    LineStrip = 3,
    TriangleList = 4,
    TriangleStrip = 5,
    TriangleFan = 6,
};

// Vertices a draw of `primitives` primitives consumes.
uint32_t VerticesForPrimitives(PrimitiveType type, uint32_t primitives);

// Transform slots: World, View, Projection, the texture transforms, and the
// blend matrices WorldMatrix(0..3) (WorldMatrix(0) is World).
enum class TransformType : uint32_t
{
    View = 2,
    Projection = 3,
    Texture0 = 16,
    Texture1 = 17,
    Texture2 = 18,
    Texture3 = 19,
    Texture4 = 20,
    Texture5 = 21,
    Texture6 = 22,
    Texture7 = 23,
    World = 256,
    World1 = 257,
    World2 = 258,
    World3 = 259,
};
constexpr TransformType WorldMatrix(uint32_t index)
{
    return static_cast<TransformType>(256 + index);
}

enum class RenderState : uint32_t
{
    ZEnable = 7,
    FillMode = 8,
    ShadeMode = 9,
    LinePattern = 10,
    ZWriteEnable = 14,
    AlphaTestEnable = 15,
    LastPixel = 16,
    SrcBlend = 19,
    DestBlend = 20,
    CullMode = 22,
    ZFunc = 23,
    AlphaRef = 24,
    AlphaFunc = 25,
    DitherEnable = 26,
    AlphaBlendEnable = 27,
    FogEnable = 28,
    SpecularEnable = 29,
    ZVisible = 30,
    FogColor = 34,
    FogTableMode = 35,
    FogStart = 36,   // float bits
    FogEnd = 37,     // float bits
    FogDensity = 38, // float bits
    EdgeAntialias = 40,
    ZBias = 47,
    RangeFogEnable = 48,
    StencilEnable = 52,
    StencilFail = 53,
    StencilZFail = 54,
    StencilPass = 55,
    StencilFunc = 56,
    StencilRef = 57,
    StencilMask = 58,
    StencilWriteMask = 59,
    TextureFactor = 60,
    Wrap0 = 128,
    Clipping = 136,
    Lighting = 137,
    Ambient = 139,
    FogVertexMode = 140,
    ColorVertex = 141,
    LocalViewer = 142,
    NormalizeNormals = 143,
    DiffuseMaterialSource = 145,
    SpecularMaterialSource = 146,
    AmbientMaterialSource = 147,
    EmissiveMaterialSource = 148,
    VertexBlend = 151,
    ClipPlaneEnable = 152,
    SoftwareVertexProcessing = 153,
    PointSize = 154,    // float bits
    PointSizeMin = 155, // float bits
    PointSpriteEnable = 156,
    PointScaleEnable = 157,
    MultisampleAntialias = 161,
    MultisampleMask = 162,
    PointSizeMax = 166, // float bits
    IndexedVertexBlendEnable = 167,
    ColorWriteEnable = 168,
    TweenFactor = 170,
    BlendOp = 171,
};
constexpr uint32_t RenderStateCount = 256;

enum class TextureStageState : uint32_t
{
    ColorOp = 1,
    ColorArg1 = 2,
    ColorArg2 = 3,
    AlphaOp = 4,
    AlphaArg1 = 5,
    AlphaArg2 = 6,
    TexCoordIndex = 11,
    AddressU = 13,
    AddressV = 14,
    BorderColor = 15,
    MagFilter = 16,
    MinFilter = 17,
    MipFilter = 18,
    MipMapLodBias = 19,
    MaxMipLevel = 20,
    MaxAnisotropy = 21,
    TextureTransformFlags = 24,
    AddressW = 25,
    ColorArg0 = 26,
    AlphaArg0 = 27,
    ResultArg = 28,
};
constexpr uint32_t StageStateCount = 32;
constexpr uint32_t MaxTextureStages = 8;
// Stages whose texture the GL pipeline samples.
constexpr uint32_t MaxSampledStages = 4;
constexpr uint32_t MaxLights = 8;

namespace TextureOp
{
constexpr uint32_t Disable = 1;
constexpr uint32_t SelectArg1 = 2;
constexpr uint32_t SelectArg2 = 3;
constexpr uint32_t Modulate = 4;
constexpr uint32_t Modulate2X = 5;
constexpr uint32_t Modulate4X = 6;
constexpr uint32_t Add = 7;
constexpr uint32_t AddSigned = 8;
constexpr uint32_t AddSigned2X = 9;
constexpr uint32_t Subtract = 10;
constexpr uint32_t AddSmooth = 11;
constexpr uint32_t BlendDiffuseAlpha = 12;
constexpr uint32_t BlendTextureAlpha = 13;
constexpr uint32_t BlendFactorAlpha = 14;
constexpr uint32_t BlendTextureAlphaPM = 15;
constexpr uint32_t BlendCurrentAlpha = 16;
} // namespace TextureOp

// Texture stage arguments, with the two modifier bits.
namespace TextureArg
{
constexpr uint32_t Diffuse = 0;
constexpr uint32_t Current = 1;
constexpr uint32_t Texture = 2;
constexpr uint32_t TFactor = 3;
constexpr uint32_t Specular = 4;
constexpr uint32_t Temp = 5;
constexpr uint32_t SelectMask = 0xF;
constexpr uint32_t Complement = 0x10;
constexpr uint32_t AlphaReplicate = 0x20;
} // namespace TextureArg

namespace TextureFilter
{
constexpr uint32_t None = 0;
constexpr uint32_t Point = 1;
constexpr uint32_t Linear = 2;
constexpr uint32_t Anisotropic = 3;
constexpr uint32_t FlatCubic = 4;
constexpr uint32_t GaussianCubic = 5;
} // namespace TextureFilter

namespace TextureAddress
{
constexpr uint32_t Wrap = 1;
constexpr uint32_t Mirror = 2;
constexpr uint32_t Clamp = 3;
constexpr uint32_t Border = 4;
constexpr uint32_t MirrorOnce = 5;
} // namespace TextureAddress

namespace TextureTransformFlags
{
constexpr uint32_t Disable = 0;
} // namespace TextureTransformFlags

namespace Blend
{
constexpr uint32_t Zero = 1;
constexpr uint32_t One = 2;
constexpr uint32_t SrcColor = 3;
constexpr uint32_t InvSrcColor = 4;
constexpr uint32_t SrcAlpha = 5;
constexpr uint32_t InvSrcAlpha = 6;
constexpr uint32_t DestAlpha = 7;
constexpr uint32_t InvDestAlpha = 8;
constexpr uint32_t DestColor = 9;
constexpr uint32_t InvDestColor = 10;
constexpr uint32_t SrcAlphaSat = 11;
constexpr uint32_t BothSrcAlpha = 12;
constexpr uint32_t BothInvSrcAlpha = 13;
} // namespace Blend

namespace BlendOp
{
constexpr uint32_t Add = 1;
constexpr uint32_t Subtract = 2;
constexpr uint32_t RevSubtract = 3;
constexpr uint32_t Min = 4;
constexpr uint32_t Max = 5;
} // namespace BlendOp

namespace Cmp
{
constexpr uint32_t Never = 1;
constexpr uint32_t Less = 2;
constexpr uint32_t Equal = 3;
constexpr uint32_t LessEqual = 4;
constexpr uint32_t Greater = 5;
constexpr uint32_t NotEqual = 6;
constexpr uint32_t GreaterEqual = 7;
constexpr uint32_t Always = 8;
} // namespace Cmp

namespace StencilOp
{
constexpr uint32_t Keep = 1;
constexpr uint32_t Zero = 2;
constexpr uint32_t Replace = 3;
constexpr uint32_t IncrSat = 4;
constexpr uint32_t DecrSat = 5;
constexpr uint32_t Invert = 6;
constexpr uint32_t Incr = 7; // wraps
constexpr uint32_t Decr = 8; // wraps
} // namespace StencilOp

namespace Cull
{
constexpr uint32_t None = 1;
constexpr uint32_t CW = 2;
constexpr uint32_t CCW = 3;
} // namespace Cull

namespace Fill
{
constexpr uint32_t Point = 1;
constexpr uint32_t Wireframe = 2;
constexpr uint32_t Solid = 3;
} // namespace Fill

namespace Shade
{
constexpr uint32_t Flat = 1;
constexpr uint32_t Gouraud = 2;
constexpr uint32_t Phong = 3;
} // namespace Shade

namespace Fog
{
constexpr uint32_t None = 0;
constexpr uint32_t Exp = 1;
constexpr uint32_t Exp2 = 2;
constexpr uint32_t Linear = 3;
} // namespace Fog

namespace ZBuffer
{
constexpr uint32_t False = 0;
constexpr uint32_t True = 1;
constexpr uint32_t UseW = 2;
} // namespace ZBuffer

namespace MaterialSource
{
constexpr uint32_t Material = 0;
constexpr uint32_t Color1 = 1;
constexpr uint32_t Color2 = 2;
} // namespace MaterialSource

namespace VertexBlendMode
{
constexpr uint32_t Disable = 0;
constexpr uint32_t Weights1 = 1;
constexpr uint32_t Weights2 = 2;
constexpr uint32_t Weights3 = 3;
constexpr uint32_t Tweening = 255;
constexpr uint32_t Weights0 = 256;
} // namespace VertexBlendMode

namespace ColorWrite
{
constexpr uint32_t Red = 1;
constexpr uint32_t Green = 2;
constexpr uint32_t Blue = 4;
constexpr uint32_t Alpha = 8;
constexpr uint32_t All = 15;
} // namespace ColorWrite

enum class LightType : uint32_t
{
    Point = 1,
    Spot = 2,
    Directional = 3,
};

// Flexible vertex format codes. Members follow in this order inside a vertex:
// position (XYZ, XYZRHW, or XYZ with 1-5 blend weights), normal, point size,
// diffuse (32-bit ARGB), specular (32-bit ARGB), texture coordinate sets.
namespace Fvf
{
constexpr uint32_t PositionMask = 0xE;
constexpr uint32_t Xyz = 0x2;
constexpr uint32_t XyzRhw = 0x4;
constexpr uint32_t XyzB1 = 0x6;
constexpr uint32_t XyzB2 = 0x8;
constexpr uint32_t XyzB3 = 0xA;
constexpr uint32_t XyzB4 = 0xC;
constexpr uint32_t XyzB5 = 0xE;
constexpr uint32_t Normal = 0x10;
constexpr uint32_t PSize = 0x20;
constexpr uint32_t Diffuse = 0x40;
constexpr uint32_t Specular = 0x80;
constexpr uint32_t TexCountMask = 0xF00;
constexpr uint32_t TexCountShift = 8;
constexpr uint32_t Tex0 = 0x000;
constexpr uint32_t Tex1 = 0x100;
constexpr uint32_t Tex2 = 0x200;
constexpr uint32_t Tex3 = 0x300;
constexpr uint32_t Tex4 = 0x400;
constexpr uint32_t Tex5 = 0x500;
constexpr uint32_t Tex6 = 0x600;
constexpr uint32_t Tex7 = 0x700;
constexpr uint32_t Tex8 = 0x800;
constexpr uint32_t LastBetaUByte4 = 0x1000;
// Size of texture set `index`: these codes sit in bits 16 + 2 * index.
constexpr uint32_t TexCoordSize2 = 0;
constexpr uint32_t TexCoordSize3 = 1;
constexpr uint32_t TexCoordSize4 = 2;
constexpr uint32_t TexCoordSize1 = 3;
constexpr uint32_t TexCoordSizeCode(uint32_t code, uint32_t index)
{
    return code << (16 + index * 2);
}
} // namespace Fvf

} // namespace platform::d3d

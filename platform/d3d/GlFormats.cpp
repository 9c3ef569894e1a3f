// Our formats, states and colours in GL's terms.
#include "platform/d3d/GlInternal.h"

namespace platform::d3d
{

// Translates format, primitive and render state values into GL constants, and packed colours into
// floats. The functions keep no state and do not call GL, so they can run in any order. Values
// without a case get a fallback instead of an error, so a caller is not told of them. For textures
// the result also carries flags for what GL's format alone cannot express, such as alpha that must
// read as 1.
GlFormat GlFormatOf(Format f)
{
    GlFormat g;
    switch (f)
    {
    case Format::A8R8G8B8:
        // The pixel is one 32-bit word with blue in the low byte. The REV type takes components
        // from the low bits up, which matches GL_BGRA.
        g = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
        break;
    case Format::X8R8G8B8:
        g = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
        g.alphaOne = true;
        break;
    case Format::R8G8B8:
        g = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
        // Three-byte pixels need not fill whole words: a row of 3 takes 9 bytes, which an
        // alignment of 4 would stretch to 12.
        g.alignment = 1;
        break;
    case Format::R5G6B5:
        g = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        g.alignment = 2;
        break;
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
        g = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        g.alphaOne = f == Format::X1R5G5B5;
        g.alignment = 2;
        break;
    case Format::A4R4G4B4:
    case Format::X4R4G4B4:
        g = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
        g.alphaOne = f == Format::X4R4G4B4;
        g.alignment = 2;
        break;
    case Format::R3G3B2:
        g = {GL_R3_G3_B2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2};
        g.alignment = 1;
        break;
    case Format::A8:
        // A core profile has no alpha-only textures, so the alpha values are stored in red and
        // alphaOnly marks them.
        g = {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        g.alphaOnly = true;
        g.alignment = 1;
        break;
    default:
        if (IsCompressed(f))
        {
            // These describe the decoded 32-bit pixels, not the compressed blocks.
            g = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
            g.decode = true;
        }
        break;
    }
    // An uncompressed format without a case leaves with internal, format and type all 0.
    return g;
}

GLenum DepthInternal(Format f)
{
    switch (f)
    {
    case Format::D16:
        return GL_DEPTH_COMPONENT16;
    case Format::D24X8:
        return GL_DEPTH_COMPONENT24;
    case Format::D32:
        return GL_DEPTH_COMPONENT32F;
    default:
        // Everything not listed above gets a stencil part along with its depth.
        return GL_DEPTH24_STENCIL8;
    }
}

GLenum PrimitiveMode(PrimitiveType t)
{
    switch (t)
    {
    case PrimitiveType::PointList:
        return GL_POINTS;
    case PrimitiveType::LineList:
        return GL_LINES;
    case PrimitiveType::LineStrip:
        return GL_LINE_STRIP;
    case PrimitiveType::TriangleList:
        return GL_TRIANGLES;
    case PrimitiveType::TriangleStrip:
        return GL_TRIANGLE_STRIP;
    case PrimitiveType::TriangleFan:
        return GL_TRIANGLE_FAN;
    }
    // Reached only by a value outside the cases above.
    return GL_TRIANGLES;
}

GLenum CompareFunc(uint32_t c)
{
    // Indexed by the compare value itself, so the order is fixed: 4 gives GL_LEQUAL. Both 0 and
    // values past 8 give GL_ALWAYS.
    static const GLenum table[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return c <= 8 ? table[c] : GL_ALWAYS;
}

GLenum BlendFactor(uint32_t b)
{
    switch (b)
    {
    case Blend::Zero:
        return GL_ZERO;
    case Blend::One:
        return GL_ONE;
    case Blend::SrcColor:
        return GL_SRC_COLOR;
    case Blend::InvSrcColor:
        return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha:
    // Only the source half of the pair is given here; ApplyBlend chooses the destination.
    case Blend::BothSrcAlpha:
        return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha:
    case Blend::BothInvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha:
        return GL_DST_ALPHA;
    case Blend::InvDestAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor:
        return GL_DST_COLOR;
    case Blend::InvDestColor:
        return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_ONE;
    }
}

GLenum StencilOperation(uint32_t op)
{
    switch (op)
    {
    case StencilOp::Zero:
        return GL_ZERO;
    case StencilOp::Replace:
        return GL_REPLACE;
    case StencilOp::IncrSat:
        // GL_INCR is the clamping form: 255 stays 255 in 8 bits, where GL_INCR_WRAP goes to 0.
        return GL_INCR;
    case StencilOp::DecrSat:
        return GL_DECR;
    case StencilOp::Invert:
        return GL_INVERT;
    case StencilOp::Incr:
        return GL_INCR_WRAP;
    case StencilOp::Decr:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

GLint AddressMode(uint32_t a)
{
    switch (a)
    {
    case TextureAddress::Wrap:
        return GL_REPEAT;
    case TextureAddress::Mirror:
        return GL_MIRRORED_REPEAT;
    case TextureAddress::Border:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_CLAMP_TO_EDGE;
    }
}

ColorValue Unpack(uint32_t argb)
{
    return ColorValue{((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f,
                      ((argb >> 24) & 255) / 255.0f};
}


} // namespace platform::d3d

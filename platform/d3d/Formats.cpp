/*
 * Turns format codes into byte counts, offsets and pixels, with no device calls and no state kept
 * between calls. Size questions start from the format: uncompressed images are measured per pixel
 * and compressed ones per 4x4 block, and the level size is simply pitch times rows. Vertex format
 * codes are unpacked into a layout by walking the members in their fixed order while a running
 * offset grows. The block decoder uses the same block rounding as the size functions, so a source
 * buffer sized by them matches what it reads.
 */
#include "platform/d3d/Formats.h"

#include "platform/system/ByteOrder.h"

#include <algorithm>

namespace platform::d3d
{

// Returns string literals, so the caller never frees the text; a value outside the enum gives
// "Unknown".
const char* ResultName(Result r)
{
    switch (r)
    {
    case Result::Ok:
        return "D3D_OK";
    case Result::DeviceLost:
        return "D3DERR_DEVICELOST";
    case Result::DeviceNotReset:
        return "D3DERR_DEVICENOTRESET";
    case Result::InvalidCall:
        return "D3DERR_INVALIDCALL";
    case Result::NotAvailable:
        return "D3DERR_NOTAVAILABLE";
    case Result::OutOfVideoMemory:
        return "D3DERR_OUTOFVIDEOMEMORY";
    case Result::DriverInternalError:
        return "D3DERR_DRIVERINTERNALERROR";
    case Result::OutOfMemory:
        return "E_OUTOFMEMORY";
    case Result::InvalidData:
        return "D3DXERR_INVALIDDATA";
    }
    return "Unknown";
}

uint32_t VerticesForPrimitives(PrimitiveType type, uint32_t primitives)
{
    // Without this exit, zero primitives in a strip or fan would still report 1 or 2 vertices.
    if (primitives == 0)
        return 0;
    switch (type)
    {
    case PrimitiveType::PointList:
        return primitives;
    case PrimitiveType::LineList:
        return primitives * 2;
    case PrimitiveType::LineStrip:
        return primitives + 1;
    case PrimitiveType::TriangleList:
        return primitives * 3;
    case PrimitiveType::TriangleStrip:
    // The first triangle takes three vertices and each later one adds a single vertex, so 4
    // triangles need 6.
    case PrimitiveType::TriangleFan:
        return primitives + 2;
    }
    return 0;
}

uint32_t BytesPerPixel(Format format)
{
    switch (format)
    {
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
        return 4;
    case Format::R8G8B8:
        return 3;
    case Format::R5G6B5:
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
    case Format::A4R4G4B4:
    case Format::X4R4G4B4:
        return 2;
    case Format::A8:
    case Format::R3G3B2:
        return 1;
    // Depth, index and compressed formats end here; IsTextureFormat relies on the 0 to reject the
    // first two.
    default:
        return 0;
    }
}

bool IsCompressed(Format format)
{
    switch (format)
    {
    case Format::Dxt1:
    case Format::Dxt2:
    case Format::Dxt3:
    case Format::Dxt4:
    case Format::Dxt5:
        return true;
    default:
        return false;
    }
}

bool IsDepthFormat(Format format)
{
    switch (format)
    {
    case Format::D32:
    case Format::D15S1:
    case Format::D24S8:
    case Format::D24X8:
    case Format::D24X4S4:
    case Format::D16:
        return true;
    default:
        return false;
    }
}

bool HasStencil(Format format)
{
    return format == Format::D15S1 || format == Format::D24S8 || format == Format::D24X4S4;
}

bool IsTextureFormat(Format format)
{
    return BytesPerPixel(format) != 0 || IsCompressed(format);
}

// Every format other than DXT1 gets 16, even an uncompressed one, so callers must know that the
// format is compressed.
static uint32_t BlockBytes(Format format)
{
    return format == Format::Dxt1 ? 8u : 16u;
}

uint32_t RowPitch(Format format, uint32_t width)
{
    // Partial blocks are stored whole: a DXT1 row 5 pixels wide takes (5 + 3) / 4 = 2 blocks, or
    // 16 bytes. The minimum of one block applies even to width 0, whereas uncompressed rows are
    // packed with no padding and give 0.
    if (IsCompressed(format))
        return std::max(1u, (width + 3) / 4) * BlockBytes(format);
    return width * BytesPerPixel(format);
}

uint32_t RowCount(Format format, uint32_t height)
{
    if (IsCompressed(format))
        return std::max(1u, (height + 3) / 4);
    return height;
}

uint32_t LevelSize(Format format, uint32_t width, uint32_t height)
{
    return RowPitch(format, width) * RowCount(format, height);
}

uint32_t FullChainLevels(uint32_t width, uint32_t height)
{
    uint32_t levels = 1;
    // The longer side decides the count, as the shorter one stays at 1 once it gets there. For
    // 256x64, eight halvings bring 256 to 1, giving 9 levels; 0x0 still gives 1.
    uint32_t side = std::max(width, height);
    while (side > 1)
    {
        side >>= 1;
        ++levels;
    }
    return levels;
}

// Every early return leaves valid false and may leave other fields partly filled, so callers must
// test valid first. Example: 0x112 is XYZ, normal and one texture set; the normal lands at 12, the
// set at 24 with 2 floats, and the stride is 32.
FvfLayout DecodeFvf(uint32_t fvf)
{
    FvfLayout layout;
    // Only the bits this layer knows may be set.
    const uint32_t known = Fvf::PositionMask | Fvf::Normal | Fvf::PSize | Fvf::Diffuse | Fvf::Specular |
                           Fvf::TexCountMask | Fvf::LastBetaUByte4 | 0xFFFF0000u;
    if ((fvf & ~known) != 0 || (fvf & 1) != 0)
        return layout;
    uint32_t offset = 0;
    switch (fvf & Fvf::PositionMask)
    {
    case 0:
        return layout; // a vertex needs a position
    case Fvf::Xyz:
        offset = 12;
        break;
    case Fvf::XyzRhw:
        layout.rhw = true;
        offset = 16;
        break;
    default:
        // The blend codes step by 2 from XyzB1: 0x6 gives (6 - 4) / 2 = 1 weight and 0xE gives 5.
        // Each weight takes 4 bytes, so XyzB5 moves the next member to offset 32.
        layout.blendWeights = ((fvf & Fvf::PositionMask) - Fvf::XyzRhw) / 2;
        offset = 12 + 4 * layout.blendWeights;
        break;
    }
    if (fvf & Fvf::Normal)
    {
        layout.normal = static_cast<int32_t>(offset);
        offset += 12;
    }
    if (fvf & Fvf::PSize)
    {
        layout.pointSize = static_cast<int32_t>(offset);
        offset += 4;
    }
    if (fvf & Fvf::Diffuse)
    {
        layout.diffuse = static_cast<int32_t>(offset);
        offset += 4;
    }
    if (fvf & Fvf::Specular)
    {
        layout.specular = static_cast<int32_t>(offset);
        offset += 4;
    }
    layout.texCount = (fvf & Fvf::TexCountMask) >> Fvf::TexCountShift;
    // The mask lets through counts up to 15, but the offset and size arrays hold 8 entries.
    if (layout.texCount > 8)
        return layout;
    // Indexed by the two-bit size code, which is not the size itself: code 0 means 2 floats, so a
    // format with no size bits set has two-component sets.
    static const uint32_t sizeOfCode[4] = {2, 3, 4, 1};
    for (uint32_t i = 0; i < layout.texCount; ++i)
    {
        layout.texOffset[i] = static_cast<int32_t>(offset);
        layout.texSize[i] = sizeOfCode[(fvf >> (16 + 2 * i)) & 3];
        offset += 4 * layout.texSize[i];
    }
    layout.stride = offset;
    layout.valid = true;
    return layout;
}

uint32_t FvfStride(uint32_t fvf)
{
    FvfLayout layout = DecodeFvf(fvf);
    return layout.valid ? layout.stride : 0;
}

namespace
{

// Bytes B, G, R, A.
void Colour565(uint16_t c, uint8_t out[4])
{
    // Shifting the low byte out first gives B, G, R, A whatever the byte order of the host.
    const uint32_t argb = Rgb565ToArgb(c);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(argb >> (8 * i));
}

// The colour half of a block; fourColours forces the four-colour mode (DXT2-5).
void DecodeColourBlock(const uint8_t* block, bool fourColours, uint8_t colours[4][4], uint32_t& bits)
{
    uint16_t c0 = ReadLittle16(block), c1 = ReadLittle16(block + 2);
    Colour565(c0, colours[0]);
    Colour565(c1, colours[1]);
    // The order of the raw 16-bit endpoints selects the mode, so they must not be swapped or
    // sorted. Equal endpoints in DXT1 fall into the three-colour mode.
    if (c0 > c1 || fourColours)
    {
        for (int k = 0; k < 3; ++k)
        {
            // Adding 1 before dividing by 3 rounds to nearest: endpoints 255 and 0 give 170 and
            // 85.
            colours[2][k] = static_cast<uint8_t>((2 * colours[0][k] + colours[1][k] + 1) / 3);
            colours[3][k] = static_cast<uint8_t>((colours[0][k] + 2 * colours[1][k] + 1) / 3);
        }
        colours[2][3] = colours[3][3] = 255;
    }
    else
    {
        for (int k = 0; k < 3; ++k)
            colours[2][k] = static_cast<uint8_t>((colours[0][k] + colours[1][k]) / 2);
        colours[2][3] = 255;
        // In this mode index 3 means transparent black, the only source of zero alpha in DXT1.
        colours[3][0] = colours[3][1] = colours[3][2] = colours[3][3] = 0;
    }
    bits = ReadLittle32(block + 4);
}

} // namespace

// The format must be compressed, and src must hold whole blocks even where the image ends inside
// one. Colours of DXT2 and DXT4 are written as stored, without undoing premultiplied alpha.
void DecodeCompressed(Format format, const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst)
{
    const uint32_t blockBytes = BlockBytes(format);
    const uint32_t blocksX = std::max(1u, (width + 3) / 4), blocksY = std::max(1u, (height + 3) / 4);
    for (uint32_t by = 0; by < blocksY; ++by)
    {
        for (uint32_t bx = 0; bx < blocksX; ++bx)
        {
            const uint8_t* block = src + (by * blocksX + bx) * blockBytes;
            uint8_t alpha[16];
            std::fill(alpha, alpha + 16, uint8_t(255));
            const uint8_t* colourBlock = block;
            if (format == Format::Dxt2 || format == Format::Dxt3)
            {
                for (int i = 0; i < 16; ++i)
                {
                    // Two pixels share a byte, the low nibble first: pixel 5 is the high nibble of
                    // byte 2. Multiplying by 17 stretches 0..15 to exactly 0..255.
                    uint32_t nibble = (block[i / 2] >> ((i & 1) * 4)) & 15;
                    alpha[i] = static_cast<uint8_t>(nibble * 17);
                }
                colourBlock = block + 8;
            }
            else if (format == Format::Dxt4 || format == Format::Dxt5)
            {
                uint8_t a[8];
                a[0] = block[0];
                a[1] = block[1];
                // Endpoint order picks the palette. With 200 and 60, six steps are interpolated
                // between them, the first being (6 * 200 + 60 + 3) / 7 = 180. With 60 and 200
                // there are only four steps, starting at 88, and the last two entries become fixed
                // 0 and 255.
                if (a[0] > a[1])
                {
                    for (int i = 1; i < 7; ++i)
                        a[i + 1] = static_cast<uint8_t>(((7 - i) * a[0] + i * a[1] + 3) / 7);
                }
                else
                {
                    for (int i = 1; i < 5; ++i)
                        a[i + 1] = static_cast<uint8_t>(((5 - i) * a[0] + i * a[1] + 2) / 5);
                    a[6] = 0;
                    a[7] = 255;
                }
                // Sixteen 3-bit indices fill 48 bits and some straddle bytes, so they are gathered
                // into one integer first. The cast must precede the shift, which reaches 40.
                uint64_t bits = 0;
                for (int i = 0; i < 6; ++i)
                    bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
                for (int i = 0; i < 16; ++i)
                    alpha[i] = a[(bits >> (3 * i)) & 7];
                colourBlock = block + 8;
            }
            uint8_t colours[4][4];
            uint32_t bits = 0;
            DecodeColourBlock(colourBlock, format != Format::Dxt1, colours, bits);
            for (uint32_t py = 0; py < 4; ++py)
            {
                for (uint32_t px = 0; px < 4; ++px)
                {
                    uint32_t x = bx * 4 + px, y = by * 4 + py;
                    // Blocks on the right and bottom edges can reach past the image; writing those
                    // pixels would spill into the next row or beyond dst.
                    if (x >= width || y >= height)
                        continue;
                    uint32_t i = py * 4 + px;
                    const uint8_t* c = colours[(bits >> (2 * i)) & 3];
                    uint8_t* out = dst + (static_cast<size_t>(y) * width + x) * 4;
                    out[0] = c[0];
                    out[1] = c[1];
                    out[2] = c[2];
                    out[3] = format == Format::Dxt1 ? c[3] : alpha[i];
                }
            }
        }
    }
}

} // namespace platform::d3d

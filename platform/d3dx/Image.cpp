#include "platform/d3dx/Image.h"

#include "platform/d3d/Formats.h"
#include "platform/system/ByteOrder.h"

#include <algorithm>
#include <cstring>

#include "platform/d3dx/StbImageConfig.h"
#include <stb_image.h>

static_assert(STBI_MAX_DIMENSIONS == platform::d3dx::kMaxImageSide, "stb and DDS limits agree");

namespace platform::d3dx
{
namespace
{

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

// ---- DDS

constexpr uint32_t kDdsMagic = FourCC('D', 'D', 'S', ' ');
constexpr size_t kDdsHeaderEnd = 128; // magic + 124-byte header
constexpr uint32_t kDdsMipCountFlag = 0x20000;
constexpr uint32_t kDdsDepthFlag = 0x800000;
constexpr uint32_t kPfAlphaPixels = 0x1;
constexpr uint32_t kPfAlpha = 0x2;
constexpr uint32_t kPfFourCC = 0x4;
constexpr uint32_t kPfRgb = 0x40;
constexpr uint32_t kCaps2Cube = 0x200;
constexpr uint32_t kCaps2Volume = 0x200000;

struct DdsHeader
{
    ImageInfo info;
    size_t dataOffset = kDdsHeaderEnd;
};

Format DdsFormat(const uint8_t* pf)
{
    uint32_t flags = ReadLittle32(pf + 4);
    uint32_t fourCC = ReadLittle32(pf + 8);
    uint32_t bits = ReadLittle32(pf + 12);
    uint32_t r = ReadLittle32(pf + 16), g = ReadLittle32(pf + 20), b = ReadLittle32(pf + 24),
             a = ReadLittle32(pf + 28);
    if (!(flags & kPfAlphaPixels) && !(flags & kPfAlpha))
        a = 0;

    if (flags & kPfFourCC)
    {
        switch (fourCC)
        {
        case FourCC('D', 'X', 'T', '1'):
            return Format::Dxt1;
        case FourCC('D', 'X', 'T', '2'):
            return Format::Dxt2;
        case FourCC('D', 'X', 'T', '3'):
            return Format::Dxt3;
        case FourCC('D', 'X', 'T', '4'):
            return Format::Dxt4;
        case FourCC('D', 'X', 'T', '5'):
            return Format::Dxt5;
        // Some writers put the device's format code in the four-character field.
        case uint32_t(Format::A8R8G8B8):
        case uint32_t(Format::X8R8G8B8):
        case uint32_t(Format::R5G6B5):
        case uint32_t(Format::X1R5G5B5):
        case uint32_t(Format::A1R5G5B5):
        case uint32_t(Format::A4R4G4B4):
        case uint32_t(Format::A8):
            return Format(fourCC);
        default:
            return Format::Unknown;
        }
    }
    if (flags & kPfRgb)
    {
        if (bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
            return a == 0xFF000000 ? Format::A8R8G8B8 : a == 0 ? Format::X8R8G8B8 : Format::Unknown;
        if (bits == 16 && r == 0xF800 && g == 0x7E0 && b == 0x1F && a == 0)
            return Format::R5G6B5;
        if (bits == 16 && r == 0x7C00 && g == 0x3E0 && b == 0x1F)
            return a == 0x8000 ? Format::A1R5G5B5 : a == 0 ? Format::X1R5G5B5 : Format::Unknown;
        if (bits == 16 && r == 0xF00 && g == 0xF0 && b == 0xF && a == 0xF000)
            return Format::A4R4G4B4;
        return Format::Unknown;
    }
    if ((flags & kPfAlpha) && bits == 8 && a == 0xFF)
        return Format::A8;
    return Format::Unknown;
}

bool ParseDdsHeader(const uint8_t* p, size_t size, DdsHeader* out)
{
    if (size < kDdsHeaderEnd || ReadLittle32(p) != kDdsMagic)
        return false;
    const uint8_t* h = p + 4;
    if (ReadLittle32(h) != 124 || ReadLittle32(h + 72) != 32)
        return false;
    uint32_t flags = ReadLittle32(h + 4);
    uint32_t height = ReadLittle32(h + 8);
    uint32_t width = ReadLittle32(h + 12);
    uint32_t depth = (flags & kDdsDepthFlag) ? ReadLittle32(h + 20) : 1;
    uint32_t mips = (flags & kDdsMipCountFlag) ? ReadLittle32(h + 24) : 1;
    uint32_t caps2 = ReadLittle32(h + 108);
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
        return false;
    Format format = DdsFormat(h + 72);
    if (format == Format::Unknown)
        return false;

    ImageInfo& info = out->info;
    info.width = width;
    info.height = height;
    info.depth = depth == 0 ? 1 : depth;
    info.mipLevels = mips == 0 ? 1 : mips;
    info.format = format;
    info.fileFormat = ImageFileFormat::Dds;
    info.resourceType = (caps2 & kCaps2Cube)     ? ResourceType::CubeTexture
                        : (caps2 & kCaps2Volume) ? ResourceType::VolumeTexture
                                                 : ResourceType::Texture;
    if (info.resourceType != ResourceType::VolumeTexture)
        info.depth = 1;
    out->dataOffset = kDdsHeaderEnd;
    return true;
}

bool DecodeDds(const uint8_t* p, size_t size, Image* image, ImageInfo* infoOut)
{
    DdsHeader header;
    if (!ParseDdsHeader(p, size, &header))
        return false;
    const ImageInfo& info = header.info;
    // The first surface (first face, first slice) of level 0, packed rows.
    uint64_t pitch = ImageRowBytes(info.format, info.width);
    uint64_t rows = ImageRowCount(info.format, info.height);
    uint64_t bytes = pitch * rows;
    if (pitch == 0 || bytes > size - header.dataOffset)
        return false;

    image->width = info.width;
    image->height = info.height;
    image->format = info.format;
    image->pitch = uint32_t(pitch);
    image->pixels.assign(p + header.dataOffset, p + header.dataOffset + bytes);
    if (infoOut)
        *infoOut = info;
    return true;
}

// ---- stb-decoded files

// Offset just after the start-of-image marker when the reader would take the
// data for a JPEG (fill bytes 0xFF may precede the marker), else 0.
size_t JpegStart(const uint8_t* p, size_t size)
{
    size_t i = 0;
    while (i < size && p[i] == 0xFF)
        ++i;
    return i > 0 && i < size && p[i] == 0xD8 ? i + 1 : 0;
}

bool MagicFileFormat(const uint8_t* p, size_t size, ImageFileFormat* format)
{
    if (JpegStart(p, size) != 0)
        *format = ImageFileFormat::Jpg;
    else if (size >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0)
        *format = ImageFileFormat::Png;
    else if (size >= 2 && p[0] == 'B' && p[1] == 'M')
        *format = ImageFileFormat::Bmp;
    else
        // TGA has no signature: anything else is offered to the TGA reader.
        *format = ImageFileFormat::Tga;
    return true;
}

// Two faults of the JPEG reader of stb_image (2.27) are kept away from it:
// it trusts the symbol count of a Huffman table and writes that many values
// into a 256-entry table, and it decodes a scan with a Huffman table that was
// never defined (reading from uninitialised memory). Files with a table of
// more than 256 symbols, or with a scan that needs an undefined table, are
// refused before it sees them. The walk follows the stream as the reader
// does: marker segments by their length, anything else byte by byte up to
// the next marker.
bool JpegTablesSafe(const uint8_t* p, size_t size)
{
    auto at = [&](size_t i) -> uint32_t { return i < size ? p[i] : 0; };
    bool defined[2][4] = {}; // [DC, AC][table]
    bool progressive = false;
    size_t i = JpegStart(p, size);
    bool inScan = false;
    while (i + 1 < size)
    {
        if (p[i] != 0xFF)
        {
            ++i; // entropy-coded data, or padding the reader skips between segments
            continue;
        }
        uint32_t m = p[i + 1];
        if (m == 0xFF)
        {
            ++i; // fill byte
            continue;
        }
        if (inScan && (m == 0x00 || (m >= 0xD0 && m <= 0xD7)))
        {
            i += 2; // stuffed byte or restart marker inside the data
            continue;
        }
        inScan = false;
        i += 2;
        if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7))
            continue;
        if (m == 0xD9)
            return true;
        size_t length = at(i) << 8 | at(i + 1);
        if (m == 0xC2)
            progressive = true;
        if (m == 0xC4)
        {
            size_t pos = i + 2;
            int64_t left = int64_t(length) - 2;
            while (left > 0 && pos < size)
            {
                uint32_t q = at(pos++);
                uint32_t n = 0;
                for (int k = 0; k < 16; ++k)
                    n += at(pos++);
                if (n > 256)
                    return false;
                if ((q >> 4) <= 1 && (q & 15) <= 3)
                    defined[q >> 4][q & 15] = true;
                pos += n;
                left -= 17 + int64_t(n);
            }
        }
        if (m == 0xDA)
        {
            uint32_t count = at(i + 2);
            uint32_t start = at(i + 3 + 2 * count);     // first coefficient of the scan
            uint32_t high = at(i + 5 + 2 * count) >> 4; // successive approximation: refinement when not 0
            for (uint32_t c = 0; c < count && c < 4; ++c)
            {
                uint32_t tables = at(i + 4 + 2 * c);
                uint32_t dc = tables >> 4, ac = tables & 15;
                bool needDc = !progressive || (start == 0 && high == 0);
                bool needAc = !progressive || start > 0;
                if ((needDc && dc <= 3 && !defined[0][dc]) || (needAc && ac <= 3 && !defined[1][ac]))
                    return false;
            }
            inScan = true;
        }
        if (length < 2)
            return true;
        i += length;
    }
    return true;
}

// Whether a file of `size` bytes could hold `pixels` pixels at the best
// packing its format allows. The readers allocate for the whole picture
// before they find the data missing (and some fill what is missing with
// zeros), so a header that claims far more is refused before they run.
bool FileCanHold(ImageFileFormat kind, const uint8_t* p, size_t size, uint64_t pixels)
{
    const uint64_t bytes = size;
    switch (kind)
    {
    case ImageFileFormat::Tga:
        return pixels <= bytes * 128; // a run of 128 pixels at best
    case ImageFileFormat::Bmp:
    {
        // Never compressed here: every pixel is stored with its bits, at the
        // offset of the core header (12 bytes) or of the later ones.
        const size_t at = size >= 18 && ReadLittle32(p + 14) == 12 ? 24 : 28;
        const uint64_t bits = size >= at + 2 ? std::max<uint64_t>(1, ReadLittle16(p + at)) : 1;
        return pixels * bits / 8 <= bytes;
    }
    case ImageFileFormat::Png:
        // A pixel takes a bit at least, and deflate packs at most 1,032 bytes into one.
        return pixels <= bytes * 8 * 1032;
    case ImageFileFormat::Jpg:
        // A block of 8 x 8 samples takes a bit at least, and a block of the
        // most subsampled component covers 32 x 32 pixels.
        return pixels <= bytes * 8 * 1024;
    case ImageFileFormat::Dds:
        break;
    }
    return true;
}

// stb_image grows its buffer for a PNG data chunk to the length the chunk
// claims before it looks for the bytes, so a few bytes claiming two gigabytes
// allocate them. A file whose chunks claim more than it holds is refused.
bool PngChunksSafe(const uint8_t* p, size_t size)
{
    size_t i = 8; // the signature
    while (i + 12 <= size)
    {
        const size_t length = size_t(p[i]) << 24 | size_t(p[i + 1]) << 16 | size_t(p[i + 2]) << 8 | p[i + 3];
        if (length > size - i - 12)
            return false;
        if (std::memcmp(p + i + 4, "IEND", 4) == 0)
            return true;
        i += 12 + length;
    }
    return true; // a cut file: the reader fails on it by itself
}

bool StbInfo(const uint8_t* p, size_t size, ImageInfo* info)
{
    if (size > size_t(INT32_MAX))
        return false;
    int w = 0, h = 0, comp = 0;
    ImageFileFormat kind;
    MagicFileFormat(p, size, &kind);
    if (kind == ImageFileFormat::Jpg && !JpegTablesSafe(p, size))
        return false;
    if (kind == ImageFileFormat::Png && !PngChunksSafe(p, size))
        return false;
    if (!stbi_info_from_memory(p, int(size), &w, &h, &comp))
        return false;
    if (w <= 0 || h <= 0 || uint32_t(w) > kMaxImageSide || uint32_t(h) > kMaxImageSide)
        return false;
    const uint64_t pixels = uint64_t(w) * uint64_t(h);
    if (pixels > kMaxDecodedPixels || !FileCanHold(kind, p, size, pixels))
        return false;
    info->fileFormat = kind;
    info->width = uint32_t(w);
    info->height = uint32_t(h);
    info->depth = 1;
    info->mipLevels = 1;
    info->resourceType = ResourceType::Texture;
    info->format = (comp == 2 || comp == 4) ? Format::A8R8G8B8 : Format::X8R8G8B8;
    return true;
}

bool DecodeStb(const uint8_t* p, size_t size, Image* image, ImageInfo* infoOut)
{
    ImageInfo info;
    if (!StbInfo(p, size, &info))
        return false;
    int w = 0, h = 0, comp = 0;
    stbi_uc* rgba = stbi_load_from_memory(p, int(size), &w, &h, &comp, 4);
    if (!rgba)
        return false;
    if (uint32_t(w) != info.width || uint32_t(h) != info.height)
    {
        stbi_image_free(rgba);
        return false;
    }
    bool alpha = info.format == Format::A8R8G8B8;
    image->width = info.width;
    image->height = info.height;
    image->format = info.format;
    image->pitch = info.width * 4;
    size_t count = size_t(info.width) * info.height;
    image->pixels.resize(count * 4);
    uint8_t* out = image->pixels.data();
    for (size_t i = 0; i < count; ++i)
    {
        out[i * 4 + 0] = rgba[i * 4 + 2];
        out[i * 4 + 1] = rgba[i * 4 + 1];
        out[i * 4 + 2] = rgba[i * 4 + 0];
        out[i * 4 + 3] = alpha ? rgba[i * 4 + 3] : 0xFF;
    }
    stbi_image_free(rgba);
    if (infoOut)
        *infoOut = info;
    return true;
}

// ---- pixel conversion through 32-bit A8R8G8B8 values

uint32_t Expand4(uint32_t v)
{
    return (v << 4) | v;
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return a << 24 | r << 16 | g << 8 | b;
}

// The formats ReadPixel and WritePixel convert.
bool IsConvertible(Format f)
{
    switch (f)
    {
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
    case Format::R5G6B5:
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
    case Format::A4R4G4B4:
    case Format::A8:
        return true;
    default:
        return false;
    }
}

uint32_t PixelBytes(Format f)
{
    return IsConvertible(f) ? d3d::BytesPerPixel(f) : 0;
}

// Bytes of one 4x4 block of a compressed format; 0 for the others.
uint32_t BlockSize(Format f)
{
    return d3d::IsCompressed(f) ? d3d::RowPitch(f, 1) : 0;
}

uint32_t ReadPixel(Format f, const uint8_t* p)
{
    switch (f)
    {
    case Format::A8R8G8B8:
        return ReadLittle32(p);
    case Format::X8R8G8B8:
        return ReadLittle32(p) | 0xFF000000u;
    case Format::R5G6B5:
        return d3d::Rgb565ToArgb(ReadLittle16(p));
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
    {
        uint16_t c = ReadLittle16(p);
        uint32_t a = (f == Format::X1R5G5B5 || (c & 0x8000)) ? 0xFF : 0;
        return Argb(a, d3d::Widen5((c >> 10) & 0x1F), d3d::Widen5((c >> 5) & 0x1F), d3d::Widen5(c & 0x1F));
    }
    case Format::A4R4G4B4:
    {
        uint16_t c = ReadLittle16(p);
        return Argb(Expand4(c >> 12), Expand4((c >> 8) & 0xF), Expand4((c >> 4) & 0xF), Expand4(c & 0xF));
    }
    case Format::A8:
        return uint32_t(p[0]) << 24;
    default:
        return 0;
    }
}

void WriteU16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void WritePixel(Format f, uint8_t* p, uint32_t c)
{
    uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    switch (f)
    {
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
        p[0] = uint8_t(b);
        p[1] = uint8_t(g);
        p[2] = uint8_t(r);
        p[3] = uint8_t(f == Format::X8R8G8B8 ? 0xFF : a);
        break;
    case Format::R5G6B5:
        WriteU16(p, (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
        break;
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
        WriteU16(p, (f == Format::X1R5G5B5 || a >= 0x80 ? 0x8000 : 0) | (r >> 3) << 10 | (g >> 3) << 5 |
                        (b >> 3));
        break;
    case Format::A4R4G4B4:
        WriteU16(p, (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
        break;
    case Format::A8:
        p[0] = uint8_t(a);
        break;
    default:
        break;
    }
}

// DXT blocks decoded to A8R8G8B8, tightly packed.
std::vector<uint8_t> DecodeBlocks(const Image& src)
{
    uint32_t tight = ImageRowBytes(src.format, src.width);
    uint32_t rows = ImageRowCount(src.format, src.height);
    std::vector<uint8_t> packed;
    const uint8_t* blocks = src.pixels.data();
    if (src.pitch != tight)
    {
        packed.resize(size_t(tight) * rows);
        for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(packed.data() + size_t(r) * tight, src.pixels.data() + size_t(r) * src.pitch, tight);
        blocks = packed.data();
    }
    std::vector<uint8_t> argb(size_t(src.width) * src.height * 4);
    d3d::DecodeCompressed(src.format, blocks, src.width, src.height, argb.data());
    return argb;
}

} // namespace

uint32_t ImageRowBytes(Format format, uint32_t width)
{
    return width != 0 && IsReadableFormat(format) ? d3d::RowPitch(format, width) : 0;
}

uint32_t ImageRowCount(Format format, uint32_t height)
{
    return height != 0 ? d3d::RowCount(format, height) : 0;
}

bool IsCompressedFormat(Format format)
{
    return d3d::IsCompressed(format);
}

bool IsWritableFormat(Format format)
{
    return PixelBytes(format) != 0;
}

bool IsReadableFormat(Format format)
{
    return IsWritableFormat(format) || IsCompressedFormat(format);
}

bool ReadImageInfo(const void* data, size_t size, ImageInfo* info)
{
    if (!data || size == 0 || !info)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (size >= 4 && ReadLittle32(p) == kDdsMagic)
    {
        DdsHeader header;
        if (!ParseDdsHeader(p, size, &header))
            return false;
        *info = header.info;
        return true;
    }
    ImageInfo result;
    if (!StbInfo(p, size, &result))
        return false;
    *info = result;
    return true;
}

bool DecodeImage(const void* data, size_t size, Image* image, ImageInfo* info)
{
    if (!data || size == 0 || !image)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    Image result;
    bool ok = size >= 4 && ReadLittle32(p) == kDdsMagic ? DecodeDds(p, size, &result, info)
                                                        : DecodeStb(p, size, &result, info);
    if (ok)
        *image = std::move(result);
    return ok;
}

bool ConvertImageRect(const Image& src, uint32_t srcX, uint32_t srcY, uint32_t width, uint32_t height,
                      uint8_t* dst, uint32_t dstPitch, Format dstFormat, uint32_t dstX, uint32_t dstY,
                      uint32_t colorKey)
{
    if (uint64_t(srcX) + width > src.width || uint64_t(srcY) + height > src.height)
        return false;
    if (src.pitch < ImageRowBytes(src.format, src.width) ||
        src.pixels.size() < uint64_t(src.pitch) * ImageRowCount(src.format, src.height))
        return false;
    if (IsCompressedFormat(dstFormat))
    {
        // Blocks can only be copied as they are.
        if (dstFormat != src.format || colorKey != 0 || (srcX | srcY | dstX | dstY) % 4 != 0)
            return false;
        uint32_t block = BlockSize(dstFormat);
        uint32_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
        for (uint32_t by = 0; by < blocksY; ++by)
            std::memcpy(dst + size_t(dstY / 4 + by) * dstPitch + size_t(dstX / 4) * block,
                        src.pixels.data() + size_t(srcY / 4 + by) * src.pitch + size_t(srcX / 4) * block,
                        size_t(blocksX) * block);
        return true;
    }
    uint32_t dstBpp = PixelBytes(dstFormat);
    if (dstBpp == 0 || !IsReadableFormat(src.format))
        return false;

    if (IsCompressedFormat(src.format))
    {
        Image decoded;
        decoded.width = src.width;
        decoded.height = src.height;
        decoded.format = Format::A8R8G8B8;
        decoded.pitch = src.width * 4;
        decoded.pixels = DecodeBlocks(src);
        return ConvertImageRect(decoded, srcX, srcY, width, height, dst, dstPitch, dstFormat, dstX, dstY,
                                colorKey);
    }

    uint32_t srcBpp = PixelBytes(src.format);
    bool same = src.format == dstFormat && colorKey == 0;
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint8_t* in = src.pixels.data() + size_t(srcY + y) * src.pitch + size_t(srcX) * srcBpp;
        uint8_t* out = dst + size_t(dstY + y) * dstPitch + size_t(dstX) * dstBpp;
        if (same)
        {
            std::memcpy(out, in, size_t(width) * srcBpp);
            continue;
        }
        for (uint32_t x = 0; x < width; ++x)
        {
            uint32_t c = ReadPixel(src.format, in + size_t(x) * srcBpp);
            if (colorKey != 0 && c == colorKey)
                c = 0;
            WritePixel(dstFormat, out + size_t(x) * dstBpp, c);
        }
    }
    return true;
}

bool ConvertImageToArgb(const Image& src, Image* out)
{
    if (!IsReadableFormat(src.format) || !out)
        return false;
    Image result;
    result.width = src.width;
    result.height = src.height;
    result.format = Format::A8R8G8B8;
    result.pitch = src.width * 4;
    result.pixels.resize(size_t(result.pitch) * src.height);
    if (!ConvertImageRect(src, 0, 0, src.width, src.height, result.pixels.data(), result.pitch,
                          Format::A8R8G8B8, 0, 0))
        return false;
    *out = std::move(result);
    return true;
}

} // namespace platform::d3dx

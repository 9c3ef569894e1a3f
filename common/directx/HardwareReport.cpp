/*
 * Builds a one-line text describing the display adapter from a driver's answers. BuildVideoReport
 * picks the driver, the holder's own or a temporary one, and passes the same pointer to five
 * formatters, each of which returns one section. They accept a null driver, so the section labels
 * appear even when nothing could be asked. The caps section is driven by a table that pairs a
 * label with a member pointer and a print style, so its order and format are changed there and not
 * in the loop.
 */
#include "common/directx/HardwareReport.h"

#include "platform/d3d/DefaultDriver.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <vector>

namespace d3d = platform::d3d;

namespace
{

// "%d" of an unsigned field, as the C runtime prints it.
int AsPrinted(uint32_t value)
{
    // Values above INT_MAX come out negative: 0xFFFFFFFF prints as -1.
    return static_cast<int>(value);
}

// A float truncated toward zero into an int ("%d" of a cast).
int Truncated(float value)
{
    // NaN and out-of-range values must be caught before the cast, because converting them to int
    // is undefined behaviour.
    if (std::isnan(value))
        return 0;
    // INT_MAX has no exact float; the literal rounds up to 2147483648, so this catches just the
    // values too large to fit.
    if (value >= 2147483647.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(value);
}

void AppendHex(String& text, uint32_t value)
{
    char digits[9];
    // Eight hex digits are the most that 32 bits can need, and to_chars writes no terminator, so
    // the ninth char is kept for it. Digits are lower case without leading zeros: 255 gives "ff"
    // and 0 gives "0".
    auto end = std::to_chars(digits, digits + 8, value, 16).ptr;
    *end = '\0';
    text += digits;
}

// One labelled value of the caps text: "%x" or "%d" of an integer field, "%f" of a float
// field, or "%d" of a float field truncated.
enum class Shown
{
    Hex,
    Int,
    Float,
    Truncated
};

// Exactly one member pointer is set: integer for Hex and Int, real for Float and Truncated.
// FormatCapsReport follows the one that shown implies without a null check, so the helpers below
// keep the two in step.
struct CapsField
{
    const char* label;
    Shown shown;
    uint32_t d3d::Caps::*integer;
    float d3d::Caps::*real;
};

constexpr CapsField Hex(const char* label, uint32_t d3d::Caps::*field)
{
    return {label, Shown::Hex, field, nullptr};
}
constexpr CapsField Int(const char* label, uint32_t d3d::Caps::*field)
{
    return {label, Shown::Int, field, nullptr};
}
constexpr CapsField Real(const char* label, float d3d::Caps::*field, Shown shown = Shown::Float)
{
    return {label, shown, nullptr, field};
}

// The caps text's fields in their order, separated by one space.
using C = d3d::Caps;
// Labels are not unique: C- stands for both caps and cursorCaps, S- for both shadeCaps and
// stencilCaps. A reader has to go by position, so reordering or inserting entries changes what the
// text means.
constexpr CapsField kCapsFields[] = {
    Hex("C-", &C::caps),
    Hex("C2-", &C::caps2),
    Hex("C3-", &C::caps3),
    Hex("PI-", &C::presentationIntervals),
    Hex("C-", &C::cursorCaps),
    Hex("D-", &C::devCaps),
    Hex("PM-", &C::primitiveMiscCaps),
    Hex("R-", &C::rasterCaps),
    Hex("ZC-", &C::zCmpCaps),
    Hex("SB-", &C::srcBlendCaps),
    Hex("DB-", &C::destBlendCaps),
    Hex("AC-", &C::alphaCmpCaps),
    Hex("S-", &C::shadeCaps),
    Hex("T-", &C::textureCaps),
    Hex("TF-", &C::textureFilterCaps),
    Hex("CTF-", &C::cubeTextureFilterCaps),
    Hex("VTF-", &C::volumeTextureFilterCaps),
    Hex("TA-", &C::textureAddressCaps),
    Hex("VTA-", &C::volumeTextureAddressCaps),
    Hex("L-", &C::lineCaps),
    Int("MTW-", &C::maxTextureWidth),
    Int("MTH-", &C::maxTextureHeight),
    Int("MVE-", &C::maxVolumeExtent),
    Int("MTR-", &C::maxTextureRepeat),
    Int("MTAR-", &C::maxTextureAspectRatio),
    Int("MA-", &C::maxAnisotropy),
    Real("MVW-", &C::maxVertexW),
    Real("GBL-", &C::guardBandLeft),
    Real("GBT-", &C::guardBandTop),
    Real("GBR-", &C::guardBandRight),
    Real("GBB-", &C::guardBandBottom),
    Real("EA-", &C::extentsAdjust),
    Hex("S-", &C::stencilCaps),
    Hex("FVF-", &C::fvfCaps),
    Hex("TO-", &C::textureOpCaps),
    Int("MTBS-", &C::maxTextureBlendStages),
    Int("MST-", &C::maxSimultaneousTextures),
    Hex("VP-", &C::vertexProcessingCaps),
    Int("MAL-", &C::maxActiveLights),
    Int("MUCP-", &C::maxUserClipPlanes),
    Int("MVBM-", &C::maxVertexBlendMatrices),
    Int("MVBMI-", &C::maxVertexBlendMatrixIndex),
    Real("MPS-", &C::maxPointSize, Shown::Truncated),
    Int("MPC-", &C::maxPrimitiveCount),
    Int("MVI-", &C::maxVertexIndex),
    Int("MS-", &C::maxStreams),
    Int("MSS-", &C::maxStreamStride),
    Hex("VSV-", &C::vertexShaderVersion),
    Int("MVSC-", &C::maxVertexShaderConst),
    Hex("PSV-", &C::pixelShaderVersion),
    Real("MPSV-", &C::maxPixelShaderValue, Shown::Truncated),
};

// The depth formats of the report in their bit order.
constexpr d3d::Format kReportedDepthFormats[] = {d3d::Format::D24S8, d3d::Format::D24X4S4, d3d::Format::D15S1,
                                                 d3d::Format::D32,   d3d::Format::D24X8,   d3d::Format::D16};

// Sets bit i when entry i of the list is accepted as a depth surface. D24S8 and D16 alone give 1 |
// 32 = 33, shown as "21".
uint32_t DepthMask(d3d::Driver& driver, d3d::Format adapterFormat)
{
    uint32_t mask = 0;
    for (uint32_t i = 0; i < std::size(kReportedDepthFormats); ++i)
        if (d3d::Succeeded(driver.CheckDeviceFormat(adapterFormat, d3d::Usage::DepthStencil,
                                                    d3d::ResourceType::Surface, kReportedDepthFormats[i])))
            mask |= 1u << i;
    return mask;
}

} // namespace

String FormatAdapterText(d3d::Driver* driver)
{
    d3d::AdapterIdentifier id;
    String text;
    if (!driver || d3d::Failed(driver->GetAdapterIdentifier(id)))
        return text;
    text = id.description.c_str();
    text.AppendChar(' ');
    text += id.driver.c_str();
    text.AppendChar(' ');
    text.AppendInt(AsPrinted(id.driverVersionHigh));
    text.AppendChar('.');
    text.AppendInt(AsPrinted(id.driverVersionLow));
    return text;
}

String GetVideoMemoryText(d3d::Driver* driver)
{
    std::vector<d3d::VideoMemory> answers;
    String text;
    if (!driver || d3d::Failed(driver->GetVideoMemory(answers)))
        return text;
    const d3d::VideoMemory* kept = nullptr;
    // Zero totals are passed over as unknown, and the strict comparison keeps the earlier of two
    // equal totals.
    for (const d3d::VideoMemory& a : answers)
        if (a.total != 0 && (!kept || a.total < kept->total))
            kept = &a;
    uint64_t freeMb = 0, totalMb = 0;
    if (kept)
    {
        // Shifting by 20 divides by 1048576 and drops the remainder: 536870912 bytes give 512. It
        // comes before the narrowing to int, so byte counts beyond 32 bits survive.
        freeMb = kept->free >> 20;
        totalMb = kept->total >> 20;
    }
    text.AppendInt(static_cast<int>(freeMb));
    text += "of";
    text.AppendInt(static_cast<int>(totalMb));
    return text;
}

String FormatDesktopFormat(d3d::Driver* driver)
{
    d3d::DisplayMode mode;
    String text;
    if (!driver || d3d::Failed(driver->GetAdapterDisplayMode(mode)))
        return text;
    text.AppendInt(AsPrinted(static_cast<uint32_t>(mode.format)));
    return text;
}

String FormatDepthFormats(d3d::Driver* driver)
{
    String text;
    if (!driver)
        return text;
    d3d::DisplayMode mode;
    // A failed display mode query makes the first mask 0, while the R5G6B5 mask is still asked
    // for.
    const uint32_t desktop =
        d3d::Succeeded(driver->GetAdapterDisplayMode(mode)) ? DepthMask(*driver, mode.format) : 0;
    AppendHex(text, desktop);
    text.AppendChar('-');
    AppendHex(text, DepthMask(*driver, d3d::Format::R5G6B5));
    return text;
}

String FormatCapsReport(d3d::Driver* driver)
{
    d3d::Caps c;
    if (!driver || d3d::Failed(driver->GetDeviceCaps(c)))
        return String();
    String text;
    for (const CapsField& f : kCapsFields)
    {
        // No label is empty, so empty text means the first field, which gets no leading space.
        if (!text.IsEmpty())
            text.AppendChar(' ');
        text += f.label;
        switch (f.shown)
        {
        case Shown::Hex:
            AppendHex(text, c.*f.integer);
            break;
        case Shown::Int:
            text.AppendInt(AsPrinted(c.*f.integer));
            break;
        case Shown::Float:
            text.AppendFloat(c.*f.real);
            break;
        case Shown::Truncated:
            text.AppendInt(Truncated(c.*f.real));
            break;
        }
    }
    return text;
}

String BuildVideoReport(const GraphicsSystem& holder, const GraphicsSystem::DriverFactory& makeTemporary)
{
    // Owns the temporary driver until the function returns; driver is a plain pointer to it or to
    // the holder's, so this must outlive the formatting calls below.
    std::unique_ptr<d3d::Driver> temporary;
    d3d::Driver* driver = holder.GetDriver();
    if (!driver)
    {
        temporary = makeTemporary ? makeTemporary() : d3d::CreateDefaultDriver();
        driver = temporary.get();
    }
    String report("VID:");
    report += FormatAdapterText(driver);
    report += "; VIDMEM:";
    report += GetVideoMemoryText(driver);
    report += "; D3DFORMAT:";
    report += FormatDesktopFormat(driver);
    report += "; DepthFormats:";
    report += FormatDepthFormats(driver);
    report += "; VIDCAPS:";
    report += FormatCapsReport(driver);
    report += ";";
    return report;
}

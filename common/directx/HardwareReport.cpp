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
    return static_cast<int>(value);
}

// A float truncated toward zero into an int ("%d" of a cast).
int Truncated(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(value);
}

void AppendHex(String& text, uint32_t value)
{
    char digits[9];
    auto end = std::to_chars(digits, digits + 8, value, 16).ptr;
    *end = '\0';
    text += digits;
}

// Labelled values separated by one space.
class CapsText
{
  public:
    void Hex(const char* label, uint32_t value)
    {
        Label(label);
        AppendHex(text, value);
    }
    void Int(const char* label, int value)
    {
        Label(label);
        text.AppendInt(value);
    }
    void Float(const char* label, float value)
    {
        Label(label);
        text.AppendFloat(value);
    }
    String text;

  private:
    void Label(const char* label)
    {
        if (!text.IsEmpty())
            text.AppendChar(' ');
        text += label;
    }
};

// The depth formats of the report in their bit order.
constexpr d3d::Format kReportedDepthFormats[] = {d3d::Format::D24S8, d3d::Format::D24X4S4, d3d::Format::D15S1,
                                                  d3d::Format::D32,   d3d::Format::D24X8,   d3d::Format::D16};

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
    for (const d3d::VideoMemory& a : answers)
        if (a.total != 0 && (!kept || a.total < kept->total))
            kept = &a;
    uint64_t free = 0, total = 0;
    if (kept)
    {
        free = kept->free >> 20;
        total = kept->total >> 20;
    }
    text.AppendInt(static_cast<int>(free));
    text += "of";
    text.AppendInt(static_cast<int>(total));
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
    const uint32_t desktop = d3d::Succeeded(driver->GetAdapterDisplayMode(mode)) ? DepthMask(*driver, mode.format) : 0;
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
    CapsText t;
    t.Hex("C-", c.caps);
    t.Hex("C2-", c.caps2);
    t.Hex("C3-", c.caps3);
    t.Hex("PI-", c.presentationIntervals);
    t.Hex("C-", c.cursorCaps);
    t.Hex("D-", c.devCaps);
    t.Hex("PM-", c.primitiveMiscCaps);
    t.Hex("R-", c.rasterCaps);
    t.Hex("ZC-", c.zCmpCaps);
    t.Hex("SB-", c.srcBlendCaps);
    t.Hex("DB-", c.destBlendCaps);
    t.Hex("AC-", c.alphaCmpCaps);
    t.Hex("S-", c.shadeCaps);
    t.Hex("T-", c.textureCaps);
    t.Hex("TF-", c.textureFilterCaps);
    t.Hex("CTF-", c.cubeTextureFilterCaps);
    t.Hex("VTF-", c.volumeTextureFilterCaps);
    t.Hex("TA-", c.textureAddressCaps);
    t.Hex("VTA-", c.volumeTextureAddressCaps);
    t.Hex("L-", c.lineCaps);
    t.Int("MTW-", AsPrinted(c.maxTextureWidth));
    t.Int("MTH-", AsPrinted(c.maxTextureHeight));
    t.Int("MVE-", AsPrinted(c.maxVolumeExtent));
    t.Int("MTR-", AsPrinted(c.maxTextureRepeat));
    t.Int("MTAR-", AsPrinted(c.maxTextureAspectRatio));
    t.Int("MA-", AsPrinted(c.maxAnisotropy));
    t.Float("MVW-", c.maxVertexW);
    t.Float("GBL-", c.guardBandLeft);
    t.Float("GBT-", c.guardBandTop);
    t.Float("GBR-", c.guardBandRight);
    t.Float("GBB-", c.guardBandBottom);
    t.Float("EA-", c.extentsAdjust);
    t.Hex("S-", c.stencilCaps);
    t.Hex("FVF-", c.fvfCaps);
    t.Hex("TO-", c.textureOpCaps);
    t.Int("MTBS-", AsPrinted(c.maxTextureBlendStages));
    t.Int("MST-", AsPrinted(c.maxSimultaneousTextures));
    t.Hex("VP-", c.vertexProcessingCaps);
    t.Int("MAL-", AsPrinted(c.maxActiveLights));
    t.Int("MUCP-", AsPrinted(c.maxUserClipPlanes));
    t.Int("MVBM-", AsPrinted(c.maxVertexBlendMatrices));
    t.Int("MVBMI-", AsPrinted(c.maxVertexBlendMatrixIndex));
    t.Int("MPS-", Truncated(c.maxPointSize));
    t.Int("MPC-", AsPrinted(c.maxPrimitiveCount));
    t.Int("MVI-", AsPrinted(c.maxVertexIndex));
    t.Int("MS-", AsPrinted(c.maxStreams));
    t.Int("MSS-", AsPrinted(c.maxStreamStride));
    t.Hex("VSV-", c.vertexShaderVersion);
    t.Int("MVSC-", AsPrinted(c.maxVertexShaderConst));
    t.Hex("PSV-", c.pixelShaderVersion);
    t.Int("MPSV-", Truncated(c.maxPixelShaderValue));
    return t.text;
}

String BuildVideoReport(const GraphicsSystem& holder, const GraphicsSystem::DriverFactory& makeTemporary)
{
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

// The adapter report: its labels and order, each part from a scripted null
// driver, the temporary driver used while the holder has none, and the
// report of the OpenGL driver.

#include "common/directx/HardwareReport.h"
#include "platform/d3d/GlDevice.h"
#include "platform/d3d/NullDevice.h"
#include "platform/system/SystemInfo.h"
#include "tests/SkipOrFail.h"
#include "tests/media/MediaTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace d3d = platform::d3d;

namespace
{

std::string Text(const String& s)
{
    return std::string(s.c_str());
}

// A null driver that counts its releases.
class CountedDriver : public d3d::NullDriver
{
  public:
    // The counter is held by reference and raised in the destructor, so it has to outlive the
    // driver.
    explicit CountedDriver(int& releasedCount) : released(releasedCount) {}
    ~CountedDriver() override { ++released; }

  private:
    int& released;
};

// The text of one part, asked of a null driver after `script` ran on it.
std::string PartOf(String (*part)(d3d::Driver*), const std::function<void(d3d::NullScript&)>& script)
{
    // A new driver for each call keeps scripted answers and failures from passing from one case to
    // the next.
    d3d::NullDriver driver;
    script(driver.Script());
    return Text(part(&driver));
}

constexpr uint64_t kMb = 1u << 20;

} // namespace

// A default holder has no driver, so the factory is asked, and only once although it yields
// nothing. The parts are then empty, but each label keeps its place, colon and semicolon.
TEST(HardwareReport, EveryLabelStandsWithoutADriver)
{
    GraphicsSystem holder;
    int made = 0;
    const String report = BuildVideoReport(holder,
                                           [&made]
                                           {
                                               ++made;
                                               return std::unique_ptr<d3d::Driver>();
                                           });
    EXPECT_EQ(made, 1);
    EXPECT_EQ(Text(report), "VID:; VIDMEM:; D3DFORMAT:; DepthFormats:; VIDCAPS:;");
    for (auto part :
         {FormatAdapterText, GetVideoMemoryText, FormatDesktopFormat, FormatDepthFormats, FormatCapsReport})
        EXPECT_TRUE(part(nullptr).IsEmpty());
}

TEST(HardwareReport, ATemporaryDriverIsUsedAndReleasedWhileTheHolderHasNone)
{
    GraphicsSystem holder;
    int released = 0;
    std::shared_ptr<d3d::NullLog> log;
    // The report takes the driver over from the factory and has released it by the time it
    // returns, so the count below is already 1.
    const String report = BuildVideoReport(holder,
                                           [&]
                                           {
                                               auto d = std::make_unique<CountedDriver>(released);
                                               // The log is shared out before the driver is moved
                                               // away, because the driver is gone when its calls
                                               // are counted.
                                               log = d->SharedLog();
                                               return std::unique_ptr<d3d::Driver>(std::move(d));
                                           });
    EXPECT_EQ(released, 1);
    ASSERT_TRUE(log);
    EXPECT_EQ(log->Count("GetAdapterIdentifier"), 1u);
    EXPECT_EQ(log->Count("GetVideoMemory"), 1u);
    EXPECT_EQ(log->Count("GetDeviceCaps"), 1u);
    // Six depth formats, each with the desktop format and with R5G6B5.
    EXPECT_EQ(log->Count("CheckDeviceFormat"), 12u);

    // An untouched null driver gives the same answers, so joining its parts by hand must rebuild
    // the report exactly, separators included.
    d3d::NullDriver same;
    const std::string expected = "VID:" + Text(FormatAdapterText(&same)) +
                                 "; VIDMEM:" + Text(GetVideoMemoryText(&same)) +
                                 "; D3DFORMAT:" + Text(FormatDesktopFormat(&same)) +
                                 "; DepthFormats:" + Text(FormatDepthFormats(&same)) +
                                 "; VIDCAPS:" + Text(FormatCapsReport(&same)) + ";";
    EXPECT_EQ(Text(report), expected);
    // Fixed text catches a change that alters the parts and the whole alike. rfind with position 0
    // can match only at the start, so this tests a prefix.
    EXPECT_EQ(Text(report).rfind("VID:Null device null 0.0; VIDMEM:48of64; D3DFORMAT:22; DepthFormats:31-31; "
                                 "VIDCAPS:C-20000 C2-20000000 ",
                                 0),
              0u)
        << Text(report);
}

TEST(HardwareReport, TheHoldersDriverIsAskedWhenItHasOne)
{
    NullGraphics null;
    // These values differ from the null driver's own, so the text proves which driver answered.
    // The second name is printed first, giving "Held adapter held 3.7".
    null.script = [](d3d::NullScript& s) { s.identifier = {"held", "Held adapter", 3, 7, 0, 0}; };
    ASSERT_TRUE(null.Create());
    int made = 0;
    const String report = BuildVideoReport(*null.system,
                                           [&made]
                                           {
                                               ++made;
                                               return std::unique_ptr<d3d::Driver>();
                                           });
    EXPECT_EQ(made, 0);
    EXPECT_EQ(Text(report).rfind("VID:Held adapter held 3.7; ", 0), 0u) << Text(report);
}

TEST(HardwareReport, AFailedCapsQueryStillEndsTheReport)
{
    GraphicsSystem holder;
    const String report = BuildVideoReport(holder,
                                           []
                                           {
                                               auto d = std::make_unique<d3d::NullDriver>();
                                               d->Script().failDeviceCaps = 1;
                                               return std::unique_ptr<d3d::Driver>(std::move(d));
                                           });
    const std::string text = Text(report);
    // Guards the subtraction below, where the unsigned size of a shorter text would wrap. 11 is
    // the length of "; VIDCAPS:;".
    ASSERT_GE(text.size(), 11u);
    EXPECT_EQ(text.substr(text.size() - 11), "; VIDCAPS:;") << text;
}

TEST(HardwareReport, AdapterText)
{
    // The text is the second name, the first name and the two version halves with a dot between
    // them. A failed query gives no text at all, not a partial one.
    struct Case
    {
        d3d::AdapterIdentifier identifier;
        int failures;
        const char* expected;
    } cases[] = {
        {{"vendor", "Card 9000", 22, 3, 0, 0}, 0, "Card 9000 vendor 22.3"},
        {{"", "", 0, 0, 0, 0}, 0, "  0.0"},
        // Halves beyond the int range print as "%d" prints them.
        {{"d", "c", 0xFFFFFFFFu, 0x80000000u, 0, 0}, 0, "c d -1.-2147483648"},
        {{"vendor", "Card", 1, 2, 0, 0}, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PartOf(FormatAdapterText,
                         [&](d3d::NullScript& s)
                         {
                             s.identifier = c.identifier;
                             s.failAdapterIdentifier = c.failures;
                         }),
                  c.expected);
}

TEST(HardwareReport, VideoMemoryKeepsTheSmallestKnownTotal)
{
    // An answer is a first figure and a total, in bytes. Totals of 0 are passed over; of 256, 128
    // and 512 the smallest wins and brings its own first figure, hence 100of128. On a tie the
    // earlier answer stays. Each figure is rounded down by itself: 1.5 MB prints as 1, and one
    // byte less than 3 MB as 2. If every total is 0 the first figures are dropped too, giving
    // 0of0.
    struct Case
    {
        const char* name;
        std::vector<d3d::VideoMemory> answers;
        int failures;
        const char* expected;
    } cases[] = {
        {"one answer", {{48 * kMb, 64 * kMb}}, 0, "48of64"},
        {"smallest non-zero total",
         {{10 * kMb, 0}, {200 * kMb, 256 * kMb}, {100 * kMb, 128 * kMb}, {300 * kMb, 512 * kMb}},
         0,
         "100of128"},
        {"first of equal totals", {{5 * kMb, 128 * kMb}, {7 * kMb, 128 * kMb}}, 0, "5of128"},
        {"megabytes rounded down", {{kMb + kMb / 2, 3 * kMb - 1}}, 0, "1of2"},
        {"no total known", {{10 * kMb, 0}, {20 * kMb, 0}}, 0, "0of0"},
        {"cannot say", {}, 0, ""},
        {"query fails", {{48 * kMb, 64 * kMb}}, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PartOf(GetVideoMemoryText,
                         [&](d3d::NullScript& s)
                         {
                             s.videoMemory = c.answers;
                             s.failVideoMemory = c.failures;
                         }),
                  c.expected)
            << c.name;
}

TEST(HardwareReport, DesktopFormatAndDepthMasks)
{
    using F = d3d::Format;
    // Builds a rule from two lists, one for R5G6B5 as the adapter format and one for any other.
    // The inner lambda copies the lists, since the parameters are gone when the driver calls it.
    auto only = [](std::vector<F> desktopDepths, std::vector<F> r5g6b5Depths)
    {
        return [=](F adapter, F depth)
        {
            const auto& list = adapter == F::R5G6B5 ? r5g6b5Depths : desktopDepths;
            return std::find(list.begin(), list.end(), depth) != list.end();
        };
    };
    // The masks are hexadecimal with one bit per depth format, for the desktop format before the
    // dash and for R5G6B5 after it. The rows give D24S8 the bit 1, D15S1 4, D24X8 10 and D16 20,
    // while D24X4S4 and D32 have 2 and 8 between them. D24X8 with D16 thus makes 30, and all six
    // make 3f.
    struct Case
    {
        const char* name;
        F desktop;
        int failDisplayMode;
        std::function<bool(F, F)> accepted;
        const char* format;
        const char* masks;
    } cases[] = {
        {"the null driver's own", F::X8R8G8B8, 0, nullptr, "22", "31-31"},
        {"bit order", F::X8R8G8B8, 0, only({F::D24X8, F::D16}, {F::D24S8}), "22", "30-1"},
        {"each bit", F::X8R8G8B8, 0, only({F::D24X4S4, F::D32}, {F::D15S1}), "22", "a-4"},
        {"every format", F::R5G6B5, 0, [](F, F) { return true; }, "23", "3f-3f"},
        {"none", F::X8R8G8B8, 0, [](F, F) { return false; }, "22", "0-0"},
        // Without the desktop mode the first mask has no bits; the second does not need it.
        {"no desktop mode", F::X8R8G8B8, 5, only({F::D16}, {F::D16}), "", "0-20"},
    };
    for (const Case& c : cases)
    {
        auto script = [&](d3d::NullScript& s)
        {
            s.desktopMode.format = c.desktop;
            s.failDisplayMode = c.failDisplayMode;
            // A row without a rule keeps the null driver's own, which accepts D24S8, D24X8 and D16
            // for both adapter formats: 1 + 10 + 20 is 31 in hexadecimal.
            if (c.accepted)
                s.depthAccepted = c.accepted;
        };
        EXPECT_EQ(PartOf(FormatDesktopFormat, script), c.format) << c.name;
        EXPECT_EQ(PartOf(FormatDepthFormats, script), c.masks) << c.name;
    }
}

TEST(HardwareReport, CapsTextInItsOrder)
{
    d3d::Caps c;
    // The numbers follow the report's order, which has the floats in between. Bit masks and shader
    // versions print in hexadecimal, counts and limits in decimal: the 21st field holds 0x25 and
    // shows as MTW-37, the 27th holds 0x2b and shows as S-2b. The label S stands twice, for
    // shading and for the stencil, so only its place tells which is meant.
    uint32_t next = 0x11;
    // Every integer field a value of its own, so that a field in the wrong place shows.
    for (uint32_t* field : {&c.caps,
                            &c.caps2,
                            &c.caps3,
                            &c.presentationIntervals,
                            &c.cursorCaps,
                            &c.devCaps,
                            &c.primitiveMiscCaps,
                            &c.rasterCaps,
                            &c.zCmpCaps,
                            &c.srcBlendCaps,
                            &c.destBlendCaps,
                            &c.alphaCmpCaps,
                            &c.shadeCaps,
                            &c.textureCaps,
                            &c.textureFilterCaps,
                            &c.cubeTextureFilterCaps,
                            &c.volumeTextureFilterCaps,
                            &c.textureAddressCaps,
                            &c.volumeTextureAddressCaps,
                            &c.lineCaps,
                            &c.maxTextureWidth,
                            &c.maxTextureHeight,
                            &c.maxVolumeExtent,
                            &c.maxTextureRepeat,
                            &c.maxTextureAspectRatio,
                            &c.maxAnisotropy,
                            &c.stencilCaps,
                            &c.fvfCaps,
                            &c.textureOpCaps,
                            &c.maxTextureBlendStages,
                            &c.maxSimultaneousTextures,
                            &c.vertexProcessingCaps,
                            &c.maxActiveLights,
                            &c.maxUserClipPlanes,
                            &c.maxVertexBlendMatrices,
                            &c.maxVertexBlendMatrixIndex,
                            &c.maxPrimitiveCount,
                            &c.maxVertexIndex,
                            &c.maxStreams,
                            &c.maxStreamStride,
                            &c.vertexShaderVersion,
                            &c.maxVertexShaderConst,
                            &c.pixelShaderVersion})
        *field = next++;
    // The six values down to extentsAdjust print with six decimals and are exact in binary, so
    // rounding cannot blur the comparison. The two after them are cut to whole numbers: 64.9 gives
    // 64 and 1.99 gives 1. A minus sign follows the label's dash, hence GBL--2048.500000.
    c.maxVertexW = 1e10f;
    c.guardBandLeft = -2048.5f;
    c.guardBandTop = -1.25f;
    c.guardBandRight = 2048.0f;
    c.guardBandBottom = 0.0f;
    c.extentsAdjust = 0.5f;
    c.maxPointSize = 64.9f;
    c.maxPixelShaderValue = 1.99f;
    // Has to come after the loop, because it replaces the running number given to this field
    // there.
    c.maxStreamStride = 0xFFFFFFFFu; // "%d" of an unsigned field
    const std::string expected =
        "C-11 C2-12 C3-13 PI-14 C-15 D-16 PM-17 R-18 ZC-19 SB-1a DB-1b AC-1c S-1d T-1e "
        "TF-1f CTF-20 VTF-21 TA-22 VTA-23 L-24 MTW-37 MTH-38 MVE-39 MTR-40 MTAR-41 MA-42 "
        "MVW-10000000000.000000 GBL--2048.500000 GBT--1.250000 GBR-2048.000000 GBB-0.000000 "
        "EA-0.500000 S-2b FVF-2c TO-2d MTBS-46 MST-47 VP-30 MAL-49 MUCP-50 MVBM-51 MVBMI-52 "
        "MPS-64 MPC-53 MVI-54 MS-55 MSS--1 VSV-39 MVSC-58 PSV-3b MPSV-1";
    EXPECT_EQ(PartOf(FormatCapsReport, [&](d3d::NullScript& s) { s.caps = c; }), expected);
    EXPECT_EQ(PartOf(FormatCapsReport, [](d3d::NullScript& s) { s.failDeviceCaps = 1; }), "");
}

// (Suites that open a GL context start with "Gl": the sanitizer run checks them without leak
// checking, as the GL driver keeps allocations for the life of the process.)
TEST(GlHardwareReport, OfTheOpenGlDriver)
{
    // The last argument, 0, keeps a value that the environment already has, so whoever runs the
    // test can choose another video driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GraphicsSystem holder;
    bool available = false;
    const String report = BuildVideoReport(holder,
                                           [&available]
                                           {
                                               auto d = std::make_unique<d3d::GlDriver>(true);
                                               // Read before the move, since d is empty afterwards
                                               // and the report releases the driver before it
                                               // returns.
                                               available = d->IsAvailable();
                                               return std::unique_ptr<d3d::Driver>(std::move(d));
                                           });
    const std::string text = Text(report);
    // A missing adapter text counts as no context too, even when the driver called itself
    // available.
    if (!available || text.rfind("VID:;", 0) == 0)
        KORVANTA_SKIP_OR_FAIL("no OpenGL 3.3 context can be made here");
    // The adapter's renderer and vendor, the memory only where the context tells it.
    const std::regex shape("VID:.+ .+ \\d+\\.\\d+; VIDMEM:(\\d+of\\d+)?; D3DFORMAT:\\d+; "
                           "DepthFormats:[0-9a-f]+-[0-9a-f]+; VIDCAPS:C-[0-9a-f]+ .* MPSV-\\d+;");
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
    // A maximum texture width of 0 would mean capabilities that were not filled in. The spaces on
    // both sides hold the search to that exact value.
    EXPECT_EQ(text.find(" MTW-0 "), std::string::npos) << text;
}

// The machine facts the hardware text draws beside the adapter report.

TEST(HardwareSpecs, SystemRelease)
{
    const struct
    {
        const char* release;
        bool read;
        uint32_t major, minor, build;
    } cases[] = {
        {"6.1.0-18-amd64", true, 6, 1, 0}, {"5.15.153.1-microsoft-standard-WSL2", true, 5, 15, 153},
        {"4.19", true, 4, 19, 0},          {"3.10.0-1160.el7.x86_64", true, 3, 10, 0},
        {"6.8-rc1", true, 6, 8, 0},        {"6", false, 0, 0, 0},
        {"x.1", false, 0, 0, 0},           {"", false, 0, 0, 0},
        {nullptr, false, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        platform::OsVersion v;
        // A marker that no row expects, so finding 77 again proves that a refused parse left the
        // major number alone.
        v.major = 77;
        EXPECT_EQ(platform::ParseOsRelease(c.release, v), c.read) << (c.release ? c.release : "(null)");
        if (!c.read)
        {
            EXPECT_EQ(v.major, 77u); // untouched
            continue;
        }
        EXPECT_EQ(v.major, c.major) << c.release;
        EXPECT_EQ(v.minor, c.minor) << c.release;
        EXPECT_EQ(v.build, c.build) << c.release;
        EXPECT_EQ(v.servicePackMajor, 0u);
    }
    platform::OsVersion running;
    ASSERT_TRUE(platform::GetOsVersion(running));
    EXPECT_GE(running.major, 2u);
}

TEST(HardwareSpecs, ProcessorSignature)
{
    // From the low end a signature holds stepping, model and family in 4 bits each, and higher up
    // the extended model and family. The revision is the model shifted left by 8 plus the
    // stepping. 0x000906EA has model E, extended model 9 and stepping A, so 0x9E0A. 0x00A20F10 has
    // family 15 plus extended family 10, so level 25.
    const struct
    {
        uint32_t signature, level, revision;
    } cases[] = {
        {0x000906EA, 6, 0x9E0A},                           // family 6: the extended model counts
        {0x00A20F10, 25, 0x2100},                          // family 15: extended family and model count
        {0x00000F29, 15, 0x0209}, {0x00000543, 5, 0x0403}, // family 5: neither extension counts
        {0x00FF0543, 5, 0x0403},
    };
    for (const auto& c : cases)
    {
        uint32_t level = 0, revision = 0;
        platform::DecodeX86Signature(c.signature, level, revision);
        EXPECT_EQ(level, c.level) << std::hex << c.signature;
        EXPECT_EQ(revision, c.revision) << std::hex << c.signature;
    }
    // From here the real processor is asked, so the checks are mostly limits and not exact values.
    const platform::ProcessorInfo info = platform::GetProcessorInfo();
    EXPECT_GE(info.count, 1u);
    EXPECT_NE(info.activeMask, 0u);
    EXPECT_LE(uint32_t(__builtin_popcountll(info.activeMask)), std::max(info.count, 64u));
#if defined(__x86_64__)
    EXPECT_EQ(info.architecture, platform::ProcessorArchitecture::X64);
    EXPECT_EQ(info.type, 8664u);
    EXPECT_GE(info.level, 6u);
    EXPECT_NE(platform::ReadCycleCounter(), 0u);
#endif
}

TEST(HardwareSpecs, Memory)
{
    // The text counts in kB and the results in bytes, hence the shift by 10. The ull suffix
    // matters: 24680700 kB is 25273036800 bytes, more than 32 bits hold. MemAvailable is preferred
    // to MemFree. Only MemTotal is required; with neither of the others the parse succeeds and
    // reports 0 available.
    const struct
    {
        const char* text;
        bool read;
        uint64_t total, available;
    } cases[] = {
        {"MemTotal:       24680700 kB\nMemFree:         1000 kB\nMemAvailable:   23041020 kB\n", true,
         24680700ull << 10, 23041020ull << 10},
        // Kernels before MemAvailable: the free memory.
        {"MemTotal: 2048 kB\nMemFree: 512 kB\nBuffers: 10 kB\n", true, 2048ull << 10, 512ull << 10},
        // A key must stand at the start of its line.
        {"SwapMemTotal: 99 kB\nMemTotal: 64 kB\n", true, 64ull << 10, 0},
        {"MemFree: 512 kB\n", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases)
    {
        uint64_t total = 0, available = 0;
        EXPECT_EQ(platform::ParseMeminfo(c.text, total, available), c.read) << c.text;
        if (c.read)
        {
            EXPECT_EQ(total, c.total) << c.text;
            EXPECT_EQ(available, c.available) << c.text;
        }
    }
    const platform::MemoryStatus m = platform::GetMemoryStatus();
    EXPECT_GT(m.totalPhysical, 0u);
    EXPECT_LE(m.availablePhysical, m.totalPhysical);
    EXPECT_LE(m.availableVirtual, m.totalVirtual);
    // A virtual total of 0 is accepted, and the check above then leaves no available amount to
    // expect.
    if (m.totalVirtual)
    {
        EXPECT_GT(m.availableVirtual, 0u);
    }
}

TEST(HardwareSpecs, TimeCriticalScopePutsThePrioritiesBack)
{
    const platform::Scheduling before = platform::CurrentScheduling();
    {
        // The scope acts when built and undoes it when destroyed, so it needs a name and its own
        // block. The check below works both ways: IsRaised must be true if the scheduling changed
        // and false if it did not.
        platform::TimeCriticalScope scope;
        // Raised where the system lets it (as a privileged user), else left alone.
        EXPECT_EQ(platform::CurrentScheduling() == before, !scope.IsRaised());
    }
    // Must hold whether or not the raise worked; otherwise the tests that follow in this process
    // would run at the raised priority.
    EXPECT_EQ(platform::CurrentScheduling(), before);
}

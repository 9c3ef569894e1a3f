/*
 * Drives the graphics system without a real card: a scripted null driver answers and logs the
 * device calls, while a fake window records the steps asked of it. A test usually sets the script,
 * creates the device, then reads the log, the window steps or the device state to see what was
 * decided. Failures surface as raised errors and sometimes also as message boxes, and both texts
 * are compared. The device-changing flag, the full-screen flag and the render guard are reached
 * through free functions, so what one test leaves in them can reach the next.
 */
#include "MediaTestUtil.h"
#include "common/Errors.h"
#include "common/directx/BoundingVolumes.h"
#include "common/directx/Camera.h"
#include "platform/d3dx/Math.h"
#include "platform/system/Dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace d3d = platform::d3d;
using d3d::Format;

namespace
{
// Message boxes are recorded instead of shown.
struct BoxCatcher
{
    // The handler captures this object's address, so a catcher must stay in place while it is
    // installed. Answering Ok at once lets the code that opened the box run on.
    BoxCatcher()
    {
        previous = platform::SetMessageBoxHandler(
            [this](const platform::MessageBoxRequest& r)
            {
                texts.push_back(r.text);
                return platform::MessageBoxResult::Ok;
            });
    }
    // Puts back the handler found at construction, so catchers nest. Tests declare the catcher
    // before the graphics object, which is therefore destroyed first.
    ~BoxCatcher() { platform::SetMessageBoxHandler(previous); }
    platform::MessageBoxHandler previous;
    std::vector<std::string> texts;
};

// An empty result means that f raised nothing, so a search for the expected message then fails
// with a clear difference. Exceptions of other types pass through to the test framework.
std::string RaisedText(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const RaisedError& e)
    {
        return e.GetText();
    }
    return std::string();
}

const d3d::NullCall* LastCreate(NullGraphics& n)
{
    return n.Log().Last("CreateDevice");
}
} // namespace

// A window needs a depth format that goes with the desktop format; without one, as with A8R8G8B8
// here, creation moves to full screen with X8R8G8B8. A full-screen device without vsync presents
// immediately, while the windowed rows keep the default interval even with vsync off. Asking for a
// stencil turns D24X8 into D24S8.
TEST(GraphicsCreate, ChoosesFormatsModesAndFallbacks)
{
    struct Case
    {
        const char* name;
        Format desktop;
        bool windowed;
        bool vsync;
        bool needStencil;
        bool noHwTl;
        // Creation calls refused before one is accepted. Each mode gets three tries with a pause
        // after each refusal: 2 failures still end in a window, while 3 use up its tries and the
        // fourth call, in full screen, succeeds.
        int createFailures;
        // expected
        bool created;
        bool windowedResult;
        Format format;
        Format depth;
        uint32_t interval;
        uint32_t vertexFlag;
        int sleeps;
    };
    const Case cases[] = {
        {"window, desktop format", Format::X8R8G8B8, true, false, false, false, 0, true, true,
         Format::X8R8G8B8, Format::D24X8, d3d::PresentInterval::Default,
         d3d::CreateFlag::SoftwareVertexProcessing, 0},
        {"desktop without depth goes full screen", Format::A8R8G8B8, true, false, false, false, 0, true,
         false, Format::X8R8G8B8, Format::D24X8, d3d::PresentInterval::Immediate,
         d3d::CreateFlag::SoftwareVertexProcessing, 0},
        {"full screen with vsync", Format::X8R8G8B8, false, true, false, false, 0, true, false,
         Format::X8R8G8B8, Format::D24X8, d3d::PresentInterval::Default,
         d3d::CreateFlag::SoftwareVertexProcessing, 0},
        {"stencil list", Format::X8R8G8B8, true, false, true, false, 0, true, true, Format::X8R8G8B8,
         Format::D24S8, d3d::PresentInterval::Default, d3d::CreateFlag::SoftwareVertexProcessing, 0},
        {"three failures fall back to full screen", Format::X8R8G8B8, true, false, false, false, 3, true,
         false, Format::X8R8G8B8, Format::D24X8, d3d::PresentInterval::Immediate,
         d3d::CreateFlag::SoftwareVertexProcessing, 3},
        {"two failures then success", Format::X8R8G8B8, true, false, false, false, 2, true, true,
         Format::X8R8G8B8, Format::D24X8, d3d::PresentInterval::Default,
         d3d::CreateFlag::SoftwareVertexProcessing, 2},
    };
    for (const Case& c : cases)
    {
        NullGraphics n;
        // Set before Create, so that the formats and failures are in place when the driver is
        // first queried. The row is captured by reference, which holds because the table outlives
        // n.
        n.script = [&](d3d::NullScript& s)
        {
            s.desktopMode.format = c.desktop;
            s.failCreateDevice = c.createFailures;
        };
        DisplaySettings settings = NullGraphics::Settings(c.windowed);
        settings.vsync = c.vsync;
        settings.needStencil = c.needStencil;
        ASSERT_EQ(n.Create(settings), c.created) << c.name;
        const d3d::NullCall* call = LastCreate(n);
        ASSERT_NE(call, nullptr) << c.name;
        // args: flags, w, h, format, count, swap, window, windowed, autoDepth, depth, flags, refresh,
        // interval, result
        EXPECT_EQ(call->args[0], c.vertexFlag) << c.name;
        EXPECT_EQ(call->args[3], uint64_t(c.format)) << c.name;
        EXPECT_EQ(call->args[7], uint64_t(c.windowedResult)) << c.name;
        EXPECT_EQ(call->args[9], uint64_t(c.depth)) << c.name;
        EXPECT_EQ(call->args[12], c.interval) << c.name;
        EXPECT_EQ(IsFullScreenMode(), !c.windowedResult) << c.name;
        EXPECT_EQ(n.sleeps, c.sleeps) << c.name;
        EXPECT_EQ(n.window.style & WindowStyle::Popup, c.windowedResult ? 0u : WindowStyle::Popup) << c.name;
        // The flag must be down again even after refused tries or a change of mode, because the
        // render guard refuses entry while it is up.
        EXPECT_FALSE(IsDeviceChanging());
    }
}

// Hardware vertex processing needs two things at once: settings that do not ask for software, and
// a device that reports the capability. The second system loses only the capability, which is
// enough to go back to software.
TEST(GraphicsCreate, HardwareTransformAndMultithreadFlags)
{
    NullGraphics n;
    n.script = [](d3d::NullScript& s) { s.caps.devCaps |= d3d::DevCap::HwTransformAndLight; };
    DisplaySettings settings = NullGraphics::Settings();
    settings.softwareVertexProcessing = false;
    settings.multithreaded = true;
    ASSERT_TRUE(n.Create(settings));
    EXPECT_EQ(LastCreate(n)->args[0],
              d3d::CreateFlag::HardwareVertexProcessing | d3d::CreateFlag::Multithreaded);

    NullGraphics software;
    software.script = [](d3d::NullScript& s) { s.caps.devCaps &= ~d3d::DevCap::HwTransformAndLight; };
    settings.multithreaded = false;
    ASSERT_TRUE(software.Create(settings));
    EXPECT_EQ(LastCreate(software)->args[0], d3d::CreateFlag::SoftwareVertexProcessing);
}

TEST(GraphicsCreate, FatalFailures)
{
    {
        // No depth format for any format: full screen is tried for a format, then the window is hidden.
        NullGraphics n;
        n.script = [](d3d::NullScript& s) { s.depthAccepted = [](Format, Format) { return false; }; };
        const std::string text = RaisedText([&] { n.Create(); });
        EXPECT_NE(text.find("Fatal Error: 'Can't find DepthStencil format!' in source file 'Graphics'"),
                  std::string::npos)
            << text;
        // The search for a depth format comes before creation, so no device is asked for when it
        // fails.
        EXPECT_EQ(n.Log().Count("CreateDevice"), 0u);
        EXPECT_EQ(n.window.Count("Hide"), 1);
        EXPECT_FALSE(IsDeviceChanging());
    }
    {
        // The same with the window forced: no full-screen attempt, the window stays.
        NullGraphics n;
        // This creation must succeed so that the rule can be changed on a live driver. Steps and
        // log are then emptied, leaving only the forced attempt to inspect.
        ASSERT_TRUE(n.Create());
        n.driver->Script().depthAccepted = [](Format, Format) { return false; };
        n.window.steps.clear();
        n.driver->Log().Clear();
        const std::string text =
            RaisedText([&] { n.G().CreateOrReset(NullGraphics::Settings(), true, true, false); });
        EXPECT_NE(text.find("Can't find DepthStencil format!"), std::string::npos) << text;
        for (const d3d::NullCall& call : n.Log().calls)
        {
            if (call.name == "CheckDeviceType")
            {
                // Argument 2 is the windowed flag, so a 0 would come from a check made for full
                // screen.
                EXPECT_EQ(call.args[2], 1u) << "a full-screen format was tried";
            }
        }
        EXPECT_TRUE(n.window.steps.empty());
    }
    {
        // Both window modes fail: exactly one fallback, then the error name.
        BoxCatcher boxes;
        NullGraphics n;
        // Three refusals for the window and three for full screen. Exactly 6 calls and 6 pauses
        // show that full screen does not fall back in turn.
        n.script = [](d3d::NullScript& s) { s.failCreateDevice = 6; };
        const std::string text = RaisedText([&] { n.Create(); });
        EXPECT_NE(text.find("'D3DERR_NOTAVAILABLE' in source file 'Graphics'"), std::string::npos) << text;
        EXPECT_EQ(n.Log().Count("CreateDevice"), 6u);
        EXPECT_EQ(n.sleeps, 6);
        EXPECT_EQ(n.window.steps.back(), "Hide"); // the fallback was full screen
    }
    {
        BoxCatcher boxes;
        NullGraphics n;
        // The capabilities are read in up to three tries. Three failures use them up, so the box
        // is shown and the error raised; the next block fails only twice and the third read
        // succeeds.
        n.script = [](d3d::NullScript& s) { s.failDeviceCaps = 3; };
        const std::string text = RaisedText([&] { n.Create(); });
        EXPECT_NE(text.find("'D3DERR_NOTAVAILABLE'"), std::string::npos) << text;
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(
            boxes.texts[0],
            "Sorry, it looks like your computer does not meet this game's minimum system requirements!");
        EXPECT_EQ(n.window.Count("Activate"), 3);
        EXPECT_FALSE(n.G().AreCapsRead());
    }
    {
        NullGraphics n;
        n.script = [](d3d::NullScript& s) { s.failDeviceCaps = 2; };
        EXPECT_TRUE(n.Create());
        EXPECT_TRUE(n.G().AreCapsRead());
    }
    {
        BoxCatcher boxes;
        NullGraphics n;
        // One refusal is enough here: unlike the capabilities, the display mode is not asked for
        // again.
        n.script = [](d3d::NullScript& s) { s.failDisplayMode = 1; };
        EXPECT_NE(RaisedText([&] { n.Create(); }).find("D3DERR_NOTAVAILABLE"), std::string::npos);
        EXPECT_EQ(boxes.texts.size(), 1u);
    }
    {
        BoxCatcher boxes;
        // The factory returns no driver at all, so the system is built directly. The box shows the
        // bare sentence, whereas the raised error wraps the same sentence in the fatal error form.
        GraphicsSystem system([] { return std::unique_ptr<d3d::Driver>(); });
        FakeWindow window;
        const std::string text = RaisedText([&] { system.Create(&window, NullGraphics::Settings()); });
        const char* sentence = "Sorry, you need Microsoft DirectX 8 and 3D Video Card to play this game!";
        EXPECT_NE(text.find(std::string("Fatal Error: '") + sentence + "' in source file 'Graphics'"),
                  std::string::npos);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], sentence);
    }
}

// The whole list is compared, so order, repeats and extra steps all count. Style and bounds change
// while the window is hidden, and both are applied a second time after it has been shown and
// activated.
TEST(GraphicsCreate, FullScreenWindowSteps)
{
    NullGraphics n;
    ASSERT_TRUE(n.Create(NullGraphics::Settings(false)));
    const std::vector<std::string> expected = {"Activate", "Hide",     "Style:popup", "Bounds:0,0,800,600",
                                               "Show",     "Activate", "Style:popup", "Bounds:0,0,800,600"};
    EXPECT_EQ(n.window.steps, expected);
}

TEST(GraphicsLife, LostResetAndDefaults)
{
    NullGraphics n;
    // Starts as true so that the check after the first call proves it is written even when there
    // is no device.
    bool canReset = true;
    EXPECT_FALSE(n.G().IsDeviceLost(canReset)); // no device yet
    EXPECT_FALSE(canReset);
    ASSERT_TRUE(n.Create());
    d3d::NullScript& script = n.driver->Script();
    // One answer is used up per query. DeviceLost means lost with no reset possible yet;
    // DeviceNotReset means still lost but ready for a reset, and is the only answer here that sets
    // canReset.
    script.cooperativeAnswers = {d3d::Result::Ok, d3d::Result::DeviceLost, d3d::Result::DeviceNotReset};
    EXPECT_FALSE(n.G().IsDeviceLost(canReset));
    EXPECT_TRUE(n.G().IsDeviceLost(canReset));
    EXPECT_FALSE(canReset);
    EXPECT_TRUE(n.G().IsDeviceLost(canReset));
    EXPECT_TRUE(canReset);

    // Present after the loss returns the failure and raises nothing.
    EXPECT_EQ(n.G().Present(), d3d::Result::DeviceLost);

    // A reset that the device does not accept answers false.
    script.resetResult = d3d::Result::DeviceLost;
    EXPECT_FALSE(n.G().Reset(NullGraphics::Settings()));
    EXPECT_FALSE(IsDeviceChanging());

    script.resetResult = d3d::Result::Ok;
    // Emptied so that the steps and calls below belong to the successful reset, not to the
    // creation or the refused reset.
    n.Log().Clear();
    n.window.steps.clear();
    DisplaySettings settings = NullGraphics::Settings();
    settings.x = 40;
    settings.y = 30;
    ASSERT_TRUE(n.G().Reset(settings));
    EXPECT_FALSE(n.G().IsDeviceLost(canReset));
    // The windowed reset places the window and shows it.
    const std::vector<std::string> steps = {"Style:windowed", "Bounds:40,30,800,600", "Show"};
    EXPECT_EQ(n.window.steps, steps);

    // The defaults follow the reset, in their order.
    std::vector<std::string> sequence;
    bool afterReset = false;
    for (const d3d::NullCall& call : n.Log().calls)
    {
        // Calls before Reset are dropped, as is the query made by IsDeviceLost above. An entry is
        // the call's name and a number: the first argument, or for SetTextureStageState the
        // second, since its first is the stage. Stage 0 with state 17 thus reads
        // SetTextureStageState:17.
        if (call.name == "Reset")
            afterReset = true;
        else if (afterReset && call.name != "TestCooperativeLevel")
            sequence.push_back(call.name + ":" +
                               std::to_string(call.args.size() > 1
                                                  ? call.args[call.name == "SetTextureStageState" ? 1 : 0]
                                                  : 0));
    }
    // The material entry takes its number from the log itself, so only its place is tested here
    // and its colours further down. Stages are left out of the entries, which is why 17, 16, 18
    // and 13, 14 simply appear twice.
    const std::vector<std::string> expected = {"SetMaterial:" +
                                                   std::to_string(n.Log().Last("SetMaterial")->args[0]),
                                               "SetRenderState:22",
                                               "SetRenderState:15",
                                               "SetRenderState:24",
                                               "SetRenderState:25",
                                               "SetRenderState:29",
                                               "SetRenderState:143",
                                               "SetTextureStageState:17",
                                               "SetTextureStageState:16",
                                               "SetTextureStageState:18",
                                               "SetTextureStageState:17",
                                               "SetTextureStageState:16",
                                               "SetTextureStageState:18",
                                               "SetTextureStageState:13",
                                               "SetTextureStageState:14",
                                               "SetTextureStageState:13",
                                               "SetTextureStageState:14"};
    EXPECT_EQ(sequence, expected);
    const d3d::StateBlock& state = n.Device().State();
    EXPECT_EQ(state.Render(d3d::RenderState::CullMode), d3d::Cull::CCW);
    EXPECT_EQ(state.Render(d3d::RenderState::AlphaRef), 128u);
    EXPECT_EQ(state.Render(d3d::RenderState::AlphaFunc), d3d::Cmp::GreaterEqual);
    EXPECT_EQ(state.Stage(1, d3d::TextureStageState::MinFilter), d3d::TextureFilter::Linear);
    EXPECT_EQ(state.Stage(1, d3d::TextureStageState::AddressV), d3d::TextureAddress::Clamp);
    EXPECT_EQ(state.material.diffuse.r, 1.0f);
    EXPECT_EQ(state.material.ambient.g, 1.0f);
    EXPECT_EQ(state.material.specular.r, 0.0f);
}

// Each setter runs alone and its writes are compared as one ordered list, so a missing, extra or
// reordered write fails the row.
TEST(GraphicsStates, SetterWrites)
{
    NullGraphics n;
    ASSERT_TRUE(n.Create());
    Graphics& g = n.G();
    using RS = d3d::RenderState;
    // Direct3D takes float render states as the raw bits of the float in an integer, so 0.5f is
    // expected as 0x3F000000 and not as a converted number. memcpy reads the bits without breaking
    // the aliasing rules.
    auto bits = [](float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return uint64_t(u);
    };
    struct Case
    {
        const char* name;
        std::function<void()> call;
        std::vector<std::pair<RS, uint64_t>> writes;
    };
    // Fog writes depend on the mode: Exp sends density 0.5 and drops the 1 and 2 given as start
    // and end, Linear sends 10 and 20 and drops the density. Colour, mode and range are written
    // even with fog off, as the blend factors are with blending off. A three-part colour gets full
    // alpha, hence 0xFF010203. The point size of 1e9 is cut to the device's limit.
    const Case cases[] = {
        {"lighting", [&] { g.SetLighting(true); }, {{RS::Lighting, 1}}},
        {"specular writes two",
         [&] { g.SetSpecular(true); },
         {{RS::SpecularEnable, 1}, {RS::NormalizeNormals, 1}}},
        {"alpha blend off keeps the factors",
         [&] { g.SetAlphaBlend(false); },
         {{RS::AlphaBlendEnable, 0},
          {RS::SrcBlend, d3d::Blend::SrcAlpha},
          {RS::DestBlend, d3d::Blend::InvSrcAlpha}}},
        {"alpha test alone", [&] { g.SetAlphaTest(true); }, {{RS::AlphaTestEnable, 1}}},
        {"alpha test ref",
         [&] { g.SetAlphaTestRef(true, 64); },
         {{RS::AlphaTestEnable, 1}, {RS::AlphaRef, 64}, {RS::AlphaFunc, d3d::Cmp::GreaterEqual}}},
        {"fog exp: density only",
         [&] { g.SetFog(true, Color(0x11223344u), FogMode::Exp, 1, 2, 0.5f); },
         {{RS::FogEnable, 1},
          {RS::FogColor, 0x11223344u},
          {RS::FogVertexMode, 1},
          {RS::FogDensity, bits(0.5f)}}},
        {"fog linear: start and end",
         [&] { g.SetFog(false, Color(0u), FogMode::Linear, 10, 20, 0.5f); },
         {{RS::FogEnable, 0},
          {RS::FogColor, 0},
          {RS::FogVertexMode, 3},
          {RS::FogStart, bits(10)},
          {RS::FogEnd, bits(20)}}},
        {"z", [&] { g.SetZEnable(false); }, {{RS::ZEnable, 0}}},
        {"z write", [&] { g.SetZWriteEnable(false); }, {{RS::ZWriteEnable, 0}}},
        {"stencil", [&] { g.SetStencilEnable(true); }, {{RS::StencilEnable, 1}}},
        {"stencil function", [&] { g.SetStencilFunc(d3d::Cmp::LessEqual); }, {{RS::StencilFunc, d3d::Cmp::LessEqual}}},
        {"stencil operations",
         [&] { g.SetStencilOps(d3d::StencilOp::Keep, d3d::StencilOp::Zero, d3d::StencilOp::Incr); },
         {{RS::StencilFail, d3d::StencilOp::Keep},
          {RS::StencilZFail, d3d::StencilOp::Zero},
          {RS::StencilPass, d3d::StencilOp::Incr}}},
        {"stencil reference", [&] { g.SetStencilRef(1); }, {{RS::StencilRef, 1}}},
        {"stencil masks",
         [&] { g.SetStencilMasks(0xFFFFFFFFu, 0x0Fu); },
         {{RS::StencilMask, 0xFFFFFFFFu}, {RS::StencilWriteMask, 0x0Fu}}},
        {"colour mask", [&] { g.SetColorWriteEnable(0); }, {{RS::ColorWriteEnable, 0}}},
        {"ambient", [&] { g.SetAmbient(Color(1, 2, 3)); }, {{RS::Ambient, 0xFF010203u}}},
        {"z bias", [&] { g.SetZBias(3); }, {{RS::ZBias, 3}}},
        {"fill", [&] { g.SetFillMode(FillMode::Wireframe); }, {{RS::FillMode, 2}}},
        {"cull", [&] { g.SetCullMode(CullMode::CW); }, {{RS::CullMode, 2}}},
        {"shade", [&] { g.SetShadeMode(ShadeMode::Flat); }, {{RS::ShadeMode, 1}}},
        {"point size capped",
         [&] { g.SetPointSize(1e9f); },
         {{RS::PointSize, bits(g.GetCaps().maxPointSize)}}},
    };
    for (const Case& c : cases)
    {
        n.Log().Clear();
        c.call();
        std::vector<std::pair<RS, uint64_t>> writes;
        for (const d3d::NullCall& call : n.Log().calls)
        {
            ASSERT_EQ(call.name, "SetRenderState") << c.name;
            writes.emplace_back(RS(call.args[0]), call.args[1]);
        }
        EXPECT_EQ(writes, c.writes) << c.name;
    }
}

TEST(GraphicsStates, StageOpsAndLookups)
{
    NullGraphics n;
    ASSERT_TRUE(n.Create());
    using TS = d3d::TextureStageState;
    // Gives the state and value of each logged call in order. The stage, argument 0, is left out,
    // so the lists check what is written but not to which stage.
    auto stageWrites = [&](const std::function<void()>& f)
    {
        n.Log().Clear();
        f();
        std::vector<std::pair<TS, uint64_t>> w;
        for (const d3d::NullCall& call : n.Log().calls)
            w.emplace_back(TS(call.args[1]), call.args[2]);
        return w;
    };
    using W = std::vector<std::pair<TS, uint64_t>>;
    // A select operation needs one operand, so argument 2 is not written. Both selects use
    // operation 2 and differ in the operand: 2 for the texture, 1 for the current colour. Modulate
    // and Add below write both operands.
    EXPECT_EQ(
        stageWrites([&] { n.G().SetTextureStageOps(0, TextureOp::SelectTexture, TextureOp::SelectCurrent); }),
        (W{{TS::ColorOp, 2}, {TS::ColorArg1, 2}, {TS::AlphaOp, 2}, {TS::AlphaArg1, 1}}));
    EXPECT_EQ(stageWrites([&] { n.G().SetTextureStageOps(0, TextureOp::Modulate, TextureOp::Add); }),
              (W{{TS::ColorOp, 4},
                 {TS::ColorArg1, 2},
                 {TS::ColorArg2, 1},
                 {TS::AlphaOp, 7},
                 {TS::AlphaArg1, 2},
                 {TS::AlphaArg2, 1}}));
    EXPECT_EQ(stageWrites([&] { n.G().SetTextureFilter(1, TextureFilter::Point); }),
              (W{{TS::MinFilter, 1}, {TS::MagFilter, 1}, {TS::MipFilter, 0}}));

    // Identity, not value.
    EXPECT_EQ(TextureOp::SelectTexture.GetValue(), TextureOp::SelectCurrent.GetValue());
    EXPECT_NE(TextureOp::SelectTexture, TextureOp::SelectCurrent);
    struct Lookup
    {
        const char* name;
        const TextureOp* op;
    };
    // Names match by exact case, and a name without a match gives SelectTexture instead of an
    // error. FogMode does the same further down with None.
    const Lookup ops[] = {{"Modulate", &TextureOp::Modulate},
                          {"modulate", &TextureOp::SelectTexture},
                          {"SelectCurrent", &TextureOp::SelectCurrent},
                          {"BlendPreModulated", &TextureOp::BlendPreModulated},
                          {"", &TextureOp::SelectTexture},
                          {"Add", &TextureOp::Add}};
    // Addresses are compared because the values could not tell SelectTexture from SelectCurrent.
    // It also shows that a lookup returns the shared object itself.
    for (const Lookup& l : ops)
        EXPECT_EQ(&TextureOp::FromName(String(l.name)), l.op) << l.name;
    EXPECT_EQ(&TextureOp::FromValue(5), &TextureOp::SelectTexture); // Modulate2X is not known by value
    EXPECT_EQ(&TextureOp::FromValue(13), &TextureOp::Blend);
    EXPECT_EQ(&FogMode::FromName(String("Exp2")), &FogMode::Exp2);
    EXPECT_EQ(&FogMode::FromName(String("linear")), &FogMode::None);
    EXPECT_EQ(&FogMode::FromValue(3), &FogMode::Linear);
    EXPECT_EQ(&FogMode::FromValue(9), &FogMode::None);
}

TEST(GraphicsFrame, ClearSceneTransformsAndLights)
{
    NullGraphics n;
    ASSERT_TRUE(n.Create());
    Graphics& g = n.G();
    n.Log().Clear();
    g.Clear(Color(0xFF336699u));
    const d3d::NullCall* clear = n.Log().Last("Clear");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->args[1], uint64_t(d3d::ClearFlag::Target | d3d::ClearFlag::ZBuffer));
    EXPECT_EQ(clear->args[2], 0xFF336699u);

    Camera camera(g);
    camera.SetEye(Vec3(0, 2, -5));
    n.Log().Clear();
    g.SetCamera(camera);
    // One call per transform, in Direct3D's numbering: 256 for world, 2 for view, 3 for
    // projection.
    ASSERT_EQ(n.Log().calls.size(), 3u);
    EXPECT_EQ(n.Log().calls[0].args[0], 256u);
    EXPECT_EQ(n.Log().calls[1].args[0], 2u);
    EXPECT_EQ(n.Log().calls[2].args[0], 3u);

    LightDesc light(platform::Vector3{0, -1, 0}, platform::ColorValue{1, 1, 1, 1});
    g.SetLight(1, &light);
    EXPECT_TRUE(n.Device().State().lightEnabled[1]);
    g.SetLight(1, nullptr);
    EXPECT_FALSE(n.Device().State().lightEnabled[1]);

    SharedMatrix moved = MakeTranslationMatrix(1, 2, 3);
    g.SetWorldTransform(moved);
    SharedMatrix read;
    g.GetWorldTransform(read);
    // The translation sits in the fourth row, as Direct3D uses row vectors: m[3][0] to m[3][2]
    // hold 1, 2 and 3, so m[3][1] is 2.
    EXPECT_EQ(read.GetMatrix().m[3][1], 2.0f);

    // A failing device call is fatal with the error name.
    const std::string text = RaisedText([&] { g.EndScene(); }); // no scene open
    EXPECT_NE(text.find("D3DERR_INVALIDCALL' in source file 'Graphics'"), std::string::npos) << text;
}

// The frame's clear takes the stencil only when asked, on a device made with a stencil.
TEST(GraphicsFrame, StencilIsClearedOnlyWhenAsked)
{
    NullGraphics n;
    DisplaySettings settings = NullGraphics::Settings();
    settings.needStencil = true;
    ASSERT_TRUE(n.Create(settings));
    Graphics& g = n.G();
    const uint64_t plain = d3d::ClearFlag::Target | d3d::ClearFlag::ZBuffer;
    // The final false shows that the request can be withdrawn: a flag that stuck after the true
    // would fail the third round.
    for (bool asked : {false, true, false})
    {
        g.SetStencilClear(asked);
        g.Clear(Color(0xFF000000u));
        const d3d::NullCall* clear = n.Log().Last("Clear");
        ASSERT_NE(clear, nullptr);
        EXPECT_EQ(clear->args[1], asked ? plain | d3d::ClearFlag::Stencil : plain);
    }
}

// The guard does not count entries: a second one is refused even from the holder, and one leave
// frees it. Every successful entry needs its leave, or later entries are refused.
TEST(RenderGuard, RefusesWhileRunningOrChanging)
{
    ASSERT_TRUE(TryEnterRenderGuard());
    EXPECT_FALSE(TryEnterRenderGuard());
    LeaveRenderGuard();

    // Inside a device creation the guard refuses: probe it from the window's steps.
    struct ProbeWindow : FakeWindow
    {
        // Runs in the middle of Create, when the system activates the window. An entry that
        // succeeds by mistake is left at once, so it shows in the list without blocking later
        // probes.
        void Activate() override
        {
            FakeWindow::Activate();
            entered.push_back(TryEnterRenderGuard());
            if (entered.back())
                LeaveRenderGuard();
        }
        std::vector<bool> entered;
    };
    ProbeWindow window;
    GraphicsSystem system([] { return std::unique_ptr<d3d::Driver>(new d3d::NullDriver()); });
    ASSERT_TRUE(system.Create(&window, NullGraphics::Settings()));
    // Without at least one probe the loop below would pass with nothing tested.
    ASSERT_FALSE(window.entered.empty());
    for (bool e : window.entered)
        EXPECT_FALSE(e);
    EXPECT_TRUE(TryEnterRenderGuard());
    LeaveRenderGuard();
}

TEST(GraphicsDebugDrawing, BoxesDrawTheirEdges)
{
    NullGraphics n;
    ASSERT_TRUE(n.Create());
    Graphics& g = n.G();
    g.BeginScene();
    BoundingBox box;
    box.Set(Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 2.0f, 3.0f));
    n.Log().Clear();
    box.Draw(g);
    ASSERT_EQ(n.Device().Draws().size(), 1u);
    const d3d::NullDraw& lines = n.Device().Draws()[0];
    EXPECT_EQ(lines.type, d3d::PrimitiveType::LineList);
    // A box has 12 edges, one line each. The draw record keeps the state at the moment of the
    // draw, with lighting off, while the device state read afterwards has it on again: Draw puts
    // back what it changes.
    EXPECT_EQ(lines.primitiveCount, 12u);
    EXPECT_EQ(lines.RenderState(d3d::RenderState::Lighting), 0u);
    EXPECT_EQ(lines.Diffuse(0), 0xFFFF80FFu);
    EXPECT_EQ(n.Device().State().Render(d3d::RenderState::Lighting), 1u);

    // The indexed draw claims the 8 corners it has, not the 24 indices.
    OrientedBox oriented(Vec3(-1.0f, -1.0f, -1.0f), Vec3(1.0f, 1.0f, 1.0f));
    // Empties the list of draws too, which is why one draw is expected below and not two.
    n.Log().Clear();
    oriented.Draw(g, platform::MatrixTranslation(5.0f, 0.0f, 0.0f));
    const d3d::NullCall* call = n.Log().Last("DrawIndexedPrimitiveUP");
    ASSERT_NE(call, nullptr);
    // The 12 lines need 24 indices, but these only name the 8 corners. The vertex count tells the
    // device how many vertices it may read, so 24 would reach past the array.
    EXPECT_EQ(call->args[2], 8u);
    EXPECT_EQ(call->args.back(), uint64_t(d3d::Result::Ok));
    ASSERT_EQ(n.Device().Draws().size(), 1u);
    EXPECT_EQ(n.Device().Draws()[0].state.world[0].m[3][0], 5.0f);
    g.EndScene();
}

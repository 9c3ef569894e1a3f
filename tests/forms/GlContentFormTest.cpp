// Screens of the shipped content (the town, the options and the game's
// screens between and around the battles, as their content lays them out
// before the game fills them in), read from the
// program folder's Game.def with the World's own fonts, texts and pictures,
// drawn at 800 x 600 by the OpenGL device without a display (SDL's offscreen
// driver) and compared with the reference pictures kept beside the tests; then
// a click on a main menu button, through the test host, plays the button
// sounds and posts that button's command.
//
// To write the reference again (after a deliberate change of the menu's
// look), run with KORVANTA_WRITE_REFERENCE=1 and look at the picture before
// committing it. A picture that differs is written beside the test program as
// GlContentFormTest-<form>.png for a look.

#include "common/Errors.h"
#include "common/FileStream.h"
#include "common/ResourceSystem.h"
#include "common/directx/Graphics.h"
#include "common/directx/Texture.h"
#include "forms/Button.h"
#include "forms/Form.h"
#include "platform/d3d/GlDevice.h"
#include "platform/system/Dialogs.h"
#include "platform/window/Messages.h"
#include "tests/SkipOrFail.h"
#include "tests/common/MemoryStream.h"
#include "tests/forms/FormTestUtil.h"
#include "tests/media/PictureTestUtil.h"
#include "tests/world/GlProgramFolder.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace d3d = platform::d3d;
namespace fs = std::filesystem;

namespace
{

constexpr int kWidth = 800;
constexpr int kHeight = 600;

using world_test::ProgramFolder;

fs::path ReferencePath(const char* form)
{
    return fs::path(KORVANTA_FIXTURES) / "forms" / (std::string(form) + ".png");
}

using picture_test::ReadPicture;
using picture_test::WritePng;

// ---- the fixture

// The shipped World, noting the particle definitions asked for: a button's
// sounds are those.
class SoundNotingWorld : public World
{
  public:
    ParticleItemDef* FindParticleDefinition(const String& name) const override
    {
        soundsAsked.push_back(name.c_str());
        return World::FindParticleDefinition(name);
    }
    mutable std::vector<std::string> soundsAsked;
};

class GlContentFormTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        gl = std::make_unique<world_test::GlProgramFolder>();
        const std::string missing = gl->Open(world, kWidth, kHeight, "FormControls.dds");
        if (!missing.empty())
            KORVANTA_SKIP_OR_FAIL(missing);
        host = std::make_unique<form_test::FormTestHost>(&gl->G());
        host->world = &world;
        menu = ReadForm("MainMenu");
        ASSERT_NE(menu, nullptr);
        menu->Attach(host.get());
    }
    void TearDown() override
    {
        menu.reset();
        host.reset();
        gl.reset();
    }

    // The form of that name from Game.def's "Forms" block.
    std::unique_ptr<Form> ReadForm(const char* name)
    {
        const std::string text = picture_test::ReadBytes(ProgramFolder() / "Defs" / "Game.def");
        const size_t forms = text.find("\nForms");
        if (forms == std::string::npos)
            return nullptr;
        MemoryStream stream(text.substr(forms));
        if (!stream.MatchKeyword("Forms") || !stream.ReadBlockBegin())
            return nullptr;
        while (!stream.ReadBlockEnd())
        {
            String formName;
            auto form = std::make_unique<Form>();
            if (!stream.ReadStringValue(formName) || !form->Read(stream))
                return nullptr;
            stream.MatchKeyword(",");
            if (formName == name)
            {
                form->SetName(formName);
                return form;
            }
        }
        return nullptr;
    }

    // One frame of the form over black, as the 2D layer draws it; the back
    // buffer as 0x00RRGGBB a pixel.
    std::vector<uint32_t> Draw(Form& form)
    {
        Graphics& g = gl->G();
        g.SetViewport(ViewportDesc{0, 0, kWidth, kHeight, 0.0f, 1.0f});
        g.Clear(Color(0xFF000000u));
        g.BeginScene();
        g.SetLighting(false);
        g.SetZEnable(false);
        g.SetAlphaBlend(true);
        g.SetTextureStageOps(0, TextureOp::Modulate, TextureOp::Modulate);
        form.Render(0.0f);
        g.EndScene();

        return picture_test::ReadBackBuffer(g, kWidth, kHeight);
    }

    // The centre of a control in client pixels.
    Point CentreOf(const char* name)
    {
        Control* control = menu->FindControl(String(name));
        EXPECT_NE(control, nullptr) << name;
        if (control == nullptr)
            return Point(0, 0);
        const RectF& bounds = control->GetAbsoluteRect();
        return Point(int((bounds.left + bounds.right) / 2), int((bounds.top + bounds.bottom) / 2));
    }

    std::unique_ptr<world_test::GlProgramFolder> gl;
    SoundNotingWorld world;
    std::unique_ptr<form_test::FormTestHost> host;
    std::unique_ptr<Form> menu;
};

TEST_F(GlContentFormTest, ScreensLookLikeTheirReferencePictures)
{
    // Each screen as the framework shows it; the options with the music at
    // 0.7, the sounds at 0.4, muted, and the full-screen box disabled.
    const auto button = [](Form& form, const char* name)
    {
        Control* control = form.FindControl(String(name));
        return control != nullptr && control->IsButton() ? static_cast<Button*>(control) : nullptr;
    };
    const struct
    {
        const char* form;
        std::function<void(Form&)> fill;
    } screens[] = {
        {"MainMenu", [](Form&) {}},
        {"Options",
         [&](Form& form)
         {
             for (const auto& [name, value] : {std::pair{"Music", 0.7f}, std::pair{"Sfx", 0.4f}})
                 if (Button* thumb = button(form, name))
                     thumb->SetSliderValue(value);
             if (Button* mute = button(form, "CheckboxMute"))
                 mute->SetChecked(true);
             if (Button* fullScreen = button(form, "CheckboxFullScreen"))
                 fullScreen->SetDisabled(true, true);
         }},
        {"Map", [](Form&) {}},
        {"ShopInventory", [](Form&) {}},
        {"Barber", [](Form&) {}},
        {"HeroInventory", [](Form&) {}},
        {"Arena", [](Form&) {}},
        {"HUD_1", [](Form&) {}},
        {"CreatePlayer", [](Form&) {}},
        {"SelectPlayer", [](Form&) {}},
        {"StoryChapter1", [](Form&) {}},
        {"HowToPlay", [](Form&) {}},
        {"Credits", [](Form&) {}},
        {"Victory", [](Form&) {}},
        {"GameWin", [](Form&) {}},
    };
    for (const auto& screen : screens)
    {
        SCOPED_TRACE(screen.form);
        std::unique_ptr<Form> form = ReadForm(screen.form);
        ASSERT_NE(form, nullptr);
        form->Attach(host.get());
        screen.fill(*form);
        const std::vector<uint32_t> shown = Draw(*form);
        const fs::path reference = ReferencePath(screen.form);
        if (std::getenv("KORVANTA_WRITE_REFERENCE") != nullptr)
        {
            fs::create_directories(reference.parent_path());
            ASSERT_TRUE(WritePng(reference, shown, kWidth, kHeight));
        }
        int width = 0, height = 0;
        const std::vector<uint32_t> expected = ReadPicture(reference, width, height);
        ASSERT_FALSE(expected.empty()) << "no reference picture " << reference;
        ASSERT_EQ(width, kWidth);
        ASSERT_EQ(height, kHeight);

        // A few pixels may differ past the tolerance.
        const int differing = picture_test::CountDifferingPixels(shown, expected);
        const int allowed = kWidth * kHeight / 1000;
        if (differing > allowed)
            WritePng(fs::current_path() / ("GlContentFormTest-" + std::string(screen.form) + ".png"), shown, kWidth,
                     kHeight);
        EXPECT_LE(differing, allowed) << differing << " pixels differ from " << reference;
    }
}

TEST_F(GlContentFormTest, ClickOnAMenuButtonPostsItsCommand)
{
    ASSERT_NE(world.FindParticleDefinition(String("SoundButtonOver")), nullptr);
    ASSERT_NE(world.FindParticleDefinition(String("SoundButtonClick")), nullptr);
    Draw(*menu);
    for (const char* name : {"Options", "Exit"})
    {
        SCOPED_TRACE(name);
        host->posted.clear();
        const Point at = CentreOf(name);
        // Coming onto the button and pressing it each play one of the
        // World's sound definitions.
        world.soundsAsked.clear();
        menu->OnMessage(platform::kMsgMouseMove, 0, 0, at.x, at.y);
        menu->OnMessage(platform::kMsgLButtonDown, 1, 0, at.x, at.y);
        EXPECT_EQ(world.soundsAsked, (std::vector<std::string>{"SoundButtonOver", "SoundButtonClick"}));
        menu->OnMessage(platform::kMsgLButtonUp, 0, 0, at.x, at.y);
        ASSERT_EQ(host->posted.size(), 1u);
        EXPECT_EQ(host->posted[0].form, menu.get());
        EXPECT_EQ(host->posted[0].command, std::string(name));
    }
    // A click on the picture behind the buttons posts nothing.
    host->posted.clear();
    menu->OnMessage(platform::kMsgMouseMove, 0, 0, 40, 300);
    menu->OnMessage(platform::kMsgLButtonDown, 1, 0, 40, 300);
    menu->OnMessage(platform::kMsgLButtonUp, 0, 0, 40, 300);
    EXPECT_TRUE(host->posted.empty());
}

} // namespace

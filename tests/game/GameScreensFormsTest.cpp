// The forms the game fills as they open and the pictures it lets go of as
// they close, on the null devices.

#include "GameScreensTestUtil.h"

#include "common/directx/Texture.h"
#include "forms/Button.h"
#include "forms/Form.h"
#include "forms/Static.h"
#include "game/HeroItem.h"
#include "game/InventoryGrid.h"
#include "tests/game/GameAppTestUtil.h"
#include "tests/world/DefTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace screens_test;

namespace
{

// The text's ASCII letters.
std::string Narrow(const WString& text)
{
    std::string out;
    // The loop stops at the terminator and accepts a null string, which gives "". Each 16-bit unit
    // is cut down to one char, so text outside ASCII would not compare correctly.
    for (const char16_t* c = text.c_str(); c && *c; ++c)
        out += char(*c);
    return out;
}

// Returns "?" when the form is null, the control is missing or it is not a Static. A test that
// expects "" therefore also proves that the control was found.
std::string TextOf(Form* form, const char* name)
{
    Control* control = form ? form->FindControl(name) : nullptr;
    return control && control->IsStatic() ? Narrow(static_cast<Static*>(control)->GetText()) : "?";
}

// The HUD and a result form share a picture; two story forms each have one dialog text;
// portraits on the arena HUD and on a form.
const std::string kMoreForms =
    std::string(kForms) +
    " HUD_1 { Size = 800x600 Controls { Static Background { Size = 64x64 "
    "  Texture = FormVictory TextureSize = 8x8 } } } "
    "Defeat { Size = 400x300 Controls { Static Picture { Size = 64x64 "
    "  Texture = FormVictory TextureSize = 8x8 } } } "
    "StoryChapter1 { Size = 400x300 Controls { Static DialogText1 { Size = 300x20 } "
    "  Static DialogText7 { Size = 300x20 } } } "
    "StoryChapter2 { Size = 400x300 Controls { Static DialogText7 { Size = 300x20 } } } "
    "Arena { Size = 800x600 Controls { Static Hero { Size = 64x64 } Static Monster { Size = 64x64 } } } "
    "Portrait { Size = 400x300 Controls { Static Hero { Size = 64x64 } } } "
    "CreatePlayer { Size = 400x300 Controls { Static PlayerName { Size = 200x20 } "
    "  Button Cancel { Size = 32x32 } Button DifficultyNormal { Size = 32x32 } "
    "  Button DifficultyHeroic { Size = 32x32 } } }";

// The pictures and strings are written in the constructor, before a test calls Start, so they are
// already on disk when Start creates and initialises the game.
class GameScreensFormsTest : public ::testing::Test, public ScreensFixture
{
  protected:
    // kMoreForms starts with all of kForms and then gives HUD_1 and Defeat a second time, now with
    // controls. The tests look those controls up, so they depend on the later blocks taking
    // effect.
    GameScreensFormsTest() : ScreensFixture(kLevels, kMoreForms)
    {
        // Start names the player Ann, so %1 in these strings should come out as "Ann" on the story
        // forms.
        engine_test::WriteAll(root / "Languages/Strings.def",
                              "DIALOG_1 { ENU = \"Well met, %1.\" } DIALOG_7 { ENU = \"Farewell, %1.\" }\n");
        // One 8x8 picture at four bytes a pixel, 256 bytes in all, serves for every name below.
        const std::vector<uint8_t> pixels(8 * 8 * 4, 0x80);
        for (const char* name : {"FormVictory", "FormVictoryBoss", "HUDBackground", "FormCredits.dds",
                                 "MapCity.dds", "MapCityColor.dds", "FormHtpIcons.dds", "MM8Shop_2.dds",
                                 "MMOnlineArena_1.dds", "MainMenuButtons.dds", "FormDialogSity.dds"})
        {
            std::string file = name;
            // WriteArgbDds adds ".dds" itself, so the names are first brought to one shape and the
            // ending is cut off again: "FormVictory" and "FormCredits.dds" are passed as
            // "FormVictory" and "FormCredits". The length test comes first because size() - 4
            // would wrap round for a shorter name.
            if (file.size() < 4 || file.compare(file.size() - 4, 4, ".dds") != 0)
                file += ".dds";
            def_test::WriteArgbDds(root.path, file.substr(0, file.size() - 4), 8, 8, pixels);
        }
        // Pictures named as photographs hold the same image data.
        for (const char* name : {"FormArena.jpg", "FormInventory.jpg", "FormBarber.jpg", "FormShopSold.jpg"})
        {
            // This writes "FormArena.jpg.dds", which the rename turns into "FormArena.jpg", so the
            // game finds the file under the exact name it asks for.
            def_test::WriteArgbDds(root.path, name, 8, 8, pixels);
            std::filesystem::rename(root / ("Textures/" + std::string(name) + ".dds"),
                                    root / ("Textures/" + std::string(name)));
        }
    }
};

// Calls OnFormClosed directly, without opening the forms, and watches whether the named picture
// dies. The rows marked false pair a form with a picture that its closing must leave in the cache,
// such as BossVictory with FormVictory.
TEST_F(GameScreensFormsTest, AClosedFormLetsGoOfItsOwnPicturesOnly)
{
    struct Case
    {
        const char* form;
        const char* texture;
        bool released;
    } cases[] = {
        {"Victory", "FormVictory", true},
        {"Defeat", "FormVictory", true},
        {"ArenaDefeat", "FormVictory", true},
        {"BossVictory", "FormVictoryBoss", true},
        {"BossVictory", "FormVictory", false},
        {"HUD_ARENA", "HUDBackground", true},
        {"Credits", "FormCredits.dds", true},
        {"Map", "MapCity.dds", true},
        {"Map", "MapCityColor.dds", true},
        {"HowToPlay", "FormHtpIcons.dds", true},
        {"HowToPlay1", "FormHtpIcons.dds", false},
        {"MainMenu", "MainMenuButtons.dds", true},
        {"MainMenu", "MM8Shop_2.dds", true},
        {"MainMenu", "MMOnlineArena_1.dds", true},
        {"StoryChapter3", "FormDialogSity.dds", true},
        {"Story", "FormDialogSity.dds", false},
        {"Arena", "FormArena.jpg", true},
        {"ArenaFight", "FormArena.jpg", false},
        {"Barber", "FormInventory.jpg", true},
        {"ShopInventory", "FormInventory.jpg", true},
        // Nothing lets these two go: they stay cached for the next visit.
        {"Barber", "FormBarber.jpg", false},
        {"ShopInventory", "FormShopSold.jpg", false},
    };
    // The Map form has no controls, so the HUD on screen holds none of these pictures and cannot
    // keep one alive after the cache drops it.
    ScreensGame& game = Start("Map");
    TextureManager& textures = *game.GetTextureManager();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.form) + " " + c.texture);
        // A weak pointer, because a shared one held by the test would keep the picture alive and
        // no row could ever see it released.
        std::weak_ptr<Texture> cached = textures.GetTextureByName(c.texture);
        ASSERT_FALSE(cached.expired());
        game.OnFormClosed(c.form);
        EXPECT_EQ(cached.expired(), c.released);
        // Drops a picture that the close left cached, so that the next row naming it starts from a
        // fresh load. FormVictory, for one, appears in four rows.
        textures.Release(c.texture);
    }
}

// Releasing a name from the cache must not pull the picture from a control that still shows it.
// HUD_1's Background and Defeat's Picture both use FormVictory, and closing Defeat releases that
// name.
TEST_F(GameScreensFormsTest, APictureReleasedWithOneFormStillDrawsOnTheOtherThatShowsIt)
{
    ScreensGame& game = Start("Chapter1");
    Control* background = game.GetHudForm()->FindControl("Background");
    ASSERT_NE(background, nullptr);
    Open("Defeat");
    std::weak_ptr<Texture> shared = game.GetTextureManager()->GetTextureByName("FormVictory");
    // Both controls must hold the very same Texture object. With separate copies, the checks after
    // the close would say nothing about sharing.
    ASSERT_EQ(static_cast<Static*>(background)->GetTexture(), shared.lock().get());
    ASSERT_EQ(static_cast<Static*>(game.GetCurrentForm()->FindControl("Picture"))->GetTexture(),
              shared.lock().get());
    // The null device logs draws by device texture, so this is kept to recognise the picture in
    // the log later. It is weak so that the test does not prolong its life.
    std::weak_ptr<platform::d3d::Texture> deviceTexture = shared.lock()->GetDeviceTexture();

    // Showing a null form closes the current one. Settle has to run the fade to its end before the
    // close is reported, which the recorded name confirms.
    game.ShowForm(nullptr, true);
    Settle(game);
    ASSERT_EQ(game.closed.count("Defeat"), 1u);
    // The cache let go of it; the HUD holds it still and draws it.
    ASSERT_FALSE(shared.expired());
    ASSERT_FALSE(deviceTexture.expired());
    // Clears earlier draws, so a match below can come only from the frame rendered after Defeat
    // closed.
    log->Clear();
    game.RenderIfReady();
    bool drawn = false;
    for (const platform::d3d::NullDraw& draw : log->draws)
        if (draw.state.textures[0] == deviceTexture.lock())
            drawn = true;
    EXPECT_TRUE(drawn);
    // Asked for again, the name loads afresh.
    EXPECT_EQ(static_cast<Static*>(background)->GetTexture(), shared.lock().get());
    // A different object under the same name proves that the cache entry was really dropped, while
    // the HUD goes on using the old one.
    EXPECT_NE(game.GetTextureManager()->GetTextureByName("FormVictory"), shared.lock());
}

// Medal n shows when n is below maxCityNum: 1 shows none, 4 shows medals 1 to 3, and 8 shows 1 to
// 7 with the eighth still hidden. The level is entered again for each value so that the form is
// filled anew.
TEST_F(GameScreensFormsTest, HeroInventoryShowsAMedalForEachFinishedChapter)
{
    ScreensGame& game = Start("Map");
    for (int maxCity : {1, 4, 8})
    {
        SCOPED_TRACE(maxCity);
        game.maxCityNum = maxCity;
        Enter("HeroInventory");
        Form* form = game.GetHudForm();
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(form->GetName(), "HeroInventory");
        for (int n = 1; n <= 8; ++n)
            EXPECT_EQ(form->FindControl(("VictoryMedal" + std::to_string(n)).c_str())->IsVisible(),
                      n < maxCity)
                << n;
    }
}

// Milliseconds are cut off, not rounded, so 999 still shows zero seconds. 3723000 ms is 3723 s, or
// 3600 + 120 + 3, shown as "01:02:03". Hours do not wrap at a day and may take more than two
// digits, as 360000000 ms gives "100:00:00".
TEST_F(GameScreensFormsTest, PlayTimesShowAsHoursMinutesAndSeconds)
{
    struct Case
    {
        int ms;
        const char* shown;
    } cases[] = {
        {0, "00:00:00"},     {999, "00:00:00"},     {1000, "00:00:01"},    {59999, "00:00:59"},
        {60000, "00:01:00"}, {3723000, "01:02:03"}, {3599999, "00:59:59"}, {360000000, "100:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(GameApp::FormatStatTime(c.ms)), c.shown) << c.ms;
}

// The number in a dialog control's name matches the DIALOG_ string it shows, with the player's
// name put in for %1.
TEST_F(GameScreensFormsTest, StoryFormsGreetThePlayerAndTheMainMenuShowsTheVersion)
{
    ScreensGame& game = Start("MainMenu");
    EXPECT_EQ(TextOf(game.GetHudForm(), "Version"), "1.8.1");
    Open("StoryChapter1");
    EXPECT_EQ(TextOf(game.GetCurrentForm(), "DialogText1"), "Well met, Ann.");
    // StoryChapter1 has this control too, but its text stays empty even though DIALOG_7 exists.
    // The same control name is filled on StoryChapter2 below, so the form decides as well as the
    // control.
    EXPECT_EQ(TextOf(game.GetCurrentForm(), "DialogText7"), "");
    game.ShowForm(nullptr, true);
    Settle(game);
    Open("StoryChapter2");
    EXPECT_EQ(TextOf(game.GetCurrentForm(), "DialogText7"), "Farewell, Ann.");
}

// The game keeps one portrait form for the HUD and one for the form over it. Closing the upper one
// clears its own pointer and leaves the HUD's as it was.
TEST_F(GameScreensFormsTest, PortraitsAreKeptWhileTheirFormsShowAndTheHudsHeroNeedsAPlayer)
{
    ScreensGame& game = Start("Arena");
    Form* arena = game.GetHudForm();
    EXPECT_EQ(game.GetPortraitHud(), arena);
    EXPECT_TRUE(arena->FindControl("Hero")->IsVisible());
    Open("Portrait");
    EXPECT_EQ(game.GetPortraitForm(), game.GetCurrentForm());
    game.ShowForm(nullptr, true);
    Settle(game);
    EXPECT_EQ(game.GetPortraitForm(), nullptr);
    EXPECT_EQ(game.GetPortraitHud(), arena);

    // An empty name stands for having no player. The arena is entered again because the Hero
    // control's visibility is checked as that entry leaves it, and the same Form object is
    // expected to be reused.
    game.SetPlayerName(WString());
    Enter("Arena");
    EXPECT_FALSE(arena->FindControl("Hero")->IsVisible());
    // The Map form has no Hero or Monster control, and the pointer to the arena HUD must not
    // outlast the move to it.
    Enter("Map");
    EXPECT_EQ(game.GetPortraitHud(), nullptr);
}

TEST_F(GameScreensFormsTest, ANewHeroFormShowsTheDifficultyAndLetsOnlyALaterPlayerCancel)
{
    // The hero is a local while the game is a fixture member that would outlive it, which is why
    // the game is reset by hand at the end of the test.
    HeroItem hero;
    fighter_test::FakeBody* body = nullptr;
    hero.AttachBody(game_test::MakeFighterBody(body, "Hero"));
    ScreensGame& game = Start("Map");
    game.SetFighters(&hero, nullptr);
    // Looks the button up afresh on each call. The casts and lookups are unchecked, so the form
    // and the named control must exist.
    auto button = [&game](const char* name)
    { return static_cast<Button*>(game.FindForm("CreatePlayer")->FindControl(name)); };
    // Both boxes left on from before; the form shows the new hero's difficulty only.
    Open("CreatePlayer");
    // The form has to be fully closed before the boxes are changed, so that the next Open goes
    // through the filling step again.
    game.ShowForm(nullptr, true);
    Settle(game);
    hero.SetHeroic(true);
    button("DifficultyNormal")->SetChecked(true);
    button("DifficultyHeroic")->SetChecked(true);
    Open("CreatePlayer");
    EXPECT_FALSE(button("Cancel")->IsDisabled());
    // Compared with the hero's state as read after opening, so exactly one box may be on,
    // whichever difficulty that is.
    EXPECT_EQ(button("DifficultyHeroic")->IsChecked(), hero.IsHeroic());
    EXPECT_EQ(button("DifficultyNormal")->IsChecked(), !hero.IsHeroic());
    game.ShowForm(nullptr, true);
    Settle(game);
    // With the name Ann, Cancel was enabled. Without a player it must be disabled.
    game.SetPlayerName(WString());
    Open("CreatePlayer");
    EXPECT_TRUE(button("Cancel")->IsDisabled());
    // The game goes before the hero it was lent.
    this->game.reset();
}

// The two grids point at each other while the shop is open. When the shop's grid goes, the hero's
// grid stays and must not keep a pointer to it.
TEST_F(GameScreensFormsTest, LeavingTheShopDeletesItsGridAndUnlinksTheHeros)
{
    HeroItem hero;
    fighter_test::FakeBody* body = nullptr;
    hero.AttachBody(game_test::MakeFighterBody(body, "Hero"));
    ScreensGame& game = Start("Map");
    hero.SetInventory(game.CreateHeroInventory(&hero));
    // The hero hands out its inventory as another type, and the cast confirms that the game made
    // an InventoryGrid before the linking calls are used.
    auto* heroGrid = dynamic_cast<InventoryGrid*>(hero.GetInventory());
    ASSERT_NE(heroGrid, nullptr);
    game.SetFighters(&hero, nullptr);
    Enter("Shop");
    InventoryGrid* shop = game.GetShopGrid();
    ASSERT_NE(shop, nullptr);
    InventoryFormView view(*game.GetHudForm(), game);
    // Attaching from the hero's side sets the link in both directions, as the next check on the
    // shop's grid shows.
    heroGrid->Attach(&view, shop);
    ASSERT_EQ(shop->GetOther(), heroGrid);
    // Leaving the level ends the shop grid's life, so the local pointer shop must not be used from
    // here on.
    Enter("Map");
    EXPECT_EQ(game.GetShopGrid(), nullptr);
    EXPECT_EQ(heroGrid->GetOther(), nullptr);
    this->game.reset();
}

} // namespace

// The barber previews looks on the hero, prices them against the look last
// paid for and keeps only what was bought; the new-hero screen keeps its
// choices inside the lists and the five skins.

#include "GameTownTestUtil.h"

using namespace town_test;

namespace
{

// The preview is worn by the hero itself, so the tests read the hair and skin off the hero and the
// price off the game. SetupBarber opens a visit: it takes the look worn at that moment as the paid
// one, and later prices are measured against it.
class GameTownBarberTest : public TownFixture
{
  protected:
    void SetUp() override
    {
        TownFixture::SetUp();
        for (const char* picture :
             {"HeroAccessory1Icon", "HeroAccessory12Icon", "HeroAccessory13Icon", "HeroSkinIcon",
              "HeroSkin1Icon", "HeroSkin2Icon", "HeroSkin3Icon", "HeroSkin4Icon"})
            picture_test::WritePng(root / ("Textures/" + std::string(picture) + ".dds"), {0x808080u}, 1, 1);
        UseLevel("Barber");
        barber = Hud("Barber");
        // Skin 1 leaves one skin to its left and three to its right, so both directions can be
        // tried. 500 gold covers the dearest look in these tests, 150, unless a test sets another
        // sum.
        hero->SetSkin(1);
        hero->SetGold(500);
    }
    std::string Hair() const
    {
        const HeroAccessory* hair = hero->GetDefaultHair();
        return hair != nullptr ? hair->name.c_str() : "-";
    }
    bool Command(const char* command) { return game->OnBarberCommand(command); }
    // The hair picture "HairStyle" shows: a frame of the hair texture
    // animation, by its rectangle; "?" for anything else.
    std::string HairPicture() const
    {
        // The control is checked before Texture is asked, so a missing or differently typed one
        // gives "?" from here. A left edge of 128 on the row at 32 gives index 2,
        // HeroAccessory13Icon; the size and row are compared too, so a monster icon's frame is not
        // taken for a hair.
        auto* control = dynamic_cast<Static*>(barber->FindControl("HairStyle"));
        if (control == nullptr || Texture(barber, "HairStyle") != "ArenaIcons")
            return "?";
        const Vec2 size = control->GetTextureBottomRight() - control->GetTextureTopLeft();
        const int index = int(control->GetTextureTopLeft().x) / 64;
        if (control->GetTextureTopLeft().y != 32.0f || size.x != 64.0f || size.y != 64.0f || index < 0 ||
            index >= int(std::size(kHairIconNames)))
            return "?";
        return kHairIconNames[index];
    }

    Form* barber = nullptr;
};

TEST_F(GameTownBarberTest, TheOfferIsTheCitysKnownAccessoriesStartingAtTheHeroesHair)
{
    // The hero wears accessory 1, the first of the offer, so there is nothing to the left and
    // nothing to pay; a price of 0 keeps the buy button disabled.
    game->SetupBarber();
    EXPECT_EQ(Hair(), "HeroAccessory1");
    EXPECT_EQ(HairPicture(), "HeroAccessory1Icon");
    EXPECT_TRUE(Visible(barber, "HairStyle"));
    EXPECT_EQ(Texture(barber, "SkinTone"), "HeroSkinIcon.dds");
    EXPECT_EQ(game->GetCurrentBarberPrice(), 0);
    EXPECT_TRUE(Disabled(barber, "SelectHairStyleL"));
    EXPECT_FALSE(Disabled(barber, "SelectHairStyleR"));
    EXPECT_TRUE(Disabled(barber, "BuyHairStyle"));

    // Accessory 99 is unknown: the offer is 1, 12 and 13.
    EXPECT_TRUE(Command("SelectHairStyleR"));
    EXPECT_EQ(Hair(), "HeroAccessory12");
    EXPECT_EQ(HairPicture(), "HeroAccessory12Icon");
    EXPECT_TRUE(Command("SelectHairStyleR"));
    EXPECT_EQ(Hair(), "HeroAccessory13");
    EXPECT_EQ(HairPicture(), "HeroAccessory13Icon");
    EXPECT_TRUE(Disabled(barber, "SelectHairStyleR"));
    // The handler does not look at the button's state: at the end of the offer the command still
    // counts as handled and the hair stays.
    EXPECT_TRUE(Command("SelectHairStyleR"));
    EXPECT_EQ(Hair(), "HeroAccessory13");

    // Entering with hair 12 starts the offer there.
    hero->SetDefaultHair("HeroAccessory12");
    // The second setup makes hair 12 the paid look, so it costs 0 here although its list price is
    // 100.
    game->SetupBarber();
    EXPECT_EQ(Hair(), "HeroAccessory12");
    EXPECT_EQ(game->GetCurrentBarberPrice(), 0);
    EXPECT_FALSE(Disabled(barber, "SelectHairStyleL"));
}

TEST_F(GameTownBarberTest, PricesCountTheHairAndFiftyForAnotherSkin)
{
    struct Step
    {
        // The steps run on from one another after a single setup. Another skin adds 50 once,
        // however far it is from the paid skin 1, so skins 2, 3 and 4 all leave the total at 150
        // with hair 12. The picture numbers do not follow the skin numbers: skin 0 shows
        // HeroSkin4Icon, skin 1 HeroSkinIcon and skin 4 HeroSkin2Icon. The ninth step presses
        // right at skin 4 and changes nothing.
        const char* command;
        int price;
        int skin;
        const char* skinIcon;
    } steps[] = {
        {"SelectSkinToneR", 50, 2, "HeroSkin1Icon.dds"},  {"SelectSkinToneL", 0, 1, "HeroSkinIcon.dds"},
        {"SelectSkinToneL", 50, 0, "HeroSkin4Icon.dds"},  {"SelectSkinToneR", 0, 1, "HeroSkinIcon.dds"},
        {"SelectHairStyleR", 100, 1, "HeroSkinIcon.dds"}, {"SelectSkinToneR", 150, 2, "HeroSkin1Icon.dds"},
        {"SelectSkinToneR", 150, 3, "HeroSkin3Icon.dds"}, {"SelectSkinToneR", 150, 4, "HeroSkin2Icon.dds"},
        {"SelectSkinToneR", 150, 4, "HeroSkin2Icon.dds"}, {"SelectHairStyleL", 50, 4, "HeroSkin2Icon.dds"},
    };
    game->SetupBarber();
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.command);
        EXPECT_TRUE(Command(step.command));
        EXPECT_EQ(game->GetCurrentBarberPrice(), step.price);
        EXPECT_EQ(hero->GetSkin(), step.skin);
        EXPECT_EQ(Texture(barber, "SkinTone"), step.skinIcon);
        EXPECT_EQ(Disabled(barber, "SelectSkinToneL"), step.skin == 0);
        EXPECT_EQ(Disabled(barber, "SelectSkinToneR"), step.skin == 4);
        // The hero keeps 500 gold throughout, so here the button depends on the price alone.
        EXPECT_EQ(Disabled(barber, "BuyHairStyle"), step.price == 0);
    }
}

TEST_F(GameTownBarberTest, BuyingNeedsAPriceAndTheGold)
{
    game->SetupBarber();
    Command("SelectHairStyleR"); // 100
    Command("SelectSkinToneR");  // +50
    // The price is 100 + 50 = 150, and having exactly that much is enough.
    for (int gold : {0, 149, 150, 151})
    {
        hero->SetGold(gold);
        // The gold is changed behind the screen's back, so the screen is updated by hand before
        // the button is read.
        game->UpdateBarberScreen();
        EXPECT_EQ(Disabled(barber, "BuyHairStyle"), gold < 150) << gold;
    }

    // Short of gold, a buy that still arrives takes nothing and gives nothing.
    hero->SetGold(149);
    EXPECT_TRUE(Command("BuyStyle"));
    EXPECT_EQ(hero->GetGold(), 149);
    EXPECT_EQ(game->GetCurrentBarberPrice(), 150);

    hero->SetGold(200);
    // The sale takes 150 of the 200, and the look just bought becomes the paid one, which brings
    // the price back to 0 and disables the button. The accessory's own name serves as the stat
    // that records the purchase.
    EXPECT_TRUE(Command("BuyStyle"));
    EXPECT_EQ(hero->GetGold(), 50);
    EXPECT_EQ(game->GetCurrentBarberPrice(), 0);
    EXPECT_TRUE(Disabled(barber, "BuyHairStyle"));
    EXPECT_EQ(game->GetStatInt("HeroAccessory12"), 1);
}

TEST_F(GameTownBarberTest, LeavingPutsBackTheLookLastPaidFor)
{
    game->SetupBarber();
    Command("SelectHairStyleR");
    Command("SelectSkinToneL");
    EXPECT_EQ(Hair(), "HeroAccessory12");
    EXPECT_EQ(hero->GetSkin(), 0);
    // The command returns false although it has already put hair 1 and skin 1 back, so false does
    // not mean that nothing was done.
    EXPECT_FALSE(Command("ContinueSaveGame"));
    EXPECT_EQ(Hair(), "HeroAccessory1");
    EXPECT_EQ(hero->GetSkin(), 1);

    // What was bought stays, the preview after it does not.
    game->SetupBarber();
    // Two steps reach hair 13, which is bought for 30. The steps after the sale go to hair 12 and
    // skin 2, and leaving undoes just those.
    Command("SelectHairStyleR");
    Command("SelectHairStyleR");
    Command("BuyStyle");
    Command("SelectHairStyleL");
    Command("SelectSkinToneR");
    EXPECT_FALSE(Command("ContinueSaveGame"));
    EXPECT_EQ(Hair(), "HeroAccessory13");
    EXPECT_EQ(hero->GetSkin(), 1);
    EXPECT_FALSE(Command("Map"));
}

TEST_F(GameTownBarberTest, AnOfferOfUnknownAccessoriesHidesTheHairStyle)
{
    // City 2 offers accessory 98 alone, which no level defines, so the offer is empty. The hero's
    // own hair must stay on and the arrow command must cope with a list without entries.
    game->mapCityNum = 2;
    game->SetupBarber();
    EXPECT_FALSE(Visible(barber, "HairStyle"));
    EXPECT_EQ(Hair(), "HeroAccessory1");
    EXPECT_TRUE(Disabled(barber, "SelectHairStyleL"));
    EXPECT_TRUE(Disabled(barber, "SelectHairStyleR"));
    EXPECT_TRUE(Command("SelectHairStyleR"));
    EXPECT_EQ(game->GetCurrentBarberPrice(), 0);
}

// The new-hero screen works on the same hero through InitNewHeroChoice, which finds the starting
// places in the lists, and UpdateNewHeroScreen, which sets the controls. The hair and skin must be
// on the hero before the first of the two.
class GameTownNewHeroTest : public TownFixture
{
  protected:
    void SetUp() override
    {
        TownFixture::SetUp();
        Hud("MainMenu");
        // Hidden at the start so that a test can tell when a command shows it.
        game->SetHudControlVisible("Hero", false);
        // The qualified name calls GameEngine's own version, past whatever a derived class may put
        // in its place.
        game->GameEngine::ShowFormByName("CreatePlayer", false);
        form = game->GetCurrentForm();
        ASSERT_NE(form, nullptr);
        // Hair 12 is the middle of the three and skin 3 is inside 0 to 4, so there is room to move
        // both ways.
        hero->SetDefaultHair("HeroAccessory12");
        hero->SetSkin(3);
        game->InitNewHeroChoice();
        game->UpdateNewHeroScreen();
    }
    std::string Worn(const HeroAccessory* item) const { return item != nullptr ? item->name.c_str() : "-"; }

    Form* form = nullptr;
};

TEST_F(GameTownNewHeroTest, ChoicesStayInsideTheListsAndTheFiveSkins)
{
    EXPECT_EQ(Worn(hero->GetDefaultHair()), "HeroAccessory12");
    EXPECT_EQ(Worn(hero->GetDefaultOutfit()), "HeroAccessory2");
    EXPECT_EQ(hero->GetSkin(), 3);
    struct Step
    {
        // Each step starts where the one before it ended, and most press further than the list
        // reaches: skin 3 plus four presses stops at 4, then seven presses left stop at 0. The
        // outfits run 2, 20, 21, so one press right from the first gives 20.
        const char* command;
        int times;
        const char* hair;
        const char* outfit;
        int skin;
    } steps[] = {
        {"SelectSkinR", 4, "HeroAccessory12", "HeroAccessory2", 4},
        {"SelectSkinL", 7, "HeroAccessory12", "HeroAccessory2", 0},
        {"SelectHairStyleR", 3, "HeroAccessory13", "HeroAccessory2", 0},
        {"SelectHairStyleL", 5, "HeroAccessory1", "HeroAccessory2", 0},
        {"SelectOutfitR", 1, "HeroAccessory1", "HeroAccessory20", 0},
        {"SelectOutfitR", 4, "HeroAccessory1", "HeroAccessory21", 0},
        {"SelectOutfitL", 4, "HeroAccessory1", "HeroAccessory2", 0},
        {"SelectSkinR", 9, "HeroAccessory1", "HeroAccessory2", 4},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.command);
        // A press beyond the end must still be reported as handled.
        for (int i = 0; i < step.times; ++i)
            EXPECT_TRUE(game->OnNewHeroCommand(step.command));
        EXPECT_EQ(Worn(hero->GetDefaultHair()), step.hair);
        EXPECT_EQ(Worn(hero->GetDefaultOutfit()), step.outfit);
        EXPECT_EQ(hero->GetSkin(), step.skin);
        // Copied into strings so that == compares the text; on the table's char pointers it would
        // compare addresses.
        const std::string hair = step.hair;
        const std::string outfit = step.outfit;
        EXPECT_EQ(Disabled(form, "SelectHairStyleL"), hair == "HeroAccessory1");
        EXPECT_EQ(Disabled(form, "SelectHairStyleR"), hair == "HeroAccessory13");
        EXPECT_EQ(Disabled(form, "SelectOutfitL"), outfit == "HeroAccessory2");
        EXPECT_EQ(Disabled(form, "SelectOutfitR"), outfit == "HeroAccessory21");
        EXPECT_EQ(Disabled(form, "SelectSkinL"), step.skin == 0);
        EXPECT_EQ(Disabled(form, "SelectSkinR"), step.skin == 4);
    }
}

TEST_F(GameTownNewHeroTest, DifficultyChecksFollowTheHeroAndDoneGoesOn)
{
    // The cast relies on Forms() declaring both difficulty controls as buttons.
    auto checked = [this](const char* name) { return static_cast<Button*>(Find(form, name))->IsChecked(); };
    EXPECT_TRUE(game->OnNewHeroCommand("DifficultyHeroic"));
    EXPECT_TRUE(hero->IsHeroic());
    EXPECT_TRUE(checked("DifficultyHeroic"));
    EXPECT_FALSE(checked("DifficultyNormal"));
    EXPECT_TRUE(game->OnNewHeroCommand("DifficultyNormal"));
    EXPECT_FALSE(hero->IsHeroic());
    EXPECT_FALSE(checked("DifficultyHeroic"));
    EXPECT_TRUE(checked("DifficultyNormal"));

    EXPECT_TRUE(game->OnNewHeroCommand("Male"));
    EXPECT_TRUE(game->OnNewHeroCommand("Femail"));
    // Cancel and Done both return false, so the return value does not tell them apart. The
    // difference is on the main form, where Done shows the "Hero" control and Cancel leaves it
    // hidden.
    EXPECT_FALSE(game->OnNewHeroCommand("Cancel"));
    EXPECT_FALSE(Visible(game->GetHudForm(), "Hero"));
    EXPECT_FALSE(game->OnNewHeroCommand("Done"));
    EXPECT_TRUE(Visible(game->GetHudForm(), "Hero"));
}

TEST_F(GameTownNewHeroTest, AHairOutsideTheListStartsAtTheFirstChoice)
{
    // No level defines accessory 99 and the list of new hairs does not hold it. The screen must
    // fall back to the first entry and put that hair on the hero as well.
    hero->SetDefaultHair("HeroAccessory99");
    game->InitNewHeroChoice();
    game->UpdateNewHeroScreen();
    EXPECT_EQ(Worn(hero->GetDefaultHair()), "HeroAccessory1");
    EXPECT_TRUE(Disabled(form, "SelectHairStyleL"));
}

} // namespace

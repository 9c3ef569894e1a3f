// The hero: skins, equipment and its inventory, statistics by level, the
// magic slots, the mirror twin and saved games.

#include "FighterTestUtil.h"

#include <gtest/gtest.h>

using namespace fighter_test;

namespace
{

// Five defaults, a second pair of gloves, a helmet without hair, rings with magics.
const char* const kTables =
    "{ HeroHiddenFrame1 = Hidden HeroAccessory0Type = Ring\n"
    "HeroDefaultHair = HeroAccessory1 HeroDefaultOutfit = HeroAccessory2 HeroDefaultGloves = HeroAccessory3\n"
    "HeroDefaultBoots = HeroAccessory4 HeroDefaultWeapon = HeroAccessory5\n"
    "HeroAccessory1Type = Hair HeroAccessory1Mesh = HairMesh HeroAccessory1Frame = HairFrame\n"
    "HeroAccessory2Type = Outfit HeroAccessory2Frame = BodyFrame HeroAccessory2Texture = \"HeroBody2.dds\"\n"
    "HeroAccessory3Type = Gloves HeroAccessory3PlusShield = 2\n"
    "HeroAccessory4Type = Boots\n"
    "HeroAccessory5Type = Weapon HeroAccessory5PlusAttack = 7\n"
    "HeroAccessory6Type = Gloves HeroAccessory6PlusHealth = 20 HeroAccessory6FireAttack = 4\n"
    "HeroAccessory7Type = Helmet HeroAccessory7NoHair = true HeroAccessory7Frame = HiddenHelmet\n"
    "HeroAccessory7Frame2 = BodyFrame HeroAccessory7Texture2 = Visor\n"
    "HeroAccessory8Type = Ring HeroAccessory8Magic = 0\n"
    "HeroAccessory9Type = Amulet HeroAccessory9Magic = 1\n"
    "HeroAccessory10Type = Shield HeroAccessory10Magic = 2\n"
    "Magic0Mana = 10 Magic0FireDamage = 5 Magic1Mana = 20 Magic1FireDamage = 5 Magic2Mana = 5 "
    "Magic2IceDamage = 3 }";

// Every test starts with a hero on a fake body, wearing the five default items, with a grid of
// capacity 3 and an empty list of recorded statistics.
class HeroItemTest : public ::testing::Test
{
  protected:
    // The order matters: the tables are loaded and handed to the host, and the grid and body
    // attached, before the defaults are equipped, so that the items can be found and their
    // textures land on the body. The statistics that equipping records are cleared last, leaving
    // each test only its own.
    HeroItemTest()
    {
        LoadTables(tables, kTables);
        host.tables = &tables;
        hero.SetInventory(inventory);
        auto made = std::make_unique<FakeBody>();
        made->definitionName = "Hero";
        made->visible = {{"HairFrame", true}, {"HiddenHelmet", false}, {"BodyFrame", true}};
        // The plain pointer is taken before the move, since the hero owns the body from then on.
        body = made.get();
        hero.AttachBody(std::move(made));
        hero.EquipDefaults();
        host.stats.clear();
    }

    HeroAccessory* Item(int id) { return tables.FindAccessoryById(id); }

    FakeHost host;
    // Members are destroyed in reverse order, so the hero declared below goes before the tables,
    // this scope and the host.
    HostScope scope{&host};
    GameTables tables;
    HeroItem hero;
    FakeInventory* inventory = new FakeInventory(3); // owned by the hero
    FakeBody* body = nullptr;
};

// The number in the file name is not the skin's own: skin 0 gives _skin4, 2 gives _skin1, 3 gives
// _skin3 and 4 gives _skin2, while skin 1 is the plain name. The suffix goes before the extension,
// and a body part named without .dds gets it added. A name that is not exactly a body part, such
// as HeroHeadX, comes back untouched, with no extension added.
TEST_F(HeroItemTest, SkinsReplaceTheBodyPartTextures)
{
    struct Case
    {
        int skin;
        const char* name;
        const char* texture;
    };
    for (const Case& c :
         {Case{0, "HeroHead", "HeroHead_skin4.dds"}, Case{1, "HeroHead", "HeroHead.dds"},
          Case{2, "HeroLegs2_1", "HeroLegs2_1_skin1.dds"}, Case{3, "HeroBody2.dds", "HeroBody2_skin3.dds"},
          Case{4, "HeroGloves5", "HeroGloves5_skin2.dds"}, Case{3, "Visor", "Visor"},
          Case{3, "Visor.dds", "Visor.dds"}, Case{2, "HeroHeadX", "HeroHeadX"}})
    {
        hero.SetSkin(c.skin);
        EXPECT_EQ(hero.GetBodyPartTexture(String(c.name)), c.texture) << c.skin << " " << c.name;
    }
    // SetSkin also pushes one texture override per body part to the body. Going back to skin 1
    // writes the plain file name over the old override instead of removing it.
    hero.SetSkin(0);
    EXPECT_EQ(body->overrides.size(), size_t(HeroItem::kBodyPartCount));
    EXPECT_EQ(body->overrides["HeroHead"], "HeroHead_skin4.dds");
    hero.SetSkin(1);
    EXPECT_EQ(body->overrides["HeroHead"], "HeroHead.dds");
}

TEST_F(HeroItemTest, AnItemTextureOnAFrameFollowsTheSkin)
{
    EXPECT_EQ(body->frameTextures["BodyFrame"], "HeroBody2.dds"); // skin 1
    hero.SetSkin(3);
    // Item 2 is already worn; it is equipped again so that its texture is set under skin 3. The
    // check therefore says nothing about SetSkin alone repainting a frame.
    hero.Equip(Item(2), true);
    EXPECT_EQ(body->frameTextures["BodyFrame"], "HeroBody2_skin3.dds");
    hero.Equip(Item(7), true); // a texture that is no body part, on its second frame
    EXPECT_EQ(body->frameTextures["BodyFrame"], "Visor");
}

// OrderMagicSlots sorts the magics into fire, ice, poison and other, each by falling mana cost,
// then takes one from each group in turn until the four slots are full. A group that has run out
// is passed over, and slots left at the end hold -1.
TEST_F(HeroItemTest, MagicSlotsTakeFireIcePoisonAndOtherInTurnByFallingCost)
{
    auto magic = [](int id, int cost, int fire, int ice, int poison)
    {
        Magic m;
        m.id = id;
        m.manaCost = cost;
        m.fireDamage = fire;
        m.iceDamage = ice;
        m.poisonDamage = poison;
        return m;
    };
    const Magic fire10 = magic(1, 10, 5, 0, 0), fire20 = magic(2, 20, 5, 0, 0), ice = magic(3, 5, 0, 5, 0);
    const Magic poison = magic(4, 8, 0, 5, 5), other = magic(5, 30, 0, 0, 0), fire10b = magic(6, 10, 1, 0, 0);
    const Magic fireIce = magic(7, 1, 2, 2, 0), heal = magic(8, 2, 0, 0, 0);
    struct Case
    {
        std::vector<const Magic*> magics;
        std::vector<int> slots;
    };
    // In the second case fire holds 2 (cost 20) and 1 (cost 10), and ice holds 3: the first round
    // gives 2, 3 and the second gives 1, so the last slot stays -1. In the last case six magics
    // compete: the first round gives fire 2, ice 3 and other 5, the second gives fire 1, and the
    // cheap 7 and 8 are left out.
    const std::vector<Case> cases = {
        {{}, {-1, -1, -1, -1}},
        {{&fire10, &fire20, &ice}, {2, 3, 1, -1}},
        {{&fire10, &fire10b, &fire20}, {2, 1, 6, -1}},    // equal costs keep their order
        {{&poison, &ice, &other, &fire10}, {1, 3, 4, 5}}, // poison before ice in its list, after it in turn
        {{&fireIce, &heal, &other, &fire20, &fire10, &ice}, {2, 3, 5, 1}},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        Array<const Magic*> list(8, 8);
        for (const Magic* m : cases[i].magics)
            list.Add(m);
        int slots[FighterItem::kMagicSlotCount];
        HeroItem::OrderMagicSlots(list, slots);
        EXPECT_EQ(std::vector<int>(slots, slots + 4), cases[i].slots) << "case " << i;
    }
}

TEST_F(HeroItemTest, WornMagicsFillTheHerosSlots)
{
    // Raised from 3 so that lack of room cannot refuse one of the three items.
    inventory->capacity = 10;
    hero.Equip(Item(8), true);
    hero.Equip(Item(9), true);
    hero.Equip(Item(10), true);
    // Items 8, 9 and 10 carry magics 0, 1 and 2. Fire magic 1 costs 20 and beats fire magic 0 at
    // 10, but ice magic 2 takes its turn between them.
    EXPECT_EQ(hero.GetMagicSlot(0), 1);
    EXPECT_EQ(hero.GetMagicSlot(1), 2);
    EXPECT_EQ(hero.GetMagicSlot(2), 0);
    EXPECT_EQ(hero.GetMagicSlot(3), -1);
}

// Without keys, health is 150 + 10 x level and mana, attack and shield are 100 + 5 x level, so
// level 3 gives 180 and 115. A key of the level replaces one part of its formula: with base 50 and
// multiplier 1, level 2 has 50 + 2 = 52 health, and a mana multiplier of 0 leaves the bare 100.
TEST_F(HeroItemTest, StatisticsFollowTheLevelAndTheLevelsKeys)
{
    struct Case
    {
        int level;
        std::map<std::string, int> keys;
        int health, mana, attack, shield;
    };
    const std::vector<Case> cases = {
        {3, {}, 180, 115, 115, 115},
        {1, {}, 160, 105, 105, 105},
        {2,
         {{"HeroHealthBase", 50}, {"HeroHealthLevelMultiplier", 1}, {"HeroManaMultiplier", 0}},
         52,
         100,
         110,
         110},
    };
    for (const Case& c : cases)
    {
        host.levelInts = c.keys;
        // The default gloves add 2 shield and the default weapon 7 attack, so both come off to
        // leave the bare numbers. Passing false twice leaves the slot empty instead of putting the
        // default back on.
        hero.UnequipSlot(kSlotGloves, false, false);
        hero.UnequipSlot(kSlotWeapon, false, false);
        hero.SetLevel(c.level);
        hero.RecomputeStats();
        EXPECT_EQ(hero.GetMaxHealth(), c.health) << c.level;
        EXPECT_EQ(hero.GetMaxMana(), c.mana) << c.level;
        EXPECT_EQ(hero.GetAttack(), c.attack) << c.level;
        EXPECT_EQ(hero.GetShield(), c.shield) << c.level;
    }
}

// The hero is at level 1 here, which gives 105 attack and shield and 160 health before items.
// Gloves 6 replace gloves 3, so their 2 shield is lost while 20 health and 4 fire attack are
// gained.
TEST_F(HeroItemTest, WornItemsAddTheirBonuses)
{
    EXPECT_EQ(hero.GetAttack(), 105 + 7);
    EXPECT_EQ(hero.GetShield(), 105 + 2);
    hero.Equip(Item(6), true);
    EXPECT_EQ(hero.GetShield(), 105);
    EXPECT_EQ(hero.GetMaxHealth(), 160 + 20);
    EXPECT_EQ(hero.GetStat(FighterItem::kFireAttack), 4);
}

TEST_F(HeroItemTest, AFreshHeroWearsTheDefaultsInTheirOrder)
{
    EXPECT_EQ(hero.GetEquipmentString(), "1,2,3,4,5");
    EXPECT_EQ(hero.GetSkin(), 1);
    hero.Equip(Item(3), true);
    EXPECT_EQ(hero.GetEquipmentString(), "1,2,4,5,3"); // the order the slots were last equipped
    for (EquipmentSlot slot : {kSlotHair, kSlotOutfit, kSlotGloves, kSlotBoots, kSlotWeapon})
        EXPECT_TRUE(hero.IsDefaultItem(hero.GetEquipped(slot))) << slot;
    // Item 6 is a pair of gloves too, but the slot's default is item 3.
    EXPECT_FALSE(hero.IsDefaultItem(Item(6)));
}

TEST_F(HeroItemTest, NewGlovesSendTheOldToTheInventoryOrAreRefusedWhenItIsFull)
{
    ASSERT_TRUE(hero.Equip(Item(6), true));
    EXPECT_EQ(hero.GetEquipped(kSlotGloves), Item(6));
    EXPECT_EQ(inventory->placed.count(Item(3)), 1u);
    EXPECT_EQ(host.stats.back(), (std::pair<std::string, int>{"EquipHeroAccessory6", 1}));

    // The capacity is cut to what the grid already holds, so gloves 6 would have nowhere to go.
    // Equip then has to return false and leave both the worn item and its bonus as they were.
    inventory->capacity = int(inventory->placed.size());
    EXPECT_FALSE(hero.Equip(Item(3), true));
    EXPECT_EQ(hero.GetEquipped(kSlotGloves), Item(6));
    EXPECT_EQ(hero.GetMaxHealth(), 180); // still counted
}

TEST_F(HeroItemTest, TakingAnItemOffWearsTheSlotsDefault)
{
    hero.Equip(Item(6), true);
    ASSERT_TRUE(hero.Unequip(Item(6), true, true));
    EXPECT_EQ(hero.GetEquipped(kSlotGloves), Item(3));
    EXPECT_EQ(inventory->placed.count(Item(6)), 1u);
    EXPECT_FALSE(hero.Unequip(Item(6), true, true)); // not worn
    hero.RemoveFromInventory(Item(6));
    EXPECT_EQ(inventory->listed.count(Item(6)), 0u);
    // Item 1 is itself the default of the hair slot, so falling back to the default would put the
    // removed item straight back on.
    hero.RemoveFromInventory(Item(1)); // a default goes without a replacement
    EXPECT_EQ(hero.GetEquipped(kSlotHair), nullptr);
    EXPECT_EQ(inventory->listed.count(Item(1)), 0u);
}

// Item 7 names two frames: HiddenHelmet, which starts with the Hidden prefix from the tables, and
// BodyFrame, which does not. Wearing it shows the first and textures the second; taking it off
// hides only the prefixed one and drops the texture from the other.
TEST_F(HeroItemTest, AHelmetWithoutHairHidesTheHairUntilItIsTakenOff)
{
    EXPECT_FALSE(body->visible["HiddenHelmet"]);
    hero.Equip(Item(7), true);
    EXPECT_TRUE(hero.IsNoHair());
    EXPECT_TRUE(body->visible["HiddenHelmet"]);
    hero.UnequipSlot(kSlotHelmet, true, true);
    EXPECT_FALSE(hero.IsNoHair());
    EXPECT_FALSE(body->visible["HiddenHelmet"]); // hidden again by its prefix
    EXPECT_TRUE(body->visible["BodyFrame"]);     // no hidden prefix: stays shown
    EXPECT_EQ(body->frameTextures.count("BodyFrame"), 0u);
}

TEST_F(HeroItemTest, EquipmentTextSkipsEmptyAndUnknownParts)
{
    struct Case
    {
        const char* text;
        const char* worn;
    };
    // Empty parts, the id 99 that no item has and the non-number x are skipped without failing the
    // call, and a space after the last id does no harm.
    for (const Case& c :
         {Case{"", ""}, Case{",", ""}, Case{"6", "6"}, Case{"6,,99,x,7", "6,7"}, Case{"7,6 ", "7,6"}})
    {
        // The slots are emptied without their defaults; otherwise the empty text could not be told
        // from the five items worn at the start.
        for (EquipmentSlot slot = 0; slot < kSlotNone; ++slot)
            hero.UnequipSlot(slot, false, false);
        EXPECT_TRUE(hero.SetEquipmentFromString(String(c.text), false));
        EXPECT_EQ(hero.GetEquipmentString(), c.worn) << '"' << c.text << '"';
    }
}

// The twin's name is the player's reversed with the capital moved to the front, Alex to Xela. Its
// level does not follow the hero's 9: it is 3, or 6 against a heroic hero. Equipment, skin and
// base health are taken from the hero.
TEST_F(HeroItemTest, TheMirrorTwinWearsTheHerosEquipmentAtAFixedLevel)
{
    host.playerName = WString(u"Alex");
    hero.Equip(Item(6), true);
    hero.SetSkin(4);
    hero.SetLevel(9);
    Monster record;
    record.name = "MonsterHero";
    HeroItem twin;
    twin.AttachBody(std::make_unique<FakeBody>());
    twin.SetupOpponent(record, &hero, true);
    EXPECT_TRUE(twin.GetDisplayName() == WString(u"Xela"));
    EXPECT_FALSE(twin.IsHero());
    EXPECT_EQ(twin.GetEquipmentString(), hero.GetEquipmentString());
    EXPECT_EQ(twin.GetSkin(), 4);
    EXPECT_EQ(twin.GetLevel(), 3);
    EXPECT_EQ(twin.GetStat(FighterItem::kHealthBase), hero.GetStat(FighterItem::kHealthBase));
    // The 20 on top of the copied base is the health bonus of gloves 6, which the twin wears as
    // well.
    EXPECT_EQ(twin.GetHealth(), hero.GetStat(FighterItem::kHealthBase) + 20);
    hero.SetHeroic(true);
    // The level is worked out during setup, so the twin is set up again after the hero turns
    // heroic.
    twin.SetupOpponent(record, &hero, true);
    EXPECT_EQ(twin.GetLevel(), 6);
    host.playerName = WString();
    twin.SetupOpponent(record, &hero, true);
    EXPECT_FALSE(twin.IsHero()); // an empty player name still gives an opponent
}

// Saves a hero that differs from a fresh one in gloves, helmet, skin, heroic mode and gold, and
// loads it into a second hero. Both use the same tables, so items can be compared by pointer.
TEST_F(HeroItemTest, ASavedHeroComesBackWithItsLookAndEquipment)
{
    inventory->capacity = 10;
    hero.Equip(Item(6), true);
    hero.Equip(Item(7), true);
    hero.SetSkin(2);
    hero.SetHeroic(true);
    hero.SetDefaultHair("HeroAccessory1");
    hero.AddGold(55);
    MemoryStream out;
    out.OpenWrite();
    ASSERT_TRUE(hero.Save(out));
    // The stream is closed before its text is taken.
    out.Close();
    const std::string text = out.Data();
    EXPECT_NE(text.find("DefaultOutfitIndx"), std::string::npos);

    HeroItem loaded;
    auto* loadedInventory = new FakeInventory(10);
    loaded.SetInventory(loadedInventory);
    loaded.AttachBody(std::make_unique<FakeBody>());
    MemoryStream in(text);
    ASSERT_TRUE(loaded.Load(in));
    EXPECT_EQ(loaded.GetEquipmentString(), hero.GetEquipmentString());
    EXPECT_EQ(loaded.GetSkin(), 2);
    EXPECT_TRUE(loaded.IsHeroic());
    EXPECT_EQ(loaded.GetDefaultHair(), Item(1));
    EXPECT_EQ(loaded.GetDefaultOutfit(), Item(2));
    EXPECT_EQ(loaded.GetGold(), 55);
    // The fake grid keeps the text it was given, which must be the one the saved hero's grid
    // writes.
    EXPECT_EQ(loadedInventory->fromText, inventory->ToString().c_str());
    EXPECT_TRUE(loadedInventory->placed.empty()); // loading tells the grid nothing of the worn items
    EXPECT_EQ(loaded.GetAttack(), hero.GetAttack());

    // The text is cut just before the first Equipment key, so Load must fail. The hero loaded a
    // moment ago must not keep its former items or heroic mode: it ends in the default equipment.
    const std::string cut = text.substr(0, text.find("Equipment"));
    MemoryStream cutIn(cut);
    EXPECT_FALSE(loaded.Load(cutIn));
    EXPECT_EQ(loaded.GetEquipmentString(), "1,2,3,4,5"); // the defaults again
    EXPECT_FALSE(loaded.IsHeroic());
}

} // namespace

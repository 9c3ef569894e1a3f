// The game's records read from the common level's keys.

#include "../common/MemoryStream.h"
#include "common/PropertySet.h"
#include "game/DefReaders.h"
#include "game/GameRecords.h"
#include "game/GameTables.h"

#include <gtest/gtest.h>

namespace
{

class GameTablesTest : public ::testing::Test
{
  protected:
    // Parses the text as the common level's keys and fills both groups of tables. The ASSERT
    // leaves only this helper, so after a failed parse the calling test goes on with tables that
    // were not loaded.
    void Load(const char* text)
    {
        MemoryStream stream(text);
        ASSERT_TRUE(common.Read(stream, nullptr));
        tables.LoadHeroTables(common);
        tables.LoadMonsterTable(common);
    }

    PropertySet common;
    GameTables tables;
};

// An accessory exists when its Type key does. HeroAccessory3 gives nothing else and so shows the
// defaults, among them level 1 and magic -1, while HeroAccessory6 has a level and a price but no
// Type and is left out.
TEST_F(GameTablesTest, AccessoriesTakeTheirDefaultsSlotsAndScaledValues)
{
    Load("{ HeroAccessoryPriceBase = 50 HeroAccessoryAttackBase = 150\n"
         "HeroAccessory3Type = Boots\n"
         "HeroAccessory4Type = Belt\n"
         "HeroAccessory5Type = Weapon HeroAccessory5Price = 15 HeroAccessory5PlusAttack = 10\n"
         "HeroAccessory5PlusShield = 10 HeroAccessory5PlusHealth = 10 HeroAccessory5NoHair = true\n"
         "HeroAccessory5FireDefense = 7 HeroAccessory5Magic = 2 HeroAccessory5Texture2 = \"Blade\"\n"
         "HeroAccessory6Level = 3 HeroAccessory6Price = 9\n"
         "HeroAccessory7Type = Ring HeroAccessory7NoHair = True\n"
         "HeroAccessory300Type = Ring }");
    const HeroAccessory* boots = tables.FindAccessoryById(3);
    ASSERT_NE(boots, nullptr);
    EXPECT_EQ(boots->slot, kSlotBoots);
    EXPECT_EQ(boots->name, "HeroAccessory3");
    EXPECT_EQ(boots->id, 3);
    EXPECT_EQ(boots->level, 1);
    EXPECT_EQ(boots->price, 0);
    EXPECT_EQ(boots->magic, -1);
    EXPECT_EQ(boots->plusAttack + boots->plusShield + boots->plusHealth + boots->plusMana, 0);
    EXPECT_FALSE(boots->noHair);

    ASSERT_NE(tables.FindAccessoryById(4), nullptr);
    // "Belt" is not one of the slot names, and an unknown name falls back to the hair slot instead
    // of rejecting the item.
    EXPECT_EQ(tables.FindAccessoryById(4)->slot, kSlotHair);

    const HeroAccessory* weapon = tables.FindAccessory(String("HeroAccessory5"));
    ASSERT_NE(weapon, nullptr);
    // The base keys are percentages and the result is cut to a whole number: 15 * 50 / 100 is 7.5,
    // kept as 7. In the same way the attack is 10 * 150 / 100 = 15.
    EXPECT_EQ(weapon->price, 7);
    EXPECT_EQ(weapon->plusAttack, 15);
    // No base key is given for shield or health, so both keep the value as written.
    EXPECT_EQ(weapon->plusShield, 10);
    EXPECT_EQ(weapon->plusHealth, 10);
    EXPECT_EQ(weapon->elements.fireDefence, 7);
    EXPECT_EQ(weapon->magic, 2);
    EXPECT_EQ(weapon->texture2, "Blade");
    EXPECT_TRUE(weapon->noHair);

    EXPECT_EQ(tables.FindAccessoryById(6), nullptr);   // no Type key
    EXPECT_EQ(tables.FindAccessoryById(300), nullptr); // past the numbers read
    ASSERT_NE(tables.FindAccessoryById(7), nullptr);
    EXPECT_FALSE(tables.FindAccessoryById(7)->noHair); // only "true" is true
}

// The counterpart of the halved price above: without HeroAccessoryPriceBase, 15 stays 15, as if
// the percentage were 100.
TEST_F(GameTablesTest, PriceKeepsItsValueWithoutAPercentage)
{
    Load("{ HeroAccessory1Type = Ring HeroAccessory1Price = 15 }");
    ASSERT_NE(tables.FindAccessoryById(1), nullptr);
    EXPECT_EQ(tables.FindAccessoryById(1)->price, 15);
}

// The presence of the Mana key makes a magic, not its value: Magic0 costs 0 and is kept, while
// Magic1 has damage but no Mana and is skipped. Numbers 0 to 99 mark the tested ends of the range,
// and 100 is past it, so the count is 2.
TEST_F(GameTablesTest, MagicsNeedTheirManaKey)
{
    Load("{ Magic0Mana = 0 Magic0HitTime = 0.5 Magic0KeepTurn = true Magic0Ani = Cast\n"
         "Magic1Damage = 30\n"
         "Magic99Mana = 4 Magic99IceDamage = 12 Magic100Mana = 1 }");
    const Magic* first = tables.FindMagic(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "Magic0");
    EXPECT_EQ(first->manaCost, 0);
    EXPECT_FLOAT_EQ(first->hitTime, 0.5f);
    EXPECT_TRUE(first->keepTurn);
    EXPECT_EQ(first->animation, "Cast");
    EXPECT_EQ(tables.FindMagic(1), nullptr);
    ASSERT_NE(tables.FindMagic(99), nullptr);
    EXPECT_EQ(tables.FindMagic(99)->iceDamage, 12);
    EXPECT_EQ(tables.FindMagic(100), nullptr);
    EXPECT_EQ(tables.GetMagicCount(), 2);
}

// Monster9 lies below the numbers read and Monster330 beyond them, though both have a Level. A
// level of 0 still counts as given, so Monster10 is kept.
TEST_F(GameTablesTest, MonstersFromTenOnAndTheHeroTwin)
{
    Load("{ Monster9Level = 1 Monster10Level = 0 Monster105Level = 4 Monster105Attack = 120\n"
         "Monster105Texture = Wolf Monster105IceDefense = 5 Monster330Level = 2 }");
    EXPECT_EQ(tables.FindMonster(String("Monster9")), nullptr);
    EXPECT_EQ(tables.FindMonster(String("Monster330")), nullptr);
    const Monster* ten = tables.FindMonster(String("Monster10"));
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(ten->level, 0);
    // The definition's number is the monster's own divided by ten without the remainder: 10 gives
    // "Monster1" and 105 gives "Monster10".
    EXPECT_EQ(ten->definitionName, "Monster1");
    // Health, attack and shield are separate keys. Health and shield are not given here and come
    // out as 100.
    EXPECT_EQ(ten->health, 100);
    const Monster* wolf = tables.FindMonster(String("Monster105"));
    ASSERT_NE(wolf, nullptr);
    EXPECT_EQ(wolf->definitionName, "Monster10");
    EXPECT_EQ(wolf->attack, 120);
    EXPECT_EQ(wolf->shield, 100);
    EXPECT_EQ(wolf->elements.iceDefence, 5);
    EXPECT_EQ(wolf->texture, "Wolf");
    // The twin is added without any key in the text. It keeps its own name as its definition and
    // starts at level 1 with no health, attack or shield of its own.
    const Monster* twin = tables.FindMonster(String("MonsterHero"));
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->definitionName, "MonsterHero");
    EXPECT_EQ(twin->level, 1);
    EXPECT_EQ(twin->health + twin->attack + twin->shield, 0);
    // Monster10, Monster105 and the twin.
    EXPECT_EQ(tables.GetMonsterCount(), 3);
}

// Covers three lists that treat gaps differently: default items are filed by slot, hidden frames
// close up over a missing number, and the new hero's choices keep an empty place for it.
TEST_F(GameTablesTest, DefaultItemsHiddenFramesAndNewHeroChoices)
{
    Load("{ HeroAccessory30Type = Gloves HeroAccessory31Type = Gloves HeroAccessory2Type = Hair\n"
         "HeroDefaultHair = HeroAccessory2 HeroDefaultGloves = HeroAccessory30\n"
         "HeroDefaultBoots = HeroAccessory77 HeroDefaultWeapon = HeroAccessory31\n"
         "HeroHiddenFrame1 = A HeroHiddenFrame2 = B HeroHiddenFrame4 = D HeroHiddenFrame5 = E\n"
         "HeroNewHair1 = HeroAccessory2 HeroNewHair3 = HeroAccessory9 }");
    EXPECT_EQ(tables.GetDefaultItem(kSlotHair), tables.FindAccessoryById(2));
    // The item's own Type decides the slot, not the key that names it. HeroDefaultWeapon names
    // HeroAccessory31, which is a pair of gloves, so it takes the gloves slot from
    // HeroAccessory30.
    EXPECT_EQ(tables.GetDefaultItem(kSlotGloves), tables.FindAccessoryById(31)); // a later entry replaces
    // HeroAccessory77 has no Type key, yet naming it as a default leaves a placeholder record with
    // id -1 and no slot. It is filed under kSlotNone, so the boots slot has no default.
    const HeroAccessory* missing = tables.FindAccessory(String("HeroAccessory77"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->slot, kSlotNone);
    EXPECT_EQ(missing->id, -1);
    EXPECT_EQ(tables.GetDefaultItem(kSlotNone), missing);
    EXPECT_EQ(tables.GetDefaultItem(kSlotBoots), nullptr);

    // Number 3 is missing from the text, but reading goes on past it. D and E move up to indexes 2
    // and 3.
    ASSERT_EQ(tables.GetHiddenFrameCount(), 4);
    const char* frames[] = {"A", "B", "D", "E"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tables.GetHiddenFrame(i), frames[i]);
    // There are three places whatever the text gives. The second has no key and stays empty, so
    // the index still matches the number in the key, less one.
    ASSERT_EQ(tables.GetNewHeroHair().GetCount(), 3);
    EXPECT_EQ(tables.GetNewHeroHair()[0], "HeroAccessory2");
    EXPECT_TRUE(tables.GetNewHeroHair()[1].IsEmpty());
    EXPECT_EQ(tables.GetNewHeroOutfits().GetCount(), 3);
}

// Loading from an empty set must clear what the first load left. The hero's twin needs no keys and
// is there again after the second load.
TEST_F(GameTablesTest, LoadingAgainReplacesTheTables)
{
    Load("{ HeroAccessory1Type = Ring Magic1Mana = 3 Monster11Level = 2 HeroHiddenFrame1 = A }");
    PropertySet empty;
    tables.LoadHeroTables(empty);
    tables.LoadMonsterTable(empty);
    EXPECT_EQ(tables.FindAccessoryById(1), nullptr);
    EXPECT_EQ(tables.FindMagic(1), nullptr);
    EXPECT_EQ(tables.FindMonster(String("Monster11")), nullptr);
    EXPECT_EQ(tables.GetHiddenFrameCount(), 0);
    EXPECT_NE(tables.FindMonster(String("MonsterHero")), nullptr);
}

// The array order is the slot numbering, so index 0 is Hair and 8 is Amulet, and each name must
// lead back to its number. Numbers without a slot give "", not null.
TEST(EquipmentSlotTest, NamesBothWays)
{
    const char* names[] = {"Hair", "Outfit", "Gloves", "Boots", "Weapon", "Shield", "Helmet", "Ring", "Amulet"};
    for (int slot = 0; slot < 9; ++slot)
    {
        EXPECT_STREQ(EquipmentSlotName(slot), names[slot]);
        EXPECT_EQ(EquipmentSlotFromName(String(names[slot])), slot);
    }
    EXPECT_STREQ(EquipmentSlotName(kSlotNone), "");
    EXPECT_STREQ(EquipmentSlotName(-1), "");
    // A name that does not match falls back to the hair slot, not to kSlotNone, so a caller cannot
    // tell a misspelt name from "Hair" by the result.
    EXPECT_EQ(EquipmentSlotFromName(String("boots")), kSlotHair); // case-sensitive
}

// The readers return whether a value was found and store either that value or the default. Size,
// Ratio, Flag and Name exist only in the parent, so reading them through the child set proves the
// lookup goes on to the parent.
TEST(DefReadersTest, KeysValuesAndDefaults)
{
    PropertySet parent;
    MemoryStream parentText("{ Size = 12abc Ratio = 0.25x Flag = true Name = Parent }");
    ASSERT_TRUE(parent.Read(parentText, nullptr));
    PropertySet set;
    MemoryStream text("{ Item7Name = Seven Empty = \"\" Word = hello Flag2 = True }");
    ASSERT_TRUE(set.Read(text, &parent));

    EXPECT_EQ(FormatDefKey("Item%iName", 7), "Item7Name");
    // A negative index means the key has no number, and the pattern is returned as it stands, %i
    // included.
    EXPECT_EQ(FormatDefKey("Item%iName", -1), "Item%iName");

    String out;
    EXPECT_TRUE(ReadDefString(out, set, "Item%iName", 7));
    EXPECT_EQ(out, "Seven");
    // An empty value counts as missing, so the default is used and the result is false.
    EXPECT_FALSE(ReadDefString(out, set, "Empty", -1, "fallback"));
    EXPECT_EQ(out, "fallback");
    EXPECT_FALSE(ReadDefString(out, set, "Missing", -1));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(ReadDefString(out, set, "Name", -1));
    EXPECT_EQ(out, "Parent");

    int number = 0;
    // Reading stops at the first character that is not part of the number, so "12abc" gives 12.
    EXPECT_TRUE(ReadDefInt(number, set, "Size", -1, 5));
    EXPECT_EQ(number, 12);
    // The key is present, so the result is true and the default 5 is not used, though "hello"
    // holds no number and gives 0.
    EXPECT_TRUE(ReadDefInt(number, set, "Word", -1, 5));
    EXPECT_EQ(number, 0);
    EXPECT_FALSE(ReadDefInt(number, set, "Missing", -1, 5));
    EXPECT_EQ(number, 5);

    float ratio = 0.0f;
    EXPECT_TRUE(ReadDefFloat(ratio, set, "Ratio", -1, 1.0f));
    EXPECT_FLOAT_EQ(ratio, 0.25f);

    bool flag = false;
    EXPECT_TRUE(ReadDefBool(flag, set, "Flag", -1, false));
    EXPECT_TRUE(flag);
    // The result says that the key was found, and the value is a separate matter: "True" is not
    // "true", so the flag becomes false despite the default of true.
    EXPECT_TRUE(ReadDefBool(flag, set, "Flag2", -1, true));
    EXPECT_FALSE(flag);
    EXPECT_FALSE(ReadDefBool(flag, set, "Missing", -1, true));
    EXPECT_TRUE(flag);
}

// A record counts as read when its Text key exists. Hint2 has only a Form, so the result is false,
// yet the form name is still filled in.
TEST(HintRecordTest, PositionsStayUnsetWhenMissing)
{
    PropertySet level;
    MemoryStream text("{ Hint1Text = HINT1 Hint1Form = HintForm Hint1ArrowPos = \"120.5,300\"\n"
                      "Hint1ArrowParticle = Arrow Hint2Form = Other }");
    ASSERT_TRUE(level.Read(text, nullptr));
    HintRecord first;
    EXPECT_TRUE(ReadHintRecord(first, level, 1));
    EXPECT_EQ(first.text, "HINT1");
    EXPECT_EQ(first.form, "HintForm");
    // No form position is given for this hint, and the marker value lets a caller tell that apart
    // from a real position of 0.
    EXPECT_EQ(first.formX, kHintPositionUnset);
    EXPECT_EQ(first.formY, kHintPositionUnset);
    // One string holds both coordinates, split at the comma: "120.5,300" gives x 120.5 and y 300.
    EXPECT_FLOAT_EQ(first.arrowX, 120.5f);
    EXPECT_FLOAT_EQ(first.arrowY, 300.0f);
    EXPECT_EQ(first.arrowParticle, "Arrow");
    HintRecord second;
    EXPECT_FALSE(ReadHintRecord(second, level, 2));
    EXPECT_EQ(second.form, "Other");
}

} // namespace

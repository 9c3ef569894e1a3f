/*
 * Turns the numbered keys of one property set into the game's records. Accessories, magics and
 * monsters follow one pattern: clear the table, walk a fixed range of numbers, skip a number whose
 * marker key is missing, reset the record and let a Read helper fill it. Inside LoadHeroTables the
 * order counts, because the default items are stored as pointers into the accessory table and so
 * have to come after it. LoadMonsterTable shares no table with it and can run before or after. The
 * two lookups at the end read what those loads left behind.
 */
#include "game/GameTables.h"

#include "common/PropertySet.h"
#include "game/DefReaders.h"

namespace
{

// Numbers run from 0 to 299, so a key numbered 300 or higher is not read.
constexpr int kAccessoryNumbers = 300;
constexpr int kMagicNumbers = 100;
constexpr int kFirstMonster = 10;
constexpr int kLastMonster = 329;
constexpr int kHiddenFrameKeys = 5;

void ReadAccessory(HeroAccessory& item, const PropertySet& set, int i)
{
    ReadDefInt(item.level, set, "HeroAccessory%iLevel", i, 1);
    ReadElementValues(item.elements, set, "HeroAccessory%i", i);
    ReadDefInt(item.plusHealth, set, "HeroAccessory%iPlusHealth", i, 0);
    ReadDefInt(item.plusAttack, set, "HeroAccessory%iPlusAttack", i, 0);
    ReadDefInt(item.plusShield, set, "HeroAccessory%iPlusShield", i, 0);
    ReadDefInt(item.plusMana, set, "HeroAccessory%iPlusMana", i, 0);
    // The magic table starts at number 0, so "no magic" needs a value outside it, hence -1 rather
    // than 0.
    ReadDefInt(item.magic, set, "HeroAccessory%iMagic", i, -1);
    ReadDefInt(item.price, set, "HeroAccessory%iPrice", i, 0);
    ReadDefString(item.mesh, set, "HeroAccessory%iMesh", i);
    ReadDefString(item.frame, set, "HeroAccessory%iFrame", i);
    ReadDefString(item.texture, set, "HeroAccessory%iTexture", i);
    ReadDefString(item.frame2, set, "HeroAccessory%iFrame2", i);
    ReadDefString(item.texture2, set, "HeroAccessory%iTexture2", i);
    ReadDefBool(item.noHair, set, "HeroAccessory%iNoHair", i, false);
}

void ReadMagic(Magic& magic, const PropertySet& set, int i)
{
    ReadDefInt(magic.manaCost, set, "Magic%iMana", i, 0);
    ReadDefString(magic.animation, set, "Magic%iAni", i);
    ReadDefString(magic.effect, set, "Magic%iSfx", i);
    ReadDefString(magic.attackEffect, set, "Magic%iAttackSfx", i);
    ReadDefFloat(magic.hitTime, set, "Magic%iHitTime", i, 0.0f);
    ReadDefBool(magic.freeze, set, "Magic%iFreeze", i, false);
    ReadDefBool(magic.keepTurn, set, "Magic%iKeepTurn", i, false);
    ReadDefInt(magic.health, set, "Magic%iHealth", i, 0);
    ReadDefInt(magic.damage, set, "Magic%iDamage", i, 0);
    ReadDefInt(magic.fireDamage, set, "Magic%iFireDamage", i, 0);
    ReadDefInt(magic.iceDamage, set, "Magic%iIceDamage", i, 0);
    ReadDefInt(magic.poisonDamage, set, "Magic%iPoisonDamage", i, 0);
    ReadDefBool(magic.superShield, set, "Magic%iSuperShield", i, false);
    ReadDefBool(magic.superAttack, set, "Magic%iSuperAttack", i, false);
}

void ReadMonster(Monster& monster, const PropertySet& set, int i)
{
    ReadDefString(monster.texture, set, "Monster%iTexture", i);
    ReadDefInt(monster.health, set, "Monster%iHealth", i, 100);
    ReadDefInt(monster.attack, set, "Monster%iAttack", i, 100);
    ReadDefInt(monster.shield, set, "Monster%iShield", i, 100);
    ReadElementValues(monster.elements, set, "Monster%i", i);
}

// The list ends with three entries whether or not the keys exist, since the read's result is not
// tested. Key 1 lands at index 0.
void ReadNameList(Array<String>& list, const PropertySet& set, const char* format)
{
    list.Clear(false);
    for (int i = 1; i <= 3; ++i)
    {
        String name;
        ReadDefString(name, set, format, i);
        list.Add(name);
    }
}

} // namespace

void GameTables::LoadHeroTables(const PropertySet& common)
{
    int attackBase = 100;
    int shieldBase = 100;
    int priceBase = 100;
    ReadDefInt(attackBase, common, "HeroAccessoryAttackBase", -1, 100);
    ReadDefInt(shieldBase, common, "HeroAccessoryShieldBase", -1, 100);
    ReadDefInt(priceBase, common, "HeroAccessoryPriceBase", -1, 100);

    hiddenFrames.Clear(false);
    for (int i = 1; i <= kHiddenFrameKeys; ++i)
    {
        String frame;
        // A missing key adds nothing here, so the count can be below five and an index need not
        // match its key's number.
        if (ReadDefString(frame, common, "HeroHiddenFrame%i", i))
            hiddenFrames.Add(frame);
    }

    // The default items point into the accessory table.
    defaultItems.Clear();
    accessories.Clear();
    for (int i = 0; i < kAccessoryNumbers; ++i)
    {
        String type;
        // The type key marks a number as used. Gaps in the numbering are fine, and an entry
        // without a type is ignored even if its other keys exist.
        if (!ReadDefString(type, common, "HeroAccessory%iType", i))
            continue;
        const String name = FormatDefKey("HeroAccessory%i", i);
        HeroAccessory& item = *accessories.GetOrInsert(name);
        item = HeroAccessory();
        item.id = i;
        item.name = name;
        item.slot = EquipmentSlotFromName(type);
        ReadAccessory(item, common, i);
        // The bases are percentages, and 100 leaves a value as it is. Multiplying first keeps the
        // precision: base 120 with a bonus of 7 gives 840 / 100 = 8, while dividing first would
        // turn 120 into 1 and give 7.
        item.plusAttack = attackBase * item.plusAttack / 100;
        item.plusShield = shieldBase * item.plusShield / 100;
        item.price = priceBase * item.price / 100;
    }

    magics.Clear();
    for (int i = 0; i < kMagicNumbers; ++i)
    {
        String mana;
        // Read as text just to see whether the key is there, so a spell with an explicit cost of 0
        // still gets a record. ReadMagic reads the same key again as a number.
        if (!ReadDefString(mana, common, "Magic%iMana", i))
            continue;
        Magic& magic = *magics.GetOrInsert(i);
        magic = Magic();
        magic.id = i;
        magic.name = FormatDefKey("Magic%i", i);
        ReadMagic(magic, common, i);
    }

    static constexpr const char* kDefaultKeys[] = {"HeroDefaultHair", "HeroDefaultOutfit", "HeroDefaultGloves",
                                                   "HeroDefaultBoots", "HeroDefaultWeapon"};
    for (const char* key : kDefaultKeys)
    {
        String name;
        ReadDefString(name, common, key, -1);
        HeroAccessory* item = accessories.Find(name);
        // A default that names no known accessory gets a bare record under that name, so the slot
        // map is not handed a null pointer.
        if (item == nullptr)
        {
            item = accessories.GetOrInsert(name);
            item->name = name;
        }
        // The slot comes from the item's own record, not from which of the five keys named it.
        defaultItems.Set(item->slot, item);
    }

    ReadNameList(newHair, common, "HeroNewHair%i");
    ReadNameList(newOutfits, common, "HeroNewOutfit%i");
}

void GameTables::LoadMonsterTable(const PropertySet& common)
{
    monsters.Clear();
    for (int i = kFirstMonster; i <= kLastMonster; ++i)
    {
        int level = 0;
        if (!ReadDefInt(level, common, "Monster%iLevel", i, 0))
            continue;
        const String name = FormatDefKey("Monster%i", i);
        Monster& monster = *monsters.GetOrInsert(name);
        monster = Monster();
        monster.name = name;
        // Dropping the last digit lets ten numbers share a definition: Monster120 to Monster129
        // all give "Monster12".
        monster.definitionName = String(name.c_str(), name.GetLength() - 1);
        monster.level = level;
        ReadMonster(monster, common, i);
    }
    // Added after the loop so that the clear above cannot remove it. It sits outside the numbered
    // range but is found by name like the others.
    Monster& hero = *monsters.GetOrInsert(String("MonsterHero"));
    hero = Monster();
    hero.name = "MonsterHero";
    hero.definitionName = "MonsterHero";
    hero.level = 1;
    hero.health = hero.attack = hero.shield = 0;
}

// Builds the name with the same format LoadHeroTables uses for its keys, so the two must change
// together: id 12 looks up "HeroAccessory12".
HeroAccessory* GameTables::FindAccessoryById(int id) const
{
    return FindAccessory(FormatDefKey("HeroAccessory%i", id));
}

HeroAccessory* GameTables::GetDefaultItem(EquipmentSlot slot) const
{
    // The map holds pointers, so Find yields a pointer to a pointer. A slot without a default
    // gives null.
    HeroAccessory* const* item = defaultItems.Find(slot);
    return item != nullptr ? *item : nullptr;
}

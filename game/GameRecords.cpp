/*
 * Reads numbered definition keys into game records and turns equipment slot names into numbers and
 * back. Both record readers format a key prefix from a number, append fixed field names and let
 * the ReadDef helpers fill the matching members. One name table serves both directions for slots:
 * its index is the slot number, and a map built from it answers lookups by name.
 */
#include "game/GameRecords.h"

#include "common/HashMap.h"
#include "common/NumberText.h"
#include "common/PropertySet.h"
#include "game/DefReaders.h"

#include <cstring>

namespace
{

// The order must follow the kSlot constants, because the index is the slot number: "Weapon" at
// index 4 is kSlotWeapon.
constexpr const char* kSlotNames[] = {"Hair",   "Outfit", "Gloves", "Boots", "Weapon",
                                      "Shield", "Helmet", "Ring",   "Amulet"};
constexpr int kSlotNameCount = int(sizeof(kSlotNames) / sizeof(kSlotNames[0]));

const HashMap<String, int>& SlotsByName()
{
    // Built on the first call and never deleted, so the returned reference stays valid until the
    // program ends.
    static const HashMap<String, int>* map = [] {
        auto* slots = new HashMap<String, int>(17);
        for (int i = 0; i < kSlotNameCount; ++i)
            slots->Set(String(kSlotNames[i]), i);
        return slots;
    }();
    return *map;
}

// "x,y": both numbers, or the pair is left as it was.
void ReadPosition(float& x, float& y, const PropertySet& set, const String& key)
{
    const String& value = set.Get(key);
    const char* comma = std::strchr(value.c_str(), ',');
    if (value.IsEmpty() || comma == nullptr)
        return;
    // "120,45" gives x = 120 from the text before the comma and y = 45 from the text after it.
    x = float(ParseFloatRange(value.c_str(), comma));
    y = float(ParseFloatPrefix(comma + 1));
}

} // namespace

EquipmentSlot EquipmentSlotFromName(const String& name)
{
    // Set before the lookup, whose result is ignored, so a name that is not in the map comes back
    // as Hair.
    int slot = kSlotHair;
    SlotsByName().Lookup(name, slot);
    return slot;
}

const char* EquipmentSlotName(EquipmentSlot slot)
{
    return slot >= 0 && slot < kSlotNameCount ? kSlotNames[slot] : "";
}

void ReadElementValues(ElementValues& out, const PropertySet& set, const char* prefix, int index)
{
    const String key = FormatDefKey(prefix, index);
    // The keys spell "Defense" while the members spell "Defence"; the key text has to match the
    // data.
    ReadDefInt(out.fireAttack, set, (key + "FireAttack").c_str(), -1, 0);
    ReadDefInt(out.fireDefence, set, (key + "FireDefense").c_str(), -1, 0);
    ReadDefInt(out.iceAttack, set, (key + "IceAttack").c_str(), -1, 0);
    ReadDefInt(out.iceDefence, set, (key + "IceDefense").c_str(), -1, 0);
    ReadDefInt(out.poisonAttack, set, (key + "PoisonAttack").c_str(), -1, 0);
    ReadDefInt(out.poisonDefence, set, (key + "PoisonDefense").c_str(), -1, 0);
}

bool ReadHintRecord(HintRecord& out, const PropertySet& level, int number)
{
    const String prefix = FormatDefKey("Hint%i", number);
    // The text alone decides the result; the other fields are read even when it is missing.
    const bool present = ReadDefString(out.text, level, (prefix + "Text").c_str(), -1);
    ReadDefString(out.form, level, (prefix + "Form").c_str(), -1);
    ReadPosition(out.formX, out.formY, level, prefix + "FormPos");
    ReadPosition(out.arrowX, out.arrowY, level, prefix + "ArrowPos");
    ReadDefString(out.arrowParticle, level, (prefix + "ArrowParticle").c_str(), -1);
    return present;
}

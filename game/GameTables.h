#pragma once
// The record tables the game keeps while it runs, built from the common
// level's keys: accessories by name, magics by id, monsters by name, the
// default item of each slot, the hero mesh's hidden frames and the new-hero
// hair and outfit choices. Pointers into the accessory table stay valid until
// it is loaded again.

#include "common/Array.h"
#include "common/HashMap.h"
#include "common/String.h"
#include "game/GameRecords.h"

class PropertySet;

class GameTables
{
  public:
    void LoadHeroTables(const PropertySet& common);
    void LoadMonsterTable(const PropertySet& common);

    HeroAccessory* FindAccessory(const String& name) const { return accessories.Find(name); }
    HeroAccessory* FindAccessoryById(int id) const;
    const Magic* FindMagic(int id) const { return magics.Find(id); }
    const Monster* FindMonster(const String& name) const { return monsters.Find(name); }
    HeroAccessory* GetDefaultItem(EquipmentSlot slot) const;
    int GetHiddenFrameCount() const { return hiddenFrames.GetCount(); }
    const String& GetHiddenFrame(int index) const { return hiddenFrames[index]; }
    const Array<String>& GetNewHeroHair() const { return newHair; }
    const Array<String>& GetNewHeroOutfits() const { return newOutfits; }
    void ClearNewHeroChoices()
    {
        newHair.Clear(false);
        newOutfits.Clear(false);
    }

    int GetAccessoryCount() const { return accessories.GetCount(); }
    int GetMagicCount() const { return magics.GetCount(); }
    int GetMonsterCount() const { return monsters.GetCount(); }

  private:
    HashMap<String, HeroAccessory> accessories{17};
    HashMap<int, Magic> magics{17};
    HashMap<String, Monster> monsters{17};
    HashMap<int, HeroAccessory*> defaultItems{17};
    Array<String> hiddenFrames{8, 8};
    Array<String> newHair{4, 4};
    Array<String> newOutfits{4, 4};
};

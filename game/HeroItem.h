#pragma once
// The player's hero: a fighter with a skin, equipment in nine slots and an
// inventory. Worn accessories show frames of the hero mesh with their own
// textures, may draw a mesh of their own at a frame, add their bonuses to the
// stats and grant the magics that fill the four magic slots. The same class
// plays the hero's mirror twin.

#include "common/Array.h"
#include "common/HashMap.h"
#include "game/FighterItem.h"
#include "game/GameRecords.h"

#include <vector>

class MeshFile;
#include "common/directx/TextureRef.h"

// The hero's own grid as the hero sees it; the inventory screen's grid
// implements it.
class HeroInventory
{
  public:
    virtual ~HeroInventory() = default;
    // Cell -1: the first free place; false when it cannot be placed.
    virtual bool AddItem(HeroAccessory* item, int cell) = 0;
    virtual void RemoveItem(HeroAccessory* item) = 0;
    virtual void Clear() = 0;
    // A worn item leaves its cell and stays listed.
    virtual void OnItemWorn(HeroAccessory* item) = 0;
    // A taken-off item goes to the first free place, its slot shown empty;
    // false when there is no room.
    virtual bool OnItemTakenOff(HeroAccessory* item) = 0;
    virtual String ToString() const = 0;
    virtual bool FromString(const String& text) = 0;
};

class HeroItem : public FighterItem
{
  public:
    static constexpr int kSkinCount = 5;
    static constexpr int kBodyPartCount = 14;

    HeroItem();
    ~HeroItem() override;

    // ---- the item's virtual operations
    void Render() override;
    bool AttachVisual(WorldItem* newVisual, WorldItemDef* visualDefinition) override;
    bool SetDefinition(WorldItemDef* newDefinition) override;
    void ClearDefinition() override;
    bool Load(Stream& stream) override;
    bool Save(Stream& stream) override;
    // Bases by level, worn items' bonuses and magics, the hero sheet refreshed.
    void RecomputeStats() override;

    // Set-up without a definition (tests, a hero made by hand); the hero owns it.
    void SetInventory(HeroInventory* newInventory);
    HeroInventory* GetInventory() const { return inventory; }

    // ---- look
    void SetSkin(int index);
    int GetSkin() const { return skin; }
    // A body part (bare or with ".dds") with the skin's suffix; other names unchanged.
    String GetBodyPartTexture(const String& name) const;
    static const char* GetBodyPart(int index);
    static const char* GetSkinSuffix(int index);
    void SetDefaultHair(const String& name);
    void SetDefaultOutfit(const String& name);
    HeroAccessory* GetDefaultHair() const { return defaultHair; }
    HeroAccessory* GetDefaultOutfit() const { return defaultOutfit; }
    bool IsNoHair() const { return noHair; }

    // ---- equipment
    bool Equip(HeroAccessory* item, bool recompute);
    bool Unequip(HeroAccessory* item, bool backToInventory, bool equipDefault);
    bool UnequipSlot(EquipmentSlot slot, bool backToInventory, bool equipDefault);
    HeroAccessory* GetEquipped(EquipmentSlot slot) const;
    bool IsEquipped(const HeroAccessory* item) const;
    int GetEquippedCount() const { return int(equipment.size()); }
    HeroAccessory* GetDefaultItem(EquipmentSlot slot) const;
    bool IsDefaultItem(const HeroAccessory* item) const;
    void AddToInventory(HeroAccessory* item);
    // Afterwards the hero neither wears nor holds the item.
    void RemoveFromInventory(HeroAccessory* item);
    void EquipDefaults();
    // Worn ids in the order the slots were last equipped.
    String GetEquipmentString() const;
    bool SetEquipmentFromString(const String& text, bool recomputeEach);

    bool IsHeroic() const { return heroic; }
    void SetHeroic(bool on) { heroic = on; }

    // The magic slots of magics, fire, ice, poison and other lists filled in turn
    // (each by falling mana cost); ids, -1 for an empty slot.
    static void OrderMagicSlots(const Array<const Magic*>& magics, int (&slots)[kMagicSlotCount]);

  private:
    struct EquippedEntry
    {
        HeroAccessory* item = nullptr;
        MeshFile* mesh = nullptr; // loaded at the first draw
        bool meshLoaded = false;
        HashMap<String, TextureRef>* substitutions = nullptr; // owned
        String frame;                                         // empty when the mesh has no such frame
        String frame2;
    };

    const GameTables* GetTables() const;
    bool IsHiddenFrame(const String& frame) const;
    Array<String> GetHiddenFramePrefixes() const;
    std::vector<EquippedEntry>::iterator FindEntry(EquipmentSlot slot);
    void FreeEntry(EquippedEntry& entry);
    void ResetEquipment();
    // The old default taken out, the named one worn.
    void ReplaceDefault(HeroAccessory*& slotDefault, const String& name);

    std::vector<EquippedEntry> equipment; // in the order the slots were equipped
    HeroInventory* inventory = nullptr;   // owned
    int skin = 1;
    bool noHair = false;
    HeroAccessory* defaultHair = nullptr;
    HeroAccessory* defaultOutfit = nullptr;
    bool heroic = false;
};

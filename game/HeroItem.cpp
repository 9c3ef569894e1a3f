/*
 * Keeps one entry per worn slot and derives the hero's look, stats and magic slots from those
 * entries. Changes go through Equip and UnequipSlot, which call each other: putting an item on
 * first clears its slot, and taking one off can put on the slot's default or restore the item when
 * the inventory is full. Their flag for returning items to the inventory also decides whether
 * stats are recomputed, so bulk callers pass false and recompute once at the end. Skin and default
 * items must be set before equipping, because the texture names and fallbacks are looked up at
 * that moment.
 */
#include "game/HeroItem.h"

#include "common/Stream.h"
#include "common/directx/MeshCache.h"
#include "common/directx/MeshFile.h"
#include "common/directx/MeshNode.h"
#include "common/directx/Texture.h"
#include "game/GameTables.h"
#include "platform/d3dx/Math.h"
#include "world/MeshItem.h"
#include "world/WorldEngine.h"
#include "world/WorldItemDef.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// Each name is both the key of a texture override on the body and the stem of the texture's file
// name.
const char* const kBodyParts[HeroItem::kBodyPartCount] = {
    "HeroGloves5", "HeroLegs", "HeroLegs2", "HeroLegs2_2", "HeroLegs2_1", "HeroHead",    "HeroGloves",
    "HeroBoots",   "HeroBody", "HeroBody3", "HeroBody3_1", "HeroBody2",   "HeroBody2_1", "HeroBody1"};

// The position is the skin index that Save writes, so reordering the list would change the look of
// existing saves. Index 1, the initial skin, has no extra suffix.
const char* const kSkinSuffixes[HeroItem::kSkinCount] = {"_skin4.dds", ".dds", "_skin1.dds", "_skin3.dds",
                                                         "_skin2.dds"};

bool IsBodyPart(const String& name)
{
    // Whole names are compared, so "HeroLegs" and "HeroLegs2" stay separate parts although one
    // begins with the other.
    for (const char* part : kBodyParts)
        if (name == part)
            return true;
    return false;
}

// The twin's mirrored items are drawn with clockwise culling.
constexpr int kMirroredDrawList = 7;
} // namespace

const char* HeroItem::GetBodyPart(int index)
{
    return index >= 0 && index < kBodyPartCount ? kBodyParts[index] : "";
}

const char* HeroItem::GetSkinSuffix(int index)
{
    return index >= 0 && index < kSkinCount ? kSkinSuffixes[index] : "";
}

HeroItem::HeroItem() = default;

HeroItem::~HeroItem()
{
    // Entries have no destructor of their own, so their substitution maps have to be freed here
    // before the vector goes.
    ResetEquipment();
    delete inventory;
}

const GameTables* HeroItem::GetTables() const
{
    return GetHost().GetTables();
}

void HeroItem::SetInventory(HeroInventory* newInventory)
{
    // Passing the current inventory again must do nothing; otherwise the delete below would leave
    // the hero holding a freed pointer.
    if (newInventory == inventory)
        return;
    delete inventory;
    inventory = newInventory;
}

// ---- set-up

bool HeroItem::SetDefinition(WorldItemDef* newDefinition)
{
    if (!FighterItem::SetDefinition(newDefinition))
        return false;
    // The inventory has to exist before EquipDefaults, which clears it and reports each worn
    // default to it.
    SetInventory(GetHost().CreateHeroInventory(this));
    EquipDefaults();
    return true;
}

void HeroItem::ClearDefinition()
{
    FighterItem::ClearDefinition();
    SetInventory(nullptr);
}

Array<String> HeroItem::GetHiddenFramePrefixes() const
{
    Array<String> prefixes(8, 8);
    if (const GameTables* tables = GetTables())
        for (int i = 0; i < tables->GetHiddenFrameCount(); ++i)
            prefixes.Add(tables->GetHiddenFrame(i));
    return prefixes;
}

bool HeroItem::IsHiddenFrame(const String& frame) const
{
    // Without tables no frame counts as hidden, so UnequipSlot then leaves an item's frames
    // visible.
    const GameTables* tables = GetTables();
    if (tables == nullptr)
        return false;
    for (int i = 0; i < tables->GetHiddenFrameCount(); ++i)
        if (frame.StartsWith(tables->GetHiddenFrame(i)))
            return true;
    return false;
}

bool HeroItem::AttachVisual(WorldItem* newVisual, WorldItemDef* visualDefinition)
{
    if (!FighterItem::AttachVisual(newVisual, visualDefinition) || GetBody() == nullptr)
        return false;
    // Accessory frames start hidden and Equip shows them one by one. The stored skin is applied
    // again because SetSkin only records the index while there is no body.
    GetBody()->HideFramesByPrefix(GetHiddenFramePrefixes());
    SetSkin(skin);
    return true;
}

// ---- look

void HeroItem::SetSkin(int index)
{
    // Out-of-range indices, from a save for example, are clamped: 7 becomes 4 and -1 becomes 0,
    // which keeps every later lookup in kSkinSuffixes in range.
    skin = std::clamp(index, 0, kSkinCount - 1);
    if (FighterBody* body = GetBody())
        for (const char* part : kBodyParts)
            body->SetTextureOverride(part, String(part) + kSkinSuffixes[skin]);
}

String HeroItem::GetBodyPartTexture(const String& name) const
{
    // Strips the extension before the lookup: with skin 2, both "HeroLegs" and "HeroLegs.dds"
    // become "HeroLegs_skin1.dds", while a name outside the part list comes back exactly as given.
    String bare = name;
    if (name.EndsWith(".dds"))
        bare = String(name.c_str(), name.GetLength() - 4);
    return IsBodyPart(bare) ? bare + kSkinSuffixes[skin] : name;
}

void HeroItem::SetDefaultHair(const String& name)
{
    ReplaceDefault(defaultHair, name);
}

void HeroItem::SetDefaultOutfit(const String& name)
{
    ReplaceDefault(defaultOutfit, name);
}

void HeroItem::ReplaceDefault(HeroAccessory*& slotDefault, const String& name)
{
    // The old default must go while slotDefault still points at it. RemoveFromInventory recognises
    // it as the default through that member and so takes it off without putting it straight back
    // on.
    if (slotDefault != nullptr)
        RemoveFromInventory(slotDefault);
    const GameTables* tables = GetTables();
    slotDefault = tables != nullptr ? tables->FindAccessory(name) : nullptr;
    // If another item is worn in the slot, it returns to the inventory first; when there is no
    // room it stays worn, and the new default is only remembered. A null default is refused by
    // Equip.
    Equip(slotDefault, true);
}

// ---- equipment

std::vector<HeroItem::EquippedEntry>::iterator HeroItem::FindEntry(EquipmentSlot slot)
{
    // Gives end() for an empty slot. Equip and UnequipSlot change the vector, so the iterator must
    // not be used after calling them.
    return std::find_if(equipment.begin(), equipment.end(),
                        [slot](const EquippedEntry& entry) { return entry.item->slot == slot; });
}

void HeroItem::FreeEntry(EquippedEntry& entry)
{
    delete entry.substitutions;
    entry.substitutions = nullptr;
}

void HeroItem::ResetEquipment()
{
    // Drops the entries only: frames on the body, the inventory and the stats are not touched.
    // Load therefore hides the frames and recomputes itself.
    for (EquippedEntry& entry : equipment)
        FreeEntry(entry);
    equipment.clear();
}

HeroAccessory* HeroItem::GetEquipped(EquipmentSlot slot) const
{
    for (const EquippedEntry& entry : equipment)
        if (entry.item->slot == slot)
            return entry.item;
    return nullptr;
}

bool HeroItem::IsEquipped(const HeroAccessory* item) const
{
    return item != nullptr && GetEquipped(item->slot) == item;
}

HeroAccessory* HeroItem::GetDefaultItem(EquipmentSlot slot) const
{
    // Hair and outfit come from the hero's own choice, even when that is null; the tables decide
    // only for the other slots.
    if (slot == kSlotHair)
        return defaultHair;
    if (slot == kSlotOutfit)
        return defaultOutfit;
    const GameTables* tables = GetTables();
    return tables != nullptr ? tables->GetDefaultItem(slot) : nullptr;
}

bool HeroItem::IsDefaultItem(const HeroAccessory* item) const
{
    if (item == nullptr)
        return false;
    if (item == defaultHair || item == defaultOutfit)
        return true;
    for (EquipmentSlot slot : {kSlotGloves, kSlotBoots, kSlotWeapon})
        if (GetDefaultItem(slot) == item)
            return true;
    return false;
}

// The recompute flag covers all the bookkeeping: with true, the replaced item returns to the
// inventory, stats are rebuilt, the inventory is told and an event is recorded. With false, the
// replaced item is simply dropped and the caller must recompute. Returns false for null or when
// the replaced item finds no room.
bool HeroItem::Equip(HeroAccessory* item, bool recompute)
{
    if (item == nullptr || !UnequipSlot(item->slot, recompute, false))
        return false;
    EquippedEntry entry;
    entry.item = item;
    FighterBody* body = GetBody();
    // A frame name is stored only if the body has that node, so an empty name later means there is
    // nothing to show, hide or draw.
    if (body != nullptr && !item->frame.IsEmpty() && body->HasNode(item->frame))
        entry.frame = item->frame;
    if (body != nullptr && !item->frame2.IsEmpty() && body->HasNode(item->frame2))
        entry.frame2 = item->frame2;
    if (!entry.frame.IsEmpty())
    {
        body->SetNodeVisible(entry.frame, true);
        // With a mesh of its own, the item's texture belongs to that mesh and Render applies it;
        // only items without one retexture the hero's frame.
        if (!item->texture.IsEmpty() && item->mesh.IsEmpty())
            body->SetFrameTexture(entry.frame, GetBodyPartTexture(item->texture));
    }
    if (!entry.frame2.IsEmpty())
    {
        body->SetNodeVisible(entry.frame2, true);
        if (!item->texture2.IsEmpty())
            body->SetFrameTexture(entry.frame2, GetBodyPartTexture(item->texture2));
    }
    equipment.push_back(entry);
    if (recompute)
    {
        RecomputeStats();
        if (inventory != nullptr)
            inventory->OnItemWorn(item);
        GetHost().RecordStatEvent(String("Equip") + item->name, 1);
    }
    return true;
}

// An empty slot counts as success, which Equip relies on. With backToInventory false the item is
// taken off without telling the inventory or recomputing stats.
bool HeroItem::UnequipSlot(EquipmentSlot slot, bool backToInventory, bool equipDefault)
{
    auto found = FindEntry(slot);
    if (found == equipment.end())
        return true;
    HeroAccessory* item = found->item;
    // Equip calls back into this method with equipDefault false, so the recursion ends there and
    // the worn item is taken off on that inner call.
    if (equipDefault)
        if (HeroAccessory* fallback = GetDefaultItem(slot))
            return Equip(fallback, backToInventory);
    if (FighterBody* body = GetBody())
    {
        if (!found->frame.IsEmpty())
        {
            // Only frames matching a hidden prefix are switched off; other frames an item uses
            // belong to the visible body and must stay.
            if (IsHiddenFrame(found->frame))
                body->SetNodeVisible(found->frame, false);
            if (!item->texture.IsEmpty() && item->mesh.IsEmpty())
                body->SetFrameTexture(found->frame, String());
        }
        if (!found->frame2.IsEmpty())
        {
            if (IsHiddenFrame(found->frame2))
                body->SetNodeVisible(found->frame2, false);
            if (!item->texture2.IsEmpty())
                body->SetFrameTexture(found->frame2, String());
        }
    }
    // The map is freed before erase, since the entry does not free it. The item pointer was copied
    // earlier because found is invalid afterwards.
    FreeEntry(*found);
    equipment.erase(found);
    if (!backToInventory)
        return true;
    if (inventory != nullptr && !inventory->OnItemTakenOff(item))
    {
        // No room: the item stays worn.
        Equip(item, true);
        return false;
    }
    RecomputeStats();
    return true;
}

bool HeroItem::Unequip(HeroAccessory* item, bool backToInventory, bool equipDefault)
{
    // Fails when the slot holds a different item, so a caller cannot take off something it did not
    // name.
    if (!IsEquipped(item))
        return false;
    return UnequipSlot(item->slot, backToInventory, equipDefault);
}

void HeroItem::AddToInventory(HeroAccessory* item)
{
    if (inventory != nullptr)
        inventory->AddItem(item, -1);
}

void HeroItem::RemoveFromInventory(HeroAccessory* item)
{
    if (item == nullptr)
        return;
    if (IsEquipped(item))
    {
        const bool isDefault = GetDefaultItem(item->slot) == item;
        // Taking off a default for itself: back without a replacement.
        if (!Unequip(item, true, !isDefault) || IsEquipped(item))
            UnequipSlot(item->slot, false, false);
    }
    if (inventory != nullptr)
        inventory->RemoveItem(item);
}

void HeroItem::EquipDefaults()
{
    heroic = false;
    // Items go one at a time, not through ResetEquipment, so that frames and textures on the body
    // are undone. A non-default item may bring in its slot's default at the back of the list; a
    // later turn removes that without a replacement, so the loop ends.
    while (!equipment.empty())
    {
        HeroAccessory* worn = equipment.front().item;
        RemoveFromInventory(worn);
        // A default that keeps coming back is taken off for good.
        if (IsEquipped(worn))
            UnequipSlot(worn->slot, false, false);
    }
    if (inventory != nullptr)
        inventory->Clear();
    // Set before equipping, because Equip builds texture names from the current skin.
    SetSkin(1);
    defaultHair = GetTables() != nullptr ? GetTables()->GetDefaultItem(kSlotHair) : nullptr;
    defaultOutfit = GetTables() != nullptr ? GetTables()->GetDefaultItem(kSlotOutfit) : nullptr;
    for (EquipmentSlot slot : {kSlotHair, kSlotOutfit, kSlotGloves, kSlotBoots, kSlotWeapon})
        Equip(GetDefaultItem(slot), true);
    // Covers the case where no default could be worn; each successful Equip above has already
    // recomputed.
    RecomputeStats();
}

String HeroItem::GetEquipmentString() const
{
    String text;
    for (const EquippedEntry& entry : equipment)
    {
        if (!text.IsEmpty())
            text += ",";
        text.AppendInt(entry.item->id);
    }
    return text;
}

// Puts items on over what is worn and does not clear other slots. For "12,,x,7" only ids 12 and 7
// are looked up; the empty and the non-numeric part are skipped.
bool HeroItem::SetEquipmentFromString(const String& text, bool recomputeEach)
{
    const GameTables* tables = GetTables();
    const char* part = text.c_str();
    while (*part != '\0')
    {
        const char* end = part;
        while (*end != '\0' && *end != ',')
            ++end;
        // An empty or non-numeric part names no item (not accessory 0).
        char* numberEnd = nullptr;
        const long id = std::strtol(part, &numberEnd, 10);
        if (numberEnd != part && numberEnd <= end && tables != nullptr)
            Equip(tables->FindAccessoryById(int(id)), recomputeEach);
        part = *end == ',' ? end + 1 : end;
    }
    if (!recomputeEach)
        RecomputeStats();
    return true;
}

// ---- statistics

void HeroItem::OrderMagicSlots(const Array<const Magic*>& magics, int (&slots)[kMagicSlotCount])
{
    // Fire, ice, poison, other: the order the passes collect them in.
    std::vector<const Magic*> lists[4];
    for (int i = 0; i < magics.GetCount(); ++i)
    {
        const Magic* magic = magics[i];
        // The first match wins: a magic with both poison and ice damage goes to the poison list,
        // and one with fire damage always goes to the fire list.
        const int list = magic->fireDamage > 0     ? 0
                         : magic->poisonDamage > 0 ? 2
                         : magic->iceDamage > 0    ? 1
                                                   : 3;
        auto& target = lists[list];
        // Inserts before the first cheaper magic, which keeps falling cost; equal costs stay in
        // the order they were worn.
        auto before = std::find_if(target.begin(), target.end(),
                                   [magic](const Magic* other) { return other->manaCost < magic->manaCost; });
        target.insert(before, magic);
    }
    std::vector<const Magic*> collected;
    // Each round takes the j-th magic of every list. Fire magics costing 30 and 10 with one ice
    // magic costing 20 give fire 30, ice 20, fire 10. A round may overshoot the slot count; the
    // loop below ignores the surplus.
    for (size_t j = 0; j < 4 && collected.size() < kMagicSlotCount; ++j)
        for (const auto& list : lists)
            if (j < list.size())
                collected.push_back(list[j]);
    for (int slot = 0; slot < kMagicSlotCount; ++slot)
        slots[slot] = size_t(slot) < collected.size() ? collected[size_t(slot)]->id : -1;
}

void HeroItem::RecomputeStats()
{
    FighterItem::RecomputeStats();
    FighterHost& host = GetHost();
    const int level = GetLevel();
    // With a base of 150 and a multiplier of 10, a level 3 hero has 150 + 10 * 3 = 180 health.
    SetStat(kHealthBase, host.GetLevelInt("HeroHealthBase", 150) +
                             host.GetLevelInt("HeroHealthLevelMultiplier", 10) * level);
    SetStat(kManaBase,
            host.GetLevelInt("HeroManaBase", 100) + host.GetLevelInt("HeroManaMultiplier", 5) * level);
    SetStat(kAttackBase, host.GetLevelInt("HeroAttackBase", 100) +
                             host.GetLevelInt("HeroAttackLevelMultiplier", 5) * level);
    SetStat(kShieldBase, host.GetLevelInt("HeroShieldBase", 100) +
                             host.GetLevelInt("HeroShieldLevelMultiplier", 5) * level);
    // Cleared on every pass, so the hair returns once the item that hid it is off.
    noHair = false;
    const GameTables* tables = GetTables();
    Array<const Magic*> magics(8, 8);
    // Adds to what the stat already holds, so the base class's recompute must run before the items
    // are counted.
    auto add = [this](Stat stat, int amount) { SetStat(stat, GetStat(stat) + amount); };
    for (const EquippedEntry& entry : equipment)
    {
        const HeroAccessory& item = *entry.item;
        add(kHealthBonus, item.plusHealth);
        add(kAttackBonus, item.plusAttack);
        add(kShieldBonus, item.plusShield);
        add(kManaBonus, item.plusMana);
        add(kFireAttack, item.elements.fireAttack);
        add(kFireDefence, item.elements.fireDefence);
        add(kIceAttack, item.elements.iceAttack);
        add(kIceDefence, item.elements.iceDefence);
        add(kPoisonAttack, item.elements.poisonAttack);
        add(kPoisonDefence, item.elements.poisonDefence);
        // A negative id means the item grants no magic; 0 is a valid id.
        if (const Magic* magic =
                tables != nullptr && item.magic >= 0 ? tables->FindMagic(item.magic) : nullptr)
            magics.Add(magic);
        if (item.noHair)
            noHair = true;
    }
    int slots[kMagicSlotCount];
    OrderMagicSlots(magics, slots);
    SetMagicSlots(slots);
    host.UpdateHudHeroSheet();
}

// ---- drawing

void HeroItem::Render()
{
    FighterItem::Render();
    FighterBody* body = GetBody();
    MeshItem* visual = body != nullptr ? body->GetMeshItem() : nullptr;
    WorldEngine* engine = GetEngine();
    if (visual == nullptr || engine == nullptr)
        return;
    const float alpha = visual->GetAlpha();
    Color colour;
    colour.SetFromFloats(1.0f, 1.0f, 1.0f, alpha);
    const bool mirrored = GetDefinitionName() == "MonsterHero";
    // Taken by reference because the mesh and substitutions found at the first draw are kept in
    // the entry.
    for (EquippedEntry& entry : equipment)
    {
        const HeroAccessory& item = *entry.item;
        if (item.mesh.IsEmpty() || entry.frame.IsEmpty() || (item.slot == kSlotHair && noHair))
            continue;
        MeshNode* node = visual->FindNode(entry.frame);
        if (node == nullptr)
            continue;
        if (!entry.meshLoaded)
        {
            // Set before the attempt, so a mesh that cannot be had is not requested again on every
            // frame.
            entry.meshLoaded = true;
            if (MeshCache* cache = engine->GetMeshCache())
                entry.mesh = cache->Get(item.mesh, String(), String());
            TextureManager* textures = engine->GetTextureManager();
            if (!item.texture.IsEmpty() && textures != nullptr)
            {
                entry.substitutions = new MeshFile::Substitutions(17);
                entry.substitutions->Set(String(),
                                         textures->GetTextureByName(GetBodyPartTexture(item.texture)));
            }
        }
        if (entry.mesh == nullptr)
            continue;
        SharedMatrix world;
        // Negating all three axes reverses the triangles' winding, which is why flipped parts need
        // a draw list with the opposite culling. Hair and helmet keep the node's own matrix.
        const bool flip = mirrored && item.slot != kSlotHair && item.slot != kSlotHelmet;
        if (flip)
            world.MultiplyBy(platform::MatrixMultiply(platform::MatrixScaling(-1.0f, -1.0f, -1.0f),
                                                      node->GetWorldMatrix()));
        else
            world.MultiplyBy(node->GetWorldMatrix());
        if (flip && alpha == 1.0f)
            visual->AddToDrawListIndex(kMirroredDrawList);
        else if (alpha == 1.0f)
            visual->AddToDrawList();
        else
            visual->AddToSecondDrawList();
        entry.mesh->Submit(world, 0, colour, entry.substitutions);
        visual->EndDrawItem();
    }
}

// ---- saved games

bool HeroItem::Save(Stream& stream)
{
    // Load reads the same names in the same order, so the two must change together. The chain
    // stops at the first failed write, and a missing default is stored as -1.
    return FighterItem::Save(stream) &&
           stream.WriteInt("DefaultHairIndex", defaultHair != nullptr ? defaultHair->id : -1) &&
           stream.WriteInt("DefaultOutfitIndx", defaultOutfit != nullptr ? defaultOutfit->id : -1) &&
           stream.WriteInt("Skin", skin) && stream.WriteBool("HeroicDifficulty", heroic) &&
           stream.WriteString("Equipment", GetEquipmentString()) &&
           stream.WriteString("Inventory", inventory != nullptr ? inventory->ToString() : String());
}

bool HeroItem::Load(Stream& stream)
{
    ResetForBattle(true);
    ResetProgress();
    // Values are read into locals, so a stream that fails halfway does not leave half of them in
    // the members; EquipDefaults then gives the hero a complete standard outfit.
    int hairId = -1, outfitId = -1, newSkin = 1;
    bool newHeroic = false;
    String equipmentText, inventoryText;
    if (!FighterItem::Load(stream) || !stream.ReadInt("DefaultHairIndex", hairId) ||
        !stream.ReadInt("DefaultOutfitIndx", outfitId) || !stream.ReadInt("Skin", newSkin) ||
        !stream.ReadBool("HeroicDifficulty", newHeroic) || !stream.ReadString("Equipment", equipmentText) ||
        !stream.ReadString("Inventory", inventoryText))
    {
        EquipDefaults();
        return false;
    }
    const GameTables* tables = GetTables();
    defaultHair = tables != nullptr ? tables->FindAccessoryById(hairId) : nullptr;
    defaultOutfit = tables != nullptr ? tables->FindAccessoryById(outfitId) : nullptr;
    heroic = newHeroic;
    ResetEquipment();
    if (inventory != nullptr)
        inventory->Clear();
    // ResetEquipment left the old items' frames showing, so they are hidden before the saved
    // equipment shows its own.
    if (FighterBody* body = GetBody())
        body->HideFramesByPrefix(GetHiddenFramePrefixes());
    SetSkin(newSkin);
    // Equipped without bookkeeping: the inventory is not told and no events are recorded, and
    // stats are rebuilt once at the end. The inventory's content comes from its own text, read
    // last.
    SetEquipmentFromString(equipmentText, false);
    return inventory != nullptr ? inventory->FromString(inventoryText) : true;
}

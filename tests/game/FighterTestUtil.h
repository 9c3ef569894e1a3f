/*
 * Stands in for the three interfaces the fighter code calls, so a fight can run without a mesh, a
 * level or a game. A test fills the public fields with the answers it wants, drives the fighter,
 * then reads the fields the calls have changed. FakeHost closes the loop of a hit: it logs the
 * damage and passes it to the attacker's opponent. The host is reached through a static of
 * FighterItem, so it has to be installed, normally by HostScope, before a fighter needs it and has
 * to live as long as it is installed.
 */
#pragma once
// Helpers of the fighter tests: a scripted body (an animation graph with
// lengths, next animations and user properties, and a set of frames), a host
// that records what the fighters ask of the game, and a small inventory.

#include "../common/MemoryStream.h"
#include "common/PropertySet.h"
#include "game/FighterItem.h"
#include "game/GameRecords.h"
#include "game/GameTables.h"
#include "game/HeroItem.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fighter_test
{

// Built by brace lists in the order length, next, props, so the order of the fields is part of how
// tests write it.
struct FakeAnimation
{
    float length = 1.0f;
    std::vector<std::string> next;
    std::map<std::string, std::string> props;
};

class FakeBody : public FighterBody
{
  public:
    String GetAnimationName() const override { return String(playing.c_str()); }
    float GetAnimationTime() const override { return time; }
    // Gives 0 while nothing known is playing, as before the first PlayAnimation.
    float GetAnimationLength() const override
    {
        auto found = animations.find(playing);
        return found != animations.end() ? found->second.length : 0.0f;
    }
    // Time runs on past the length and does not wrap or start the next animation; the caller
    // compares it with GetAnimationLength and calls PlayAnimation.
    void AdvanceAnimation(float seconds) override { time += seconds; }
    // An unknown name changes nothing: the current animation keeps its time and nothing is logged.
    // Playing the current animation again rewinds it and logs it a second time.
    void PlayAnimation(const String& name) override
    {
        if (animations.count(name.c_str()) == 0)
            return;
        playing = name.c_str();
        time = 0.0f;
        played.push_back(playing);
    }
    bool HasAnimation(const String& name) const override { return animations.count(name.c_str()) != 0; }
    Array<String> GetNextAnimations() const override
    {
        Array<String> names(16, 16);
        auto found = animations.find(playing);
        if (found != animations.end())
            for (const std::string& name : found->second.next)
                names.Add(String(name.c_str()));
        return names;
    }
    // Looks in the named animation, not the one playing. On false, value is left as the caller had
    // it.
    bool GetUserProp(const String& animation, const char* key, String& value) const override
    {
        auto found = animations.find(animation.c_str());
        if (found == animations.end())
            return false;
        auto prop = found->second.props.find(key);
        if (prop == found->second.props.end())
            return false;
        value = prop->second.c_str();
        return true;
    }
    String GetDefinitionName() const override { return String(definitionName.c_str()); }
    Vec3 GetPosition() const override { return position; }
    bool HasNode(const String& name) const override { return visible.count(name.c_str()) != 0; }
    // Every frame the mesh has sits at the same fixed point, whatever the body's position; a
    // hidden frame still counts, because HasNode asks whether the key exists and not whether it is
    // shown.
    bool GetNodePosition(const String& name, Vec3& out) const override
    {
        if (!HasNode(name))
            return false;
        out = Vec3(1.0f, 2.0f, 3.0f);
        return true;
    }
    void FlagTransparent(const String& name) override { transparent.insert(name.c_str()); }
    void SetNodeVisible(const String& name, bool on) override
    {
        // Without this check the index would add the frame, and HasNode would then find one the
        // mesh lacks.
        if (HasNode(name))
            visible[name.c_str()] = on;
    }
    // Works out each frame afresh: shown first, then hidden if a prefix matches. A call therefore
    // replaces what earlier calls or SetNodeVisible had set, and an empty list shows every frame.
    void HideFramesByPrefix(const Array<String>& prefixes) override
    {
        for (auto& [frame, on] : visible)
        {
            on = true;
            for (int i = 0; i < prefixes.GetCount(); ++i)
                if (String(frame.c_str()).StartsWith(prefixes[i]))
                    on = false;
        }
    }
    void SetWeaponGlow(bool on) override { glow = on; }
    void SetTextureOverride(const String& texture, const String& replacement) override
    {
        overrides[texture.c_str()] = replacement.c_str();
    }
    // An empty replacement removes the entry, so the map holds just the replacements in force.
    // SetTextureOverride differs: it stores an empty replacement like any other.
    void SetFrameTexture(const String& suffix, const String& replacement) override
    {
        if (replacement.IsEmpty())
            frameTextures.erase(suffix.c_str());
        else
            frameTextures[suffix.c_str()] = replacement.c_str();
    }

    std::map<std::string, FakeAnimation> animations;
    std::string playing;
    float time = 0.0f;
    std::vector<std::string> played;
    std::string definitionName = "Monster";
    Vec3 position{0.0f, 0.0f, 0.0f};
    std::map<std::string, bool> visible; // the frames the mesh has
    std::set<std::string> transparent;
    std::map<std::string, std::string> overrides;
    std::map<std::string, std::string> frameTextures;
    bool glow = false;
};

struct Hit
{
    FighterItem* attacker;
    int damage;
};

class FakeHost : public FighterHost
{
  public:
    int GetLevelInt(const char* key, int defaultValue) override
    {
        auto found = levelInts.find(key);
        return found != levelInts.end() ? found->second : defaultValue;
    }
    String GetLevelName() override { return String(levelName.c_str()); }
    const GameTables* GetTables() override { return tables; }
    // Simple enough to work out in a test, and both inputs show in the result: length 4 with 5
    // points gives 45.
    int ComputeDamage(FighterItem*, int length, int points) override { return length * 10 + points; }
    // The hit is logged before the damage is dealt, so it is already on record for whatever the
    // damage sets off. Without an opponent it is only logged.
    void ApplyHit(FighterItem* attacker, int damage) override
    {
        hits.push_back({attacker, damage});
        if (attacker->GetOpponent() != nullptr)
            attacker->GetOpponent()->TakeDamage(damage);
    }
    void ApplyMagic(FighterItem*, const Magic* magic) override { magicsApplied.push_back(magic); }
    bool HasQueuedMove(FighterItem*) override { return !queue.empty(); }
    // Moves leave in the order the test queued them. On an empty queue length and points stay
    // untouched.
    bool TakeQueuedMove(FighterItem*, int& length, int& points) override
    {
        if (queue.empty())
            return false;
        length = queue.front().first;
        points = queue.front().second;
        queue.pop_front();
        return true;
    }
    bool IsFightDecided() override { return fightDecided; }
    void SpawnDeathEffect(float xOffset, float sfxDelay, float formDelay) override
    {
        // One entry per call, its floats in the order of the parameters.
        deathEffects.push_back({xOffset, sfxDelay, formDelay});
    }
    void OnOpponentFallen() override { ++opponentFallen; }
    void ShowLevelUpHint() override { ++levelUpHints; }
    void RecordStatEvent(const String& name, int count) override { stats.push_back({name.c_str(), count}); }
    bool IsFormOpen() override { return formOpen; }
    void ShowFormByName(const String& name) override { forms.push_back(name.c_str()); }
    WString GetPlayerName() override { return playerName; }
    // Logs the name and creates nothing, so the calling code runs with a null effect; Count tells
    // how often a name was asked for.
    WorldItem* CreateEffectAt(const String& name, const Vec3&) override
    {
        effects.push_back(name.c_str());
        return nullptr;
    }
    HeroInventory* CreateHeroInventory(HeroItem*) override;

    int Count(const std::string& effect) const
    {
        return int(std::count(effects.begin(), effects.end(), effect));
    }

    std::map<std::string, int> levelInts;
    std::string levelName = "Chapter1";
    // Not owned; null until a test points it at its tables.
    const GameTables* tables = nullptr;
    std::vector<Hit> hits;
    std::vector<const Magic*> magicsApplied;
    std::deque<std::pair<int, int>> queue;
    // Set by the test alone; a deadly hit through ApplyHit does not change it.
    bool fightDecided = false;
    std::vector<std::vector<float>> deathEffects;
    int opponentFallen = 0;
    int levelUpHints = 0;
    std::vector<std::pair<std::string, int>> stats;
    bool formOpen = false;
    std::vector<std::string> forms;
    WString playerName;
    std::vector<std::string> effects;
    int inventoryCapacity = 20;
};

// Items by accessory id; a cell is only a count against the capacity.
class FakeInventory : public HeroInventory
{
  public:
    explicit FakeInventory(int newCapacity) : capacity(newCapacity) {}

    // The capacity is checked before the item is looked up, so a full inventory refuses even an
    // item it already holds. A refused item enters neither set.
    bool AddItem(HeroAccessory* item, int) override
    {
        if (int(placed.size()) >= capacity)
            return false;
        listed.insert(item);
        placed.insert(item);
        return true;
    }
    void RemoveItem(HeroAccessory* item) override
    {
        listed.erase(item);
        placed.erase(item);
    }
    void Clear() override
    {
        listed.clear();
        placed.clear();
    }
    // A worn item stays listed but gives its cell back, which makes room for another one.
    void OnItemWorn(HeroAccessory* item) override
    {
        listed.insert(item);
        placed.erase(item);
    }
    // Taking an item off needs a free cell. When there is none the sets stay as they are, so the
    // item still counts as worn.
    bool OnItemTakenOff(HeroAccessory* item) override
    {
        if (int(placed.size()) >= capacity)
            return false;
        listed.insert(item);
        placed.insert(item);
        return true;
    }
    // The set is ordered by pointer, so with several items the ids come neither in the order they
    // were added nor by value.
    String ToString() const override
    {
        String text;
        for (const HeroAccessory* item : placed)
        {
            if (!text.IsEmpty())
                text += ",";
            text.AppendInt(item->id);
        }
        return text;
    }
    // Does not parse: it empties the inventory and keeps the text for the test to compare.
    bool FromString(const String& text) override
    {
        Clear();
        fromText = text.c_str();
        return true;
    }

    int capacity;
    // Holds at least what placed holds; an item listed but not placed is worn.
    std::set<HeroAccessory*> listed;
    std::set<HeroAccessory*> placed; // in a cell
    std::string fromText;
};

// Defined down here because creating a FakeInventory needs its complete type. The capacity is read
// at this call, so a test sets inventoryCapacity beforehand.
inline HeroInventory* FakeHost::CreateHeroInventory(HeroItem*)
{
    return new FakeInventory(inventoryCapacity);
}

// Installs the host for one test and takes it away after.
class HostScope
{
  public:
    // The end of a scope sets the host to null and does not bring back an earlier one, so scopes
    // must not be nested. Copying is deleted because the copy's end would take the host away
    // early.
    explicit HostScope(FighterHost* host) { FighterItem::SetHost(host); }
    ~HostScope() { FighterItem::SetHost(nullptr); }
    HostScope(const HostScope&) = delete;
    HostScope& operator=(const HostScope&) = delete;
};

// Both loaders read the same set, so one text can hold the hero's entries and the monsters'
// together.
inline void LoadTables(GameTables& tables, const char* text)
{
    PropertySet common;
    MemoryStream stream(text);
    common.Read(stream, nullptr);
    tables.LoadHeroTables(common);
    tables.LoadMonsterTable(common);
}

} // namespace fighter_test

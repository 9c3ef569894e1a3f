#pragma once
// A combatant of the arena: an object item whose visual is an animated mesh,
// with its battle values and the animation-driven fight (attacks chosen by
// the length of the run, hits at the animation's hit times, magics after
// their delay, falling back, dying, levelling up). The battle rules live in
// the game; a fighter asks its host for them at the right moments.

#include "common/Array.h"
#include "common/String.h"
#include "common/ValueTypes.h"
#include "world/ObjectItem.h"

#include <memory>

class FighterItem;
class GameTables;
class HeroInventory;
class HeroItem;
class MeshItem;
class World;
struct Magic;
struct Monster;

// What fighters ask of the game. The defaults answer as a game with no level,
// no rules and no screens would, so a fighter can live without one.
class FighterHost
{
  public:
    virtual ~FighterHost() = default;

    // ---- the current level
    virtual int GetLevelInt(const char* key, int defaultValue);
    virtual String GetLevelName() { return String(); }
    virtual const GameTables* GetTables() { return nullptr; }

    // ---- the battle rules
    virtual int ComputeDamage(FighterItem* attacker, int length, int points);
    virtual void ApplyHit(FighterItem*, int) {}
    virtual void ApplyMagic(FighterItem*, const Magic*) {}
    virtual bool HasQueuedMove(FighterItem*) { return false; }
    // Hands the fighter its queued attack; false when none waits.
    virtual bool TakeQueuedMove(FighterItem*, int&, int&) { return false; }
    // A queued attack will end the fight.
    virtual bool IsFightDecided() { return false; }
    virtual void SpawnDeathEffect(float, float, float) {}
    virtual void OnOpponentFallen() {}

    // ---- screens, statistics, texts
    virtual void UpdateHud() {}
    virtual void UpdateHudHeroSheet() {}
    virtual void ShowLevelUpHint() {}
    virtual void RecordStatEvent(const String&, int) {}
    virtual bool IsFormOpen() { return false; }
    virtual void ShowFormByName(const String&) {}
    virtual WString GetString(const String& key) { return WString(key.c_str()); }
    virtual WString GetPlayerName() { return WString(); }

    // ---- world items
    virtual World* GetWorld() { return nullptr; }
    // A kind-11 particle placed at the position; null when the definition is missing.
    virtual WorldItem* CreateEffectAt(const String& name, const Vec3& position);
    // The hero's own grid, owned by the hero afterwards; null: the hero holds nothing.
    virtual HeroInventory* CreateHeroInventory(HeroItem*) { return nullptr; }
};

// The fighter's view of its animated visual. The mesh-backed body serves the
// game; tests give a scripted one.
class FighterBody
{
  public:
    virtual ~FighterBody() = default;

    // The playing animation's name; empty when none plays.
    virtual String GetAnimationName() const = 0;
    virtual float GetAnimationTime() const = 0;
    virtual float GetAnimationLength() const = 0;
    virtual void AdvanceAnimation(float seconds) = 0;
    virtual void PlayAnimation(const String& name) = 0;
    virtual bool HasAnimation(const String& name) const = 0;
    // The animations that may follow the playing one, in their order.
    virtual Array<String> GetNextAnimations() const = 0;
    // A user property of a named animation; false when it has none.
    virtual bool GetUserProp(const String& animation, const char* key, String& value) const = 0;
    virtual String GetDefinitionName() const = 0;
    // Where the animations have moved the visual.
    virtual Vec3 GetPosition() const = 0;
    virtual float GetAlpha() const { return 1.0f; }

    // ---- frames (nodes named by their frame)
    virtual bool HasNode(const String& name) const = 0;
    virtual bool GetNodePosition(const String& name, Vec3& position) const = 0;
    // The node and its subtree drawn in the blended, depth-sorted pass.
    virtual void FlagTransparent(const String& name) = 0;
    virtual void SetNodeVisible(const String& name, bool visible) = 0;
    // Every node, recursively: hidden when its frame name starts with a prefix.
    virtual void HideFramesByPrefix(const Array<String>& prefixes) = 0;
    // The weapon glow: the "RightHand" frame emitter named "...SuperAttack...".
    virtual void SetWeaponGlow(bool on) = 0;

    // ---- textures
    virtual void SetTextureOverride(const String& texture, const String& replacement) = 0;
    virtual void SetFrameTexture(const String& suffix, const String& replacement) = 0;

    // The mesh item behind the body; null for bodies without one.
    virtual MeshItem* GetMeshItem() const { return nullptr; }
};

// The body of a mesh visual.
std::unique_ptr<FighterBody> MakeMeshFighterBody(MeshItem* mesh);

class FighterItem : public ObjectItem
{
  public:
    // The rows of the stat block.
    enum Stat
    {
        kHealthBase,
        kHealthBonus,
        kAttackBase,
        kAttackBonus,
        kShieldBase,
        kShieldBonus,
        kManaBase,
        kManaBonus,
        kFireAttack,
        kFireDefence,
        kIceAttack,
        kIceDefence,
        kPoisonAttack,
        kPoisonDefence,
        kStatCount
    };
    static constexpr int kMagicSlotCount = 4;

    FighterItem();
    ~FighterItem() override;

    // The game answers the rules; null restores the defaults.
    static void SetHost(FighterHost* newHost);
    static FighterHost& GetHost();

    // ---- the item's virtual operations
    void Render() override;
    bool Update(float seconds) override;
    bool AttachVisual(WorldItem* newVisual, WorldItemDef* visualDefinition) override;
    bool Load(Stream& stream) override;
    bool Save(Stream& stream) override;
    // Bonuses and magic slots cleared, the super maxima and next-level XP of the level.
    virtual void RecomputeStats();

    // A scripted body in place of the mesh visual's (tests); null detaches it.
    void AttachBody(std::unique_ptr<FighterBody> newBody);
    FighterBody* GetBody() const { return body.get(); }

    // ---- values
    bool IsHero() const { return displayName.IsEmpty(); }
    const WString& GetDisplayName() const { return displayName; }
    void SetDisplayName(const WString& name) { displayName = name; }
    void ResetForBattle(bool full);
    void RestoreBattleState(int newHealth, int newGatheredXP, int newGatheredGold);
    void ResetProgress();
    void ClearStatBonuses();
    bool TakeDamage(int amount);
    bool Heal(int amount);
    bool AddXP(int amount);
    void AddGold(int amount);
    bool SpendGold(int amount);
    bool SpendMana(int amount);
    bool AddMana(int amount);
    bool AddSuperAttackPoints(int amount);
    bool AddSuperShieldPoints(int amount);
    void SetSuperShield(bool on);
    void SetSuperAttack(bool on);
    bool IsLowHealth() const;

    int GetHealth() const { return health; }
    void SetFighterHealth(int value) { health = value; }
    int GetMana() const { return mana; }
    int GetSuperAttackPoints() const { return superAttackPoints; }
    int GetSuperShieldPoints() const { return superShieldPoints; }
    int GetGatheredXP() const { return gatheredXP; }
    int GetGatheredGold() const { return gatheredGold; }
    int GetLevel() const { return level; }
    void SetLevel(int value) { level = value; }
    int GetXP() const { return xp; }
    void SetXP(int value) { xp = value; }
    int GetGold() const { return gold; }
    void SetGold(int value) { gold = value; }
    bool IsBoss() const { return boss; }
    int GetNextLevelXP() const { return nextLevelXP; }
    int GetStat(Stat stat) const { return stats[stat]; }
    void SetStat(Stat stat, int value) { stats[stat] = value; }
    int GetMaxHealth() const { return stats[kHealthBase] + stats[kHealthBonus]; }
    int GetMaxMana() const { return stats[kManaBase] + stats[kManaBonus]; }
    int GetAttack() const { return stats[kAttackBase] + stats[kAttackBonus]; }
    int GetShield() const { return stats[kShieldBase] + stats[kShieldBonus]; }
    int GetMagicSlot(int slot) const { return magicSlots[slot]; }
    int GetSuperAttackMax() const { return superAttackMax; }
    int GetSuperShieldMax() const { return superShieldMax; }
    int GetHitLength() const { return hitLength; }
    int GetHitPoints() const { return hitPoints; }
    float GetHitTime() const { return hitTime; }
    float GetSecondHitTime() const { return secondHitTime; }
    float GetMagicDelay() const { return magicDelay; }
    bool IsLevelUpPending() const { return levelUpPending; }
    bool IsSuperShieldOn() const { return superShieldOn; }
    bool IsSuperAttackOn() const { return superAttackOn; }
    bool IsFrozen() const { return frozen; }
    FighterItem* GetOpponent() const { return opponent; }
    void SetOpponent(FighterItem* other) { opponent = other; }

    // ---- the animation
    bool IsAttacking() const;
    bool IsRunning() const;
    bool IsCastingMagic() const;
    bool IsDying() const;
    bool IsRunningBack() const;
    bool IsStandingBack() const;
    bool IsStanding() const;
    String GetAnimationName() const;

    // ---- requests of the game
    void RequestRun() { runRequested = true; }
    void RequestRunBack() { runBackRequested = true; }
    void RequestRunForward() { runForwardRequested = true; }
    void RequestDie() { dieRequested = true; }
    // Not while dying.
    void RequestFallBack();
    void RequestMagic(const Magic* magic);
    void Freeze() { frozen = true; }
    void SetLevelUpPending() { levelUpPending = true; }

    // ---- placement
    void SetupOpponent(const Monster& record, HeroItem* hero, bool isBoss);
    void MoveTo(float x, float newYaw, bool run, bool fast, bool runForward);
    void PlayPose();
    void PlayAnimation(const String& name, bool withSound);
    Vec3 GetShadowPosition() const;

    // The attack chooser and the graph walk; false when nothing follows.
    bool ChooseNextAnimation();

  protected:
    void SetMagicSlots(const int (&slots)[kMagicSlotCount])
    {
        for (int i = 0; i < kMagicSlotCount; ++i)
            magicSlots[i] = slots[i];
    }
    void UpdateWeaponGlow();
    void CreateEffectAtSelf(const String& name);
    // The mirror twin's name: first letter lower, last upper, then reversed.
    static WString MirrorName(const WString& name);
    friend class FighterItemTestAccess;

  private:
    bool AnyRequest() const;
    bool ApplyDueHit(float t1);
    void StartMagicCast();

    std::unique_ptr<FighterBody> body;
    WString displayName;
    int health = 0;
    int mana = 0;
    int superAttackPoints = 0;
    int superShieldPoints = 0;
    int gatheredXP = 0;
    int gatheredGold = 0;
    int level = 1;
    int xp = 0;
    int gold = 0;
    bool boss = false;
    int nextLevelXP = 0;
    int stats[kStatCount] = {};
    int magicSlots[kMagicSlotCount] = {-1, -1, -1, -1};
    int superAttackMax = 0;
    int superShieldMax = 0;
    int hitLength = 0;
    int hitPoints = 0;
    float hitTime = -1.0f;
    float secondHitTime = -1.0f;
    float magicDelay = -1.0f;
    const Magic* pendingMagic = nullptr;
    bool frozen = false;
    bool magicRequested = false;
    bool fallBackRequested = false;
    bool runRequested = false;
    bool runBackRequested = false;
    bool runForwardRequested = false;
    bool dieRequested = false;
    FighterItem* opponent = nullptr;
    bool levelUpPending = false;
    bool superShieldOn = false;
    bool superAttackOn = false;
    bool hasShadowNode = false;
};

// "Contains" on the names of animations.
bool NameContains(const String& name, const char* part);

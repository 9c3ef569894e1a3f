/*
 * Runs one fighter of a battle: its values, the requests made to it and the animations that carry
 * them out. Update lands hits and spells that are due, then ChooseNextAnimation picks a successor
 * to the playing animation from the requests, the host's move queue and the shield state, and
 * reads the new hit times. Damage therefore falls when an animation reaches its hit time, not when
 * a move is queued. Rules and effects go through one host shared by the fighters, and the visual
 * is reached through a body that may be absent.
 */
#include "game/FighterItem.h"

#include "common/Stream.h"
#include "common/directx/MeshNode.h"
#include "game/GameRecords.h"
#include "game/HeroItem.h"
#include "world/MeshItem.h"
#include "world/MeshItemDef.h"
#include "world/World.h"

#include <cstdlib>
#include <cstring>

// Matches anywhere in the name, so "Run" is found in "RunBack" and "RunForward" too.
bool NameContains(const String& name, const char* part)
{
    return std::strstr(name.c_str(), part) != nullptr;
}

// ---- the default host

int FighterHost::GetLevelInt(const char*, int defaultValue)
{
    return defaultValue;
}

int FighterHost::ComputeDamage(FighterItem*, int, int points)
{
    return points;
}

WorldItem* FighterHost::CreateEffectAt(const String& name, const Vec3& position)
{
    World* world = GetWorld();
    WorldItem* item = world != nullptr ? world->CreateItem(WorldDefType::Particle, name) : nullptr;
    if (item != nullptr)
        item->SetPosition(position);
    return item;
}

namespace
{
FighterHost defaultHost;
// Starts at the default host and is never set to null, so the calls below need no test.
FighterHost* host = &defaultHost;

bool StartsWithAny(const String& name, std::initializer_list<const char*> prefixes)
{
    for (const char* prefix : prefixes)
        if (name.StartsWith(prefix))
            return true;
    return false;
}

// Each true when the bound was reached.
bool SubtractToZero(int& value, int amount)
{
    // With 10 left, an amount of 4 leaves 6 and gives false, while 10 or 15 leaves 0 and gives
    // true.
    value -= amount;
    if (value > 0)
        return false;
    value = 0;
    return true;
}

// From 90 with a maximum of 100, adding 20 stores 100 and gives true; a value already at the
// maximum gives true again.
bool AddUpTo(int& value, int amount, int maximum)
{
    value += amount;
    if (value < maximum)
        return false;
    value = maximum;
    return true;
}

// The default stands in only for a missing property: text that does not start with a number reads
// as 0.
float PropFloat(const FighterBody& body, const String& animation, const char* key, float defaultValue)
{
    String text;
    return body.GetUserProp(animation, key, text) ? float(std::strtod(text.c_str(), nullptr)) : defaultValue;
}
// Lets a fighter drive a mesh item through the FighterBody interface. The mesh is borrowed, so it
// must outlive this object.
class MeshFighterBody : public FighterBody
{
  public:
    explicit MeshFighterBody(MeshItem* newMesh) : mesh(newMesh) {}

    String GetAnimationName() const override
    {
        const MeshAnimation* playing = mesh->GetCurrentAnimation();
        return playing != nullptr ? playing->name : String();
    }
    float GetAnimationTime() const override { return mesh->GetAnimationTime(); }
    float GetAnimationLength() const override { return mesh->GetAnimationLength(); }
    void AdvanceAnimation(float seconds) override { mesh->AdvanceAnimation(seconds); }
    void PlayAnimation(const String& name) override { mesh->PlayAnimationByName(name); }
    bool HasAnimation(const String& name) const override { return FindAnimation(name) != nullptr; }
    Array<String> GetNextAnimations() const override
    {
        Array<String> names(16, 16);
        if (const MeshAnimationDef* playing = mesh->GetCurrentAnimationDef())
            for (int i = 0; i < playing->nextAnimations.GetCount(); ++i)
                names.Add(playing->nextAnimations[i]);
        return names;
    }
    bool GetUserProp(const String& animation, const char* key, String& value) const override
    {
        // Looked up by name in the definition, not in the playing animation, so the properties of
        // an animation can be read before it starts.
        const MeshAnimationDef* record = FindAnimation(animation);
        const String* found = record != nullptr ? record->userProps.Find(String(key)) : nullptr;
        if (found == nullptr)
            return false;
        value = *found;
        return true;
    }
    String GetDefinitionName() const override { return mesh->GetDefinitionName(); }
    Vec3 GetPosition() const override { return mesh->GetPosition(); }
    float GetAlpha() const override { return mesh->GetAlpha(); }
    bool HasNode(const String& name) const override { return mesh->FindNode(name) != nullptr; }
    bool GetNodePosition(const String& name, Vec3& position) const override
    {
        MeshNode* node = mesh->FindNode(name);
        if (node == nullptr)
            return false;
        position = node->GetWorldPosition();
        return true;
    }
    void FlagTransparent(const String& name) override
    {
        if (MeshNode* node = mesh->FindNode(name))
            node->SetFlagRecursive(true);
    }
    void SetNodeVisible(const String& name, bool visible) override
    {
        if (MeshNode* node = mesh->FindNode(name))
            node->SetVisible(visible);
    }
    void HideFramesByPrefix(const Array<String>& prefixes) override
    {
        for (int i = 0; i < mesh->GetNodeCount(); ++i)
            HideByPrefix(mesh->GetNode(i), prefixes);
    }
    void SetWeaponGlow(bool on) override
    {
        MeshNode* hand = mesh->FindNode("RightHand");
        // An emitter of another kind on the hand is left as it is.
        if (hand != nullptr && NameContains(mesh->GetNodeEmitterName(hand), "SuperAttack"))
            mesh->SetNodeEmitterOn(hand, on, true);
    }
    void SetTextureOverride(const String& texture, const String& replacement) override
    {
        mesh->SetTextureOverride(texture, replacement);
    }
    void SetFrameTexture(const String& suffix, const String& replacement) override
    {
        mesh->SetFrameTexture(suffix, replacement);
    }
    MeshItem* GetMeshItem() const override { return mesh; }

  private:
    const MeshAnimationDef* FindAnimation(const String& name) const
    {
        const MeshItemDef* definition = mesh->GetMeshDefinition();
        return definition != nullptr ? definition->animations.Find(name) : nullptr;
    }
    static void HideByPrefix(MeshNode* node, const Array<String>& prefixes)
    {
        bool hidden = false;
        for (int i = 0; i < prefixes.GetCount() && !hidden; ++i)
            hidden = node->GetFrameName().StartsWith(prefixes[i]);
        // Visibility is set both ways: a frame hidden by an earlier list shows again when no
        // prefix of the new list fits it, and an empty list shows every frame visited.
        node->SetVisible(!hidden);
        for (int i = 0; i < node->GetChildCount(); ++i)
            HideByPrefix(node->GetChild(i), prefixes);
    }

    MeshItem* mesh; // the fighter's visual, not owned
};
} // namespace

std::unique_ptr<FighterBody> MakeMeshFighterBody(MeshItem* mesh)
{
    return std::make_unique<MeshFighterBody>(mesh);
}

void FighterItem::SetHost(FighterHost* newHost)
{
    // The host is not owned and serves all fighters, so it must be replaced, with null if need be,
    // before it is destroyed.
    host = newHost != nullptr ? newHost : &defaultHost;
}

FighterHost& FighterItem::GetHost()
{
    return *host;
}

// ---- construction

FighterItem::FighterItem()
{
    // ResetForBattle comes last because it fills health from the maximum, after level and stats
    // have been given their values.
    ClearStatBonuses();
    ResetProgress();
    ResetForBattle(true);
}

FighterItem::~FighterItem() = default;

void FighterItem::AttachBody(std::unique_ptr<FighterBody> newBody)
{
    body = std::move(newBody);
    // Looked up once per body; GetShadowPosition relies on this flag before it asks for the node.
    hasShadowNode = body != nullptr && body->HasNode("Shadow");
}

// ---- values

void FighterItem::ResetForBattle(bool full)
{
    // Health is refilled even when the reset is not full; mana and the super points survive such a
    // reset.
    health = GetMaxHealth();
    if (full)
    {
        mana = 0;
        superAttackPoints = 0;
        superShieldPoints = 0;
    }
    gatheredXP = 0;
    gatheredGold = 0;
    if (IsHero())
    {
        if (full)
        {
            superShieldOn = false;
            superAttackOn = false;
            // The flags were cleared without their setters, so the glow has to be brought into
            // line here.
            UpdateWeaponGlow();
        }
    }
    else
    {
        // The hero's totals carry on from battle to battle, while an opponent starts each one with
        // nothing.
        xp = 0;
        gold = 0;
    }
}

void FighterItem::RestoreBattleState(int newHealth, int newGatheredXP, int newGatheredGold)
{
    // The reset has to come first, since it would overwrite the restored values.
    ResetForBattle(true);
    health = newHealth;
    gatheredXP = newGatheredXP;
    gatheredGold = newGatheredGold;
    // An opponent's totals are its battle's: the reward at its fall is taken from them.
    if (!IsHero())
    {
        xp = newGatheredXP;
        gold = newGatheredGold;
    }
}

void FighterItem::ResetProgress()
{
    // The level is set before the bonuses are cleared because the super maximums are worked out
    // from it.
    level = 1;
    xp = 0;
    gold = 0;
    boss = false;
    levelUpPending = false;
    ClearStatBonuses();
}

void FighterItem::ClearStatBonuses()
{
    for (int& value : stats)
        value = 0;
    // -1 marks an empty slot, as 0 could be an index.
    for (int& slot : magicSlots)
        slot = -1;
    // Level 1 gives a maximum of 48 and level 10 one of 75.
    superAttackMax = 3 * level + 45;
    superShieldMax = superAttackMax;
}

void FighterItem::RecomputeStats()
{
    ClearStatBonuses();
    // With the default values level 1 asks for 750 XP and level 2 for 1000.
    nextLevelXP = host->GetLevelInt("HeroNextLevelXPBase", 500) +
                  host->GetLevelInt("HeroNextLevelXPMultiplier", 250) * level;
}

bool FighterItem::TakeDamage(int amount)
{
    return SubtractToZero(health, amount);
}

bool FighterItem::Heal(int amount)
{
    return AddUpTo(health, amount, GetMaxHealth());
}

bool FighterItem::AddXP(int amount)
{
    xp += amount;
    gatheredXP += amount;
    // Opponents never level: their next-level XP is never computed and a
    // recomputation would wipe the stats they fight with.
    if (!IsHero())
        return false;
    host->RecordStatEvent("XPGathered", amount);
    // True is returned once per level-up, by the call that crosses the threshold. XP that comes in
    // while it is pending is still added, and Update carries out the level change.
    if (xp < nextLevelXP || levelUpPending)
        return false;
    levelUpPending = true;
    return true;
}

void FighterItem::AddGold(int amount)
{
    gold += amount;
    gatheredGold += amount;
    if (IsHero())
        host->RecordStatEvent("GoldGathered", amount);
}

bool FighterItem::SpendGold(int amount)
{
    // Nothing is refused here: an amount above what is held leaves 0. True means that the gold ran
    // out, not that the price was met, so the caller checks the price beforehand.
    return SubtractToZero(gold, amount);
}

bool FighterItem::SpendMana(int amount)
{
    return SubtractToZero(mana, amount);
}

bool FighterItem::AddMana(int amount)
{
    return AddUpTo(mana, amount, GetMaxMana());
}

bool FighterItem::AddSuperAttackPoints(int amount)
{
    // IsHero is tested first, so an opponent's points stay untouched. Once the maximum is reached,
    // further points give true again, but SetSuperAttack ignores the repeat.
    if (!IsHero() || !AddUpTo(superAttackPoints, amount, superAttackMax))
        return false;
    SetSuperAttack(true);
    return true;
}

bool FighterItem::AddSuperShieldPoints(int amount)
{
    if (!IsHero() || !AddUpTo(superShieldPoints, amount, superShieldMax))
        return false;
    SetSuperShield(true);
    return true;
}

void FighterItem::SetSuperShield(bool on)
{
    // Without this test, repeated calls would record the event again.
    if (on == superShieldOn)
        return;
    superShieldOn = on;
    if (on)
        host->RecordStatEvent("SuperShield", 1);
    else
    {
        // Switching the shield off uses up its charge, so gathering starts over from 0.
        superShieldPoints = 0;
        host->UpdateHud();
    }
}

void FighterItem::SetSuperAttack(bool on)
{
    if (on == superAttackOn)
        return;
    superAttackOn = on;
    if (on)
        host->RecordStatEvent("SuperAttack", 1);
    else
    {
        // As with the shield, a spent attack loses its points.
        superAttackPoints = 0;
        host->UpdateHud();
    }
    UpdateWeaponGlow();
}

bool FighterItem::IsLowHealth() const
{
    const int maximum = GetMaxHealth();
    // The division drops the fraction: 41 of 200 gives 20 and still counts as low, 42 gives 21 and
    // does not. A maximum of 0 would divide by zero and is ruled out first.
    return maximum != 0 && health * 100 / maximum <= 20;
}

// ---- the animation

String FighterItem::GetAnimationName() const
{
    return body != nullptr ? body->GetAnimationName() : String();
}

// Casting counts as attacking, and so does the jump back after a hit.
bool FighterItem::IsAttacking() const
{
    const String name = GetAnimationName();
    return NameContains(name, "Attack") || NameContains(name, "Magic");
}

// A request counts from the moment it is made, so there is no gap between asking for a run and the
// start of its animation.
bool FighterItem::IsRunning() const
{
    return runRequested || runBackRequested || runForwardRequested || NameContains(GetAnimationName(), "Run");
}

bool FighterItem::IsCastingMagic() const
{
    return magicRequested || NameContains(GetAnimationName(), "Magic");
}

bool FighterItem::IsDying() const
{
    return dieRequested || NameContains(GetAnimationName(), "Die");
}

bool FighterItem::IsRunningBack() const
{
    return runBackRequested || NameContains(GetAnimationName(), "RunBack");
}

bool FighterItem::IsStandingBack() const
{
    return NameContains(GetAnimationName(), "StandBack");
}

bool FighterItem::IsStanding() const
{
    return GetAnimationName() == "Stand";
}

void FighterItem::RequestFallBack()
{
    if (!IsDying())
        fallBackRequested = true;
}

// Only the pointer is kept, so the record must live until Update has applied the spell. The delay
// of -1 means that no cast is counting down yet; a new request replaces a pending one.
void FighterItem::RequestMagic(const Magic* magic)
{
    magicRequested = true;
    pendingMagic = magic;
    magicDelay = -1.0f;
}

// Update uses this to wake a frozen fighter, so a new kind of request has to be added here as
// well.
bool FighterItem::AnyRequest() const
{
    return magicRequested || fallBackRequested || runRequested || runBackRequested || runForwardRequested ||
           dieRequested;
}

void FighterItem::CreateEffectAtSelf(const String& name)
{
    host->CreateEffectAt(name, GetPosition());
}

void FighterItem::UpdateWeaponGlow()
{
    if (body != nullptr)
        body->SetWeaponGlow(superAttackOn);
}

// ---- placement

void FighterItem::SetupOpponent(const Monster& record, HeroItem* hero, bool isBoss)
{
    ClearStatBonuses();
    // Clears the stats and puts the level back to 1, so it must run before the record's values are
    // stored.
    ResetProgress();
    opponent = hero;
    boss = isBoss;
    const bool heroic = hero != nullptr && hero->IsHeroic();
    // This one record stands for a twin of the hero, built from the hero's own name, look and
    // equipment instead of the record's numbers.
    if (record.name != "MonsterHero")
    {
        displayName = host->GetString(record.name);
        stats[kHealthBase] = record.health;
        stats[kAttackBase] = record.attack;
        stats[kShieldBase] = record.shield;
        stats[kFireAttack] = record.elements.fireAttack;
        stats[kFireDefence] = record.elements.fireDefence;
        stats[kIceAttack] = record.elements.iceAttack;
        stats[kIceDefence] = record.elements.iceDefence;
        stats[kPoisonAttack] = record.elements.poisonAttack;
        stats[kPoisonDefence] = record.elements.poisonDefence;
        // A heroic hero meets opponents 3 levels higher: a record of level 5 fights at 8.
        level = record.level + (heroic ? 3 : 0);
    }
    else
    {
        displayName = MirrorName(host->GetPlayerName());
        // An empty name would make the twin count as the hero.
        if (displayName.IsEmpty())
            displayName = WString(u"?");
        HeroItem* twin = dynamic_cast<HeroItem*>(this);
        if (twin != nullptr && hero != nullptr)
        {
            // The twin has the hero's level only while skin and equipment are taken over; below,
            // it is set to 6 against a heroic hero and to 3 otherwise.
            level = hero->GetLevel();
            twin->SetSkin(hero->GetSkin());
            twin->SetEquipmentFromString(hero->GetEquipmentString(), false);
            stats[kHealthBase] = hero->GetStat(kHealthBase);
        }
        level = heroic ? 6 : 3;
    }
    // Done after the stats are in place, so that health is filled to the new maximum.
    ResetForBattle(true);
}

// Lowers the first letter, raises the last and reverses the whole: "Hero" becomes "herO" and then
// "Oreh". Only the letters A to Z change case, and a single character is only lowered.
WString FighterItem::MirrorName(const WString& name)
{
    const int length = name.GetLength();
    if (length == 0)
        return WString();
    std::u16string chars(name.c_str(), size_t(length));
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; };
    chars.front() = lower(chars.front());
    if (length > 1)
        chars.back() = upper(chars.back());
    // Reverse whole characters, keeping surrogate pairs together.
    std::u16string reversed;
    // The index is unsigned, so it is lowered inside the loop, after the test against 0.
    for (size_t i = chars.size(); i > 0;)
    {
        --i;
        // A low surrogate preceded by a high one is copied in its old order; reversing the two
        // would leave invalid UTF-16.
        if (i > 0 && chars[i] >= 0xDC00 && chars[i] <= 0xDFFF && chars[i - 1] >= 0xD800 &&
            chars[i - 1] <= 0xDBFF)
        {
            reversed += chars[i - 1];
            reversed += chars[i];
            --i;
        }
        else
            reversed += chars[i];
    }
    return WString(reversed.c_str(), int(reversed.size()));
}

void FighterItem::MoveTo(float x, float newYaw, bool run, bool fast, bool runForward)
{
    SetYaw(newYaw);
    SetPositionXYZ(x, 0.0f, 0.0f);
    // A body without a "Run" animation is handled as if no run had been asked for.
    if (run && body != nullptr && body->HasAnimation("Run"))
    {
        // Played without sound because the branches below choose the sound themselves.
        PlayAnimation("Run", false);
        if (fast)
        {
            // Skips the first 0.95 seconds of the run. This is a full Update, so requests and due
            // hits are handled in it too.
            Update(0.95f);
            CreateEffectAtSelf("SoundHeroRun2");
        }
        else
            CreateEffectAtSelf("SoundHeroRun");
    }
    else
        PlayAnimation(runForward ? "RunForward" : "Stand", false);
}

void FighterItem::PlayPose()
{
    SetPositionXYZ(0.0f, 0.0f, 0.0f);
    // The yaw is in radians: -90 degrees is about -1.571.
    SetYaw(-90.0f * 3.14159265358979f / 180.0f);
    PlayAnimation("Pose", false);
}

void FighterItem::PlayAnimation(const String& name, bool withSound)
{
    // An animation already playing is not restarted, except "AttackHit2", which may follow itself.
    // Hit times are not read here, only in ChooseNextAnimation.
    if (body == nullptr || (body->GetAnimationName() == name && name != "AttackHit2"))
        return;
    if (withSound && name == "Run" && body->GetDefinitionName() == "Hero")
        CreateEffectAtSelf("SoundHeroRun");
    body->PlayAnimation(name);
    UpdateWeaponGlow();
}

Vec3 FighterItem::GetShadowPosition() const
{
    Vec3 position;
    if (hasShadowNode && body != nullptr && body->GetNodePosition("Shadow", position))
        return position;
    return GetPosition();
}

bool FighterItem::AttachVisual(WorldItem* newVisual, WorldItemDef* visualDefinition)
{
    // The old body points at the old mesh, so it is dropped before the base class changes the
    // visual. If the new visual is no mesh, the fighter stays without a body.
    hasShadowNode = false;
    body.reset();
    if (!ObjectItem::AttachVisual(newVisual, visualDefinition))
        return false;
    MeshItem* mesh = dynamic_cast<MeshItem*>(GetVisual());
    if (mesh == nullptr)
        return false;
    AttachBody(MakeMeshFighterBody(mesh));
    PlayAnimation("Stand", false);
    // These nodes are optional, and a mesh that lacks one is accepted.
    for (const char* name : {"Shadow", "Tooth", "LeftMembrane", "RightMembrane"})
        if (body->HasNode(name))
            body->FlagTransparent(name);
    return true;
}

void FighterItem::Render()
{
    ObjectItem::Render();
}

// ---- the fight

bool FighterItem::ApplyDueHit(float t1)
{
    // t1 is the animation time at the end of the step, and a negative hit time means no hit. One
    // hit lands per call: with hits at 0.4 and 0.5 and t1 at 0.6, the first lands now and the
    // second is left for the next call.
    const bool firstDue = hitTime >= 0.0f && hitTime <= t1;
    const bool secondDue = !firstDue && secondHitTime >= 0.0f && t1 >= secondHitTime;
    if (!firstDue && !secondDue)
        return false;
    // A defender already down takes no further hit: its death was handled once.
    if (opponent == nullptr || opponent->GetHealth() > 0)
        host->ApplyHit(this, host->ComputeDamage(this, hitLength, hitPoints));
    if (firstDue)
        hitTime = -1.0f;
    else
        secondHitTime = -1.0f;
    // The super attack and the defender's shield are used up only after the last hit, so both hits
    // of a double attack are dealt with them in force.
    if (hitTime < 0.0f && secondHitTime < 0.0f)
    {
        hitPoints = 0;
        hitLength = 0;
        SetSuperAttack(false);
        if (opponent != nullptr && opponent->superShieldOn)
        {
            opponent->SetSuperShield(false);
            opponent->CreateEffectAtSelf("SoundSuperShield");
        }
        if (host->IsFightDecided() && IsHero())
            SetSuperShield(false);
    }
    return true;
}

void FighterItem::StartMagicCast()
{
    // Needs a pending spell, which Update checks before the call.
    CreateEffectAtSelf(pendingMagic->effect);
    if (!pendingMagic->attackEffect.IsEmpty() && opponent != nullptr)
        opponent->CreateEffectAtSelf(pendingMagic->attackEffect);
    // Update counts this down from its next step on and applies the spell when it runs out.
    magicDelay = pendingMagic->hitTime;
    if (pendingMagic->freeze && opponent != nullptr)
        opponent->Freeze();
    if (pendingMagic->keepTurn)
        CreateEffectAtSelf("Sfx2DKeepTurn");
}

bool FighterItem::Update(float seconds)
{
    const bool finished = ObjectItem::Update(seconds);
    // Without a body there is nothing to animate, and the item reports itself finished.
    if (body == nullptr)
        return true;
    // On these levels requests, hits and animation steps are left alone.
    if (StartsWithAny(host->GetLevelName(), {"HowToPlay", "Story", "Credits"}))
        return false;
    if (frozen)
    {
        // A freeze holds the fighter only in "Stand": another animation plays on until it gets
        // there. A request ends the freeze.
        if (AnyRequest())
            frozen = false;
        else if (IsStanding())
            return finished;
    }
    if (seconds > 0.0f)
    {
        const float t0 = body->GetAnimationTime();
        const float length = body->GetAnimationLength();
        const float t1 = t0 + seconds;
        // Must come before a change of animation, which overwrites the hit times.
        ApplyDueHit(t1);
        if (magicDelay >= 0.0f)
        {
            magicDelay -= seconds;
            if (magicDelay <= 0.0f)
            {
                host->ApplyMagic(this, pendingMagic);
                if (opponent != nullptr && opponent->superShieldOn)
                    opponent->SetSuperShield(false);
                // The spell is over: -1 stops the countdown, and the record is let go only after
                // the host has used it.
                magicDelay = -1.0f;
                pendingMagic = nullptr;
            }
        }
        const String name = body->GetAnimationName();
        const bool standing = name == "Stand" || name == "SuperShild";
        // Standing, and falling back when a fall back or death is asked for, may be cut short.
        // Other animations play to their end before a request is served.
        const bool switchNow = ((fallBackRequested || dieRequested) && name == "FallBack") ||
                               (standing && ((!IsAttacking() && host->HasQueuedMove(this)) ||
                                             (name == "Stand" && superShieldOn) || fallBackRequested ||
                                             magicRequested || runBackRequested || dieRequested));
        if (switchNow)
        {
            // The cast has to start before ChooseNextAnimation, which clears magicRequested when
            // it picks the spell's animation.
            if (magicRequested && pendingMagic != nullptr)
                StartMagicCast();
            if (ChooseNextAnimation())
                body->AdvanceAnimation(seconds);
        }
        else if (t1 < length)
            body->AdvanceAnimation(seconds);
        else
        {
            // Stops just short of the end and gives the rest of the step to the successor. With a
            // length of 1.0, a time of 0.9 and a step of 0.2, the next animation starts 0.1
            // seconds in. Without a successor the last pose is held.
            body->AdvanceAnimation(length - 0.00001f - t0);
            if (ChooseNextAnimation())
                body->AdvanceAnimation(t1 - length);
        }
    }
    // The body may have been moved by its animation, so the item takes its position over
    // afterwards.
    SetPosition(body->GetPosition());
    // The level change waits until the fighter is back in a standing animation.
    if (levelUpPending && body->GetAnimationName().EndsWith("Stand"))
    {
        levelUpPending = false;
        CreateEffectAtSelf("SfxLevelUp");
        CreateEffectAtSelf("Sfx2DLevelUp");
        level += 1;
        // The old threshold is taken off before RecomputeStats replaces it: 800 XP at level 1
        // leaves 50 toward the 1000 of level 2. The level is raised earlier because the new
        // threshold depends on it.
        xp -= nextLevelXP;
        RecomputeStats();
        host->ShowLevelUpHint();
        host->RecordStatEvent("LevelUp", 1);
        host->UpdateHud();
    }
    return finished;
}

// Goes through the successors in the order of the definition and takes the first that fits a
// queued move or a request. Resting animations are only remembered, for when nothing else fits.
// False means that the playing animation stays.
bool FighterItem::ChooseNextAnimation()
{
    if (body == nullptr)
        return false;
    const String playing = body->GetAnimationName();
    const Array<String> candidates = body->GetNextAnimations();
    int takenLength = -1;
    int takenPoints = -1;
    bool taken = false;
    String chosen;
    String remembered;
    // Taking a move removes it from the host's queue, so taken keeps the remaining attack
    // candidates open after the queue has run empty.
    auto takeQueued = [&]
    {
        int lengthOut = 0, pointsOut = 0;
        if (host->TakeQueuedMove(this, lengthOut, pointsOut))
        {
            takenLength = lengthOut;
            takenPoints = pointsOut;
        }
        taken = true;
    };
    auto isMagicAnimation = [&](const String& name)
    { return pendingMagic != nullptr && name == pendingMagic->animation; };
    for (int i = 0; i < candidates.GetCount() && chosen.IsEmpty(); ++i)
    {
        const String& name = candidates[i];
        const bool attack = NameContains(name, "Attack");
        const bool jumpBack = NameContains(name, "AttackJumpBack");
        const bool queued = host->HasQueuedMove(this);
        // Attacks need a move, but a jump back must stay possible without one, as it ends an
        // attack.
        if (attack && !jumpBack && !taken && !queued)
            continue;
        if (NameContains(name, "FallBack") && !fallBackRequested)
            continue;
        if (isMagicAnimation(name) && !magicRequested)
            continue;
        if (attack && (taken || queued))
        {
            bool pick = false;
            // A jump leaves the move in the queue, for the attack animation that comes after it.
            if (name.EndsWith("AttackJump"))
                pick = true;
            else if (name == "Attack")
            {
                takeQueued();
                pick = true;
            }
            else
            {
                // The length is known only once the move is taken, and it decides the animation: 3
                // gives "AttackHit", 4 "AttackHitDouble" and 5 or more "AttackHitTripple".
                // "AttackHit2" depends on the playing animation instead.
                if (!taken)
                    takeQueued();
                pick = (name == "AttackHit" && takenLength == 3) ||
                       (name == "AttackHitDouble" && takenLength == 4) ||
                       (name == "AttackHitTripple" && takenLength >= 5) ||
                       (name == "AttackHit2" && NameContains(playing, "AttackHit"));
                if (superAttackOn)
                    CreateEffectAtSelf("SoundSuperAttack");
            }
            if (pick)
            {
                String particle;
                if (body->GetUserProp(name, "AttackParticle", particle))
                    CreateEffectAtSelf(particle);
                chosen = name;
            }
            continue;
        }
        // Fails only for a jump back with nothing queued, which is then chosen below.
        if (host->HasQueuedMove(this) || !jumpBack)
        {
            // A request is cleared as its animation is chosen, so it is served once. The order of
            // the tests is the order of precedence for a name that fits several.
            if (magicRequested && isMagicAnimation(name))
                magicRequested = false, chosen = name;
            else if (fallBackRequested && NameContains(name, "FallBack"))
                fallBackRequested = false, chosen = name;
            else if (runRequested && NameContains(name, "Run"))
                runRequested = false, chosen = name;
            else if (runBackRequested && NameContains(name, "RunBack"))
                runBackRequested = false, chosen = name;
            else if (runForwardRequested && NameContains(name, "RunForward"))
                runForwardRequested = false, chosen = name;
            else if (dieRequested && NameContains(name, "Die"))
                dieRequested = false, chosen = name;
            else if (superShieldOn && name == "SuperShildStart")
                chosen = name;
            else if (((name == "Stand" || name == "StandBack") && !superShieldOn) ||
                     (name == "SuperShild" && superShieldOn) || NameContains(name, "Pose"))
                remembered = name;
            continue;
        }
        chosen = name; // a jump back with no attack queued
    }
    // The last resting candidate in the list wins; the shield state has already decided between
    // "Stand" and "SuperShild".
    if (chosen.IsEmpty())
        chosen = remembered;
    if (chosen.IsEmpty())
    {
        if (NameContains(playing, "Die"))
        {
            if (IsHero())
            {
                // Update asks again on each step while the last pose of the death is held, so the
                // test keeps the form from being opened over an open one. OnOpponentFallen can
                // likewise be called more than once for one fall.
                if (!host->IsFormOpen())
                    host->ShowFormByName("ArenaDefeat");
            }
            else
                host->OnOpponentFallen();
        }
        return false;
    }
    // Without a taken move both are -1.
    hitLength = takenLength;
    hitPoints = takenPoints;
    body->PlayAnimation(chosen);
    UpdateWeaponGlow();
    // An animation without these properties gets -1 and so deals no hit.
    hitTime = PropFloat(*body, chosen, "HitTime", -1.0f);
    secondHitTime = PropFloat(*body, chosen, "HitTime2", -1.0f);
    if (NameContains(chosen, "Die") && !IsHero())
    {
        const float xOffset = PropFloat(*body, chosen, "SfxXOffset", 0.0f);
        const float sfxDelay = PropFloat(*body, chosen, "SfxDelay", 0.0f);
        const float formDelay = PropFloat(*body, chosen, "VictoryFormDelay", 0.01f);
        // The form's delay counts from the start of the effect: an effect at 0.5 with the default
        // 0.01 gives 0.51.
        host->SpawnDeathEffect(xOffset, sfxDelay, sfxDelay + formDelay);
    }
    return true;
}

// ---- saved games

bool FighterItem::Save(Stream& stream)
{
    // Load reads the same keys in the same order, so both must be changed together. Writing stops
    // at the first failure.
    return stream.WriteInt("Health", health) && stream.WriteInt("Mana", mana) &&
           stream.WriteInt("SuperAttackPoints", superAttackPoints) &&
           stream.WriteInt("SuperShieldPoints", superShieldPoints) &&
           stream.WriteInt("CurrentXP", gatheredXP) && stream.WriteInt("CurrentGold", gatheredGold) &&
           stream.WriteInt("XP", xp) && stream.WriteInt("Gold", gold) && stream.WriteInt("Level", level) &&
           stream.WriteBool("LevelUp", levelUpPending) && stream.WriteBool("SuperShield", superShieldOn) &&
           stream.WriteBool("SuperAttack", superAttackOn);
}

bool FighterItem::Load(Stream& stream)
{
    // Clears what the stream does not carry, such as the stats, before the values are read. A
    // failed read returns at once, with the values read so far in place.
    ResetForBattle(true);
    ResetProgress();
    if (!(stream.ReadInt("Health", health) && stream.ReadInt("Mana", mana) &&
          stream.ReadInt("SuperAttackPoints", superAttackPoints) &&
          stream.ReadInt("SuperShieldPoints", superShieldPoints) && stream.ReadInt("CurrentXP", gatheredXP) &&
          stream.ReadInt("CurrentGold", gatheredGold) && stream.ReadInt("XP", xp) &&
          stream.ReadInt("Gold", gold) && stream.ReadInt("Level", level) &&
          stream.ReadBool("LevelUp", levelUpPending) && stream.ReadBool("SuperShield", superShieldOn) &&
          stream.ReadBool("SuperAttack", superAttackOn)))
        return false;
    // Hits, casts, requests and the freeze are not saved, so leftovers from before the load are
    // dropped here.
    hitLength = 0;
    hitPoints = 0;
    hitTime = -1.0f;
    secondHitTime = -1.0f;
    magicDelay = -1.0f;
    pendingMagic = nullptr;
    frozen = false;
    magicRequested = fallBackRequested = runRequested = runBackRequested = runForwardRequested =
        dieRequested = false;
    if (GetAnimationName() != "Pose")
        PlayAnimation("Stand", false);
    // The super attack flag was read straight from the stream, so the glow has to follow it here,
    // even if no animation was started.
    UpdateWeaponGlow();
    return true;
}

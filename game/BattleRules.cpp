// The battle rules of the game object: what each run does to the fighter
// whose turn it is, the attacks waiting for their animation, damage, hits,
// magic, the fall of a fighter and the result forms.

#include "common/PropertySet.h"
#include "game/GameApp.h"
#include "game/GameRecords.h"
#include "game/HeroItem.h"
#include "game/InventoryGrid.h"
#include "common/Random.h"
#include "common/directx/Texture.h"
#include "forms/Form.h"
#include "forms/ProgressBar.h"
#include "forms/Static.h"
#include "world/MeshItem.h"
#include "world/ParticleItem.h"
#include "world/World.h"
#include "world/WorldItemDef.h"

#include <algorithm>

namespace
{
// Facing along x: the hero looks one way, its opponents the other.
constexpr float kQuarterTurn = 1.5707964f;
// The length of a queued move's entry (7 bits) and its points (a byte).
int EntryLength(int entry)
{
    // Bits 8 to 14 hold the length, so the bit above them can mark the owner: 0x040A gives 4.
    return (entry & 0x7f00) >> 8;
}

int EntryPoints(int entry)
{
    return entry & 0xff;
}

// A percentage of the base for the attacker's surplus in one element: base 40 with a difference of
// 25 adds 10. A defence that is equal or higher adds nothing, and it does not reduce the base
// either.
int ElementBonus(int base, int difference)
{
    return difference > 0 ? base * difference / 100 : 0;
}

// Gives null when the fighter has no body, so callers must test the result.
MeshItem* MeshOf(FighterItem* fighter)
{
    return fighter->GetBody() != nullptr ? fighter->GetBody()->GetMeshItem() : nullptr;
}

// The result numbers, revealed one by one.
const char* const kCountUpNames[GameApp::kCountUpControls] = {"XP_N",       "Gold_N",    "BonusXP_N",
                                                                  "BonusGold_N", "TotalXP_N", "TotalGold_N"};
} // namespace

// Turns one match on the board into its effect for the fighter whose turn it is. The amount is
// length times points, so 4 icons worth 10 give 40. Swords are the exception: they deal no damage
// here but go to the move queue and wait for the attack animation.
void GameApp::OnMatch(int type, int length, int points)
{
    if (hero == nullptr || opponent == nullptr)
        return;
    FighterItem* fighter = GetActiveFighter();
    const int amount = length * points;
    switch (type)
    {
    case kSwordIcon:
        RecordMove(fighter, length, points);
        break;
    case kLifeIcon:
        fighter->Heal(amount);
        break;
    case kGoldIcon:
        fighter->AddGold(amount);
        break;
    case kXPIcon:
        fighter->AddXP(amount);
        break;
    case kShieldIcon:
        fighter->AddSuperShieldPoints(amount);
        break;
    case kEnergyIcon:
        fighter->AddSuperAttackPoints(amount);
        break;
    case kManaIcon:
        fighter->AddMana(amount);
        break;
    default:
        break;
    }
    // The statistic is recorded for every type, including those the switch ignores, under keys
    // such as Match followed by the type number.
    String key("Match");
    key.AppendInt(type);
    RecordStatEvent(key, amount);
    UpdateHud();
}

// Queues an attack and looks ahead: if its damage already covers the defender's present health,
// the fight counts as decided before the blow is seen. ApplyHit can take that back when the hits
// fall short.
void GameApp::RecordMove(FighterItem* attacker, int length, int points)
{
    FighterItem* defender = OtherFighter(attacker);
    if (defender != nullptr && ComputeDamage(attacker, length, points) >= defender->GetHealth())
    {
        fightDecided = true;
        UpdateTurnIndicator(false);
        RemoveBattleEffects();
    }
    // Packs the move into one int: length 4 with 10 points becomes 0x040A, plus kHeroMoveBit for
    // the hero. The masks keep lengths up to 127 and points up to 255; higher bits are cut off.
    moveQueue.Add(((length << 8) & 0x7fff) | (points & 0xff) | (attacker == hero ? kHeroMoveBit : 0));
}

// Tests each waiting move on its own against the defender's current health. Damage is not summed,
// so two moves that would kill only together do not count.
bool GameApp::AnyQueuedMoveKills()
{
    for (int entry : moveQueue)
    {
        FighterItem* attacker = (entry & kHeroMoveBit) != 0 ? static_cast<FighterItem*>(hero) : opponent;
        FighterItem* defender = OtherFighter(attacker);
        if (attacker != nullptr && defender != nullptr &&
            ComputeDamage(attacker, EntryLength(entry), EntryPoints(entry)) >= defender->GetHealth())
            return true;
    }
    return false;
}

// Tells whether this fighter may start its next attack. Only the front entry is looked at, so
// attacks play in the order they were queued, and a fighter waits while the front belongs to the
// other.
bool GameApp::HasQueuedMove(FighterItem* fighter)
{
    if (opponent == nullptr || hero == nullptr)
        return false;
    // One attack at a time: the other fighter's swing ends first.
    if (fighter == hero ? opponent->IsAttacking() : hero->IsAttacking())
        return false;
    if (moveQueue.IsEmpty())
        return false;
    // Both sides are booleans: the entry's owner bit must agree with whether the asker is the
    // hero.
    return ((moveQueue[0] & kHeroMoveBit) != 0) == (fighter == hero);
}

// Takes the front entry without checking whose it is; HasQueuedMove answers that and should be
// asked first. On an empty queue it returns false and leaves length and points untouched.
bool GameApp::TakeQueuedMove(FighterItem* fighter, int& length, int& points)
{
    if (moveQueue.IsEmpty())
        return false;
    const int entry = moveQueue[0];
    points = EntryPoints(entry);
    length = EntryLength(entry);
    // A killing combo is cut to the length whose single hit no longer kills,
    // so the hits of its animation bring the opponent down.
    if (fighter == hero && opponent != nullptr)
        while (length > 4 && ComputeDamage(hero, length, points) >= opponent->GetHealth())
            --length;
    moveQueue.RemoveAt(0, false);
    return true;
}

// Computes the damage of one hit without changing anything, so it also serves for the predictions
// in RecordMove, AnyQueuedMoveKills and TakeQueuedMove. The defender is found through the
// attacker's own opponent link; without one the result is 0.
int GameApp::ComputeDamage(FighterItem* attacker, int length, int points)
{
    FighterItem* defender = attacker != nullptr ? attacker->GetOpponent() : nullptr;
    if (defender == nullptr)
        return 0;
    int base = length * points;
    // From length 5 on, a single hit carries half the amount: 4 x 10 gives 40, while 6 x 10 gives
    // 30.
    if (length >= 5)
        base /= 2;
    const int attack = attacker->GetAttack();
    int shield = defender->GetShield();
    // The shield is a divisor below, so zero or less falls back to the neutral 100.
    if (shield <= 0)
        shield = 100;
    const int fire = attacker->GetStat(FighterItem::kFireAttack) - defender->GetStat(FighterItem::kFireDefence);
    const int ice = attacker->GetStat(FighterItem::kIceAttack) - defender->GetStat(FighterItem::kIceDefence);
    const int poison =
        attacker->GetStat(FighterItem::kPoisonAttack) - defender->GetStat(FighterItem::kPoisonDefence);
    const int sum = base + ElementBonus(base, fire) + ElementBonus(base, ice) + ElementBonus(base, poison);
    // Multiplying before dividing keeps the precision of the integer arithmetic. A base of 40 with
    // a fire surplus of 25 makes 50; attack 120 against shield 80 turns that into 75.
    int damage = sum * attack / shield;
    // The super shield wins over the super attack: a shielded defender takes 0 even from a doubled
    // hit.
    if (defender->IsSuperShieldOn())
        damage = 0;
    else if (attacker->IsSuperAttackOn())
        damage *= 2;
    return damage;
}

// Unlike ComputeDamage, this ignores the caster's attack and the target's shield value. Each
// element is scaled by what the target's defence leaves of it: damage 20 with fire 50 against a
// fire defence of 40 gives 20 + 60 * 50 / 100 = 50. A defence of 100 cancels its element.
int GameApp::ComputeMagicDamage(FighterItem* caster, int damage, int fire, int ice, int poison)
{
    FighterItem* target = caster != nullptr ? caster->GetOpponent() : nullptr;
    if (target == nullptr || target->IsSuperShieldOn())
        return 0;
    return damage + (100 - target->GetStat(FighterItem::kFireDefence)) * fire / 100 +
           (100 - target->GetStat(FighterItem::kIceDefence)) * ice / 100 +
           (100 - target->GetStat(FighterItem::kPoisonDefence)) * poison / 100;
}

// Lands one hit, from a weapon or from ApplyMagic: shows the number, pays the attacker, takes the
// health, and then either ends the fight or lets it go on. Damage of 0 still runs through all of
// this.
void GameApp::ApplyHit(FighterItem* attacker, int damage)
{
    if (hero == nullptr || opponent == nullptr || attacker == nullptr)
        return;
    FighterItem* defender = OtherFighter(attacker);
    // A second hit time on a fighter already down lands nowhere.
    if (defender->GetHealth() <= 0)
        return;
    // The side flips with every hit, so the numbers of two quick hits do not cover each other.
    const Vec3 offset = hitNumberSide ? Vec3(0.2f, 1.5f, -1.1f) : Vec3(-0.3f, 1.6f, -1.1f);
    hitNumberSide = !hitNumberSide;
    const Vec3& at = defender->GetPosition();
    if (WorldItem* number = FighterHost::CreateEffectAt("HitPoints", Vec3(at.x + offset.x, at.y + offset.y,
                                                                           at.z + offset.z)))
        SetEffectTextNumber(number, damage);
    // The attacker earns the damage as experience before the kill is handled, so the level-up test
    // below already works with the hero's updated total.
    attacker->AddXP(damage);
    if (defender->TakeDamage(damage))
    {
        RemoveBattleEffects();
        if (attacker == hero)
        {
            opponent->RequestDie();
            SetMusic("MusicVictory");
            // The reward is the fallen opponent's: taken now, so that a
            // level-up it brings starts during the fight.
            monsterXP = opponent->GetXP();
            monsterGold = opponent->GetGold();
            // With 950 XP, a reward of 80 and the next level at 1000, the reward is paid here.
            // xpBonusGiven then keeps FillResultForm from paying it a second time. If no level is
            // reached, the payment waits for the result form.
            if (hero->GetXP() + monsterXP >= hero->GetNextLevelXP())
            {
                hero->AddXP(monsterXP);
                xpBonusGiven = true;
            }
        }
        else
        {
            // In the arena the hero dies on the spot. Elsewhere it runs back, and
            // UpdateBattleMusic opens the Defeat form once it stands there.
            if (GetLevelName() == "ArenaFight")
                hero->RequestDie();
            else
            {
                hero->RequestRunBack();
                RecordStatEvent("Defeates", 1);
            }
            SetMusic("MusicDefeat");
        }
        // The fight is over: the board stops, and attacks still waiting are dropped so that they
        // cannot play after the fall.
        board.Freeze();
        moveQueue.Clear(false);
    }
    else
    {
        defender->RequestFallBack();
        // A shortened attack whose hits fell short leaves the fight open again,
        // unless an attack still waiting would end it.
        const bool lastHit = attacker->GetHitTime() < 0.0f || attacker->GetSecondHitTime() < 0.0f;
        if (fightDecided && lastHit && !AnyQueuedMoveKills())
        {
            fightDecided = false;
            UpdateTurnIndicator(false);
        }
    }
    if (attacker == hero)
        ShowArrowHint(kHintAttack);
    UpdateHud();
}

// Pays the mana and applies one effect. The tests form a chain, so a spell with several properties
// acts by the first that matches: healing, then damage, then super attack, then super shield.
void GameApp::ApplyMagic(FighterItem* caster, const Magic* magic)
{
    if (caster == nullptr || magic == nullptr || hero == nullptr || opponent == nullptr)
        return;
    caster->SpendMana(magic->manaCost);
    if (magic->health > 0)
        caster->Heal(magic->health);
    else if (magic->damage > 0)
        ApplyHit(caster, ComputeMagicDamage(caster, magic->damage, magic->fireDamage, magic->iceDamage,
                                            magic->poisonDamage));
    else if (magic->superAttack)
        caster->AddSuperAttackPoints(caster->GetSuperAttackMax());
    else if (magic->superShield)
        caster->AddSuperShieldPoints(caster->GetSuperShieldMax());
    if (magic->keepTurn)
        UpdateTurnIndicator(false);
    else
    {
        board.EndTurn();
        UpdateHud();
    }
}

// Starts the cast of a spell from a slot counted from 1, while the hero's slots count from 0. It
// only requests the cast; mana and effect are settled in ApplyMagic. False means nothing was
// requested: no fight, a fallen opponent, a slot out of range or one without a known spell.
bool GameApp::CastHeroMagic(int slot)
{
    if (hero == nullptr || opponent == nullptr || opponent->GetHealth() <= 0 || slot < 1 ||
        slot > FighterItem::kMagicSlotCount)
        return false;
    const Magic* magic = FindMagic(hero->GetMagicSlot(slot - 1));
    if (magic == nullptr)
        return false;
    RecordStatEvent(magic->name, 1);
    hero->RequestMagic(magic);
    return true;
}

// A negative effectDelay leaves the effect out; otherwise it appears at once. Either way the
// victory countdown is set, which UpdateBattleTimers runs down before it calls OnVictory.
void GameApp::SpawnDeathEffect(float xOffset, float effectDelay, float newVictoryDelay)
{
    if (opponent != nullptr && effectDelay >= 0.0f)
    {
        const Vec3& at = opponent->GetPosition();
        FighterHost::CreateEffectAt("MonsterDeath", Vec3(at.x + xOffset, at.y, at.z));
    }
    victoryDelay = newVictoryDelay;
}

void GameApp::OnOpponentFallen()
{
    if (opponent == nullptr)
        return;
    MeshItem* mesh = MeshOf(opponent);
    // An alpha other than 1 means the fade has already begun, so repeated calls change nothing.
    if (mesh != nullptr && mesh->GetAlpha() != 1.0f)
        return;
    // The reward is copied out because the opponent is released in OnVictory, while the result
    // form needs these numbers.
    monsterXP = opponent->GetXP();
    monsterGold = opponent->GetGold();
    opponentFadeRate = kOpponentFadeRate;
    if (mesh != nullptr)
    {
        // Starting just below 1 arms the test above at once, before the fade has taken its first
        // step.
        mesh->SetAlpha(0.95f);
        mesh->SetDrawList(6);
    }
}

// Opens the form that suits the fight, counts the win and removes the opponent. Monsters are
// numbered from 1, so the boss is the one whose number equals the size of the level's list. Arena
// wins are kept out of both counters.
void GameApp::OnVictory()
{
    const String level = GetLevelName();
    const bool boss = levelMonsters.GetCount() > 0 && monsterNum == levelMonsters.GetCount();
    if (level == "ArenaFight")
        ShowFormByName("ArenaVictory");
    else if (boss)
        ShowFormByName(level == "Chapter8" ? "GameWin" : "BossVictory");
    else
        ShowFormByName("Victory");
    if (level != "ArenaFight")
    {
        if (boss)
            RecordStatEvent("BossesDefeated", 1);
        RecordStatEvent("MonstersDefeated", 1);
    }
    // Done while monsterNum still names the beaten monster, because RemoveOpponent uses it to find
    // the texture to release.
    ReleaseOpponent();
    opponentFadeRate = 0.0f;
    victoryDelay = 0.0f;
    if (maxCityNum == 8 && monsterNum == 15)
        monsterNum = 16;
}

// Brings both sides back to the start of a fight. The full flag concerns the hero alone; the
// opponent is always reset completely. The stored reward is cleared too, so this must come after
// FillResultForm has paid it, and PlaceBattle leaves it out when it resumes a saved fight.
void GameApp::ResetBattle(bool heroTurn, bool full)
{
    board.SetTurn(heroTurn);
    if (hero != nullptr)
        hero->ResetForBattle(full);
    if (opponent != nullptr)
        opponent->ResetForBattle(true);
    monsterGold = 0;
    monsterXP = 0;
    moveQueue.Clear(false);
    StopBattleTimers();
    fightDecided = false;
    xpBonusGiven = false;
    // The arena's fighters stay where they stand: a run in progress stops.
    if (hero != nullptr && GetLevelName() == "ArenaFight")
        hero->MoveTo(hero->GetPosition().x, hero->GetYaw(), false, false, false);
}

// Prepares a result form and, on the victory forms, pays the reward to the hero. It changes the
// hero's totals, so running it twice for one win would pay the gold twice.
void GameApp::FillResultForm(const String& formName)
{
    Form* form = FindForm(formName);
    if (formName == "GameWin")
    {
        FighterHost::CreateEffectAt("Sfx2DGameWin", Vec3(379.0f, 405.0f, 0.0f));
        return;
    }
    if (hero == nullptr)
        return;
    // What the fight gathered, before the bonus joins the totals.
    resultNumbers[0] = hero->GetGatheredXP();
    resultNumbers[1] = hero->GetGatheredGold();
    int bonusXP = 0;
    int bonusGold = 0;
    if (formName == "Victory" || formName == "BossVictory" || formName == "ArenaVictory")
    {
        hero->AddGold(monsterGold);
        if (!xpBonusGiven)
            hero->AddXP(monsterXP);
        // The bonus is shown in full even when ApplyHit has already paid the experience.
        bonusXP = monsterXP;
        bonusGold = monsterGold;
    }
    resultNumbers[2] = bonusXP;
    resultNumbers[3] = bonusGold;
    resultNumbers[4] = hero->GetXP();
    resultNumbers[5] = hero->GetGold();
    for (int i = 0; i < kCountUpControls; ++i)
    {
        // The texts are filled in now but kept hidden; UpdateBattleTimers reveals them one after
        // another, starting from index 0.
        SetControlTextNumber(form, kCountUpNames[i], WString(u"%1"), resultNumbers[i], false);
        if (Control* control = form != nullptr ? form->FindControl(kCountUpNames[i]) : nullptr)
            control->SetVisible(false);
    }
    revealed = 0;
    countUpIndex = 0;
    countUpTimer = 0.0f;
    if (formName == "Victory")
    {
        // monsterNum is still the beaten monster, as NextMonster runs only on Continue. With 12
        // monsters the boss is announced after number 11.
        const bool bossNext = levelMonsters.GetCount() == monsterNum + 1;
        for (const char* name : {"BossMonsterText", "BossMonsterText2"})
            if (Control* control = form != nullptr ? form->FindControl(name) : nullptr)
                control->SetVisible(bossNext);
        // In city 3, after monster 4, the picture asked for is MonsterIcon3_5.
        String icon("MonsterIcon");
        icon.AppendInt(maxCityNum);
        icon += "_";
        icon.AppendInt(monsterNum + 1);
        ShowFirstFrame(form, "NEXT_MONSTER", icon);
    }
    else if (formName == "BossVictory")
    {
        String medal("VictoryMedal");
        medal.AppendInt(maxCityNum);
        if (World* world = GetWorld())
            world->CreateItem(WorldDefType::Particle, "Sfx2DBossVictory");
        for (const char* effect : {"Sfx2DMedal", "Sfx2DMedalSide"})
            if (auto* item = dynamic_cast<ParticleItem*>(
                    FighterHost::CreateEffectAt(effect, Vec3(399.0f, 654.0f, 0.0f))))
                item->SetTexAnimation(medal);
    }
    else if (formName == "Defeat")
    {
        const int tip = RandomInt(1);
        SetControlVisible(form, "TIPSText1", tip == 1);
        SetControlVisible(form, "TIPSText2", tip == 0);
    }
    if (NameContains(formName, "Victory") || NameContains(formName, "Defeat"))
        RecordWorldParticles();
    if (formName == "ArenaVictory" || formName == "ArenaDefeat")
        ShowFirstFrame(form, "NEXT_MONSTER", arenaMonsterIconName);
}

// Shows the picture stored under an animation name in a static control. If the control or the
// picture is not found it returns false and leaves the control as it was.
bool GameApp::ShowFirstFrame(Form* form, const String& controlName, const String& animationName)
{
    auto* picture = dynamic_cast<Static*>(form != nullptr ? form->FindControl(controlName) : nullptr);
    if (picture == nullptr)
        return false;
    String texture;
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    if (!InventoryFormView(*form, *this).FindPicture(animationName, texture, left, top, width, height))
        return false;
    picture->SetTexture(texture);
    picture->SetTextureRect(Vec2(left, top), Vec2(width, height));
    return true;
}

// Handles the buttons of the result forms. True means the command is finished here; false hands it
// on to the rest of the dispatch.
bool GameApp::OnResultCommand(const String& formName, const String& command)
{
    if (command == "MainMenu" && (formName == "Defeat" || formName == "Victory"))
    {
        RequestLevelByName("MainMenu");
        return true;
    }
    if (command == "Replay" && (formName == "Defeat" || formName == "Victory" || formName == "BossVictory"))
    {
        // The level again from its last save; the command goes on to the rest of the dispatch.
        SetSaveOnUnload(false);
        if (PropertySet* level = GetCurrentLevel(); level != nullptr && StartLevel(level))
            BeginLevel();
        return false;
    }
    if (command == "PlayAgain")
    {
        // Restarts the fight in place with a full reset of the hero and a newly initialised board;
        // the opponent stays the same and nothing is saved.
        ShowForm(nullptr, true);
        ResetBattle(true, true);
        board.Init(this, true, true, GetIconTypeCount());
        UpdateHud();
        UpdateTurnIndicator(false);
        return true;
    }
    if (command != "Continue")
        return false;
    if (formName == "Victory")
    {
        // The reset comes first because NextMonster replaces the opponent and sets the hero
        // running; the hero is not fully reset between monsters.
        ResetBattle(true, false);
        NextMonster();
    }
    else if (formName == "Defeat")
    {
        // After a defeat the same opponent stays, so the hero is fully reset and only has to run
        // forward again.
        ResetBattle(true, true);
        if (hero != nullptr)
            hero->RequestRunForward();
    }
    else if (formName == "ArenaDefeat" || formName == "ArenaVictory")
    {
        ResetBattle(true, true);
        NextMonster();
    }
    else if (formName == "BossVictory")
    {
        ResetBattle(true, false);
        NextMonster();
        // NextMonster has asked for the map after the last monster, so the new board and the save
        // below are skipped.
        return true;
    }
    else
        return false;
    board.Regenerate(true);
    board.SetTurn(true);
    UpdateHud();
    UpdateTurnIndicator(false);
    ShowForm(nullptr, true);
    SaveGame();
    return true;
}

// Picks the music from the state of the fight, opens the Defeat form and adds up the playing time.
// The music is left alone while a fighter is dying or the hero is away from the fight, so the
// victory or defeat tune keeps playing.
void GameApp::UpdateBattleMusic(float seconds)
{
    const String level = GetLevelName();
    if (opponent != nullptr && !opponent->IsDying() && hero != nullptr && !hero->IsStandingBack() &&
        !hero->IsRunningBack() && !hero->IsDying() && (NameContains(level, "Chapter") || level == "ArenaFight"))
    {
        if (hero->IsLowHealth())
        {
            SetMusic("MusicLosing");
            // Once the fight is decided the glow has been removed; without this test it would come
            // back on the next run. The pointer test keeps it to one glow at a time.
            if (!fightDecided && lowHealthGlow == nullptr)
                lowHealthGlow = SpawnEffectAtControl(GetHudForm(), "HeroLife", "Sfx2DHUDLiveGlow");
        }
        else
        {
            SetMusic(opponent->IsLowHealth() ? "MusicWinning" : "MusicGameplay");
            RemoveLowHealthGlow();
        }
    }
    // The test for an open form keeps Defeat from being opened again on every run.
    if (hero != nullptr && !hero->IsRunning() && hero->IsStandingBack() && !IsFormOpen())
        ShowFormByName("Defeat");
    if (level.StartsWith("Chapter"))
    {
        // Rounds to the nearest millisecond instead of cutting off: a step of 0.0167 s counts as
        // 17.
        const int ms = int(seconds * 1000.0f + 0.5f);
        if (monsterNum > 0)
        {
            // Time is also kept per monster, under keys such as Chapter3-5.
            String key = level + "-";
            key.AppendInt(monsterNum);
            AddStat(key, ms);
        }
        RecordStatEvent("PlayTimeBattle", ms);
    }
}

// Starts the boss effects once, while the hero is still running up to the last monster. The
// trigger is the final third of the run animation, so after 2 s of a 3 s one. StopBattleTimers
// clears the flag for the next fight.
void GameApp::UpdateBossEntrance()
{
    if (!GetLevelName().StartsWith("Chapter") || bossEffectsStarted || hero == nullptr ||
        levelMonsters.GetCount() == 0 || monsterNum != levelMonsters.GetCount())
        return;
    const FighterBody* body = hero->GetBody();
    if (body != nullptr && NameContains(body->GetAnimationName(), "Run") &&
        body->GetAnimationTime() > body->GetAnimationLength() * 2.0f / 3.0f)
        StartBossEffects();
}

void GameApp::StartBossEffects()
{
    const Vec3 at(cameraPanX, 0.0f, 0.0f);
    World* world = GetWorld();
    WorldItem* lightning = FighterHost::CreateEffectAt("SfxBossLightning", at);
    if (lightning != nullptr)
    {
        // Handles are kept rather than pointers, so an effect that has ended by itself can be
        // looked up without touching a dead item.
        bossEffects[0] = lightning->GetHandle();
        if (WorldItem* visual = lightning->GetVisual())
            visual->SetDrawList(9);
    }
    FighterHost::CreateEffectAt("SfxBossDarkness", at);
    if (WorldItem* sound = FighterHost::CreateEffectAt("SoundSfxBossDarkness", at))
        bossEffects[1] = sound->GetHandle();
    // Placed where its definition puts it.
    if (world != nullptr)
        world->CreateItem(WorldDefType::Particle, "SfxBossTextStart");
    bossEffectsStarted = true;
}

// Advances three independent timers: the opponent's fade, the wait before the victory form and the
// reveal of the result numbers. Each has an idle value, zero for the first two and -1 for the
// index, which StopBattleTimers restores.
void GameApp::UpdateBattleTimers(float seconds)
{
    if (opponentFadeRate > 0.0f)
    {
        MeshItem* mesh = opponent != nullptr ? MeshOf(opponent) : nullptr;
        // Without a mesh the alpha counts as 0, which ends the fade at once.
        float alpha = mesh != nullptr ? mesh->GetAlpha() - seconds * opponentFadeRate : 0.0f;
        if (alpha <= 0.0f)
        {
            alpha = 0.0f;
            opponentFadeRate = 0.0f;
        }
        if (mesh != nullptr)
            mesh->SetAlpha(alpha);
    }
    if (victoryDelay > 0.0f)
    {
        victoryDelay -= seconds;
        if (victoryDelay <= 0.0f)
        {
            OnVictory();
            victoryDelay = 0.0f;
        }
    }
    if (countUpIndex >= 0)
    {
        const String formName = GetShownFormName();
        if (formName == "BossVictory" || NameContains(formName, "Victory") || NameContains(formName, "Defeat"))
        {
            countUpTimer += seconds;
            if (countUpTimer > kCountUpStep)
            {
                // Taking off one step instead of clearing the timer carries the surplus over, so
                // the rhythm stays even. At most one number appears per run, however long the step
                // was.
                countUpTimer -= kCountUpStep;
                Form* form = FindForm(formName);
                const char* name = kCountUpNames[countUpIndex];
                // The last number also lights up the shop button.
                if (countUpIndex == kCountUpControls - 1)
                    SpawnEffectAtControl(form, "SHOP1", "Sfx2DVictoryShopGlow");
                if (Control* control = form != nullptr ? form->FindControl(name) : nullptr)
                {
                    control->SetVisible(true);
                    SpawnEffectAtControl(form, name, "Sfx2DMagicDustVictory");
                }
                revealed = countUpIndex + 1;
                // After the sixth number the index returns to -1 and the reveal is over.
                if (++countUpIndex >= kCountUpControls)
                    countUpIndex = -1;
            }
        }
    }
}

void GameApp::UpdateBattle(float seconds)
{
    UpdateBattleMusic(seconds);
    UpdateBattleTimers(seconds);
}

// Limits the hero's thinking time in two stages. First turnTime runs down; then the turn indicator
// is swapped for a timer effect, and the end of that effect costs the turn. Time passes only while
// the hero may act on an active, resting board.
void GameApp::UpdateTurnTimer(float seconds)
{
    if (!board.IsHeroTurn() || !board.IsActive() || !board.IsResting())
        return;
    World* world = GetWorld();
    if (turnTime > 0.0f)
    {
        turnTime -= seconds;
        if (turnTime <= 0.0f)
        {
            turnTime = 0.0f;
            if (WorldItem* shown = world != nullptr ? world->GetItem(turnIndicator) : nullptr)
                world->RemoveItem(shown);
            WorldItem* timer = SpawnEffectAtControl(GetHudForm(), "HeroTurn", "Sfx2DTurnTimer");
            // The handle is replaced right after the old item is removed; left stale, it would
            // look like an expired timer below. If the effect cannot be created, kNoItem means
            // that no turn is lost.
            turnIndicator = timer != nullptr ? timer->GetHandle() : kNoItem;
        }
    }
    // The indicator's effect ended by itself: the turn is lost.
    if (turnIndicator != kNoItem && (world == nullptr || world->GetItem(turnIndicator) == nullptr))
    {
        turnIndicator = kNoItem;
        board.EndTurn();
        UpdateHud(true);
        if (world != nullptr)
            world->CreateItem(WorldDefType::Particle, "Sfx2DLostTurnTimer");
    }
}

// Hides the cursor while the player can do nothing on the board: during the opponent's turn, while
// the board is moving or while the hero casts. A pause or an open form brings it back.
bool GameApp::UpdateCursor()
{
    const bool boardBusy = !(board.IsHeroTurn() && board.IsResting()) || (hero != nullptr && hero->IsCastingMagic());
    if (board.HasOpponent() && !IsPaused() && GetCurrentForm() == nullptr && board.IsActive() && hero != nullptr &&
        boardBusy && IsBattleLevel())
    {
        // Before the cursor disappears, the HUD is told that the mouse has left and the current
        // message is replaced by an empty one.
        if (Form* hud = GetHudForm())
            hud->MouseLeaveTree();
        ShowMessage(WString(), 0.0f);
        ShowGameCursor(false);
    }
    else
        ShowGameCursor(true);
    return true;
}

// Any index outside the list gives an empty name, including the -1 that marks an idle reveal.
const char* GameApp::GetCountUpControl(int index)
{
    return index >= 0 && index < kCountUpControls ? kCountUpNames[index] : "";
}

void GameApp::ReleaseOpponent()
{
    RemoveOpponent(true);
}

// Takes the opponent out of the fight. Only one created by SpawnMonster is removed from the world;
// for another, just the links are cleared. Releasing resources needs the monster number to be
// still that of the opponent leaving.
void GameApp::RemoveOpponent(bool releaseResources)
{
    if (opponent == nullptr)
        return;
    // The hero's link is cut first, so it does not keep pointing at a removed item.
    if (hero != nullptr)
        hero->SetOpponent(nullptr);
    World* world = GetWorld();
    if (spawnedOpponent && world != nullptr)
    {
        // Fetched before the removal, as the opponent must not be read afterwards.
        WorldItemDef* definition = opponent->GetDefinition();
        world->RemoveItem(opponent);
        if (releaseResources && definition != nullptr)
        {
            if (definition->name.StartsWith("Monster"))
            {
                const String level = GetLevelName();
                const int index = level == "Arena" || level == "ArenaFight" ? arenaMonsterNum : monsterNum;
                if (index >= 1 && index <= levelMonsters.GetCount())
                    if (TextureManager* textures = GetTextureManager())
                        textures->Release(levelMonsters[index - 1]->texture);
            }
            world->ReleaseDefinitionMeshes(definition, true);
        }
    }
    spawnedOpponent = false;
    opponent = nullptr;
}

// Sets up the fight when a level opens, in one of four ways: a new start or the arena, a hero who
// had fallen, a monster who had fallen, or a fight resumed with its saved values. A fallen hero
// takes precedence over a fallen monster.
void GameApp::PlaceBattle()
{
    const float f = fightDistance;
    const float r = runDistance;
    const bool arena = GetLevelName() == "ArenaFight";
    // Monster n fights around (n - 1) * r. With r = 10 and f = 4, monster 3 has its centre at 20,
    // the hero at 18 and the monster at 22.
    auto spot = [r](int n) { return float(n - 1) * r; };
    if (World* world = GetWorld())
        if (const PropertySet* set = GetLevelSet())
            backgroundItem = world->CreateItem(WorldDefType::Object, set->Get("Background"));
    // The camera looks at the middle of the two fighters.
    auto panToHero = [this, f]()
    {
        if (hero != nullptr)
            cameraPanX = f / 2.0f + hero->GetShadowPosition().x;
    };
    // A monsterNum of 0 marks a level not yet begun, as NextMonster leaves it after a boss.
    const bool fresh = monsterNum == 0 || arena;
    const bool heroFallen = !fresh && hero != nullptr && hero->GetHealth() == 0;
    const bool monsterFallen = !fresh && !heroFallen && monsterHealth == 0;
    if (fresh || heroFallen)
    {
        if (fresh && !arena)
            monsterNum = 1;
        if (hero != nullptr)
        {
            if (arena)
                hero->MoveTo(-f / 2.0f, -kQuarterTurn, false, false, false);
            else if (fresh)
            {
                // The hero arrives from the previous spot, most of its run done.
                hero->MoveTo(float(monsterNum - 2) * r - f / 2.0f, -kQuarterTurn, true, true, false);
            }
            else
                hero->MoveTo(spot(monsterNum) - f / 2.0f, -kQuarterTurn, false, false, true);
        }
        panToHero();
        if (arena)
            SpawnMonster(arenaMonsterNum, f / 2.0f);
        else
            SpawnMonster(monsterNum, spot(monsterNum) + f / 2.0f);
        // Runs after SpawnMonster so that the new opponent is reset as well.
        ResetBattle(true, arena || heroFallen);
        board.Init(this, true, true, GetIconTypeCount());
    }
    else
    {
        if (hero != nullptr)
            hero->MoveTo(spot(monsterNum) - f / 2.0f, -kQuarterTurn, false, false, false);
        panToHero();
        if (monsterFallen)
        {
            NextMonster();
            ResetBattle(true, false);
            board.Init(this, true, true, GetIconTypeCount());
        }
        else
        {
            SpawnMonster(monsterNum, spot(monsterNum) + f / 2.0f);
            // Here ResetBattle is left out, because it would clear the saved reward and restore
            // the health of both sides.
            if (opponent != nullptr)
                opponent->RestoreBattleState(monsterHealth, monsterXP, monsterGold);
        }
    }
    SetCameraPan(cameraPanX, false);
    if (opponent != nullptr && opponent->IsDying())
        board.Freeze();
    else
    {
        board.SetTurn(true);
        // While the hero is still running in, the board is not started here.
        if (hero == nullptr || !hero->IsRunning())
            board.Start();
    }
    // Cleared again for the resumed fight, which did not pass through ResetBattle.
    fightDecided = false;
    xpBonusGiven = false;
    UpdateHud();
    UpdateTurnIndicator(false);
}

// Replaces the opponent with the monster of the given number and links both fighters. The old
// opponent goes first, even if no new one can be created, so callers must be ready for a null
// opponent.
void GameApp::SpawnMonster(int index, float x)
{
    // The next monster often shares the last one's meshes and skins: they stay cached.
    RemoveOpponent(false);
    const int count = levelMonsters.GetCount();
    World* world = GetWorld();
    if (count == 0 || world == nullptr)
        return;
    // The empty list was turned away above, since std::clamp needs its lower bound not to exceed
    // the upper. The clamped number is stored, so 20 in a list of 12 becomes 12.
    index = std::clamp(index, 1, count);
    if (NameContains(GetLevelName(), "Arena"))
        arenaMonsterNum = index;
    else
        monsterNum = index;
    const Monster& record = *levelMonsters[index - 1];
    WorldItem* item = world->CreateItem(WorldDefType::Object, record.definitionName);
    auto* fighter = dynamic_cast<FighterItem*>(item);
    if (fighter == nullptr)
    {
        world->RemoveItem(item);
        return;
    }
    if (FighterBody* body = fighter->GetBody())
    {
        body->SetTextureOverride(String(), record.texture);
        for (const char* shadow : {"MonsterShadow", "MonsterShadow2", "MonsterShadow3"})
            body->SetTextureOverride(shadow, String(shadow) + ".dds");
    }
    fighter->MoveTo(x, kQuarterTurn, false, false, false);
    fighter->SetupOpponent(record, hero, index == count);
    // ComputeDamage finds its target through this link; without it the hero's hits would count as
    // 0.
    if (hero != nullptr)
        hero->SetOpponent(fighter);
    opponent = fighter;
    spawnedOpponent = true;
    // The HUD shows how far into its chapter the hero is.
    Form* hud = GetHudForm();
    for (int n = 1; n <= kChapterCount && hud != nullptr; ++n)
    {
        String bar("Level");
        bar.AppendInt(n);
        bar += "Progress";
        Control* progress = hud->FindControl(bar);
        Control* back = hud->FindControl(bar + "Bk");
        const bool current = n == maxCityNum;
        if (progress != nullptr)
            progress->SetVisible(current);
        if (back != nullptr)
            back->SetVisible(current);
        // Monster 3 of 12 fills the bar to 25.
        if (auto* shown = dynamic_cast<ProgressBar*>(progress); shown != nullptr && current)
            shown->SetProgress(float(monsterNum) * 100.0f / float(count));
    }
}

// Moves on to the next fight. The arena places its monster again at the hero's spot, a chapter
// goes one monster further, and after the last one the map is requested instead.
void GameApp::NextMonster()
{
    const float f = fightDistance;
    if (GetLevelName() == "ArenaFight")
    {
        SpawnMonster(arenaMonsterNum, (hero != nullptr ? hero->GetPosition().x : 0.0f) + f);
        return;
    }
    if (monsterNum == levelMonsters.GetCount())
    {
        ++mapCityNum;
        // Zero makes PlaceBattle start the next level from its first monster.
        monsterNum = 0;
        RequestLevelByName("Map");
        return;
    }
    // This meets the positions of PlaceBattle: with r = 10 and f = 4, a hero at 18 gives 32, which
    // is monster 4's place at 30 + 2.
    SpawnMonster(monsterNum + 1, (hero != nullptr ? hero->GetPosition().x : 0.0f) + runDistance + f);
    if (hero == nullptr)
        return;
    if (hero->IsStandingBack())
        hero->RequestRunForward();
    else
        hero->RequestRun();
}

void GameApp::StopBattleTimers()
{
    opponentFadeRate = 0.0f;
    victoryDelay = 0.0f;
    // The idle value is -1, since 0 would start revealing the numbers.
    countUpIndex = -1;
    countUpTimer = 0.0f;
    bossEffectsStarted = false;
}

void GameApp::RemoveBattleEffects()
{
    RemoveLowHealthGlow();
    RemoveMagicTwinkles();
}

void GameApp::RemoveLowHealthGlow()
{
    if (lowHealthGlow != nullptr)
        if (World* world = GetWorld())
            world->RemoveItem(lowHealthGlow);
    // Cleared so that UpdateBattleMusic can create the glow again when health is low.
    lowHealthGlow = nullptr;
}

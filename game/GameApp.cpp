#include "game/GameApp.h"

#include "common/PropertySet.h"
#include "common/Stream.h"
#include "engine/ProcessTexts.h"
#include "forms/Form.h"
#include "game/HeroItem.h"
#include "game/InventoryGrid.h"
#include "world/World.h"
#include "world/WorldItemDef.h"

const char* const GameApp::kHintKeys[kHintCount] = {
    "HintStart",        "HintMatchSword",   "HintMatchShield", "HintMatchEnergy",   "HintMatchLife",
    "HintMatchGold",    "HintMatchXP",      "HintMatchMana",   "HintAttack",        "HintMonsterTurn",
    "HintMatch4",       "HintWrongMove",    "HintLevelUp",     "HintSuperAttack",   "HintSuperShield",
    "HintMagic",        "HintFirstShop",    "HintHeroInventory", "HintShop",        "HintBarber",
    "HintMap"};

namespace
{
// The saved progress GUID is cut to what the process text holds.
constexpr int kGuidLimit = 1023;

void ResetCounters(GameApp& game)
{
    game.mapCityNum = 1;
    game.maxCityNum = 1;
    game.monsterNum = 0;
    game.monsterHealth = 0;
    game.monsterXP = 0;
    game.monsterGold = 0;
    game.arenaMonsterNum = 1;
    game.arenaChooserDelay = 0.0f;
}
} // namespace

GameApp::GameApp() : GameApp(EngineBackends{}) {}

GameApp::GameApp(EngineBackends backends) : GameEngine(std::move(backends))
{
    FighterItem::SetHost(this);
    ResetBattle(true, true);
    MakeSessionGuid();
}

GameApp::~GameApp()
{
    DeleteHero();
    if (&FighterItem::GetHost() == this)
        FighterItem::SetHost(nullptr);
}

bool GameApp::Init(EngineWindow& window)
{
    if (!GameEngine::Init(window))
        return false;
    LoadLevelCommon();
    return true;
}

void GameApp::LoadLevelCommon()
{
    const PropertySet* common = FindLevel("LevelCommon");
    if (common == nullptr)
        return;
    fightDistance = common->GetFloat("FightDistance");
    runDistance = common->GetFloat("RunDistance");
    tables.LoadHeroTables(*common);
    tables.LoadMonsterTable(*common);
}

bool GameApp::OnLevelStart()
{
    fightDecided = false;
    xpBonusGiven = false;
    levelMonsters.Clear(false);
    SetSaveOnUnload(true);
    const String level = GetLevelName();
    struct HudOfLevel
    {
        const char* level;
        const char* hud;
    };
    static const HudOfLevel kHuds[] = {{"MainMenu", "MainMenu"},           {"Map", "Map"},
                                       {"Shop", "ShopInventory"},          {"Barber", "Barber"},
                                       {"HeroInventory", "HeroInventory"}, {"Arena", "Arena"},
                                       {"ArenaFight", "HUD_ARENA"}};
    ShowMessageFormByName("PopUp");
    for (const HudOfLevel& entry : kHuds)
        if (level == entry.level)
            ShowHudFormByName(entry.hud);
    if (level == "MainMenu")
        SetGreetingControls("Welcome", "NotYou");
    if (level.StartsWith("Credits"))
        ShowHudFormByName("Credits");
    if (IsBattleLevel())
        CreateHero();
    if (level.StartsWith("Chapter"))
    {
        ShowHudFormByName("HUD_1");
        const PropertySet* set = GetLevelSet();
        for (int i = 1; i <= 15; ++i)
        {
            String key("Monster");
            key.AppendInt(i);
            const String& name = set->Get(key);
            if (name.IsEmpty())
                break;
            if (const Monster* record = tables.FindMonster(name))
                levelMonsters.Add(record);
        }
    }
    return GameEngine::OnLevelStart();
}

bool GameApp::EnterLevel(Stream* save)
{
    const bool entered = GameEngine::EnterLevel(save);
    if (save == nullptr || !ReadSaveData(*save))
        GetStats().Clear();
    if (IsBattleLevel())
        PlaceBattle();
    return entered;
}

void GameApp::CreateHero()
{
    World* world = GetWorld();
    WorldItemDef* definition = world != nullptr ? world->FindDefinition(WorldDefType::Object, "Hero") : nullptr;
    if (definition == nullptr)
        return;
    DeleteHero();
    auto* made = new HeroItem();
    if (!world->AttachItem(made, definition, nullptr))
    {
        world->DetachItem(made);
        delete made;
        return;
    }
    hero = made;
    ownsHero = true;
}

void GameApp::DeleteHero()
{
    if (!ownsHero)
        return;
    if (World* world = GetWorld())
        world->DetachItem(hero);
    delete hero;
    hero = nullptr;
    ownsHero = false;
}

void GameApp::OnLevelUnloaded()
{
    DeleteHero();
    ReleaseOpponent();
    board.Clear();
    levelMonsters.Clear(false);
    moveQueue.Clear(false);
    StopBattleTimers();
    GameEngine::OnLevelUnloaded();
}

void GameApp::Update(float seconds, bool lastStep)
{
    GameEngine::Update(seconds, lastStep);
    if (hero != nullptr)
        hero->Update(seconds);
    // Nobody plays yet: the main menu keeps asking for a name.
    if (GetPlayerName().IsEmpty() && GetCurrentForm() == nullptr && GetPendingForm() == nullptr &&
        GetLevelName() == "MainMenu")
        GameEngine::ShowFormByName("CreatePlayer", true);
    if ((hero != nullptr && opponent != nullptr) || board.IsActive())
        board.Update(seconds);
    UpdateBattle(seconds);
}

// ---- progress and the saved game

const String& GameApp::GetProgressGuid() const
{
    return MakeSessionGuid();
}

void GameApp::ResetProgress(bool resetCounters)
{
    GameEngine::ResetProgress(resetCounters);
    if (resetCounters)
        ResetCounters(*this);
    // A new game may start before any level made the hero.
    if (hero != nullptr)
    {
        hero->EquipDefaults();
        hero->ResetProgress();
        hero->ResetForBattle(true);
        if (HeroAccessory* gift = FindAccessory("HeroAccessory158"))
            hero->AddToInventory(gift);
        hero->AddGold(kNewGameGold);
    }
    board.Init(this, true, true, GetIconTypeCount());
    GetStats().Clear();
    SetSessionGuid(String());
    MakeSessionGuid();
    for (bool& hint : hints)
        hint = false;
}

bool GameApp::WriteSaveHeader(Stream& stream)
{
    if (GetLevelName().StartsWith("Chapter"))
    {
        monsterHealth = opponent != nullptr ? opponent->GetHealth() : 0;
        monsterXP = opponent != nullptr ? opponent->GetXP() : 0;
        monsterGold = opponent != nullptr ? opponent->GetGold() : 0;
    }
    const bool written = GameEngine::WriteSaveHeader(stream) && stream.WriteInt("MaxCityNum", maxCityNum) && stream.WriteInt("MapCityNum", mapCityNum) &&
                         stream.WriteInt("MonsterNum", monsterNum) &&
                         stream.WriteInt("MonsterHealth", monsterHealth) &&
                         stream.WriteInt("MonsterXP", monsterXP) && stream.WriteInt("MonsterGold", monsterGold) &&
                         stream.WriteInt("ArenaMonsterNum", arenaMonsterNum) &&
                         stream.WriteString("ArenaMonsterIconName", arenaMonsterIconName);
    if (!written)
        return false;
    for (int i = 0; i < kHintCount; ++i)
        if (!stream.WriteBool(kHintKeys[i], hints[i]))
            return false;
    return hero == nullptr || hero->Save(stream);
}

bool GameApp::ReadSaveHeader(Stream& stream)
{
    ResetCounters(*this);
    const bool read = GameEngine::ReadSaveHeader(stream) && stream.ReadInt("MaxCityNum", maxCityNum) && stream.ReadInt("MapCityNum", mapCityNum) &&
                      stream.ReadInt("MonsterNum", monsterNum) && stream.ReadInt("MonsterHealth", monsterHealth) &&
                      stream.ReadInt("MonsterXP", monsterXP) && stream.ReadInt("MonsterGold", monsterGold) &&
                      stream.ReadInt("ArenaMonsterNum", arenaMonsterNum) &&
                      stream.ReadString("ArenaMonsterIconName", arenaMonsterIconName);
    if (!read)
        return false;
    for (int i = 0; i < kHintCount; ++i)
        if (!stream.ReadBool(kHintKeys[i], hints[i]))
            return false;
    // A first battle left before its first hit starts over, tutorial and all.
    if (!hints[kHintAttack])
    {
        monsterNum = 0;
        for (int i = kHintStart; i <= kHintFirstShop; ++i)
            hints[i] = false;
    }
    return hero == nullptr || hero->Load(stream);
}

bool GameApp::WriteSaveData(Stream& stream)
{
    const HashMap<String, String>& stats = GetStats().GetValues();
    if (!GameEngine::WriteSaveData(stream) || !board.Save(stream) || !stream.WriteString("Stats", "Stats") ||
        !stream.WriteInt("StatsCount", stats.GetCount()))
        return false;
    for (auto position = stats.GetFirst(); position; stats.GetNext(position))
        if (!stream.WriteString("StatsKey", stats.GetKey(position)) ||
            !stream.WriteString("StatsVal", *stats.GetValue(position)))
            return false;
    return stream.WriteString("GUID", GetProgressGuid());
}

bool GameApp::ReadSaveData(Stream& stream)
{
    GetStats().Clear();
    if (!board.Load(this, GetIconTypeCount(), stream))
        return false;
    String word;
    int count = 0;
    if (!stream.ReadString("Stats", word) || word != "Stats" || !stream.ReadInt("StatsCount", count))
        return false;
    for (int i = 0; i < count; ++i)
    {
        String key;
        String value;
        if (!stream.ReadString("StatsKey", key) || !stream.ReadString("StatsVal", value))
            return false;
        SetStat(key, value);
    }
    String guid;
    if (!stream.ReadString("GUID", guid))
        return false;
    if (guid.GetLength() > kGuidLimit)
        guid = String(std::string(guid.c_str(), kGuidLimit).c_str());
    SetSessionGuid(guid);
    return true;
}

String GameApp::GetSaveLevelName()
{
    const String level = GetLevelName();
    if (level.StartsWith("Chapter") && monsterNum == 0 && (opponent == nullptr || opponent->GetHealth() == 0))
        return "MainMenu";
    if (level.StartsWith("Chapter") || level == "MainMenu")
        return level;
    // Elsewhere the save keeps pointing where the loaded one did.
    if (const PropertySet* continued = GetContinueLevel())
        return continued->GetName();
    return "MainMenu";
}

// ---- fighters, board and level

void GameApp::SetFighters(HeroItem* newHero, FighterItem* newOpponent)
{
    if (newHero != hero)
        DeleteHero();
    hero = newHero;
    if (newOpponent != opponent)
        ReleaseOpponent();
    opponent = newOpponent;
    if (hero != nullptr)
        hero->SetOpponent(opponent);
    if (opponent != nullptr)
        opponent->SetOpponent(hero);
}

FighterItem* GameApp::GetActiveFighter()
{
    return board.IsHeroTurn() ? static_cast<FighterItem*>(hero) : opponent;
}

FighterItem* GameApp::OtherFighter(FighterItem* fighter)
{
    return fighter == hero ? opponent : static_cast<FighterItem*>(hero);
}

int GameApp::GetIconTypeCount()
{
    int kinds = GetLevelInt("MaxIcons", 0);
    if (hero != nullptr && hero->GetMagicSlot(0) >= 0)
        ++kinds;
    return kinds;
}

bool GameApp::IsBattleLevel()
{
    const String level = GetLevelName();
    return level.StartsWith("Chapter") || level == "ArenaFight";
}

int GameApp::GetOpponentLevel()
{
    return opponent != nullptr ? opponent->GetLevel() : 0;
}

bool GameApp::IsHeroAttackQueued()
{
    for (int entry : moveQueue)
        if ((entry & kHeroMoveBit) != 0)
            return true;
    return false;
}

int GameApp::GetLevelInt(const char* key, int defaultValue)
{
    const PropertySet* level = GetLevelSet();
    if (level == nullptr || level->Get(key).IsEmpty())
        return defaultValue;
    return level->GetInt(key);
}

String GameApp::GetLevelName()
{
    const PropertySet* level = GetLevelSet();
    return level != nullptr ? level->GetName() : String();
}

void GameApp::RecordStatEvent(const String& name, int amount)
{
    GetStats().RecordEvent(name, amount);
}

HeroInventory* GameApp::CreateHeroInventory(HeroItem* owner)
{
    return owner != nullptr ? InventoryGrid::CreateForHero(*owner, &tables) : nullptr;
}

void GameApp::ShowFormByName(const String& name)
{
    GameEngine::ShowFormByName(name, false);
}

String GameApp::GetShownFormName()
{
    Form* form = GetPendingForm() != nullptr ? GetPendingForm() : GetCurrentForm();
    return form != nullptr ? form->GetName() : String();
}

void GameApp::Release()
{
    GameEngine::Release();
}

void GameApp::UpdatePaused(float seconds)
{
    GameEngine::UpdatePaused(seconds);
}

bool GameApp::IsMainMenu()
{
    return GetLevelName() == "MainMenu";
}

void GameApp::BuildPreloadList()
{
    preloadList.Clear(false);
    preloadIndex = 0;
}

void GameApp::UpdatePreload() {}

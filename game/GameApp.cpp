#include "game/GameApp.h"

#include "common/PropertySet.h"
#include "common/Stream.h"
#include "engine/ProcessTexts.h"
#include "forms/Form.h"
#include "game/HeroItem.h"
#include "game/InventoryGrid.h"
#include "world/World.h"
#include "world/WorldItemDef.h"

#include "common/Memory.h"
#include "common/ResourceSystem.h"
#include "common/directx/MeshCache.h"
#include "common/directx/Sound.h"
#include "common/directx/SoundManager.h"
#include "common/directx/Texture.h"
#include "common/directx/WorldTimeOfDay.h"
#include "forms/ProgressBar.h"
#include "platform/system/FileSystem.h"
#include "world/MeshItemDef.h"
#include "world/ParticleItemDef.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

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
    ResetHints();
    ResetBattle(true, true);
    MakeSessionGuid();
}

GameApp::~GameApp()
{
    // A shop form still open at shutdown was never closed.
    DeleteShopGrid();
    DeleteHero();
    if (&FighterItem::GetHost() == this)
        FighterItem::SetHost(nullptr);
}

bool GameApp::Init(EngineWindow& window)
{
    if (!GameEngine::Init(window))
        return false;
    ResetCameraPan();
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
    // The last level's effects went with its items.
    lowHealthGlow = nullptr;
    ForgetHudEffects();
    fightDecided = false;
    xpBonusGiven = false;
    levelMonsters.Clear(false);
    if (WorldTimeOfDay* time = GetTimeOfDay(); time != nullptr && time->GetName() != "Afternoon")
        LoadTimeOfDayIfKnown("Afternoon");
    SetSaveOnUnload(true);
    const String level = GetLevelName();
    if (level == "Loading")
    {
        BuildPreloadList();
        SetSaveOnUnload(false);
    }
    else
        CreateHero();
    ResetCameraPan();
    ShowMessageFormByName("PopUp");
    ShowLevelHud(level);
    // The arena offers every chapter's monsters, chapter by chapter.
    if (NameContains(level, "Arena"))
        for (int n = 1; n <= kChapterCount; ++n)
        {
            String name("Chapter");
            name.AppendInt(n);
            if (const PropertySet* chapter = FindLevel(name))
                AppendLevelMonsters(*chapter);
        }
    LoadLevelHints();
    return GameEngine::OnLevelStart();
}

void GameApp::ShowLevelHud(const String& level)
{
    struct HudOfLevel
    {
        const char* level;
        const char* hud;
    };
    static const HudOfLevel kHuds[] = {{"Map", "Map"},
                                       {"Shop", "ShopInventory"},
                                       {"Barber", "Barber"},
                                       {"HeroInventory", "HeroInventory"}};
    if (level == "MainMenu")
    {
        RegisterMenuBackgrounds();
        ShowHudFormByName("MainMenu");
        SetGreetingControls("Welcome", "NotYou");
        return;
    }
    for (const HudOfLevel& entry : kHuds)
        if (level == entry.level)
        {
            ShowHudFormByName(entry.hud);
            return;
        }
    if (level.StartsWith("Credits"))
        ShowHudFormByName("Credits");
    else if (IsBattleLevel())
    {
        LoadTimeOfDayIfKnown(level);
        const bool arena = level == "ArenaFight";
        if (!arena)
            if (const PropertySet* set = GetLevelSet())
                AppendLevelMonsters(*set);
        ShowHudFormByName(arena ? "HUD_ARENA" : "HUD_1");
        Form* hud = GetHudForm();
        Control* sound = hud != nullptr ? hud->FindControl("Sound") : nullptr;
        Control* muted = hud != nullptr ? hud->FindControl("Sound1") : nullptr;
        if (sound != nullptr && muted != nullptr)
        {
            sound->SetVisible(!IsSoundMuted());
            muted->SetVisible(IsSoundMuted());
        }
    }
    else if (level == "Arena")
    {
        LoadTimeOfDayIfKnown(level);
        ShowHudFormByName("Arena");
    }
}

void GameApp::AppendLevelMonsters(const PropertySet& level)
{
    // A name the table lacks still takes its place in the fight order.
    static const Monster kUnknownMonster;
    for (int i = 1; i <= kMaxLevelMonsters; ++i)
    {
        String key("Monster");
        key.AppendInt(i);
        const String& name = level.Get(key);
        if (name.IsEmpty())
            break;
        const Monster* record = tables.FindMonster(name);
        levelMonsters.Add(record != nullptr ? record : &kUnknownMonster);
    }
}

void GameApp::LoadTimeOfDayIfKnown(const String& name)
{
    // A block the lighting lacks would end the program.
    WorldTimeOfDay* time = GetTimeOfDay();
    if (time == nullptr)
        return;
    for (int i = 0; i < time->GetTimeOfDayCount(); ++i)
        if (time->GetTimeOfDayName(i) == name)
        {
            time->Load(name, false);
            return;
        }
}

bool GameApp::EnterLevel(Stream* save)
{
    const bool entered = GameEngine::EnterLevel(save);
    if (save == nullptr || !ReadSaveData(*save))
        GetStats().Clear();
    const String level = GetLevelName();
    if (level == "Shop" || level == "Barber" || level == "HeroInventory")
        RecordStatEvent(level, 1);
    Form* hud = GetHudForm();
    if (level == "Loading")
    {
        ShowHudFormByName("Loading");
        if (auto* bar = dynamic_cast<ProgressBar*>(GetHudForm() != nullptr
                                                       ? GetHudForm()->FindControl("ProgressBar")
                                                       : nullptr))
            bar->SetProgress(0.0f);
    }
    else if (level == "MainMenu" || level == "Shop" || level == "Barber" || level == "HeroInventory")
        EnterTownScreen(level);
    else if (level == "Map")
    {
        mapCityNum = std::min(mapCityNum, kChapterCount);
        maxCityNum = std::max(maxCityNum, mapCityNum);
        UpdateCityMap(hud, monsterNum == 0);
    }
    else if (level.StartsWith("Credits"))
    {
        if (World* world = GetWorld())
        {
            if (const PropertySet* set = GetLevelSet())
                backgroundItem = world->CreateItem(WorldDefType::Object, set->Get("Background"));
            world->CreateItem(WorldDefType::Particle, "SfxCredits");
        }
        cameraPanX = 0.0f;
        SetCameraPan(0.0f, true);
    }
    else if (level.StartsWith("HowToPlay"))
    {
        if (const PropertySet* set = GetLevelSet())
            GameEngine::ShowFormByName(set->Get("Form"), true);
    }
    else if (level.StartsWith("Story"))
        GameEngine::ShowFormByName(level, true);
    else if (level == "Arena")
        UpdateMonsterChooser(-1, true);
    else if (IsBattleLevel())
        PlaceBattle();
    RestartLevelHints();
    ShowPlaceHint();
    return entered;
}

void GameApp::EnterTownScreen(const String& level)
{
    Form* hud = GetHudForm();
    if (hero != nullptr)
        hero->PlayPose();
    if (hud != nullptr && hud->GetName() == "MainMenu")
        UpdateTown(hud);
    const bool sheet = hud != nullptr && hud->FindControl("HeroInventoryItems") != nullptr;
    if (sheet)
        UpdateHeroSheet(hud);
    auto* heroGrid = hero != nullptr ? dynamic_cast<InventoryGrid*>(hero->GetInventory()) : nullptr;
    if (shopGrid != nullptr)
        if (const PropertySet* set = GetLevelSet())
        {
            String key("ShopItems");
            key.AppendInt(mapCityNum);
            shopGrid->FromString(set->Get(key), heroGrid);
        }
    if (sheet && heroGrid != nullptr)
    {
        heroGridView = std::make_unique<InventoryFormView>(*hud, *this);
        heroGrid->Attach(heroGridView.get(), shopGrid);
    }
    if (level == "Barber")
        SetupBarber();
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
    if (opponent != nullptr && opponent->GetOpponent() == hero)
        opponent->SetOpponent(nullptr);
    if (World* world = GetWorld())
        world->DetachItem(hero);
    delete hero;
    hero = nullptr;
    ownsHero = false;
}

void GameApp::ReleaseBackground()
{
    World* world = GetWorld();
    if (backgroundItem != nullptr && world != nullptr)
    {
        WorldItemDef* definition = backgroundItem->GetDefinition();
        world->RemoveItem(backgroundItem);
        if (definition != nullptr)
            world->ReleaseDefinitionMeshes(definition, true);
    }
    backgroundItem = nullptr;
}

void GameApp::OnLevelUnloaded()
{
    if (shopGrid != nullptr)
        shopGrid->ClearHover();
    DeleteHero();
    heroGridView.reset();
    ReleaseBackground();
    ReleaseOpponent();
    if (World* world = GetWorld())
        for (int n = 1; n <= kMaxLevelMonsters; ++n)
        {
            String name("SfxCreditsMonster");
            name.AppendInt(n);
            if (ParticleItemDef* definition = world->FindParticleDefinition(name))
                world->ReleaseDefinitionMeshes(definition, false);
        }
    turnIndicator = kNoItem;
    turnTime = 0.0f;
    board.Clear();
    levelMonsters.Clear(false);
    moveQueue.Clear(false);
    StopBattleTimers();
    bossEffects[0] = kNoItem;
    bossEffects[1] = kNoItem;
    lowHealthGlow = nullptr;
    ClearLevelHints();
    GameEngine::OnLevelUnloaded();
}

void GameApp::Update(float seconds, bool lastStep)
{
    static constexpr UpdateStep kOrder[kUpdateStepCount] = {
        UpdateStep::kEngine,       UpdateStep::kCreatePlayer, UpdateStep::kBattleMusic,  UpdateStep::kFirstBattle,
        UpdateStep::kBoard,        UpdateStep::kCameraFollow, UpdateStep::kBattleTimers, UpdateStep::kZoom,
        UpdateStep::kHints,        UpdateStep::kPreload,      UpdateStep::kArenaChooser, UpdateStep::kTurnTimer};
    for (UpdateStep step : kOrder)
        RunUpdateStep(step, seconds, lastStep);
}

void GameApp::RunUpdateStep(UpdateStep step, float seconds, bool lastStep)
{
    switch (step)
    {
    case UpdateStep::kEngine:
        GameEngine::Update(seconds, lastStep);
        if (hero != nullptr)
            hero->Update(seconds);
        break;
    case UpdateStep::kCreatePlayer:
        // Nobody plays yet: the main menu keeps asking for a name.
        if (IsMainMenu() && GetPlayerName().IsEmpty() && GetCurrentForm() == nullptr &&
            GetPendingForm() == nullptr)
            GameEngine::ShowFormByName("CreatePlayer", true);
        break;
    case UpdateStep::kBattleMusic:
        UpdateBattleMusic(seconds);
        break;
    case UpdateStep::kFirstBattle:
        UpdateFirstBattle();
        UpdateBossEntrance();
        break;
    case UpdateStep::kBoard:
        if ((hero != nullptr && opponent != nullptr) || board.IsActive())
            board.Update(seconds);
        CallUpdateCursor();
        break;
    case UpdateStep::kCameraFollow:
        UpdateCameraFollow(seconds, lastStep);
        break;
    case UpdateStep::kBattleTimers:
        UpdateBattleTimers(seconds);
        break;
    case UpdateStep::kZoom:
        UpdateZoom(seconds);
        break;
    case UpdateStep::kHints:
        UpdateHints();
        break;
    case UpdateStep::kPreload:
        UpdatePreload();
        break;
    case UpdateStep::kArenaChooser:
        UpdateArenaChooserDelay(seconds);
        break;
    case UpdateStep::kTurnTimer:
        UpdateTurnTimer(seconds);
        break;
    }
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

WString GameApp::GetString(const String& key)
{
    World* world = GameEngine::GetWorld();
    return world != nullptr ? world->GetString(key) : FighterHost::GetString(key);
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
    // The error report reads the last statistics after the engine is gone.
    SetStatisticsText(FormatStats());
    GameEngine::Release();
    tables.ClearNewHeroChoices();
}

void GameApp::UpdatePaused(float seconds)
{
    GameEngine::UpdatePaused(seconds);
    // A portrait on a dimmed form keeps moving.
    if (hero != nullptr && GetPortraitForm() != nullptr && GetPortraitForm() != GetHudForm())
        hero->Update(seconds);
}

bool GameApp::IsMainMenu()
{
    return GetLevelName() == "MainMenu";
}

namespace
{
bool EndsWithNoCase(const std::string& name, const char* suffix)
{
    const size_t length = std::strlen(suffix);
    return name.size() >= length && platform::SameNameNoCase(name.substr(name.size() - length), suffix);
}

bool StartsWithAny(const std::string& name, std::initializer_list<const char*> prefixes)
{
    for (const char* prefix : prefixes)
        if (name.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// The plain files of a folder beside the program, in name order (the
// system's own listing order is arbitrary).
std::vector<std::string> FilesOf(const std::string& folder)
{
    std::vector<std::string> files;
    for (const std::string& name : platform::ListFolder(folder))
        if (!platform::FolderExists(folder + name))
            files.push_back(name);
    std::sort(files.begin(), files.end());
    return files;
}
} // namespace

String GameApp::GetPreloadFolder()
{
    // The content root is the program folder unless a test gives its own.
    ResourceSystem* resources = GetResourceSystem();
    if (resources != nullptr && !resources->GetRootFolder().IsEmpty())
        return resources->GetRootFolder();
    return String(platform::ProgramFolder().c_str());
}

void GameApp::BuildPreloadList()
{
    preloadIndex = 0;
    preloadList.Clear(false);
    for (int n = 1; n <= kChapterCount; ++n)
    {
        String entry("Textures2\\MainMenu");
        entry.AppendInt(n);
        entry += ".jpg-MainMenuA";
        entry.AppendInt(n);
        entry += ".dds";
        preloadList.Add(entry);
    }
    World* world = GetWorld();
    if (world != nullptr)
        for (int i = 0; i < world->GetMeshDefinitionCount(); ++i)
        {
            const String& name = world->GetMeshDefinition(i)->name;
            if (!name.StartsWith("Monster") && !name.StartsWith("Level"))
                preloadList.Add(String("Objects\\") + name);
        }
    std::string root = GetPreloadFolder().c_str();
    if (!root.empty() && root.back() != '/')
        root += '/';
    for (const std::string& name : FilesOf(root + "Textures/"))
        if ((EndsWithNoCase(name, ".jpg") || EndsWithNoCase(name, ".dds")) &&
            !StartsWithAny(name, {"Monster", "Level", "Form", "HUDBackground", "MapCity"}))
            preloadList.Add(String("Textures\\") + String(name.c_str()));
    preloadList.Add(String("Music3\\"));
    for (const std::string& name : FilesOf(root + "Sounds/"))
    {
        if (!EndsWithNoCase(name, ".ogg"))
            continue;
        if (name.find("Music") != std::string::npos)
        {
            // The three parts of the game music load together as one sequence.
            if (!StartsWithAny(name, {"GameMusic1", "GameMusic2", "GameMusic3"}))
                preloadList.Add(String("Music\\") + String(name.c_str()));
        }
        else if (name.rfind("MagicDust", 0) == 0)
            preloadList.Add(String("Sounds2\\"));
        else
            preloadList.Add(String("Sounds\\") + String(name.c_str()));
    }
    if (world != nullptr)
        for (int i = 0; i < world->GetFontDefinitionCount(); ++i)
        {
            const String& texture = world->GetFontDefinition(i)->texture;
            if (!texture.IsEmpty() && texture != "Terminal Font.dds")
                preloadList.Add(String("Textures\\") + texture);
        }
}

void GameApp::UpdatePreload()
{
    // Only once the loading screen is fully revealed.
    if (GetLevelName() != "Loading" || GetScreenFade().GetValue() != 0.0f)
        return;
    const int count = preloadList.GetCount();
    if (preloadIndex < count)
    {
        PreloadEntry(preloadList[preloadIndex]);
        ++preloadIndex;
        Form* hud = GetHudForm();
        if (auto* bar = dynamic_cast<ProgressBar*>(hud != nullptr ? hud->FindControl("ProgressBar") : nullptr))
            bar->SetProgress(float(preloadIndex) * 100.0f / float(count));
    }
    if (preloadIndex >= count)
    {
        RequestLevelByName("MainMenu");
        SetMemoryPooling(true);
    }
}

void GameApp::PreloadEntry(const String& entry)
{
    auto after = [&entry](const char* tag) { return String(entry.c_str() + std::strlen(tag)); };
    TextureManager* textures = GetTextureManager();
    SoundManager* sounds = GetSoundManager();
    auto drop = [](SoundInstance* handle)
    {
        if (handle != nullptr)
            handle->Destroy();
    };
    if (entry.StartsWith("Objects\\"))
    {
        if (MeshCache* meshes = GetMeshCache())
            meshes->Get(after("Objects\\"), String(), String());
    }
    else if (entry.StartsWith("Textures2\\"))
    {
        const std::string pair = after("Textures2\\").c_str();
        const size_t dash = pair.find('-');
        if (dash != std::string::npos && textures != nullptr)
            textures->GetTexture(String(pair.substr(0, dash).c_str()), String(pair.substr(dash + 1).c_str()));
    }
    else if (entry.StartsWith("Textures\\"))
    {
        if (textures != nullptr)
            textures->GetTextureByName(after("Textures\\"));
    }
    else if (sounds == nullptr)
        return;
    else if (entry.StartsWith("Sounds2\\"))
        drop(sounds->GetSound("MagicDust", 3, false));
    else if (entry.StartsWith("Sounds\\"))
        drop(sounds->GetSound(after("Sounds\\"), 1, false));
    else if (entry.StartsWith("Music3\\"))
        drop(sounds->GetSequenceSound("GameMusic1", "GameMusic2", "GameMusic3"));
    else if (entry.StartsWith("Music\\"))
        drop(sounds->GetSound(after("Music\\"), 1, true));
}

#pragma once
// The game object: the framework's engine with the game on top of it. It
// keeps the hero's progress through the chapters and the arena, the tutorial
// hint flags, the saved game's header and data, and joins the battle board
// and the two fighters through the battle rules (BattleRules.cpp).
// The level flow, screens, HUD and cameras come later; their calls are seams
// here that do nothing yet.

#include "common/Array.h"
#include "common/String.h"
#include "common/directx/Camera.h"
#include "engine/GameEngine.h"
#include "game/Board.h"
#include "game/BoardHost.h"
#include "game/FighterItem.h"
#include "game/GameTables.h"

#include <utility>

class Control;
class Form;
class HeroItem;
class InventoryGrid;
class Stream;
class WorldItem;
struct HintRecord;
struct Magic;
struct Monster;

class GameApp : public GameEngine, public BoardHost, public FighterHost
{
  public:
    // The tutorial flags of the saved game, in the header's order.
    enum Hint
    {
        kHintStart,
        kHintMatchSword,
        kHintMatchShield,
        kHintMatchEnergy,
        kHintMatchLife,
        kHintMatchGold,
        kHintMatchXP,
        kHintMatchMana,
        kHintAttack,
        kHintMonsterTurn,
        kHintMatch4,
        kHintWrongMove,
        kHintLevelUp,
        kHintSuperAttack,
        kHintSuperShield,
        kHintMagic,
        kHintFirstShop,
        kHintHeroInventory,
        kHintShop,
        kHintBarber,
        kHintMap,
        kHintCount
    };
    static const char* const kHintKeys[kHintCount];
    // The icon kinds the board reports runs of.
    enum IconKind
    {
        kSwordIcon,
        kLifeIcon,
        kGoldIcon,
        kXPIcon,
        kShieldIcon,
        kEnergyIcon,
        kManaIcon
    };
    // Bit 15 of a queued move: the hero's attack.
    static constexpr int kHeroMoveBit = 0x8000;
    static constexpr float kOpponentFadeRate = 1.5f;
    static constexpr float kCountUpStep = 0.25f;
    static constexpr int kCountUpControls = 6;
    static constexpr int kNewGameGold = 50;

    GameApp();
    explicit GameApp(EngineBackends backends);
    ~GameApp() override;

    bool Init(EngineWindow& window) override;
    void Update(float seconds, bool lastStep) override;
    // The level's HUD form and its monster list.
    bool OnLevelStart() override;
    // Battle levels place the hero and spawn the monster of the chapter.
    bool EnterLevel(Stream* save) override;
    void OnLevelUnloaded() override;
    // Result forms get their numbers.
    void OnFormShown(Form* form) override;
    // The result forms' "Continue" and the HUD's magic buttons.
    bool OnFormCommand(bool fromHud, const String& command) override;

    // ---- progress and the saved game
    // A new game; with `resetCounters` the chapter and arena counters too.
    void ResetProgress(bool resetCounters) override;
    // The framework's keys, then the counters, the hints and the hero.
    bool WriteSaveHeader(Stream& stream) override;
    bool ReadSaveHeader(Stream& stream) override;
    bool WriteSaveData(Stream& stream) override;
    // The board, statistics and progress GUID written by WriteSaveData; the
    // statistics are emptied when the board does not load.
    bool ReadSaveData(Stream& stream);
    String GetSaveLevelName() override;

    void LoadLevelCommon();
    const GameTables& GetGameTables() const { return tables; }
    GameTables& GetGameTables() { return tables; }
    HeroAccessory* FindAccessory(const String& name) const { return tables.FindAccessory(name); }
    const Magic* FindMagic(int id) const { return tables.FindMagic(id); }

    // ---- the battle rules (BattleRules.cpp)
    void OnMatch(int type, int length, int points) override;
    void RecordMove(FighterItem* attacker, int length, int points);
    bool HasQueuedMove(FighterItem* fighter) override;
    bool TakeQueuedMove(FighterItem* fighter, int& length, int& points) override;
    int ComputeDamage(FighterItem* attacker, int length, int points) override;
    int ComputeMagicDamage(FighterItem* caster, int damage, int fire, int ice, int poison);
    void ApplyHit(FighterItem* attacker, int damage) override;
    void ApplyMagic(FighterItem* caster, const Magic* magic) override;
    // The HUD's "HeroMagic1" to "HeroMagic4": the slot's magic, when an opponent stands.
    bool CastHeroMagic(int slot);
    void SpawnDeathEffect(float xOffset, float effectDelay, float victoryDelay) override;
    void OnOpponentFallen() override;
    void OnVictory();
    void ResetBattle(bool heroTurn, bool full);
    // The picture control shows the first frame of the texture animation (false: no control or no animation).
    bool ShowFirstFrame(Form* form, const String& controlName, const String& animationName);
    // The fight spots: a fresh fight, one the hero had lost, one whose monster
    // had fallen, or the saved fight resumed.
    void PlaceBattle();
    // The level's monster `index` (limited to the list) at x; the current one goes.
    void SpawnMonster(int index, float x);
    // After a victory: the next monster of the chapter, or the map after its boss.
    void NextMonster();
    // The numbers of a result form ("Victory", "Defeat", ...), and the bonus.
    void FillResultForm(const String& formName);
    // "Continue", "MainMenu" and "PlayAgain" of the result forms.
    bool OnResultCommand(const String& formName, const String& command);
    // The music, the glow, the "Defeat" form and the play-time statistics of one step.
    void UpdateBattleMusic(float seconds);
    // The boss's entrance once the hero's run to it is two thirds done.
    void UpdateBossEntrance();
    void StartBossEffects();
    // The fade, the victory delay and the count-up of one step.
    void UpdateBattleTimers(float seconds);
    // Both of the above, as one battle step.
    void UpdateBattle(float seconds);
    // The per-turn countdown (never armed) and the lost turn once the indicator is gone.
    void UpdateTurnTimer(float seconds);
    // The cursor hides while the board plays out a move or the opponent's turn.
    bool UpdateCursor() override;

    // ---- the fighters and the board
    HeroItem* GetHero() const { return hero; }
    FighterItem* GetOpponent() const { return opponent; }
    // The caller keeps them (the hero the game made itself is deleted).
    void SetFighters(HeroItem* newHero, FighterItem* newOpponent);
    FighterItem* GetActiveFighter();
    bool IsHeroTurn() const { return board.IsHeroTurn(); }
    Board& GetBoard() { return board; }
    const Array<int>& GetMoveQueue() const { return moveQueue; }
    int GetIconTypeCount();
    bool IsBattleLevel();
    void AddLevelMonster(const Monster* record) { levelMonsters.Add(record); }
    int GetLevelMonsterCount() const { return levelMonsters.GetCount(); }
    const Monster* GetLevelMonster(int index) const { return levelMonsters[index]; }

    // ---- counters
    int mapCityNum = 1;
    int maxCityNum = 1;
    int monsterNum = 0;
    int arenaMonsterNum = 1;
    String arenaMonsterIconName;
    int monsterHealth = 0;
    int monsterXP = 0;
    int monsterGold = 0;
    float arenaChooserDelay = 0.0f;
    bool hints[kHintCount] = {};
    const String& GetProgressGuid() const;

    bool IsFightDecided() override { return fightDecided; }
    bool IsXPBonusGiven() const { return xpBonusGiven; }
    float GetOpponentFadeRate() const { return opponentFadeRate; }
    float GetVictoryDelay() const { return victoryDelay; }
    int GetCountUpIndex() const { return countUpIndex; }
    bool AreBossEffectsStarted() const { return bossEffectsStarted; }
    // The result form's numbers in the order they are revealed ("XP_N", "Gold_N",
    // "BonusXP_N", "BonusGold_N", "TotalXP_N", "TotalGold_N"), and how many are shown.
    static const char* GetCountUpControl(int index);
    int GetResultNumber(int index) const { return resultNumbers[index]; }
    int GetRevealedCount() const { return revealed; }

    // ---- BoardHost
    // (UpdateTurnIndicator, IsTutorialTurnReady, IsAttackHintDone and
    // UpdateMatchHints: the HUD and hints, below.)
    int GetOpponentLevel() override;
    bool IsHeroAttackQueued() override;
    bool IsFormOpen() override { return GetCurrentForm() != nullptr || GetPendingForm() != nullptr; }
    const PropertySet* GetLevelSet() override { return GetCurrentLevel(); }
    int GetClientWidth() override { return GameEngine::GetClientWidth(); }
    int GetClientHeight() override { return GameEngine::GetClientHeight(); }
    World* GetWorld() override { return GameEngine::GetWorld(); }

    // ---- FighterHost
    int GetLevelInt(const char* key, int defaultValue) override;
    String GetLevelName() override;
    const GameTables* GetTables() override { return &tables; }
    // The string table's text of a key (monster names); the key itself without a World.
    WString GetString(const String& key) override;
    // The hero carries the current player's name.
    using GameEngine::GetPlayerName;
    WString GetPlayerName() override { return GameEngine::GetPlayerName(); }
    // Counted with its early-play variants in the framework's statistics.
    void RecordStatEvent(const String& name, int amount) override;
    // The hero's own grid; the HUD gives it its view.
    HeroInventory* CreateHeroInventory(HeroItem* owner) override;
    using GameEngine::ShowFormByName;
    // Without dimming; every form of the battle goes through here.
    void ShowFormByName(const String& name) override;
    // The form on screen or on its way.
    virtual String GetShownFormName();

    // ---- level flow (GameApp.cpp)
    void Release() override;
    // The hero keeps moving on a portrait form while the game is paused.
    void UpdatePaused(float seconds) override;
    bool IsMainMenu();
    // The loading screen's list and one entry of it per step.
    void BuildPreloadList();
    void UpdatePreload();
    // Loads one entry of the list through the cache its tag names.
    virtual void PreloadEntry(const String& entry);
    const Array<String>& GetPreloadList() const { return preloadList; }
    int GetPreloadIndex() const { return preloadIndex; }
    // The steps of one update, in the order they run.
    enum class UpdateStep
    {
        kEngine,
        kCreatePlayer,
        kBattleMusic,
        kFirstBattle,
        kBoard,
        kCameraFollow,
        kBattleTimers,
        kZoom,
        kHints,
        kPreload,
        kArenaChooser,
        kTurnTimer
    };
    static constexpr int kUpdateStepCount = 12;
    static constexpr int kChapterCount = 8;
    static constexpr int kMaxLevelMonsters = 15;
    virtual void RunUpdateStep(UpdateStep step, float seconds, bool lastStep);
    // The battle's or the credits' backdrop; the World owns it.
    WorldItem* GetBackgroundItem() const { return backgroundItem; }
    WorldItem* GetLowHealthGlow() const { return lowHealthGlow; }
    // The effect showing whose turn it is (placed by the HUD's turn indicator).
    ItemHandle turnIndicator = kNoItem;
    float turnTime = 0.0f;

    // ---- game view (GameView.cpp)
    // The main camera (the framework's stays reachable as GameEngine::GetCamera).
    const Camera& GetCamera() override;
    const Camera& GetPortraitCamera() const { return portraitCamera; }
    std::unique_ptr<World> CreateWorld() override;
    void ResetCameraPan();
    void SetCameraPan(float x, bool credits);
    float GetCameraPan() const { return cameraPanX; }
    void SetupPortraitCamera(Form* form, const String& controlName);
    void PreRender() override;
    void RenderScene() override;
    void RenderPortraits();
    void RenderPortrait(FighterItem* fighter, Control* control);
    // The follow spring of a battle step; the dormant zoom animation.
    void UpdateCameraFollow(float seconds, bool lastStep);
    void UpdateZoom(float seconds);
    // The two boss effects kept on the camera (slot 0 or 1; kNoItem clears).
    static constexpr int kBossEffectCount = 2;
    void SetBossEffect(int slot, ItemHandle handle);
    ItemHandle GetBossEffect(int slot) const;
    // The scene band's rows from the background definition, the client
    // height and the zoom factor: the whole height without a definition.
    void GetViewBand(bool credits, int& top, int& bottom);
    // The forms whose "Hero" or "Monster" picture shows a portrait (the screens set them).
    void SetPortraitForms(Form* form, Form* hud)
    {
        portraitForm = form;
        portraitHud = hud;
    }

    // ---- battle HUD and tooltips (GameHud.cpp)
    void UpdateHud() override { UpdateHud(true); }
    void UpdateHud(bool effects);
    void UpdateOpponentHud(bool compact);
    void UpdateTurnIndicator(bool wrongMove) override;
    void UpdateMagicSlots(bool effects);
    void UpdateMagicIcon(Form* form, int slot, int id, int mana, bool effects);
    WorldItem* SpawnEffectAtControl(Form* form, const String& controlName, const String& effect);
    void SetPanelNumber(bool heroPanel, const char* name, int value, bool effects);
    void SetPanelBar(bool heroPanel, const char* name, int value, int maximum, bool effects);
    void ShowOpponentExtraRow(int& counter, const char* element, const char* kind, int value);
    void SetControlTextIfChanged(Form* form, const String& controlName, const WString& text, bool effects);
    void SetControlTextNumber(Form* form, const String& controlName, const WString& text, int number, bool effects);
    void GetTooltipText(WString& out, Form* form, Control* control, const String& key, bool disabled) override;
    void AppendMagicTooltip(WString& text, const Magic* magic);
    void AppendTooltipLine(WString& text, const WString& line);
    void AppendTooltipString(WString& text, const String& key);
    void AppendTooltipNumber(WString& text, const String& key, int number);
    void AppendTooltipPair(WString& text, const String& key, int a, int b);
    void AppendTooltipFormatted(WString& text, const String& key, const WString& value);
    // The battle HUD form, or null when the HUD is another screen.
    Form* GetBattleHud();
    // A level's items went with the World: the twinkles and the indicator are forgotten.
    void ForgetHudEffects();
    // A decided fight: the twinkles go from the World.
    void RemoveMagicTwinkles();
    WorldItem* GetMagicTwinkle(int slot);
    ItemHandle GetTurnIndicator() const { return turnIndicator; }
    void SetTurnIndicator(ItemHandle item) { turnIndicator = item; }
    // The barber's current price, kept by the barber screen; 0 until it answers.
    virtual int GetBarberPrice();
    // An item's tooltip in a grid, written with the lines above.
    WString GetItemTooltip(const InventoryGrid& grid, const HeroAccessory& item);

    // ---- hints (GameHints.cpp)
    void ResetHints();
    // False when another form is current or the hint form is missing.
    bool ShowHint(const String& key, const String& formName);
    bool ShowHintWithArrow(const String& key, const String& formName, const Vec2& formPosition,
                           const Vec2& arrowPosition, const String& arrowEffect);
    // The one-shot hint of a flag shown with its arrow (HINT3, HINT4, HINT14,
    // HINT29, HINT30, HINT31), once and only while no form is current.
    void ShowArrowHint(Hint flag);
    void ShowHintAtCells(const String& key);
    void CloseHint();
    void LoadLevelHints();
    void ShowPlaceHint();
    void ShowNextLevelHint(bool& placeFlag);
    void UpdateMatchHints() override;
    bool TryMatchHint(int type);
    void ShowLevelUpHint() override;
    bool IsTutorialTurnReady() override;
    bool IsAttackHintDone() override { return hints[kHintAttack]; }
    // The first battle's start (the tutorial board once), then the board.
    void UpdateFirstBattle();
    // The cell highlights kept alive, the next level hint after a close.
    void UpdateHints();
    bool hintClosed = false;
    // Level entry starts the place's hints over; unloading forgets the list.
    void RestartLevelHints() { levelHintIndex = -1; }
    void ClearLevelHints() { levelHints.Clear(false); }
    const Array<HintRecord>& GetLevelHints() const { return levelHints; }
    int GetLevelHintIndex() const { return levelHintIndex; }
    // The arrow or the first cell highlight, and the second highlight.
    ItemHandle GetHintItem(int which) const { return which == 1 ? hintItem1 : hintItem2; }

    // ---- screens (GameScreens.cpp)
    bool OnKey(uint32_t message, uint32_t key, int repeat, bool previousState) override;
    bool OnMouse(uint32_t message, uint32_t keyFlags, int wheelDelta, int x, int y) override;
    void OnFormClosed(const String& name) override;
    Form* GetPortraitForm() const { return portraitForm; }
    Form* GetPortraitHud() const { return portraitHud; }
    InventoryGrid* GetShopGrid() const { return shopGrid; }
    // "Victory", "BossVictory", "Defeat", "ArenaVictory" and "ArenaDefeat".
    static bool IsResultForm(const String& name);
    // Hours, minutes and seconds of a time in milliseconds, "%02d:%02d:%02d".
    static WString FormatStatTime(int ms);

    // ---- town, map, barber, new hero, arena, hero sheet (GameTown.cpp)
    void RegisterMenuBackgrounds();
    void UpdateTown(Form* form);
    void UpdateCityMap(Form* form, bool newCity);
    void SetupBarber();
    void UpdateBarberScreen();
    // The screens' commands: true when handled, false to go on with the next rows.
    bool OnBarberCommand(const String& command);
    void InitNewHeroChoice();
    void UpdateNewHeroScreen();
    bool OnNewHeroCommand(const String& command);
    void UpdateMonsterChooser(int index, bool spawn);
    bool UpdateMonsterIcon(int slot, String& iconName);
    bool OnArenaCommand(const String& command);
    void UpdateArenaChooserDelay(float seconds);
    void UpdateHeroSheet(Form* form);
    void UpdateHudHeroSheet() override;
    void SetSheetValue(Form* form, const String& controlName, int value, int bonus, bool percent);
    // What the barber's previewed look costs, for the "BuyHairStyle" tooltip.
    int GetCurrentBarberPrice() const { return barberPrice; }

  private:
    void RemoveBattleEffects();
    void RemoveLowHealthGlow();
    bool AnyQueuedMoveKills();
    void ReleaseOpponent();
    // Out of the World; with `releaseResources` its skin and meshes leave the caches too.
    void RemoveOpponent(bool releaseResources);
    // The battle levels' hero, attached to the World under "Hero".
    void CreateHero();
    void DeleteHero();
    // The fall's fade, the victory delay and the count-up stopped.
    void StopBattleTimers();
    FighterItem* OtherFighter(FighterItem* fighter);

    GameTables tables;
    float fightDistance = 0.0f;
    float runDistance = 0.0f;
    HeroItem* hero = nullptr;
    bool ownsHero = false;
    // The opponent came from the World (SpawnMonster), which removes it.
    bool spawnedOpponent = false;
    FighterItem* opponent = nullptr;
    Board board;
    Array<int> moveQueue{320, 16};
    Array<const Monster*> levelMonsters{320, 16};
    bool fightDecided = false;
    bool xpBonusGiven = false;
    bool hitNumberSide = true;
    float opponentFadeRate = 0.0f;
    float victoryDelay = 0.0f;
    int countUpIndex = -1;
    float countUpTimer = 0.0f;
    bool bossEffectsStarted = false;
    int resultNumbers[kCountUpControls] = {};
    int revealed = 0;

    // ---- level flow
    // The HUD forms of the levels that have one of their own.
    void ShowLevelHud(const String& level);
    // The level's "Monster%i" keys in order, up to the first empty one.
    void AppendLevelMonsters(const PropertySet& level);
    // The block of the lighting definition, when it has one of that name.
    void LoadTimeOfDayIfKnown(const String& name);
    // The town's screens: the hero's pose, the sheet, the shop's wares, the barber.
    void EnterTownScreen(const String& level);
    void ReleaseBackground();
    // The folder whose "Textures" and "Sounds" the loading screen lists.
    String GetPreloadFolder();
    Array<String> preloadList{320, 16};
    int preloadIndex = 0;
    // The HUD's side of the hero's grid on the town's screens.
    std::unique_ptr<class InventoryFormView> heroGridView;
    WorldItem* backgroundItem = nullptr;
    WorldItem* lowHealthGlow = nullptr;

    // ---- game view
    Camera mainCamera;
    Camera portraitCamera;
    float cameraPanX = 0.0f;
    float cameraPanVelocity = 0.0f;
    ItemHandle bossEffects[kBossEffectCount] = {kNoItem, kNoItem};
    // The zoom animation: nothing sets a rate, so it never runs.
    float zoomRate = 0.0f;
    float zoomHold = 0.0f;
    // The scene's lists in their order and states (list 9, the boss lightning, only in the scene).
    void ReplaySceneLists(bool lightningList);
    // List 5 blended, unlit and over everything.
    void DrawOverlayList();

    // ---- battle HUD
    bool IsFormCurrent() const { return GetCurrentForm() != nullptr; }
    ItemHandle magicTwinkles[FighterItem::kMagicSlotCount] = {kNoItem, kNoItem, kNoItem, kNoItem};

    // ---- hints
    Array<HintRecord> levelHints{320, 16};
    int levelHintIndex = -1;
    ItemHandle hintItem1 = kNoItem;
    ItemHandle hintItem2 = kNoItem;

    // ---- screens
    // Over a result form or a hint, Escape would take away the only way on.
    bool IsEscapeMenuBlocked();
    void SetupPortrait(Form* form, const char* controlName);
    void UpdateSelectHeroButtons(Form* form);
    void FillHeroStatistics(Form* form);
    // The rows of a command from the HUD, then those of one from a form;
    // true when one handled it.
    bool OnHudFormCommand(const String& command);
    bool OnDialogFormCommand(const String& command);
    void DeleteShopGrid();
    Form* portraitForm = nullptr;
    Form* portraitHud = nullptr;
    InventoryGrid* shopGrid = nullptr;

    // ---- town and the other screens
    // The barber's offer, the previewed look and the look last paid for.
    Array<String> barberHair{8, 8};
    int barberHairIndex = 0;
    int barberSkin = 0;
    int barberPrice = 0;
    int boughtSkin = -1;
    HeroAccessory* boughtHair = nullptr;
    // The new hero's choice: positions in the new-hero lists, and the skin.
    int newHeroHair = 0;
    int newHeroOutfit = 0;
    int newHeroSkin = 0;
};

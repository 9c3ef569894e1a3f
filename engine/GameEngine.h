#pragma once
// The framework's base of the game object: it owns every engine service from
// Init to Release (graphics, resources, sounds, textures, meshes, camera,
// time of day, world), reads Game.def, and answers the world's, the forms'
// and the lighting's questions about them. The window's messages come through
// WindowGame. Release is safe to call again and after a failed Init.
// Levels and forms, the frame tick, the fades and the frame's composition:
// GameEngineFrame.cpp.

#include "common/AnimatedValue.h"
#include "common/FrameTimer.h"
#include "common/directx/Graphics.h"
#include "common/directx/Light.h"
#include "common/directx/TextEngine.h"
#include "common/directx/TexturedQuad.h"
#include "engine/FrameClock.h"
#include "engine/GameDef.h"
#include "engine/HighScores.h"
#include "engine/Prefs.h"
#include "engine/Saves.h"
#include "engine/Statistics.h"
#include "engine/WindowGame.h"
#include "forms/FormHost.h"
#include "world/ParticleItem.h"
#include "world/WorldEngine.h"

#include <functional>
#include <memory>
#include <vector>

class Button;
class Camera;
class Form;
class GraphicsWindow;
class MeshCache;
class ResourceSystem;
class SoundManager;
class Static;
class Stream;
class TextureManager;
class World;
class WorldItem;
class WorldTimeOfDay;

namespace platform
{
class SoundDevice;
class Window;
}

// Where the services come from: the real ones by default; tests put the null
// graphics and sound devices and a content folder of their own in place.
struct EngineBackends
{
    GraphicsSystem::DriverFactory graphicsDriver;                                       // none: OpenGL
    std::function<std::unique_ptr<GraphicsWindow>(EngineWindow& window)> graphicsWindow; // none: the platform window's
    Graphics::SleepFunction graphicsSleep;                                               // none: the real sleep
    std::function<std::unique_ptr<platform::SoundDevice>()> soundDevice;                 // none: the default device
    std::function<bool(int& width, int& height)> desktopSize;                            // none: the first display's
    FrameTimer::ClockFunction clock;    // none: the real millisecond clock (with `sleep`)
    FrameTimer::SleepFunction sleep;    // none: the real sleep
    String language;    // empty: the INI file's
    String contentRoot; // empty: the program folder
    // Where the player files go (empty: the per-user folder, the shared "High.score").
    String saveFolder;
    String highScoreFile;
    // The integrity value Game.def and World.def must give.
    uint32_t definitionCheck = GetShippedDefinitionCheck();
    // Whether a key is held now, by virtual-key code (none: the keyboard's).
    std::function<bool(uint32_t virtualKey)> keyHeld;
};

// Fade speeds (per second, both ways) and the level a dimmed screen stops at.
constexpr float kScreenFadeSpeed = 3.25f;
constexpr float kFormFadeSpeed = 6.5f;
constexpr float kDimmedFade = 200.0f / 255.0f;
// A pending level starts on the tick whose screen fade, before its advance,
// had reached this.
constexpr float kSwitchFade = 0.99f;
constexpr float kSplashSeconds = 3.0f;
constexpr uint32_t kFrameTimerId = 1001;

class GameEngine : public WindowGame, public WorldEngine
{
  public:
    GameEngine();
    explicit GameEngine(EngineBackends backends);
    ~GameEngine() override;
    GameEngine(const GameEngine&) = delete;
    GameEngine& operator=(const GameEngine&) = delete;

    // Releases what an earlier Init made, then creates the services in
    // order and reads Game.def and the world's definitions. False when the
    // graphics device cannot be made (nothing after it is created).
    bool Init(EngineWindow& window) override;
    void Release() override;

    // ---- the window's messages
    // Renders (unless the start-up flow runs), then asks for the next frame.
    int OnPaint() override;
    // The background is never erased.
    int OnEraseBackground(uintptr_t wParam) override;
    void OnShowWindow(uintptr_t wParam, intptr_t lParam) override;
    void OnKillFocus(uintptr_t wParam) override;
    void OnSetFocus(uintptr_t wParam) override;
    int OnSize(uint32_t type, int width, int height) override;
    int OnSetCursor(uintptr_t wParam, int hitTest, int mouseMessage) override;
    // Input restarts the idle time; mouse messages go to the current form,
    // else the HUD form.
    bool OnKey(uint32_t message, uint32_t key, int repeat, bool previousState) override;
    bool OnChar(uint32_t character, int repeat, bool previousState) override;
    bool OnMouse(uint32_t message, uint32_t keyFlags, int wheelDelta, int x, int y) override;
    // Timer 1001 runs a frame; other timers are not the engine's.
    bool OnTimer(uint32_t id) override;
    // Asks for the next frame: posts the frame tick unless one is queued.
    void OnIdle() override;
    void OnFormCommandMessage() override;

    // ---- start-up flow and levels
    // Covers the screen, starts the first level ("Splash", "Loading",
    // "MainMenu", else the first that is not "LevelCommon"), begins it and
    // posts the first frame tick.
    void StartupFlow() override;
    // Pauses, then neither paused nor active: input and frames stop.
    void Suspend() override;
    // Ignored while a switch is pending; the switch completes in the frame
    // tick once the screen is covered.
    void RequestLevel(PropertySet* level);
    void RequestLevelByName(const String& name);
    bool StartLevel(PropertySet* level);
    void BeginLevel();
    bool UnloadLevel();
    void SetSaveOnUnload(bool on) { saveOnUnload = on; }
    bool IsSwitchPending() const { return switchPending; }
    PropertySet* GetPendingLevel() const { return pendingLevel; }

    // ---- frame
    // One frame: measure and cap the rate, advance the fades, complete a
    // pending level switch, update in steps, ask for a paint.
    void FrameTick() override;
    virtual void Update(float seconds, bool flag);
    virtual void UpdatePaused(float) {}

    // ---- pause and input routing
    // Pause and Resume act only on an active engine and change the flag
    // before the pause form is shown or closed (which pauses and resumes).
    bool HasPauseForm() const override { return pauseForm != nullptr; }
    void Pause() override;
    virtual void Resume();
    bool IsPaused() const { return paused; }
    bool IsActive() const { return active; }
    void SetPauseForm(Form* form) { pauseForm = form; }
    Form* GetPauseForm() const { return pauseForm; }
    // Every level request: no pause or mouse-leave form, and not paused.
    void ClearPauseForms();
    // The pause forms "GamePaused" and "GamePausedMouseLeave".
    void UsePauseForms();
    void SetEscapeForm(Form* form, bool enabled)
    {
        escapeForm = form;
        escapeEnabled = enabled;
    }
    Form* GetEscapeForm() const { return escapeForm; }
    bool IsEscapeFormEnabled() const { return escapeEnabled; }
    void CaptureMouse(bool on);
    bool IsCapturingMouse() const { return capturingMouse; }
    void TrackMouseLeave();
    bool CallUpdateCursor() { return UpdateCursor(); }
    // A game's own cursor rule: shows or hides it, and mouse input follows.
    void ShowGameCursor(bool shown);
    bool IsCursorShown() const { return cursorShown; }
    float GetIdleTime() const { return idleTime; }
    void ResetIdleTime() { idleTime = 0.0f; }
    // The left and right Shift, Control and Alt keys are told apart.
    bool IsKeyHeld(uint32_t virtualKey) const;

    // ---- forms
    Form* FindForm(const String& name) const;
    int GetFormCount() const { return int(forms.size()); }
    // Shows the form (none closes the current one); a current form fades out
    // first and the new one follows when it has gone. With `dim` the scene
    // behind is darkened and the game paused.
    void ShowForm(Form* form, bool dim);
    void ShowFormByName(const String& name, bool dim);
    void SetHudForm(Form* form);
    void ShowHudFormByName(const String& name);
    void SetMessageForm(Form* form);
    void ShowMessageFormByName(const String& name);
    void SetMouseLeaveForm(Form* form);
    // Remembers the command and posts the form-command message.
    void PostFormCommand(Form* form, const String& command);
    Form* GetHudForm() const { return hudForm; }
    Form* GetCurrentForm() const { return currentForm; }
    Form* GetPendingForm() const { return pendingForm; }
    Form* GetMessageForm() const { return messageForm; }
    Form* GetMouseLeaveForm() const { return mouseLeaveForm; }
    FormHost& GetFormHost() { return formLink; }

    // ---- fades and composition
    // Reveal goes to 0 (200/255 when dim) and acts only above that; cover
    // goes to 1 (200/255 when dim) from either side.
    void FadeScreen(bool reveal, bool dim);
    void FadeForm(bool in);
    void ResetFades();
    void UpdateFadeOverlay();
    const AnimatedValue& GetScreenFade() const { return screenFade; }
    const AnimatedValue& GetFormFade() const { return formFade; }
    float GetOverlayFade() const { return formFade.GetValue(); }
    bool IsOverlayDirty() const { return overlayDirty; }
    bool IsInStartupFlow() const { return inStartupFlow; }

    // Renders when the graphics exist and the start-up flow is not running.
    void RenderIfReady();
    // A lost device is reset first (nothing drawn while it cannot be).
    void Render();
    virtual void OnDeviceLost();
    virtual void OnDeviceReset();
    virtual void PreRender() {}
    virtual void RenderScene();
    virtual void DrawSceneLists();
    virtual void RenderShadows();
    virtual void DrawFadeOverlay();
    void SetOpaqueStates(bool lighting);
    void SetBlendedStates(bool lighting, int zBias);
    // The colour each frame is cleared to.
    void SetClearColour(Color colour) { clearColour = colour; }
    Color GetClearColour() const { return clearColour; }
    int GetFrameCount() const { return frameCount; }
    void GetFrameRateFigures(float& lastGroup, float& average) const;

    // ---- 2D zoom and the camera
    void SetZoom(float factor);
    void SetViewOffset(const Vec2& offset);
    float GetZoom() const { return zoom; }
    // p = centre + (p - centre) x zoom + offset.
    void ZoomPoint(Vec2& point) override;
    void ZoomVertex(Vec2& position);
    void PlaceCamera(const Vec3& position, const Vec3& lookAt, float fieldOfView);
    static void SetCameraView(Camera& camera, const Vec3& position, const Vec3& lookAt, float fieldOfView,
                              float nearPlane, float farPlane, float aspect);

    // ---- hooks of the game
    // The world the engine owns (a plain World here).
    virtual std::unique_ptr<World> CreateWorld();
    // Multithreaded off, software vertex processing on, vsync off, one back
    // buffer, 800 x 600; the windowed flag is left as it is.
    virtual void GetDefaultDisplaySettings(DisplaySettings& settings);
    virtual bool OnLevelStart() { return true; }
    // The level's music; the splash levels show their form as HUD and run a timer.
    virtual bool EnterLevel(Stream* save);
    virtual void OnLevelUnloaded() {}
    // Fills the framework's forms as they open.
    virtual void OnFormShown(Form* form);
    virtual void OnFormClosed(const String&) {}
    virtual bool OnFormCommand(bool fromHud, const String& command);
    // The arrow while paused or while the mouse is not captured, else no cursor.
    virtual bool UpdateCursor();
    virtual void GetTooltipText(WString& out, Form* form, Control* control, const String& key, bool disabled);

    // Level access (names compare exactly).
    PropertySet* FindLevel(const String& name) const { return levels.Find(name); }
    int GetLevelCount() const { return levels.GetCount(); }
    PropertySet* GetLevel(int index) const { return levels.Get(index); }
    PropertySet* GetCurrentLevel() const { return currentLevel; }

    // WorldEngine (the lighting asks the same through a link of its own).
    ResourceSystem* GetResourceSystem() override { return resources.get(); }
    TextureManager* GetTextureManager() override { return textures.get(); }
    MeshCache* GetMeshCache() override { return meshes.get(); }
    SoundManager* GetSoundManager() override { return sounds.get(); }
    // None before Init.
    Graphics* GetGraphics() override { return graphics; }
    const Camera& GetCamera() override;
    bool IsMipMapTestEnabled() const override { return mipMapTest; }
    bool IsSideScrollMode() const override { return settings.sideScrollMode; }
    float GetZScaleStart() const override { return settings.zScaleStart; }
    float GetZScaleRate() const override { return settings.zScaleRate; }
    // None while there is no graphics holder.
    TextEngine* GetTextEngine() override { return graphics && textures ? &textLink : nullptr; }

    GraphicsSystem* GetGraphicsSystem() const { return graphicsSystem.get(); }
    World* GetWorld() const { return world.get(); }
    WorldTimeOfDay* GetTimeOfDay() const { return timeOfDay.get(); }
    EngineWindow* GetWindow() const { return window; }
    const GameSettings& GetGameSettings() const { return settings; }
    const DisplaySettings& GetDisplaySettings() const { return displaySettings; }
    // The display settings' size, never the live window's.
    int GetClientWidth() const { return displaySettings.width; }
    int GetClientHeight() const { return displaySettings.height; }
    bool IsSmallDesktop() const { return smallDesktop; }
    void SetMipMapTest(bool on) { mipMapTest = on; }

    // ---- form helpers and menu commands
    // The setters skip a missing form or control; text, number and
    // visibility act on statics only, the disabled look on buttons only.
    void SetControlText(Form* form, const String& name, const WString& text);
    // The text followed by the number with thousands separators.
    void SetControlNumberText(Form* form, const String& name, const WString& text, int number);
    void SetControlNumber(Form* form, const String& name, int number);
    void SetControlVisible(Form* form, const String& name, bool visible);
    void SetButtonDisabled(Form* form, const String& name, bool disabled);
    void SetControlAlpha(Form* form, const String& name, float alpha);
    // A particle effect at the control's centre, in units of the client area.
    WorldItem* SpawnEffectAtControl(Form* form, const String& name, const String& effect);
    void SetHudText(const String& name, const WString& text) { SetControlText(hudForm, name, text); }
    void SetHudNumberText(const String& name, const WString& text, int number)
    {
        SetControlNumberText(hudForm, name, text, number);
    }
    void SetHudNumber(const String& name, int number) { SetControlNumber(hudForm, name, number); }
    void SetHudControlVisible(const String& name, bool visible) { SetControlVisible(hudForm, name, visible); }
    void SetHudButtonDisabled(const String& name, bool disabled) { SetButtonDisabled(hudForm, name, disabled); }
    void SetHudControlAlpha(const String& name, float alpha) { SetControlAlpha(hudForm, name, alpha); }
    WorldItem* SpawnEffectAtHudControl(const String& name, const String& effect)
    {
        return SpawnEffectAtControl(hudForm, name, effect);
    }
    void SetFormText(const String& name, const WString& text) { SetControlText(currentForm, name, text); }
    void SetFormNumberText(const String& name, const WString& text, int number)
    {
        SetControlNumberText(currentForm, name, text, number);
    }
    void SetFormNumber(const String& name, int number) { SetControlNumber(currentForm, name, number); }
    void SetFormControlVisible(const String& name, bool visible) { SetControlVisible(currentForm, name, visible); }
    void SetFormButtonDisabled(const String& name, bool disabled) { SetButtonDisabled(currentForm, name, disabled); }
    void SetFormControlAlpha(const String& name, float alpha) { SetControlAlpha(currentForm, name, alpha); }
    WorldItem* SpawnEffectAtFormControl(const String& name, const String& effect)
    {
        return SpawnEffectAtControl(currentForm, name, effect);
    }
    // "1,234,567"; numbers below 1000, negative ones too, plainly.
    static WString FormatThousands(int number);
    // The pop-up fades in once the delay has run out; a shown one fades out
    // first. The empty text clears it.
    void ShowMessage(const WString& text, float delay);
    void ShowMessageByKey(const String& key, float delay);
    // Below right of the point, pulled inside the client area.
    void PlaceMessageAt(int x, int y);
    void PlaceMessageNear3D(const Vec3& point);
    // One update step of the pop-up's delay and fade.
    void UpdateMessage(float seconds);
    const AnimatedValue& GetMessageTween() const { return messageTween; }
    float GetMessageDelay() const { return messageDelay; }
    void SetGreetingControls(const String& textName, const String& panelName);
    void SetSoundMute(bool mute);
    void RecordWorldParticles();
    void RemoveNewWorldParticles();

    // ---- player screens and preferences, as the menu commands and the
    // input routing call them (defined with the profiles)
    // Enter posts "Done" once the form has faded in.
    bool OnCreatePlayerKey(uint32_t key);
    // Backspace, or a character appended to "PlayerName" of the current form.
    bool EditPlayerName(uint32_t character);
    bool SavePrefs();

  protected:
    // Reads one entry of Game.def's "Forms" block: the form found by name or
    // made, then its definition.
    virtual bool ReadForm(const String& name, Stream& stream);

    // Preferences the sound manager starts with.
    bool soundMute = false;
    float soundVolume = 0.9f;
    float musicVolume = 0.8f;

  private:
    // The lighting's view of the engine: its GetCamera answers a pointer.
    class TimeOfDayLink : public TimeOfDayOwner
    {
      public:
        explicit TimeOfDayLink(GameEngine& owner) : engine(owner) {}
        Graphics* GetGraphics() override { return engine.GetGraphics(); }
        ResourceSystem* GetResourceSystem() override { return engine.GetResourceSystem(); }
        TextureManager* GetTextureManager() override { return engine.GetTextureManager(); }
        const Camera* GetCamera() override { return engine.camera.get(); }

      private:
        GameEngine& engine;
    };
    // Laid-out text's view: asked only while the graphics and textures exist.
    class TextLink : public TextEngine
    {
      public:
        explicit TextLink(GameEngine& owner) : engine(owner) {}
        Graphics& GetGraphics() override { return *engine.graphics; }
        TextureManager& GetTextureManager() override { return *engine.textures; }
        // Screen text belongs to the 2D layer: the framework's camera, never the game's.
        const Camera& GetCamera() override { return engine.GameEngine::GetCamera(); }
        void ZoomVertex(Vec2& position) override { engine.ZoomVertex(position); }

      private:
        GameEngine& engine;
    };
    // The forms' view of the engine.
    class FormLink : public FormHost
    {
      public:
        explicit FormLink(GameEngine& owner) : engine(owner) {}
        int GetClientWidth() override { return engine.GetClientWidth(); }
        int GetClientHeight() override { return engine.GetClientHeight(); }
        // Forms lay out in the framework camera's viewport, the whole client area.
        const Camera& GetCamera() override { return engine.GameEngine::GetCamera(); }
        Graphics* GetGraphics() override { return engine.GetGraphics(); }
        World* GetWorld() override { return engine.GetWorld(); }
        TextEngine& GetTextEngine() override { return engine.textLink; }
        void ZoomPoint(Vec2& point) override { engine.ZoomPoint(point); }
        Point GetCursorPosition() override;
        void GetTooltipText(WString& out, Form* form, Control* control, const String& key, bool disabled) override
        {
            engine.GetTooltipText(out, form, control, key, disabled);
        }
        void ShowMessage(const WString& text, float delay) override { engine.ShowMessage(text, delay); }
        void PlaceMessageAt(int x, int y) override { engine.PlaceMessageAt(x, y); }
        void PostFormCommand(Form* form, const String& command) override { engine.PostFormCommand(form, command); }

      private:
        GameEngine& engine;
    };

    bool DesktopIsSmall() const;
    // The form's control of that name when it is a static, or a button.
    static Static* FindStaticControl(Form* form, const String& name);
    static Button* FindButtonControl(Form* form, const String& name);
    // The window's platform side (none in tests) and its focus.
    platform::Window* GetPlatformWindow() const;
    // Windowed or full screen through a device reset; the old mode again when
    // the new one cannot be made.
    void SwitchFullScreen(bool windowed);
    // The menu commands' steps: the player screens read again, and the way
    // on once a player is chosen.
    void RefreshPlayer();
    void ContinueFlow();
    void MakePlayerCurrent(const WString& name);
    void FillHighScores(Form* form);
    bool WindowHasFocus() const;
    // The current form off screen, its name to OnFormClosed.
    void CloseCurrentForm();
    // The text cursor of the player-name forms changes visibility every half second.
    void BlinkNameCursor(float seconds);

    EngineBackends backends;
    float speedFactor = 1.0f;
    Color clearColour{0xFF000000u};
    float idleTime = 0.0f;
    LevelTable levels;
    std::vector<std::unique_ptr<Form>> forms;
    HashMap<String, Form*> formsByName{17};
    bool saveOnUnload = false;
    GameSettings settings;
    std::unique_ptr<World> world;
    std::unique_ptr<WorldTimeOfDay> timeOfDay;
    // Form slots (the forms belong to `forms`).
    Form* hudForm = nullptr;
    Form* messageForm = nullptr;
    Form* currentForm = nullptr;
    Form* pendingForm = nullptr;
    Form* escapeForm = nullptr;
    Form* pauseForm = nullptr;
    Form* mouseLeaveForm = nullptr;
    bool commandFromHud = false;
    String command;
    // The pop-up message.
    float messageDelay = 0.0f;
    AnimatedValue messageTween;
    WString queuedMessage;
    bool particlesRecorded = false;
    String greetingText;
    String greetingPanel;
    // A new player's name refused at "Done", shown again when the form reopens.
    WString rejectedPlayerName;
    bool rejectedNameInvalid = false;
    // The player before the select-player screen opened, for "Cancel".
    WString rememberedPlayer;
    bool escapeEnabled = false;
    bool capturingMouse = false;
    // Whether the last cursor update showed the arrow.
    bool cursorShown = true;
    AnimatedValue screenFade;
    AnimatedValue formFade;
    TexturedQuad fadeOverlay;
    bool overlayDirty = true;
    PropertySet* currentLevel = nullptr;
    bool switchPending = false;
    PropertySet* pendingLevel = nullptr;
    FrameClock frameClock;
    FrameTimer::SleepFunction sleep;
    float lastFrameTime = 0.0f;
    int frameCount = 0;
    float groupStart = 0.0f;
    float groupDuration = 0.0f;
    bool inStartupFlow = false;
    bool active = false;
    bool paused = false;
    bool mipMapTest = false;
    float splashTimer = 0.0f;
    float cursorBlink = 0.0f;
    std::unique_ptr<GraphicsSystem> graphicsSystem;
    std::unique_ptr<GraphicsWindow> graphicsWindow;
    Graphics* graphics = nullptr;
    DisplaySettings displaySettings;
    bool smallDesktop = false;
    std::unique_ptr<ResourceSystem> resources;
    std::unique_ptr<TextureManager> textures;
    std::unique_ptr<SoundManager> sounds;
    std::unique_ptr<MeshCache> meshes;
    float zoom = 1.0f;
    Vec2 viewOffset{0.0f, 0.0f};
    std::unique_ptr<Camera> camera;
    EngineWindow* window = nullptr;
    TimeOfDayLink timeOfDayLink{*this};
    TextLink textLink{*this};
    FormLink formLink{*this};



    // ---- profiles, saves, preferences and high scores (GameEngineProfiles.cpp)
  public:
    // Puts a written file in place; none: through a temporary renamed over it.
    void SetFileReplacer(FileReplacer replacer) { fileReplacer = std::move(replacer); }
    String GetSaveFolder() const;
    // The save folder, the player, the suffix and the extension; empty when nobody plays.
    String GetPlayerFilePath(const String& suffix, const char* extension) const;
    // The sorted list from the "*.save" files; the newest file's player is current.
    bool ScanProfiles();
    int InsertProfileName(const WString& name);
    const std::vector<WString>& GetProfiles() const { return profiles; }
    int GetProfileIndex() const { return profileIndex; }
    int GetFirstProfileRow() const { return firstProfileRow; }
    const WString& GetPlayerName() const { return playerName; }
    // Closes an open save first; the empty name is nobody.
    void SetPlayerName(const WString& name);

    // A save opened for writing is collected in memory and put over the old
    // file by CloseSave, which answers whether every step succeeded.
    bool OpenSave(bool forReading, const String& suffix);
    bool CloseSave();
    Stream* GetSaveStream() const { return saveStream.get(); }
    bool CreateSave(const String& suffix);
    bool SaveGame();
    bool LoadSaves();
    bool LoadSave(const String& suffix);
    bool DeleteSave(const String& suffix);
    bool DeleteBaseSave() { return DeleteSave(String()); }
    // The game adds its own keys after the framework's.
    virtual bool WriteSaveHeader(Stream& stream);
    virtual bool ReadSaveHeader(Stream& stream);
    virtual String GetSaveSuffix() { return String(); }
    virtual String GetSaveLevelName() { return String(); }
    virtual bool WriteSaveData(Stream&) { return true; }
    virtual void ResetProgress(bool) { continueLevel = nullptr; }
    PropertySet* GetContinueLevel() const { return continueLevel; }
    // A new game at the level: without a player "CreatePlayer" asks for one
    // first, with a save to continue "ContinueGame" asks; else the level starts.
    void StartNewGame(PropertySet* level);
    // Requests the saved game's level (not saving the level left); false when there is none.
    bool ContinueSavedGame();
    // True unless the save opens and names a level to continue.
    bool HasNoLevelToContinue(const String& suffix);

    bool LoadPrefs();
    bool DeletePrefs();
    Preferences GetPreferences() const;
    bool IsSoundMuted() const { return soundMute; }
    float GetSoundVolume() const { return soundVolume; }
    float GetMusicVolume() const { return musicVolume; }
    bool IsWindowedPreferred() const { return preferWindowed; }

    // Empty when the folders are wanted and cannot be made.
    String GetHighScorePath(bool createFolders) const;
    void LoadHighScores();
    bool SaveHighScores();
    bool AddHighScore(const String& level, int score);
    const HighScoreTable& GetHighScores() const { return highScores; }

    WString GetPlayerNameText() const;
    // The "Cursor" control stands right after the centred name.
    void SetPlayerNameText(const WString& text);
    // Only on "SelectPlayer": the four rows, the sliders, the delete button,
    // and the selected player becomes current.
    void UpdateSelectPlayerList(int selection, int firstRow);

    // ---- statistics
    Statistics& GetStats() { return stats; }
    String GetStat(const String& key) const { return stats.Get(key); }
    int GetStatInt(const String& key) const { return stats.GetInt(key); }
    void SetStat(const String& key, const String& value) { stats.Set(key, value); }
    void SetStatInt(const String& key, int value) { stats.SetInt(key, value); }
    void AddStat(const String& key, int amount) { stats.Add(key, amount); }
    void RecordStat(const String& key, int sample);
    int GetStatAverage(const String& key) const { return stats.GetAverage(key); }
    String FormatStats() const { return stats.Format(); }
    bool WriteStatsFile();
    // "PlayTime" (and its variants) while the last input is at most three minutes old.
    void RecordPlayTime(float seconds);

  private:
    FileReplacer fileReplacer;
    std::vector<WString> profiles;
    int profileIndex = 0;
    int firstProfileRow = 0;
    WString playerName;
    std::unique_ptr<Stream> saveStream;
    String saveWritePath;
    bool saveWriteOk = true;
    PropertySet* continueLevel = nullptr;
    bool preferWindowed = false;
    HighScoreTable highScores;
    Statistics stats;

    // ---- music channels (GameEngineMusic.cpp)
  public:
    // Fades the channels that do not hold this music and starts it on the one
    // that does, else on a silent one. "*Current*" changes nothing; "*None*"
    // fades all and forgets the current music.
    void SetMusic(const String& name);
    // True when the channel does not hold the music (it then fades down).
    bool FadeMusicChannel(ParticleItem& channel, const String& name);
    void StartMusicChannel(ParticleItem& channel, const String& name);
    void UpdateMusicChannel(ParticleItem& channel, float seconds);
    void StopMusicChannel(ParticleItem& channel);
    void UpdateMusic(float seconds);
    void StopMusic();
    // Other music starts fading while the screen covers for the level.
    void ApplyLevelMusic(PropertySet* level);
    const String& GetCurrentMusic() const { return currentMusic; }
    ParticleItem& GetMusicChannel(int index) { return musicChannels[index]; }

  private:
    static bool ChannelHolds(const ParticleItem& channel, const String& name);
    ParticleItem musicChannels[3];
    String currentMusic;
};

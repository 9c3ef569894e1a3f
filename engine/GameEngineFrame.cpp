// GameEngine's levels and forms, its frame tick, fades and frame composition.

#include "engine/GameEngine.h"

#include "common/ResourceSystem.h"
#include "common/directx/Camera.h"
#include "common/directx/MeshCache.h"
#include "common/directx/ShadowVolume.h"
#include "common/directx/SoundManager.h"
#include "common/directx/Texture.h"
#include "common/directx/WorldTimeOfDay.h"
#include "engine/EngineWindow.h"
#include "forms/Form.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "world/World.h"
#include "world/WorldItem.h"

namespace
{
// The overlay's vertices: position with rhw, diffuse, specular.
const VertexFormat& OverlayFormat()
{
    return VertexFormat::Table[0];
}
constexpr int kOverlayDiffuseOffset = 16;
// Where a form fade-out that has nothing left to fall starts.
constexpr float kFormFadeHair = 1.0e-6f;
// The World's list of the items it renders (flag bit 16).
constexpr int kWorldRenderingList = 4;
const Vec3 kUp{0.0f, 1.0f, 0.0f};

// EnterLevel shows a HUD form of the level's own name for these levels.
bool IsSplashWithForm(const String& name)
{
    return name == "Splash" || name == "SplashPortal" || name == "SplashPortal2";
}
} // namespace

// ---------------------------------------------------------------- start-up flow and levels

void GameEngine::StartupFlow()
{
    // Keeps RenderIfReady from drawing while the first level is being set up, should a paint
    // arrive in the meantime.
    inStartupFlow = true;
    // Starts fully black, the state from which BeginLevel reveals the level.
    screenFade.SetConstant(1.0f);
    formFade.SetConstant(0.0f);
    // Game.def was refused at Init when it has no level to start.
    if (world && levels.GetCount() > 0)
    {
        if (PropertySet* first = levels.FindStartup())
            StartLevel(first);
    }
    BeginLevel();
    inStartupFlow = false;
    if (window)
        window->PostUnlessQueued(platform::kMsgFrameTick);
}

// Loads nothing yet: it notes the level and starts the fade to black. FrameTick makes the switch
// once the screen is dark. The first request wins, since later ones are dropped while
// switchPending is set, and a null level is ignored.
void GameEngine::RequestLevel(PropertySet* level)
{
    if (switchPending || !level)
        return;
    pendingLevel = level;
    ApplyLevelMusic(level);
    escapeForm = nullptr;
    ClearPauseForms();
    FadeScreen(false, false);
    switchPending = true;
}

void GameEngine::RequestLevelByName(const String& name)
{
    if (PropertySet* level = FindLevel(name))
        RequestLevel(level);
}

// The first half of a level change; BeginLevel has to follow, as in StartupFlow and FrameTick.
bool GameEngine::StartLevel(PropertySet* level)
{
    // Unloading comes first because it saves the old level and then sets currentLevel to null,
    // which would wipe out a level assigned earlier.
    if (!UnloadLevel())
        return false;
    currentLevel = level;
    switchPending = false;
    pendingLevel = nullptr;
    // The level sets of Game.def carry no map name: no map is loaded.
    if (level && sounds)
    {
        // A level without this property keeps the rate that was set before it.
        if (!level->Get("Sound2DPanRate").IsEmpty())
            sounds->SetSound2DPanRate(level->GetFloat("Sound2DPanRate"));
        if (!level->Get("Sound3DPanRate").IsEmpty())
            sounds->SetSound3DPanRate(level->GetFloat("Sound3DPanRate"));
    }
    return OnLevelStart();
}

void GameEngine::BeginLevel()
{
    idleTime = 0.0f;
    active = true;
    // The level starts out as paused so that Resume has a state to change; the other path clears
    // the flag before Pause for the same reason.
    paused = true;
    // The game reads its part of the save on every level start.
    if (OpenSave(true, GetSaveSuffix()) && !ReadSaveHeader(*saveStream))
        CloseSave();
    // The stream is only lent to EnterLevel. It is closed straight afterwards, so the pointer must
    // not be kept.
    const bool entered = EnterLevel(saveStream.get());
    CloseSave();
    if (screenFade.GetValue() != 1.0f)
        screenFade.SetConstant(1.0f);
    // A level that was entered is revealed completely, while one that was not stays dimmed and
    // paused.
    FadeScreen(true, !entered);
    if (entered)
        Resume();
    else
    {
        paused = false;
        Pause();
    }
    UpdateCursor();
    frameClock.SetTargetRate(kDefaultFrameRate);
    // Restarted after loading, so the time spent on it does not reach the first frame as one huge
    // step. The counters below start over with the clock, as they are measured against it.
    frameClock.Restart();
    lastFrameTime = 0.0f;
    frameCount = 0;
    groupStart = 0.0f;
    groupDuration = 0.0f;
}

bool GameEngine::EnterLevel(Stream*)
{
    SetMusic(currentLevel ? currentLevel->Get("Music") : String());
    if (currentLevel && IsSplashWithForm(currentLevel->GetName()))
    {
        ShowHudFormByName(currentLevel->GetName());
        // A splash level has no progress to keep, so UnloadLevel skips the save when it ends.
        saveOnUnload = false;
        splashTimer = kSplashSeconds;
    }
    return true;
}

bool GameEngine::UnloadLevel()
{
    // The save is written before the items are cleared and while currentLevel is still set.
    if (saveOnUnload && currentLevel)
        SaveGame();
    OnLevelUnloaded();
    if (world)
        world->ClearItems();
    SetHudForm(nullptr);
    ShowForm(nullptr, true);
    SetMessageForm(nullptr);
    escapeForm = nullptr;
    pauseForm = nullptr;
    SetMouseLeaveForm(nullptr);
    currentLevel = nullptr;
    return true;
}

// ---------------------------------------------------------------- input

Point GameEngine::FormLink::GetCursorPosition()
{
    int x = 0;
    int y = 0;
    if (engine.window)
    {
        if (platform::Window* platformWindow = engine.window->GetMainWindow().GetPlatformWindow())
            platformWindow->GetMousePosition(x, y);
    }
    return Point(x, y);
}

void GameEngine::GetTooltipText(WString& out, Form*, Control*, const String& key, bool)
{
    out = world ? world->GetString(key) : WString();
}

// ---------------------------------------------------------------- forms

void GameEngine::CloseCurrentForm()
{
    // currentForm must not be null. It is cleared before Reset and OnFormClosed, so code called
    // from them finds no open form, and a ShowForm made there opens its form directly instead of
    // queueing it.
    Form* closed = currentForm;
    currentForm = nullptr;
    closed->Reset();
    OnFormClosed(closed->GetName());
}

// With no form open, this opens the given one, or resumes the game for null. With one open, it
// starts the fade-out and stores the successor; UpdateFadeOverlay closes the old form when it has
// faded and calls ShowForm again. A caller therefore cannot count on currentForm being the new
// form on return.
void GameEngine::ShowForm(Form* form, bool dim)
{
    if (currentForm)
    {
        RemoveNewWorldParticles();
        if (screenFade.GetValue() == 1.0f)
        {
            // Covered: the switch needs no fade.
            CloseCurrentForm();
            ShowForm(form, dim);
            return;
        }
        // Asking again for the form already waiting does not restart the fade-out.
        if (!form || form != pendingForm)
        {
            FadeForm(false);
            pendingForm = form;
        }
        // With no successor the dimming is lifted together with the form; otherwise the screen
        // stays dim between the two.
        if (!pendingForm)
            FadeScreen(true, false);
    }
    else
    {
        currentForm = form;
        if (form)
        {
            // The empty text dismisses a pop-up that is still showing.
            ShowMessage(WString(), 0.0f);
            if (dim)
                Pause();
            form->Attach(&formLink);
            OnFormShown(form);
            FadeForm(true);
            if (dim)
                FadeScreen(false, true);
        }
        else
            Resume();
    }
    UpdateCursor();
}

void GameEngine::ShowFormByName(const String& name, bool dim)
{
    ShowForm(FindForm(name), dim);
}

// The HUD form is swapped at once, without the fade and the waiting that current forms go through.
void GameEngine::SetHudForm(Form* form)
{
    if (hudForm)
    {
        Form* closed = hudForm;
        hudForm = nullptr;
        closed->Reset();
        OnFormClosed(closed->GetName());
    }
    hudForm = form;
    if (form)
    {
        form->Attach(&formLink);
        form->SetAlpha(1.0f);
        OnFormShown(form);
    }
}

void GameEngine::ShowHudFormByName(const String& name)
{
    SetHudForm(FindForm(name));
}

void GameEngine::SetMouseLeaveForm(Form* form)
{
    // A change of the mouse-leave form also closes the previous one if it is still open.
    if (mouseLeaveForm && currentForm == mouseLeaveForm)
        ShowForm(nullptr, true);
    mouseLeaveForm = form;
    if (form && window)
    {
        if (platform::Window* platformWindow = window->GetMainWindow().GetPlatformWindow())
            platformWindow->TrackMouseLeave();
    }
}

// The command is stored and carried out later from the message queue, so a form is not closed
// while its own control is still raising the command. One command is held at a time.
void GameEngine::PostFormCommand(Form* form, const String& formCommand)
{
    commandFromHud = form != nullptr && form == hudForm;
    command = formCommand;
    if (window)
        window->PostPrivateMessage(platform::kMsgFormCommand);
}

void GameEngine::OnFormCommandMessage()
{
    OnFormCommand(commandFromHud, command);
}

// ---------------------------------------------------------------- frame tick

void GameEngine::FrameTick()
{
    const FrameTiming timing = frameClock.Measure();
    float elapsed = timing.elapsed;
    if (timing.sampled)
    {
        RecordStat("FrameTime", timing.milliseconds);
        if (currentLevel)
            RecordStat(String("FrameTime") + currentLevel->GetName(), timing.milliseconds);
    }

    // This is the fade value before the tick moves it, the one the overlay was last drawn with.
    // The switch tests it so that the level changes only after a dark enough frame.
    const float noted = screenFade.GetValue();
    // Both fades advance in statements of their own; inside the condition, || would skip the
    // form's fade whenever the screen's had moved.
    const bool screenMoved = screenFade.Advance(elapsed);
    const bool formMoved = formFade.Advance(elapsed);
    if (screenMoved || formMoved)
        overlayDirty = true;

    if (switchPending && pendingLevel && (screenFade.GetSpeed() <= 0.0f || screenFade.GetValue() == 1.0f))
    {
        if (noted >= kSwitchFade)
        {
            PropertySet* level = pendingLevel;
            switchPending = false;
            pendingLevel = nullptr;
            ShowForm(nullptr, true);
            StartLevel(level);
            BeginLevel();
            // The elapsed time was measured before the load and belongs to the old level, so the
            // new one is not updated with it.
            return;
        }
        // Not quite covered: a last short ramp, the switch comes next tick.
        screenFade.SetLinearTo(0.9999f, 1.0f, screenFade.GetSpeed());
    }
    // Adding 0.5 rounds to the nearest millisecond: 0.0166 seconds gives 17, not 16.
    if (currentForm)
        AddStat(String("Form") + currentForm->GetName(), int(elapsed * 1000.0f + 0.5f));

    float blinkStep = elapsed;
    if (paused || !active)
        sleep(30);
    else
        blinkStep = ::RunUpdateSteps(elapsed, speedFactor, [this](float step) { Update(step, true); });
    // While paused, this replaces the update steps, so Update with its level clock, world and
    // pop-up stands still.
    if (paused && active)
        UpdatePaused(elapsed * speedFactor);
    BlinkNameCursor(blinkStep);

    // Ends the tick by asking for a repaint; OnPaint then draws the frame.
    if (window)
        window->Invalidate();
}

void GameEngine::BlinkNameCursor(float seconds)
{
    if (!currentForm || (currentForm->GetName() != "CreatePlayer" && currentForm->GetName() != "TournamentCreatePlayer"))
        return;
    cursorBlink += seconds;
    if (cursorBlink <= 0.5f)
        return;
    if (Control* cursor = currentForm->FindControl("Cursor"))
        cursor->SetVisible(!cursor->IsVisible());
    // The timer restarts even if the form has no such control; otherwise the search would be
    // repeated on each tick.
    cursorBlink = 0.0f;
}

void GameEngine::Update(float seconds, bool)
{
    idleTime += seconds;
    RecordPlayTime(seconds);
    if (world)
        world->Update(seconds);
    UpdateMusic(seconds);
    UpdateMessage(seconds);
    if (currentLevel && currentLevel->GetName().StartsWith("Splash"))
    {
        splashTimer -= seconds;
        if (splashTimer <= 0.0f)
        {
            // The timer stays at or below zero until the switch, so this is reached again on later
            // steps; RequestLevel drops the repeats. It also ignores a null from the last
            // fallback.
            if (PropertySet* next = FindLevel("Loading"))
                RequestLevel(next);
            else if (PropertySet* menu = FindLevel("MainMenu"))
                RequestLevel(menu);
            else
                RequestLevel(levels.FindFirstPlayable());
        }
    }
}

// ---------------------------------------------------------------- fades

void GameEngine::FadeScreen(bool reveal, bool dim)
{
    const float value = screenFade.GetValue();
    if (reveal)
    {
        const float target = dim ? kDimmedFade : 0.0f;
        // A reveal can only brighten: a screen already at or below the target is left as it is.
        if (value > target)
            screenFade.SetLinearTo(value, target, -kScreenFadeSpeed);
    }
    else
    {
        const float target = dim ? kDimmedFade : 1.0f;
        // Covering moves either way. With dim set, a clear screen darkens to kDimmedFade and a
        // black one brightens to it.
        if (value < target)
            screenFade.SetLinearTo(value, target, kScreenFadeSpeed);
        else if (value > target)
            screenFade.SetLinearTo(value, target, -kScreenFadeSpeed);
        else
            screenFade.SetConstant(target);
    }
    overlayDirty = true;
}

void GameEngine::FadeForm(bool in)
{
    const float target = in ? 1.0f : 0.0f;
    const float value = formFade.GetValue();
    // Starting from the present value lets a form turn round in the middle of a fade without a
    // jump.
    if (value != target)
        formFade.SetLinearTo(value, target, in ? kFormFadeSpeed : -kFormFadeSpeed);
    else if (!in && formFade.GetSpeed() > 0.0f)
        // Closed before its fade-in moved: a ramp that ends at once, so the
        // form still leaves (a rising fade at 0 would bring it back instead).
        formFade.SetLinearTo(kFormFadeHair, 0.0f, -kFormFadeSpeed);
    if (currentForm)
        currentForm->SetAlpha(formFade.GetValue());
    overlayDirty = true;
}

void GameEngine::ResetFades()
{
    screenFade.SetConstant(1.0f);
    formFade.SetConstant(0.0f);
    // The quad is built again at the next draw, since UpdateFadeOverlay creates it when it is
    // empty.
    fadeOverlay.Release();
    overlayDirty = true;
}

// Rebuilds the quad, then completes the change of forms. The second part depends on overlayDirty
// as well, which is why FadeForm and a moving fade set that flag.
void GameEngine::UpdateFadeOverlay()
{
    if (!camera || !graphics)
        return;
    Vec4 origin;
    camera->ProjectToScreen(origin, Vec3(0.0f, 0.0f, 0.0f));
    if (fadeOverlay.IsEmpty())
        fadeOverlay.Create(*graphics, OverlayFormat(), false, false);
    fadeOverlay.Lock();
    // The quad reaches half a pixel past the client area on each side, from -0.5 to 800.5 for a
    // width of 800, so no uncovered edge remains.
    fadeOverlay.SetCorners(Vec2(-0.5f, -0.5f), Vec2(float(GetClientWidth()) + 0.5f, float(GetClientHeight()) + 0.5f),
                           origin.z, origin.w, true);
    // The fade becomes the alpha of a black colour: 0.5 gives int(127.5 + 0.5) = 128, and the
    // shift makes it 0x80000000.
    const uint32_t alpha = uint32_t(int(screenFade.GetValue() * 255.0f + 0.5f)) & 0xFFu;
    fadeOverlay.SetDiffuse(kOverlayDiffuseOffset, Color(alpha << 24));
    fadeOverlay.SetSpecular(kOverlayDiffuseOffset, Color(0xFF000000u));
    fadeOverlay.Unlock();
    // Cleared before the form change below, because ShowForm may start new fades and set the flag
    // again; clearing it later would lose that.
    overlayDirty = false;

    if (!currentForm)
        return;
    // The negative speed tells a finished fade-out from a fade-in that still stands at 0.
    if (formFade.GetSpeed() < 0.0f && formFade.GetValue() <= 0.0f)
    {
        // The faded-out form gives way to the one waiting.
        CloseCurrentForm();
        Form* next = pendingForm;
        // Emptied before ShowForm, so the form just opened is not left behind as its own
        // successor.
        pendingForm = nullptr;
        ShowForm(next, true);
    }
    if (currentForm)
        currentForm->SetAlpha(formFade.GetValue());
}

// ---------------------------------------------------------------- composition

int GameEngine::OnPaint()
{
    RenderIfReady();
    OnIdle();
    return 0;
}

void GameEngine::RenderIfReady()
{
    if (graphics && !inStartupFlow)
        Render();
}

void GameEngine::Render()
{
    bool canReset = false;
    if (graphics->IsDeviceLost(canReset))
    {
        // The device cannot be restored yet; the frame is skipped and the next paint tries again.
        if (!canReset)
            return;
        OnDeviceLost();
        if (!graphics->Reset(displaySettings))
            return;
        OnDeviceReset();
    }
    PreRender();
    // A failed entry skips the frame. Past this point LeaveRenderGuard must be reached, so an
    // early return before it would keep the guard held.
    if (!TryEnterRenderGuard())
        return;
    graphics->Clear(clearColour);
    graphics->BeginScene();
    RenderScene();
    graphics->EndScene();
    graphics->Present();
    LeaveRenderGuard();

    lastFrameTime = frameClock.GetElapsed();
    ++frameCount;
    if (frameCount % 30 == 0)
    {
        // Measures blocks of 30 frames: if the last 30 took 0.5 seconds, GetFrameRateFigures
        // reports 0.5 / 30, about 0.0167.
        groupDuration = lastFrameTime - groupStart;
        groupStart = lastFrameTime;
    }
}

void GameEngine::GetFrameRateFigures(float& lastGroup, float& average) const
{
    // Both figures are seconds per frame, not frames per second. Before the first 30 frames
    // lastGroup is 0, while the average falls back to a tiny positive number, so a caller may
    // divide by it.
    lastGroup = groupDuration / 30.0f;
    average = frameCount > 0 ? lastFrameTime / float(frameCount) : 0.000001f;
}

namespace
{
// The 2D layer draws blended and without depth: forms are flat quads in
// screen space that must not be hidden by the scene's depth.
void SetScreenLayerStates(Graphics& graphics)
{
    graphics.SetLighting(false);
    graphics.SetZEnable(false);
    graphics.SetZWriteEnable(false);
    graphics.SetAlphaBlend(true);
    graphics.SetAlphaTest(false);
    graphics.SetTextureStageOps(0, TextureOp::Modulate, TextureOp::Modulate);
}
} // namespace

// The order decides what the fade darkens: the scene, its shadows, the HUD and list 5 lie beneath
// the overlay, while the current form and the pop-up are drawn over it and stay bright.
void GameEngine::RenderScene()
{
    Graphics& g = *graphics;
    g.SetTransforms(camera->GetWorldMatrix(), camera->GetViewMatrix(), camera->GetProjectionMatrix());
    if (timeOfDay)
        timeOfDay->Apply(true, true);
    // The world's drawing is recorded into lists 0 to 5 and played back further down, so its order
    // does not depend on the order of the items. Recording must stop before the lists are drawn.
    g.BeginDrawLists(6);
    g.SetDrawListSorted(3, true);
    g.SetDrawListSorted(4, true);
    if (world)
        world->Render();
    g.StopRecording();
    DrawSceneLists();
    if (timeOfDay)
        timeOfDay->SetLightingAndFog(false, false);
    RenderShadows();
    if (hudForm)
    {
        SetScreenLayerStates(g);
        hudForm->Render(1.0f);
    }
    g.DrawList(5);
    DrawFadeOverlay();
    // Read only after DrawFadeOverlay, which may have closed this form or put another in its
    // place.
    if (currentForm)
    {
        SetScreenLayerStates(g);
        currentForm->Render(1.0f);
    }
    if (messageForm && messageTween.GetValue() > 0.0f)
    {
        SetScreenLayerStates(g);
        messageForm->Render(1.0f);
    }
    g.BeginDrawLists(0);
}

// Opaque surfaces write depth, and the alpha test handles cut-out texels without blending.
void GameEngine::SetOpaqueStates(bool lighting)
{
    Graphics& g = *graphics;
    g.SetTextureStageOps(0, TextureOp::Modulate, TextureOp::Modulate);
    g.SetZWriteEnable(true);
    g.SetAlphaBlend(false);
    g.SetAlphaTestRef(true, 64);
    g.SetZBias(0);
    g.SetLighting(lighting);
}

void GameEngine::SetBlendedStates(bool lighting, int zBias)
{
    Graphics& g = *graphics;
    g.SetTextureStageOps(0, TextureOp::Modulate, TextureOp::Modulate);
    g.SetAlphaBlend(true);
    g.SetAlphaTest(false);
    // Blended surfaces leave the depth buffer alone, so one does not hide another drawn after it.
    g.SetZWriteEnable(false);
    g.SetZBias(zBias);
    g.SetLighting(lighting);
}

void GameEngine::DrawSceneLists()
{
    Graphics& g = *graphics;
    SetOpaqueStates(true);
    g.DrawList(0);
    // The bias sets list 1 apart from opaque surfaces at the same depth, which would otherwise
    // flicker through it.
    SetBlendedStates(true, 3);
    g.DrawList(1);
    SetBlendedStates(true, 0);
    g.DrawList(2);
    g.DrawList(3);
    SetBlendedStates(false, 0);
    g.DrawList(4);
    g.SetLighting(false);
}

// Runs after the scene lists because the volumes are compared with the depth those left. The world
// draws its volumes twice, once for each pass, and the quad then lays the shadow colour over the
// viewport.
void GameEngine::RenderShadows()
{
    if (!world || !timeOfDay)
        return;
    Graphics& g = *graphics;
    const Vec3& sun = timeOfDay->GetSunDirection();
    BeginShadowVolumePass(g, true);
    world->RenderShadows(sun, true);
    BeginShadowVolumePass(g, false);
    world->RenderShadows(sun, false);
    EndShadowVolumePass(g);
    DrawShadowQuad(g, camera->GetViewport(), timeOfDay->GetShadowColor());
}

void GameEngine::DrawFadeOverlay()
{
    // Done before the test for a clear screen, since the update also completes form changes and
    // these must go on at fade 0.
    if (overlayDirty)
        UpdateFadeOverlay();
    if (screenFade.GetValue() == 0.0f || fadeOverlay.IsEmpty())
        return;
    Graphics& g = *graphics;
    g.SetAlphaBlend(true);
    g.SetAlphaTest(false);
    g.SetZEnable(false);
    g.SetZWriteEnable(false);
    // Without a texture the quad shows its plain vertex colour.
    g.SetTexture(0, nullptr);
    fadeOverlay.Draw();
    g.SetAlphaBlend(false);
    g.SetZEnable(true);
    g.SetZWriteEnable(true);
}

void GameEngine::OnDeviceLost()
{
    if (world)
        world->OnDeviceLost();
    if (timeOfDay)
        timeOfDay->OnDeviceLost();
    for (Form* form : {hudForm, messageForm, currentForm})
    {
        if (form)
            form->DeviceLostTree();
    }
    // The overlay is released here too and marked dirty, so the next DrawFadeOverlay creates it on
    // the restored device.
    fadeOverlay.Release();
    overlayDirty = true;
    if (textures)
        textures->OnDeviceLost();
    if (meshes)
        meshes->OnDeviceLost();
}

// Goes in the reverse order of OnDeviceLost: meshes and textures come back first, then the forms
// and the world.
void GameEngine::OnDeviceReset()
{
    if (meshes)
        meshes->OnDeviceReset();
    if (textures)
        textures->OnDeviceReset();
    // The reset may have changed the size of the screen, so the viewport is read again before the
    // forms are restored.
    if (camera && graphics)
        camera->SetViewportFromDevice(*graphics);
    for (Form* form : {currentForm, messageForm, hudForm})
    {
        if (form)
            form->DeviceResetTree();
    }
    if (timeOfDay)
        timeOfDay->OnDeviceReset();
    if (world)
        world->OnDeviceReset();
}

// ---------------------------------------------------------------- zoom and camera

void GameEngine::SetZoom(float factor)
{
    if (zoom == factor)
        return;
    zoom = factor;
    for (Form* form : {currentForm, hudForm, messageForm})
    {
        if (form)
            form->LayoutTree(false);
    }
    if (world)
    {
        // The items are marked as changed so that they take up the new zoom, as the forms do
        // through their layout.
        for (WorldItem* item = world->GetFirstItem(kWorldRenderingList); item; item = item->GetNext(kWorldRenderingList))
            item->SetChanged();
    }
}

void GameEngine::SetViewOffset(const Vec2& offset)
{
    if (viewOffset.x != offset.x || viewOffset.y != offset.y)
        viewOffset = offset;
}

// Scales about the centre of the client area, then shifts by the view offset. At 800 x 600 with
// zoom 2 and no offset, (500, 300) becomes 400 + 100 * 2 = 600 across and stays at 300 down.
void GameEngine::ZoomPoint(Vec2& point)
{
    if (zoom == 1.0f && viewOffset.x == 0.0f && viewOffset.y == 0.0f)
        return;
    const float cx = float(GetClientWidth() / 2);
    const float cy = float(GetClientHeight() / 2);
    point.x = cx + (point.x - cx) * zoom + viewOffset.x;
    point.y = cy + (point.y - cy) * zoom + viewOffset.y;
}

void GameEngine::ZoomVertex(Vec2& position)
{
    ZoomPoint(position);
}

void GameEngine::PlaceCamera(const Vec3& position, const Vec3& lookAt, float fieldOfView)
{
    // The clip planes come from the settings; the caller chooses just the position, the target and
    // the field of view.
    if (camera)
        SetCameraView(*camera, position, lookAt, fieldOfView, settings.cameraNearPlane, settings.cameraFarPlane, -1.0f);
}

void GameEngine::SetCameraView(Camera& target, const Vec3& position, const Vec3& lookAt, float fieldOfView,
                               float nearPlane, float farPlane, float aspect)
{
    // The up vector is fixed to Y, so the line from position to lookAt must not run straight along
    // Y, where no view orientation is defined.
    target.SetEyeTargetUp(position, lookAt, kUp);
    target.SetProjection(fieldOfView, nearPlane, farPlane, aspect);
}

// The game's view: the main camera panned along the battle line, the band of
// the screen the background occupies, the portraits and the scene pass.

#include "game/GameApp.h"

#include "common/directx/Texture.h"
#include "common/directx/WorldTimeOfDay.h"
#include "forms/Form.h"
#include "forms/Static.h"
#include "game/GameClasses.h"
#include "game/GameWorld.h"
#include "game/HeroItem.h"
#include "world/ParticleItemDef.h"
#include "world/World.h"
#include "world/WorldItem.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace
{

const Vec3 kCameraUp(0.0f, 1.0f, 0.0f);
// The background definitions are authored for a 600-pixel-high screen.
constexpr float kAuthoredHeight = 600.0f;
constexpr float kFollowGain = 4.0f;
constexpr float kFollowMaxAcceleration = 40.0f;
// The zoom factor at which UpdateZoom turns from moving in to moving out.
constexpr float kZoomTurn = 1.85f;
constexpr float kHudSortKey = 1.0f;
constexpr float kRunningFormSortKey = -0.95f;
// Lists are numbered from 0, so ten are needed for list 9, the highest one ReplaySceneLists draws.
constexpr int kSceneListCount = 10;
// Six is the least that still includes kOverlayList, number 5.
constexpr int kOverlayListCount = 6;
constexpr int kOverlayList = 5;

void SortLists(Graphics& graphics, std::initializer_list<int> lists)
{
    for (int list : lists)
        graphics.SetDrawListSorted(list, true);
}

} // namespace

const Camera& GameApp::GetCamera()
{
    return mainCamera;
}

std::unique_ptr<World> GameApp::CreateWorld()
{
    // Named here so that the program keeps the game's item classes: without
    // them no hero or monster could be made.
    RegisterGameItemClasses();
    SetMipMapTest(false);
    return std::make_unique<GameWorld>();
}

void GameApp::ResetCameraPan()
{
    cameraPanX = 0.0f;
    // Left over, the old speed would make the next follow step drift away from the new position.
    cameraPanVelocity = 0.0f;
    const GameSettings& settings = GetGameSettings();
    // Has to come before SetCameraPan, which copies eye and target from the framework camera
    // placed here.
    PlaceCamera(settings.cameraPosition, settings.cameraLookAt, settings.cameraFieldOfView);
    SetCameraPan(0.0f, false);
}

// Works out the rows of the screen that the background covers, from top up to but not including
// bottom. Without a world or a background definition that is the full height.
void GameApp::GetViewBand(bool credits, int& top, int& bottom)
{
    // The live drawing area: the framework camera follows the device's viewport.
    const ViewportDesc& screen = GameEngine::GetCamera().GetViewport();
    const int height = screen.height > 0 ? int(screen.height) : GetClientHeight();
    World* world = GetWorld();
    const ParticleItemDef* background =
        world != nullptr ? world->FindParticleDefinition(String(credits ? "CreditsBackground" : "Background"))
                         : nullptr;
    top = 0;
    bottom = height;
    if (background == nullptr)
        return;
    // Scales the authored size to the real screen: at a height of 1200, a SizeY of 300 covers 600
    // pixels.
    float size = float(height) * background->Track(ParticleTrack::SizeY).GetValue() / kAuthoredHeight;
    float offset = float(height) * background->Track(ParticleTrack::OffsetY).GetValue() / kAuthoredHeight;
    const float zoom = GetZoom();
    if (zoom != 0.0f)
    {
        // The band grows at three quarters of the zoom's rate: a zoom of 1.85 scales it by 0.85 *
        // 0.75 + 1 = 1.6375, and a zoom of 1 leaves it alone.
        const float scale = (zoom - 1.0f) * 0.75f + 1.0f;
        size *= scale;
        offset *= scale;
    }
    // A band outside the screen would be refused by the device: keep it on screen.
    top = std::clamp(int(offset + 0.5f), 0, height > 0 ? height - 1 : 0);
    // Keeps at least one row in the band. The inner max keeps the upper bound from falling below
    // the lower one, which std::clamp requires, even when the height is 0.
    bottom = std::clamp(int(offset + size + 0.5f), top + 1, std::max(height, top + 1));
}

// Rebuilds the main camera from the unshifted framework camera each time, so x is an absolute
// position and repeated calls do not add up. The boss effects are moved along with it.
void GameApp::SetCameraPan(float x, bool credits)
{
    cameraPanX = x;
    if (Graphics* graphics = GetGraphics())
    {
        const Camera& framework = GameEngine::GetCamera();
        Vec3 eye;
        Vec3 target;
        framework.GetEye(eye);
        framework.GetTarget(target);
        const Vec3 shift(x, 0.0f, 0.0f);
        mainCamera.Set(*graphics, eye + shift, target + shift, kCameraUp, framework.GetFieldOfView(),
                       framework.GetNearPlane(), framework.GetFarPlane(), Camera::kAspectFromViewport);
        int top = 0;
        int bottom = 0;
        GetViewBand(credits, top, bottom);
        const ViewportDesc& screen = framework.GetViewport();
        const int width = screen.width > 0 ? int(screen.width) : GetClientWidth();
        mainCamera.SetViewRect(Rect(0, top, width, bottom));
    }
    World* world = GetWorld();
    // Taken by reference because a handle whose item no longer exists is cleared here, which
    // spares later calls the lookup. With no world at all, each handle is cleared.
    for (ItemHandle& handle : bossEffects)
    {
        if (handle == kNoItem)
            continue;
        WorldItem* effect = world != nullptr ? world->GetItem(handle) : nullptr;
        if (effect != nullptr)
            effect->SetPositionXYZ(x, 0.0f, 0.0f);
        else
            handle = kNoItem;
    }
}

void GameApp::SetBossEffect(int slot, ItemHandle handle)
{
    // A slot out of range is ignored, and GetBossEffect answers kNoItem for one.
    if (slot >= 0 && slot < kBossEffectCount)
        bossEffects[slot] = handle;
}

ItemHandle GameApp::GetBossEffect(int slot) const
{
    return slot >= 0 && slot < kBossEffectCount ? bossEffects[slot] : kNoItem;
}

void GameApp::SetupPortraitCamera(Form* form, const String& controlName)
{
    Graphics* graphics = GetGraphics();
    if (graphics == nullptr)
        return;
    const bool heroPortrait = controlName == "Hero";
    const Camera& framework = GameEngine::GetCamera();
    // Any control name other than "Hero" gets the second view, whose eye is higher and further
    // back. The lens and clipping planes come from the framework camera.
    portraitCamera.Set(*graphics, heroPortrait ? Vec3(0.2f, 1.6f, -20.0f) : Vec3(0.2f, 3.2f, -22.0f),
                       heroPortrait ? Vec3(0.2f, 0.2f, 0.0f) : Vec3(0.2f, 0.4f, 0.0f), kCameraUp,
                       framework.GetFieldOfView(), framework.GetNearPlane(), framework.GetFarPlane(),
                       Camera::kAspectFromViewport);
    Static* picture = form != nullptr ? dynamic_cast<Static*>(form->FindControl(controlName)) : nullptr;
    RenderTexture* target = picture != nullptr ? picture->GetRenderTexture() : nullptr;
    // Without a valid render texture the camera is placed but its view rectangle is left unset.
    if (target != nullptr && target->IsValid())
        portraitCamera.SetViewRect(Rect(0, 0, target->GetWidth(), target->GetHeight()));
}

void GameApp::PreRender()
{
    GameEngine::PreRender();
    // Portraits go into their own textures here, ahead of the scene pass.
    if (GetPortraitForm() != nullptr || GetPortraitHud() != nullptr)
        RenderPortraits();
    WorldTimeOfDay* timeOfDay = GetTimeOfDay();
    // In battle the fog colour fills whatever the scene leaves uncovered, so distant fog meets a
    // background of the same colour.
    SetClearColour(IsBattleLevel() && timeOfDay != nullptr ? timeOfDay->GetFogColor() : Color(0xFF000000u));
}

void GameApp::RenderPortraits()
{
    // When the guard is refused the portraits are skipped for this call. Once it is entered, any
    // new early return must also leave it.
    if (!TryEnterRenderGuard())
        return;
    const bool arena = GetLevelName() == "Arena";
    const String controlName(arena ? "Monster" : "Hero");
    FighterItem* fighter = arena ? opponent : hero;
    for (Form* form : {GetPortraitForm(), GetPortraitHud()})
    {
        if (form != nullptr)
            RenderPortrait(fighter, form->FindControl(controlName));
    }
    LeaveRenderGuard();
}

void GameApp::RenderPortrait(FighterItem* fighter, Control* control)
{
    Graphics* graphics = GetGraphics();
    Static* picture = dynamic_cast<Static*>(control);
    RenderTexture* target = picture != nullptr ? picture->GetRenderTexture() : nullptr;
    if (graphics == nullptr || target == nullptr || !target->IsValid())
        return;
    Graphics& g = *graphics;
    WorldTimeOfDay* timeOfDay = GetTimeOfDay();
    target->BeginScene();
    // Colour and alpha are both zero, so without a fighter the picture stays empty.
    g.Clear(Color(0u));
    g.SetCamera(portraitCamera);
    if (timeOfDay != nullptr)
        timeOfDay->Apply(true, false);
    g.BeginDrawLists(kSceneListCount);
    // List 9 is absent because the replay below is called without the lightning list.
    SortLists(g, {6, 3, 4, 5, 8});
    if (fighter != nullptr)
        fighter->Render();
    // Rendering the fighter up to this point just fills the lists; the drawing into the texture
    // happens in the replay.
    g.StopRecording();
    ReplaySceneLists(false);
    g.BeginDrawLists(0);
    target->EndScene();
}

// Draws the recorded lists in a fixed order, opaque before blended, changing the device state
// between them. It does not check for a missing device, so callers must have done that. List 5 is
// left out and belongs to DrawOverlayList.
void GameApp::ReplaySceneLists(bool lightningList)
{
    Graphics& g = *GetGraphics();
    WorldTimeOfDay* timeOfDay = GetTimeOfDay();
    SetOpaqueStates(true);
    g.DrawList(0);
    // The mirrored meshes wind the other way.
    g.SetCullMode(CullMode::CW);
    g.DrawList(7);
    g.SetCullMode(CullMode::CCW);
    SetBlendedStates(false, 0);
    if (timeOfDay != nullptr)
        timeOfDay->SetLightingAndFog(false, false);
    // Drawn without lighting and fog, which is why both are switched off just before and on again
    // for list 3.
    g.DrawList(8);
    SetBlendedStates(true, 0);
    if (timeOfDay != nullptr)
        timeOfDay->SetLightingAndFog(true, true);
    g.DrawList(3);
    SetBlendedStates(false, 0);
    g.DrawList(4);
    // A fallen fighter fading out still hides what stands behind it.
    SetBlendedStates(true, 0);
    g.SetZWriteEnable(true);
    g.DrawList(6);
    if (lightningList)
    {
        // Sets the blended states afresh, since list 6 was drawn with depth writing turned on.
        SetBlendedStates(true, 0);
        g.DrawList(9);
    }
}

void GameApp::DrawOverlayList()
{
    Graphics& g = *GetGraphics();
    SetBlendedStates(false, 0);
    // The overlay must cover the scene whatever its depth, so the depth test is off for this list
    // and restored for later drawing.
    g.SetZEnable(false);
    g.DrawList(kOverlayList);
    g.SetZEnable(true);
}

// Records and draws twice. The first round holds the world, the hero, the HUD and a running form:
// its scene lists use the panned camera and its overlay list the framework camera. The fade
// follows, and the second round puts a paused form and the message on top of it.
void GameApp::RenderScene()
{
    Graphics* graphics = GetGraphics();
    if (graphics == nullptr)
        return;
    Graphics& g = *graphics;
    // A scene drawn before any level placed the camera still has one.
    if (mainCamera.GetViewport().width == 0)
        ResetCameraPan();
    World* world = GetWorld();
    WorldTimeOfDay* timeOfDay = GetTimeOfDay();

    g.BeginDrawLists(kSceneListCount);
    SortLists(g, {6, 3, 4, 5, 8, 9});
    if (world != nullptr)
        world->Render();
    // Attached to the World but in none of its lists.
    if (hero != nullptr && IsBattleLevel())
        hero->Render();
    if (Form* hud = GetHudForm())
        hud->Render(kHudSortKey);
    Form* form = GetCurrentForm();
    // The same test with the opposite sense is made after the fade, so the form is drawn in one of
    // the two rounds and not in both.
    if (form != nullptr && !IsPaused())
        form->Render(kRunningFormSortKey);
    g.StopRecording();

    if (timeOfDay != nullptr)
        timeOfDay->Apply(true, true);
    g.SetCamera(mainCamera);
    g.SetCameraViewport(mainCamera);
    ReplaySceneLists(true);

    const Camera& framework = GameEngine::GetCamera();
    // Back to the unpanned camera and full viewport, or the overlay would slide with the battle
    // and be cut to the background's band.
    g.SetCamera(framework);
    g.SetCameraViewport(framework);
    if (timeOfDay != nullptr)
        timeOfDay->SetLightingAndFog(false, false);
    DrawOverlayList();
    g.BeginDrawLists(0);
    DrawFadeOverlay();

    // A paused game's form and the pop-up show above the fade.
    g.BeginDrawLists(kOverlayListCount);
    SortLists(g, {3, 4, 5});
    if (form != nullptr && IsPaused())
        form->Render(kHudSortKey);
    Form* message = GetMessageForm();
    // A tween value of exactly 0 means the message is hidden, so it is not recorded at all.
    if (message != nullptr && GetMessageTween().GetValue() != 0.0f)
        message->Render(kHudSortKey);
    g.StopRecording();
    DrawOverlayList();
    g.BeginDrawLists(0);
}

void GameApp::UpdateCameraFollow(float seconds, bool lastStep)
{
    if (hero == nullptr || !IsBattleLevel())
        return;
    // Aims half the fighting distance ahead of the hero: at x = 2 with a distance of 8 the target
    // is 6.
    const float half = fightDistance / 2.0f;
    const float heroX = hero->GetPosition().x;
    float target = half + heroX;
    // The shadow node follows the animation's own travel, which is known
    // exactly only once the frame's steps are done.
    if (lastStep)
    {
        // Running or standing back, the camera follows the shadow fully. In an attack it goes half
        // way: with the hero at 2, the shadow at 5 and a target of 6, it becomes 7.5.
        const float shadowX = hero->GetShadowPosition().x;
        if (hero->IsRunning() || hero->IsStandingBack())
            target = half + shadowX;
        else if (std::strstr(hero->GetAnimationName().c_str(), "Attack") != nullptr)
            target += (shadowX - heroX) / 2.0f;
    }
    // Once the target is reached exactly, the camera is not rebuilt on each step.
    if (cameraPanX != target)
    {
        SpringApproach(cameraPanX, target, cameraPanVelocity, seconds, kFollowGain, kFollowMaxAcceleration);
        SetCameraPan(cameraPanX, false);
    }
}

// Runs one zoom in and out, driven by zoomRate: positive moves in, negative moves out and 0 means
// idle. At kZoomTurn the rate changes sign, the zoom waits for zoomHold to run out, then returns
// to 1 and stops.
void GameApp::UpdateZoom(float seconds)
{
    if (zoomRate == 0.0f)
        return;
    float zoom = GetZoom();
    if (zoom >= kZoomTurn)
    {
        // The hold counts down only while the zoom is at or past the turning point, so the way in
        // does not use it up.
        zoomHold = std::max(0.0f, zoomHold - seconds);
        if (zoomRate > 0.0f)
            zoomRate = -zoomRate;
    }
    // At the turn the rate is already negative, so this keeps the zoom still until the hold
    // reaches 0.
    if (zoomRate > 0.0f || zoomHold == 0.0f)
    {
        zoom += seconds * zoomRate;
        if (zoom < 1.0f)
        {
            // Snapping to exactly 1 removes the overshoot of the last step, and the zero rate ends
            // the effect.
            zoom = 1.0f;
            zoomRate = 0.0f;
        }
    }
    SetZoom(zoom);
    const int half = GetClientHeight() / 2;
    // Shifts the view in step with the zoom: with a client height of 600, a zoom of 1.85 gives 300
    // * 0.85 * 0.8 = 204, and a zoom of 1 gives no shift.
    SetViewOffset(Vec2(0.0f, float(half) * (zoom - 1.0f) * 0.8f));
}

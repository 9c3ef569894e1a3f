/*
 * Turns mouse messages into hover, press, check and disabled states and, by those states, hands
 * the drawing code a different frame, text or picture through the virtual getters. A press inside
 * takes the form's capture, and a release inside then posts the action. As the child of a slider
 * the button moves along one margin, within a range that Resolve works out from the already scaled
 * sizes. The extra looks follow the base's cycle: Layout allocates their quads, BuildQuads fills
 * them, Invalidate empties them and ReleaseQuads deletes them.
 */
#include "forms/Button.h"

#include "common/Stream.h"
#include "common/directx/FontFlags.h"
#include "common/directx/Texture.h"
#include "forms/Form.h"
#include "forms/FormHost.h"
#include "platform/window/Messages.h"
#include "world/World.h"

#include <algorithm>
#include <string>

namespace
{

constexpr uint32_t kLeftButton = 1;
const char* const kSoundOver = "SoundButtonOver";
const char* const kSoundClick = "SoundButtonClick";

// State "MouseOver" and name "Text" give "MouseOverText". The callers pass c_str() of the
// temporary straight into a read, where it lives until that call returns; the pointer must not be
// kept longer.
std::string Key(const char* state, const char* name)
{
    return std::string(state) + name;
}

} // namespace

Button::Button() = default;

Button::~Button()
{
    // The base's destructor no longer reaches this kind's quads.
    DeleteFrame(mouseOverLook.backgroundQuad, mouseOverLook.borderQuads);
    DeleteFrame(checkedLook.backgroundQuad, checkedLook.borderQuads);
}

// ---------------------------------------------------------------- reading

void Button::ResetLook(Look& look)
{
    look.backgroundColor = Color(0u);
    look.borderColor = Color(0u);
    look.borderWidth = 1;
    look.text.Clear();
    look.textKey.Clear();
    look.textColor = Color(0xFFFFFFFFu);
    look.format = kDefaultFormat;
    look.fontName.Clear();
}

void Button::ReadLook(Stream& stream, const char* state, Look& look)
{
    look.backgroundColor.Read(stream, Key(state, "BackgroundColor").c_str());
    look.borderColor.Read(stream, Key(state, "BorderColor").c_str());
    stream.ReadInt(Key(state, "BorderWidth").c_str(), look.borderWidth);
    // The stream gives a key; Resolve fetches the text for it from the world.
    stream.ReadString(Key(state, "Text").c_str(), look.textKey);
    look.textColor.Read(stream, Key(state, "TextColor").c_str());
    String formatNames;
    if (stream.ReadString(Key(state, "Format").c_str(), formatNames))
        look.format = TextFormat::Parse(formatNames);
    stream.ReadString(Key(state, "Font").c_str(), look.fontName);
}

void Button::ReadPicture(Stream& stream, const char* state, Picture& picture)
{
    stream.ReadString(Key(state, "Texture").c_str(), picture.textureName);
    stream.ReadFloatPair(Key(state, "TextureTopLeft").c_str(), picture.topLeft.x, picture.topLeft.y);
    stream.ReadFloatPair(Key(state, "TextureBottomRight").c_str(), picture.bottomRight.x,
                         picture.bottomRight.y);
    // A size, when given, wins over the bottom right corner just read: top left (10, 20) with size
    // (30, 40) gives (40, 60).
    Vec2 rectSize;
    if (stream.ReadFloatPair(Key(state, "TextureSize").c_str(), rectSize.x, rectSize.y))
        picture.bottomRight = picture.topLeft + rectSize;
}

bool Button::Load(Stream& stream)
{
    ResetLook(mouseOverLook);
    ResetLook(checkedLook);
    // The state pictures keep their names: only their rectangles start anew.
    for (Picture* picture : {&mouseOverPicture, &mouseDownPicture, &disabledPicture})
    {
        picture->topLeft = Vec2(0.0f, 0.0f);
        picture->bottomRight = Vec2(0.0f, 0.0f);
    }
    action.Clear();
    labelName.Clear();
    if (!Static::Load(stream))
        return false;

    ReadLook(stream, "MouseOver", mouseOverLook);
    ReadLook(stream, "Checked", checkedLook);
    ReadPicture(stream, "MouseOver", mouseOverPicture);
    ReadPicture(stream, "MouseDown", mouseDownPicture);
    ReadPicture(stream, "Disabled", disabledPicture);
    stream.ReadString("Action", action);
    stream.ReadString("Label", labelName);
    return true;
}

void Button::Resolve()
{
    Static::Resolve();
    // The button keeps a plain pointer to its label and does not delete it.
    label = nullptr;
    if (!labelName.IsEmpty() && form != nullptr)
        label = form->FindControl(labelName);

    // The range comes from the authored (scaled) sizes: the first layout has
    // not run yet. The thumb keeps its margin at both ends.
    sliderThumb = parent != nullptr && parent->IsSlider();
    horizontal = false;
    thumbMin = thumbMax = 0.0f;
    if (sliderThumb)
    {
        horizontal = HasLeftMargin();
        if (horizontal)
        {
            thumbMin = leftMargin;
            // With a slider 200 wide, a left margin of 10 and a thumb 20 wide the range is 10 to
            // 170. The parent's size is already in screen pixels here, because Attach scales a
            // parent before it reaches the children.
            thumbMax = parent->GetSize().x - leftMargin - size.x;
        }
        else
        {
            thumbMin = topMargin;
            thumbMax = parent->GetSize().y - topMargin - size.y;
        }
    }

    World* world = owner != nullptr ? owner->GetWorld() : nullptr;
    if (world != nullptr)
    {
        mouseOverLook.text = world->GetString(mouseOverLook.textKey);
        checkedLook.text = world->GetString(checkedLook.textKey);
    }
}

// ---------------------------------------------------------------- layout and quads

void Button::LayoutLook(Look& look)
{
    PrepareFrame(look.backgroundColor, look.borderColor, look.borderWidth, look.backgroundQuad,
                 look.borderQuads);
    if (!look.text.IsEmpty())
        look.textObject.Clear();
}

void Button::Layout(bool resetStates)
{
    Static::Layout(resetStates);
    LayoutLook(mouseOverLook);
    LayoutLook(checkedLook);
    TextureManager* textures = GetTextureManager();
    for (Picture* picture : {&mouseOverPicture, &mouseDownPicture, &disabledPicture})
    {
        if (picture->textureName.IsEmpty())
            continue;
        if (textures != nullptr)
            picture->texture = textures->GetTextureByName(picture->textureName);
        picture->quad.Release();
    }
    // Moving a thumb lays it out again with resetStates false, so a drag does not lose its pressed
    // state halfway.
    if (resetStates)
        ClearStates();
}

void Button::ClearStates()
{
    mouseOver = false;
    pressed = false;
    disabled = false;
    showDisabledLook = false;
    checked = false;
}

void Button::BuildLook(Look& look)
{
    BuildFrame(look.backgroundColor, look.borderColor, look.borderWidth, look.backgroundQuad,
               look.borderQuads);
    if (!look.text.IsEmpty())
        BuildText(look.textObject, look.text, look.fontName, look.textColor, look.format);
}

// Builds the quads of the states not shown as well, so that a hover or a press merely changes
// which quad the getters return and needs no rebuild.
void Button::BuildQuads()
{
    Static::BuildQuads();
    BuildLook(mouseOverLook);
    BuildLook(checkedLook);
    for (Picture* picture : {&mouseOverPicture, &mouseDownPicture, &disabledPicture})
        BuildPicture(picture->quad, picture->texture.get(), picture->topLeft, picture->bottomRight);
}

void Button::ReleaseLook(Look& look)
{
    ReleaseFrame(look.backgroundQuad, look.borderQuads);
    look.textObject.Clear();
}

// After this a Layout has to run before BuildQuads has frames to fill. The picture quads are
// members and are emptied by Invalidate, which ReleaseTree calls first.
void Button::ReleaseQuads()
{
    Static::ReleaseQuads();
    DeleteFrame(mouseOverLook.backgroundQuad, mouseOverLook.borderQuads);
    DeleteFrame(checkedLook.backgroundQuad, checkedLook.borderQuads);
    ClearStates();
}

void Button::Invalidate()
{
    Static::Invalidate();
    ReleaseLook(mouseOverLook);
    ReleaseLook(checkedLook);
    for (Picture* picture : {&mouseOverPicture, &mouseDownPicture, &disabledPicture})
        picture->quad.Release();
}

// ---------------------------------------------------------------- the look shown

TexturedQuad* Button::GetBackgroundQuad()
{
    // Hover beats checked, and checked beats the button's own. A look without a background falls
    // through, so a hover look that has just a border keeps the checked background.
    if (ShowsMouseOver() && mouseOverLook.backgroundQuad != nullptr)
        return mouseOverLook.backgroundQuad;
    if (checked && checkedLook.backgroundQuad != nullptr)
        return checkedLook.backgroundQuad;
    return Static::GetBackgroundQuad();
}

Array<TexturedQuad*>& Button::GetBorderQuads()
{
    if (ShowsMouseOver() && !mouseOverLook.borderQuads.IsEmpty())
        return mouseOverLook.borderQuads;
    if (checked && !checkedLook.borderQuads.IsEmpty())
        return checkedLook.borderQuads;
    return Static::GetBorderQuads();
}

FontText* Button::GetTextObject()
{
    if (ShowsMouseOver() && !mouseOverLook.text.IsEmpty())
        return &mouseOverLook.textObject;
    if (checked)
        return &checkedLook.textObject;
    return Static::GetTextObject();
}

// A state without a loaded texture passes to the next: pressed with no mouse-down picture shows
// the mouse-over one while the mouse is inside. Null means the button's own picture.
Button::Picture* Button::ShownPicture()
{
    if (pressed && mouseDownPicture.texture != nullptr)
        return &mouseDownPicture;
    if (ShowsMouseOver() && mouseOverPicture.texture != nullptr)
        return &mouseOverPicture;
    if (disabled && showDisabledLook && disabledPicture.texture != nullptr)
        return &disabledPicture;
    return nullptr;
}

Texture* Button::GetTexture()
{
    Picture* shown = ShownPicture();
    return shown != nullptr ? shown->texture.get() : Static::GetTexture();
}

// Asks the same ShownPicture as GetTexture, so the texture and the quad belong to one picture.
TexturedQuad* Button::GetTextureQuad()
{
    Picture* shown = ShownPicture();
    return shown != nullptr ? &shown->quad : Static::GetTextureQuad();
}

// ---------------------------------------------------------------- states

void Button::SetDisabled(bool on, bool showLook)
{
    if (disabled == on)
        return;
    disabled = on;
    showDisabledLook = showLook;
    // A disabled button leaves OnMessage before the hover is updated, so a hover left set here
    // could stay on after the mouse has gone.
    mouseOver = false;
}

void Button::SetMouseOverTexture(const String& newName)
{
    ChangeTexture(mouseOverPicture.textureName, mouseOverPicture.texture, newName);
}

void Button::SetMouseDownTexture(const String& newName)
{
    ChangeTexture(mouseDownPicture.textureName, mouseDownPicture.texture, newName);
}

float Button::GetSliderValue() const
{
    // A thumb as long as its slider has no room to move: its value is 0, not
    // a division by zero that would reach the volumes and the preferences.
    if (!sliderThumb || thumbMax <= thumbMin)
        return 0.0f;
    const float margin = horizontal ? leftMargin : topMargin;
    // In a range of 10 to 170 a margin of 50 gives 40 / 160 = 0.25.
    return (margin - thumbMin) / (thumbMax - thumbMin);
}

void Button::SetSliderValue(float fraction)
{
    if (!sliderThumb)
        return;
    // The reverse mapping, half a pixel further: 0.25 in a range of 10 to 170 gives 50.5. The
    // fraction is not clamped here, so callers keep it between 0 and 1.
    const float margin = thumbMin + (thumbMax - thumbMin) * fraction + 0.5f;
    if (horizontal)
        SetLeftMargin(margin);
    else
        SetTopMargin(margin);
}

// The button's own capture counts as free, so it keeps its hover look while it is pressed.
bool Button::IsCaptureFree() const
{
    if (form == nullptr)
        return true;
    const Control* holder = form->GetCapturedControl();
    return holder == nullptr || holder == this;
}

bool Button::HasCheckedLook() const
{
    // Tests the resolved text, not its key, so the answer counts from Resolve on.
    return checkedLook.backgroundColor.argb != 0 || checkedLook.borderColor.argb != 0 ||
           !checkedLook.text.IsEmpty();
}

// ---------------------------------------------------------------- mouse

bool Button::IsInside(int x, int y) const
{
    const Point point(x, y);
    return bounds.Contains(point) || (label != nullptr && label->GetAbsoluteRect().Contains(point));
}

void Button::DragThumb(int x, int y)
{
    const Vec2 origin = GetOrigin();
    // The pointer less the parent's corner less the grabbed spot is the new margin: pointer 165,
    // origin 100 and grab 5 give 60.
    const float along = horizontal ? float(x) - origin.x - grabOffset.x : float(y) - origin.y - grabOffset.y;
    float margin = std::min(thumbMax, along);
    // The lower bound is applied last and wins when the thumb has no room: a range of 10 to -20
    // gives 10.
    if (!(margin > thumbMin))
        margin = thumbMin;
    // Pointer moves that leave the thumb in place, such as those past an end, cause neither a new
    // layout nor a command.
    if (margin == (horizontal ? leftMargin : topMargin))
        return;
    if (horizontal)
        SetLeftMargin(margin);
    else
        SetTopMargin(margin);
    if (owner != nullptr && !action.IsEmpty())
        owner->PostFormCommand(form, action);
}

bool Button::OnMessage(uint32_t message, uint32_t flags, int wheel, int x, int y)
{
    if (Static::OnMessage(message, flags, wheel, x, y))
        return true;
    if (!visible || disabled)
        return false;
    const bool inside = IsInside(x, y);
    switch (message)
    {
    case platform::kMsgMouseMove:
    {
        // The flag is tested besides the capture: if the button was let go where no release
        // message arrived, the next move no longer drags.
        const bool dragging =
            form != nullptr && form->GetCapturedControl() == this && (flags & kLeftButton) != 0;
        // Compared before the update below, so the sound plays on entering and not on later moves
        // inside.
        if (!mouseOver && inside)
            PlaySound(kSoundOver);
        mouseOver = inside;
        pressed = inside && dragging;
        if (dragging && sliderThumb)
            DragThumb(x, y);
        // Moves are not consumed, so that controls further on in the walk can end their own hover.
        return false;
    }
    case platform::kMsgLButtonDown:
        pressed = inside;
        if (pressed && form != nullptr)
        {
            PlaySound(kSoundClick);
            form->SetCapturedControl(this);
            grabOffset = Vec2(float(x) - bounds.left, float(y) - bounds.top);
        }
        return inside;
    case platform::kMsgLButtonUp:
        pressed = false;
        // Without the capture the press began elsewhere, so the release is no click.
        if (form == nullptr || form->GetCapturedControl() != this)
            return inside;
        // A release outside takes the click back: the check state changes
        // only together with the action, so a check box never shows a state
        // that was not applied.
        if (!inside)
            return false;
        // The check state turns before the command is posted, so its handler finds the new value.
        if (!checkedLook.text.IsEmpty())
            checked = !checked;
        if (owner != nullptr && !action.IsEmpty())
            owner->PostFormCommand(form, action);
        return true;
    case platform::kMsgMouseLeave:
        pressed = false;
        mouseOver = false;
        return false;
    default:
        return false;
    }
}

// Unlike the mouse-leave message this keeps the pressed state.
void Button::OnMouseLeave()
{
    // The tooltip hover of the base stays as it is.
    mouseOver = false;
}

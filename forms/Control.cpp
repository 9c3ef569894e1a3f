/*
 * Holds a tree of on-screen rectangles that are read from a stream, scaled to the window, placed,
 * turned into screen-space quads and drawn, and that pass mouse messages down to their children.
 * The order matters: Read, then Attach, which scales the authored numbers in place, then
 * LayoutTree, which settles the bounds and marks the quads stale, then RenderTree, which rebuilds
 * stale quads before it draws. The setters change one value and lay the subtree out again. A
 * control owns its children and frame quads, while owner, form and parent are plain pointers it
 * does not delete.
 */
#include "forms/Control.h"

#include "common/Stream.h"
#include "common/directx/Camera.h"
#include "common/directx/Graphics.h"
#include "common/directx/TexturedQuad.h"
#include "forms/ControlFactory.h"
#include "forms/Form.h"
#include "forms/FormHost.h"
#include "forms/Static.h"
#include "platform/window/Messages.h"
#include "world/ParticleItemDef.h"
#include "world/World.h"

#include <algorithm>

namespace
{

// The authored coordinate space.
constexpr float kAuthoredWidth = 800.0f;
constexpr float kAuthoredHeight = 600.0f;
// Vertex layout of the screen quads: x, y, z, rhw, diffuse, specular[, u, v].
constexpr int kDiffuseOffset = 16;
constexpr int kUvOffset = 24;
constexpr float kTooltipDelay = 0.75f;
constexpr int kMaxBorderRings = 256;

// One axis of a control placed by its margins inside the parent's extent.
void PlaceAxis(float parentExtent, float nearMargin, float farMargin, float& at, float& extent)
{
    // In a parent 800 wide a control 200 wide with no margins is centred at 300; with just a far
    // margin of 20 it goes to 800 - 20 - 200 = 580.
    const bool hasNear = nearMargin != Control::kUnset;
    const bool hasFar = farMargin != Control::kUnset;
    if (!hasNear && !hasFar)
        at = (parentExtent - extent) / 2.0f;
    else if (!hasNear)
        at = parentExtent - farMargin - extent;
    else
    {
        // With both margins the extent is derived and the given size is lost: margins 10 and 20 in
        // 800 leave 770.
        at = nearMargin;
        if (hasFar)
            extent = parentExtent - nearMargin - farMargin;
    }
}

} // namespace

Control::Control() = default;

Control::~Control()
{
    // Runs while the children still exist, since it walks them. Virtual calls made from here reach
    // Control's own versions for this object, so a derived class has to free its extra resources
    // in its own destructor.
    ReleaseTree();
    DeleteChildren(children);
}

// ---------------------------------------------------------------- reading

bool Control::Read(Stream& stream)
{
    ReleaseTree();
    DeleteChildren(children);
    if (!stream.ReadBlockBegin())
    {
        stream.ReadStringValue(name);
        // A named entry without a block keeps its constructed values.
        if (!stream.ReadBlockBegin())
            return true;
    }
    bool read = Load(stream);
    if (read && stream.MatchKeyword("Controls"))
        read = ReadChildren(stream, children);
    // The block end is read even after a failure, but success needs both.
    const bool closed = stream.ReadBlockEnd();
    return read && closed;
}

bool Control::ReadChildren(Stream& stream, Array<Control*>& list)
{
    if (!stream.ReadBlockBegin())
        return false;
    for (;;)
    {
        if (stream.ReadBlockEnd())
            return true;
        Control* child = ReadControlKind(stream);
        if (child == nullptr)
            return false;
        // Added before it is read, so that a child that fails halfway is already owned by the list
        // and gets deleted with it.
        list.Add(child);
        if (!child->Read(stream))
            return false;
    }
}

bool Control::Load(Stream& stream)
{
    position = Vec2(kUnset, kUnset);
    positionFromMargins = true;
    size = Vec2(0.0f, 0.0f);
    topMargin = bottomMargin = leftMargin = rightMargin = kUnset;
    visible = true;
    backgroundColor = Color(0u);
    borderColor = Color(0u);
    borderWidth = 1;

    // A given position switches the margins off: Layout then keeps position and size as they
    // stand.
    if (position.Read(stream, "Position"))
        positionFromMargins = false;
    stream.ReadFloatPair("Size", size.x, size.y);
    stream.ReadFloat("TopMargin", topMargin);
    stream.ReadFloat("BottomMargin", bottomMargin);
    stream.ReadFloat("LeftMargin", leftMargin);
    stream.ReadFloat("RightMargin", rightMargin);
    stream.ReadBool("Visible", visible);
    backgroundColor.Read(stream, "BackgroundColor");
    borderColor.Read(stream, "BorderColor");
    stream.ReadInt("BorderWidth", borderWidth);
    stream.ReadString("Tooltip", tooltipKey);
    return true;
}

// ---------------------------------------------------------------- attaching and layout

void Control::Attach(FormHost* newOwner, Form* newForm, Control* newParent)
{
    owner = newOwner;
    form = newForm;
    parent = newParent;
    // Scaling overwrites the authored values, so a second Attach without a new Read would scale
    // them twice. It precedes Resolve and the children because a slider thumb computes its range
    // from its own and its parent's scaled sizes.
    ScaleToScreen();
    Resolve();
    for (Control* child : children)
        child->Attach(newOwner, newForm, this);
}

float Control::ScaleX(float v) const
{
    // The unset mark has to come through unchanged, or PlaceAxis would take it for a real margin.
    // Otherwise 100 in a window 1024 wide becomes 1024 * 100 / 800 = 128.
    if (v == kUnset || owner == nullptr)
        return v;
    return float(owner->GetClientWidth()) * v / kAuthoredWidth;
}

float Control::ScaleY(float v) const
{
    if (v == kUnset || owner == nullptr)
        return v;
    return float(owner->GetClientHeight()) * v / kAuthoredHeight;
}

Vec2 Control::ScaleVec2(const Vec2& v) const
{
    return Vec2(ScaleX(v.x), ScaleY(v.y));
}

Point Control::ScalePoint(const Point& p) const
{
    // The casts drop the fraction: 5 in a window 1024 wide scales to 6.4 and becomes 6.
    return Point(int32_t(ScaleX(float(p.x))), int32_t(ScaleY(float(p.y))));
}

void Control::ScaleToScreen()
{
    // A position that comes from margins is computed by Layout from the scaled margins and needs
    // no scaling itself.
    if (!positionFromMargins)
        position = ScaleVec2(position);
    size = ScaleVec2(size);
    topMargin = ScaleY(topMargin);
    bottomMargin = ScaleY(bottomMargin);
    leftMargin = ScaleX(leftMargin);
    rightMargin = ScaleX(rightMargin);
}

void Control::RegisterNames(Form* target)
{
    if (!name.IsEmpty())
        target->GetNameMap().Set(name, this);
    for (Control* child : children)
        child->RegisterNames(target);
}

void Control::Layout(bool)
{
    if (positionFromMargins)
    {
        // The parent has to be laid out first, because its size is used here and the positions of
        // the ancestors in GetOrigin.
        const Vec2 parentSize = GetParentSize();
        PlaceAxis(parentSize.y, topMargin, bottomMargin, position.y, size.y);
        PlaceAxis(parentSize.x, leftMargin, rightMargin, position.x, size.x);
    }
    const Vec2 origin = GetOrigin();
    bounds.left = origin.x + position.x;
    bounds.top = origin.y + position.y;
    bounds.right = bounds.left + size.x;
    bounds.bottom = bounds.top + size.y;

    PrepareFrame(backgroundColor, borderColor, borderWidth, backgroundQuad, borderQuads);
}

// Allocates or empties the quads that BuildFrame fills later. The parameters hide members of the
// same name, which lets Button pass its other looks. The width is written back, clamped or as 0
// for a transparent border, and BuildTexturedQuad relies on the control's own as the inset of a
// picture.
void Control::PrepareFrame(Color background, Color border, int& width, TexturedQuad*& backgroundQuad,
                           Array<TexturedQuad*>& rings)
{
    if (background.GetAlpha() != 0)
    {
        if (backgroundQuad == nullptr)
            backgroundQuad = new TexturedQuad();
        else
            backgroundQuad->Release();
    }
    else
    {
        // A background made transparent must not keep drawing its old quad.
        delete backgroundQuad;
        backgroundQuad = nullptr;
    }

    if (border.GetAlpha() != 0)
    {
        // Content may ask for any number of one-pixel rings (or fewer than
        // none); a billion of them would stall the layout.
        width = std::clamp(width, 0, kMaxBorderRings);
        for (int i = 0; i < width; ++i)
        {
            if (i < rings.GetCount())
                rings[i]->Release();
            else
                rings.Add(new TexturedQuad());
        }
    }
    else
        width = 0;
}

void Control::LayoutTree(bool resetStates)
{
    Layout(resetStates);
    for (Control* child : children)
        child->LayoutTree(resetStates);
    // Leaves the building to the next RenderTree, so several setter calls in a row build the quads
    // once.
    dirty = true;
}

// Like the setters below it returns early on an unchanged value, which spares a layout of the
// subtree, and passes false so that buttons keep their pressed and checked states.
void Control::SetVisible(bool on)
{
    if (visible == on)
        return;
    visible = on;
    LayoutTree(false);
}

void Control::SetTopMargin(float margin)
{
    if (topMargin == margin)
        return;
    topMargin = margin;
    LayoutTree(false);
}

void Control::SetBottomMargin(float margin)
{
    if (bottomMargin == margin)
        return;
    bottomMargin = margin;
    LayoutTree(false);
}

void Control::SetLeftMargin(float margin)
{
    if (leftMargin == margin)
        return;
    leftMargin = margin;
    LayoutTree(false);
}

void Control::SetRightMargin(float margin)
{
    if (rightMargin == margin)
        return;
    rightMargin = margin;
    LayoutTree(false);
}

// On an axis placed by both margins, the layout started here derives the extent anew and replaces
// the size given.
void Control::SetSize(const Vec2& newSize)
{
    if (size.x == newSize.x && size.y == newSize.y)
        return;
    size = newSize;
    LayoutTree(false);
}

void Control::SetAlpha(float factor)
{
    if (alpha == factor)
        return;
    // The factors go down the tree first, so one layout covers it instead of one at each level.
    SetAlphaTree(factor);
    LayoutTree(false);
}

void Control::SetAlphaTree(float factor)
{
    alpha = factor;
    for (Control* child : children)
        child->SetAlphaTree(factor);
}

void Control::SetBackgroundColor(Color colour)
{
    if (backgroundColor.argb == colour.argb)
        return;
    backgroundColor = colour;
    LayoutTree(false);
}

// ---------------------------------------------------------------- quads

const VertexFormat& Control::GetFrameFormat()
{
    return VertexFormat::Table[0]; // XYZRHW | DIFFUSE | SPECULAR
}

const VertexFormat& Control::GetPictureFormat()
{
    return VertexFormat::Table[3]; // XYZRHW | DIFFUSE | SPECULAR | TEX1
}

void Control::BuildQuads()
{
    BuildFrameQuads();
    dirty = false;
}

void Control::BuildFrameQuads()
{
    BuildFrame(backgroundColor, borderColor, borderWidth, backgroundQuad, borderQuads);
}

void Control::BuildFrame(Color background, Color border, int width, TexturedQuad* backgroundQuad,
                         const Array<TexturedQuad*>& rings)
{
    const bool hasBorder = border.GetAlpha() != 0;
    // The background starts inside the border so that translucent colours do not overlap: with
    // width 3 the rings sit 0, 1 and 2 pixels in and the background 3.
    if (background.GetAlpha() != 0 && backgroundQuad != nullptr)
        BuildRectQuad(*backgroundQuad, false, hasBorder ? width : 0, ApplyAlpha(background));
    if (hasBorder)
    {
        for (int i = 0; i < rings.GetCount(); ++i)
            BuildRectQuad(*rings[i], true, i, ApplyAlpha(border));
    }
}

void Control::SetScreenCorners(TexturedQuad& quad, Vec2 topLeft, Vec2 bottomRight)
{
    float z = 0.0f;
    float rhw = 1.0f;
    if (owner != nullptr)
    {
        owner->ZoomPoint(topLeft);
        owner->ZoomPoint(bottomRight);
        const Camera& camera = owner->GetCamera();
        z = camera.GetNearPlane();
        rhw = camera.ComputeRhw(z);
    }
    quad.SetCorners(topLeft, bottomRight, z, rhw, true);
}

void Control::BuildRectQuad(TexturedQuad& quad, bool outline, int inset, Color colour)
{
    Graphics* graphics = GetGraphics();
    if (graphics == nullptr)
        return;
    quad.Create(*graphics, GetFrameFormat(), false, outline);
    if (quad.Lock() == nullptr)
        return;
    // Filled quads start half a pixel up and left so that their edges fall
    // between pixel centres; outlines run through the centres of the edge pixels.
    const float n = float(inset);
    const float d = outline ? 0.0f : 0.5f;
    // Bounds from 100 to 200 with inset 1 give a filled quad from 100.5 to 198.5 and an outline
    // from 101 to 198, and both cover the pixels 101 to 198.
    const Vec2 topLeft(bounds.left + n - d, bounds.top + n - d);
    Vec2 bottomRight = topLeft + Vec2(bounds.GetWidth() - 2.0f * n, bounds.GetHeight() - 2.0f * n);
    if (outline)
        bottomRight = bottomRight - Vec2(1.0f, 1.0f);
    SetScreenCorners(quad, topLeft, bottomRight);
    quad.SetDiffuse(kDiffuseOffset, colour);
    quad.SetSpecular(kDiffuseOffset, Color(0xFF000000u));
    quad.Unlock();
}

void Control::BuildTexturedQuad(TexturedQuad& quad, const Vec2& uvTopLeft, const Vec2& uvBottomRight)
{
    Graphics* graphics = GetGraphics();
    if (graphics == nullptr)
        return;
    if (quad.IsEmpty())
        quad.Create(*graphics, GetPictureFormat(), false, false);
    if (quad.Lock() == nullptr)
        return;
    const float n = float(borderWidth);
    const Vec2 topLeft(bounds.left + n - 0.5f, bounds.top + n - 0.5f);
    const Vec2 bottomRight = topLeft + Vec2(bounds.GetWidth() - 2.0f * n, bounds.GetHeight() - 2.0f * n);
    SetScreenCorners(quad, topLeft, bottomRight);
    quad.SetDiffuse(kDiffuseOffset, ApplyAlpha(Color(0xFFFFFFFFu)));
    quad.SetSpecular(kDiffuseOffset, Color(0xFF000000u));
    quad.SetUVs(kUvOffset, uvTopLeft, uvBottomRight);
    quad.Unlock();
}

Color Control::ApplyAlpha(Color colour) const
{
    // Rounds to the nearest: 255 at a factor of 0.5 gives 128. The clamp keeps the result within a
    // byte when the factor is above 1 or below 0.
    const int scaled = std::clamp(int(float(colour.GetAlpha()) * alpha + 0.5f), 0, 255);
    colour.SetAlpha(scaled);
    return colour;
}

// Deletes the frame objects, so BuildQuads has nothing to fill until Layout has allocated them
// again.
void Control::ReleaseQuads()
{
    DeleteFrame(backgroundQuad, borderQuads);
}

void Control::DeleteFrame(TexturedQuad*& backgroundQuad, Array<TexturedQuad*>& rings)
{
    delete backgroundQuad;
    backgroundQuad = nullptr;
    for (TexturedQuad* quad : rings)
        delete quad;
    rings.Clear(true);
}

// Keeps the quad objects and drops their contents; with dirty set, the next RenderTree refills
// them without a new Layout.
void Control::Invalidate()
{
    ReleaseFrame(backgroundQuad, borderQuads);
    dirty = true;
}

void Control::ReleaseFrame(TexturedQuad* backgroundQuad, const Array<TexturedQuad*>& rings)
{
    if (backgroundQuad != nullptr)
        backgroundQuad->Release();
    for (TexturedQuad* quad : rings)
        quad->Release();
}

// ---------------------------------------------------------------- drawing

void Control::Draw(float key)
{
    Graphics* graphics = GetGraphics();
    if (graphics == nullptr)
        return;
    // The getters are virtual: a button returns the quads of its current state here.
    if (TexturedQuad* background = GetBackgroundQuad())
    {
        graphics->AddDrawItem(kDrawList, key);
        background->Draw();
        graphics->EndDrawItem();
    }
    for (TexturedQuad* quad : GetBorderQuads())
    {
        graphics->AddDrawItem(kDrawList, key);
        quad->Draw();
        graphics->EndDrawItem();
    }
}

void Control::RenderTree(float key)
{
    // A hidden control hides its whole subtree, whatever the children's own flags say.
    if (!visible)
        return;
    if (dirty)
        BuildQuads();
    Draw(key);
    for (Control* child : children)
        child->RenderTree(key);
}

// ---------------------------------------------------------------- mouse

bool Control::OnMessage(uint32_t message, uint32_t flags, int wheel, int x, int y)
{
    if (!visible)
        return false;
    const bool inside = bounds.Contains(Point(x, y));
    if (message == platform::kMsgMouseMove && inside)
    {
        // The text is fetched once on entering, so a tooltip that changes meanwhile shows at the
        // next entry.
        if (!hovered)
        {
            hovered = true;
            if (owner != nullptr)
            {
                owner->GetTooltipText(tooltipText, form, this, tooltipKey, IsDisabled());
                if (!tooltipText.IsEmpty())
                    owner->ShowMessage(tooltipText, kTooltipDelay);
            }
        }
        if (!tooltipText.IsEmpty() && owner != nullptr)
            owner->PlaceMessageAt(x, y);
    }
    else if (hovered && !inside)
    {
        hovered = false;
        if (!tooltipText.IsEmpty())
        {
            tooltipText.Clear();
            if (owner != nullptr)
                owner->ShowMessage(WString(), 0.0f);
        }
    }
    // Children are asked wherever the pointer is, since they too have to notice that it left. The
    // first one that takes the message ends the walk, and later siblings do not see it.
    for (Control* child : children)
    {
        if (child->OnMessage(message, flags, wheel, x, y))
            return true;
    }
    return false;
}

void Control::OnMouseLeave()
{
    if (!hovered)
        return;
    hovered = false;
    // The owner's message is taken down only if this control had a text, so that another control's
    // tooltip stays.
    if (!tooltipText.IsEmpty())
    {
        tooltipText.Clear();
        if (owner != nullptr)
            owner->ShowMessage(WString(), 0.0f);
    }
}

// ---------------------------------------------------------------- children

void Control::CopyBaseFrom(const Control& source)
{
    name = source.name;
    position = source.position;
    positionFromMargins = source.positionFromMargins;
    size = source.size;
    topMargin = source.topMargin;
    bottomMargin = source.bottomMargin;
    leftMargin = source.leftMargin;
    rightMargin = source.rightMargin;
    visible = source.visible;
    backgroundColor = source.backgroundColor;
    borderColor = source.borderColor;
    borderWidth = source.borderWidth;
    dirty = true;
}

Control* Control::CloneChild(const String& newName, Control* source)
{
    if (source == nullptr || !source->IsStatic())
        return nullptr;
    Static* clone = new Static();
    clone->CopyBaseFrom(*source);
    clone->name = newName;
    // Set by hand instead of through Attach, which would scale the copied measures a second time.
    clone->owner = owner;
    clone->form = form;
    clone->parent = this;
    children.Add(clone);
    return clone;
}

bool Control::BringChildToFront(Control* child)
{
    const int at = children.Find(child);
    if (at < 0)
        return false;
    // Moves the pointer to the end of the list, which RenderTree draws last and OnMessage asks
    // last.
    children.RemoveAt(at, false);
    children.Add(child);
    return true;
}

// The child is not attached here; the caller has to give it its owner, form and parent.
Static* Control::AddStaticChild()
{
    Static* child = new Static();
    children.Add(child);
    return child;
}

void Control::DeleteChildren(Array<Control*>& list)
{
    for (Control* child : list)
        delete child;
    list.Clear(true);
}

// ---------------------------------------------------------------- tree walks

void Control::ReleaseTree()
{
    // Comes first so that a released control does not leave its tooltip on the screen. Further
    // down, Invalidate precedes ReleaseQuads because it works on the quad objects that the latter
    // deletes.
    MouseLeaveTree();
    for (Control* child : children)
        child->ReleaseTree();
    Invalidate();
    ReleaseQuads();
}

void Control::InvalidateTree()
{
    for (Control* child : children)
        child->InvalidateTree();
    Invalidate();
}

void Control::DeviceLostTree()
{
    for (Control* child : children)
        child->DeviceLostTree();
    OnDeviceLost();
    InvalidateTree();
}

void Control::DeviceResetTree()
{
    for (Control* child : children)
        child->DeviceResetTree();
    // Quads are not rebuilt here: the loss marked the controls dirty, so the next RenderTree does
    // it.
    OnDeviceReset();
}

void Control::MouseLeaveTree()
{
    for (Control* child : children)
        child->MouseLeaveTree();
    OnMouseLeave();
}

// ---------------------------------------------------------------- services

void Control::PlaySound(const String& soundName)
{
    if (form == nullptr || !form->AreSoundsEnabled() || owner == nullptr)
        return;
    World* world = owner->GetWorld();
    if (world == nullptr)
        return;
    // A sound is looked up as a particle definition and started by creating an item from it; an
    // unknown name does nothing.
    if (ParticleItemDef* definition = world->FindParticleDefinition(soundName))
        world->CreateItemFromDefinition(definition);
}

Graphics* Control::GetGraphics() const
{
    return owner != nullptr ? owner->GetGraphics() : nullptr;
}

platform::d3d::Viewport Control::GetViewport() const
{
    if (owner != nullptr)
        return owner->GetCamera().GetViewport();
    return platform::d3d::Viewport();
}

Vec2 Control::GetOrigin() const
{
    const platform::d3d::Viewport viewport = GetViewport();
    Vec2 origin(float(viewport.x), float(viewport.y));
    // Adds up the positions of the ancestors and leaves out the control's own: with a viewport at
    // 0, a parent at 30 inside one at 50 gives 80.
    for (const Control* ancestor = parent; ancestor != nullptr; ancestor = ancestor->parent)
        origin = origin + ancestor->position;
    return origin;
}

Vec2 Control::GetParentSize() const
{
    if (parent != nullptr)
        return parent->size;
    const platform::d3d::Viewport viewport = GetViewport();
    return Vec2(float(viewport.width), float(viewport.height));
}

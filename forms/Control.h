#pragma once
// The base of every control of a form's tree: the shared definition keys
// (position, size, margins, visibility, colours, border, tooltip), their
// authored 800 x 600 values scaled to the client area, layout inside the
// parent by margins, the background and border quads drawn into draw list 5,
// hover and tooltip handling of the mouse messages, and the tree walks.
// Of its Form a control uses AreSoundsEnabled() and the name map
// (Form::GetNameMap()).

#include "common/Array.h"
#include "common/Memory.h"
#include "common/String.h"
#include "common/ValueTypes.h"

#include <cstddef>
#include <cstdint>

class Camera;
class Form;
class FormHost;
class Graphics;
class Static;
class Stream;
class TexturedQuad;
struct VertexFormat;

namespace platform::d3d
{
struct Viewport;
}

class Control
{
  public:
    // An authored value equal to this is unset; scaling and layout keep it.
    static constexpr float kUnset = 32767.0f;
    // The draw list every quad and text of a form is recorded into.
    static constexpr int kDrawList = 5;

    Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Controls live in the engine's memory.
    static void* operator new(size_t size) { return EngineAlloc(size); }
    static void operator delete(void* block) { EngineFree(block); }

    // ---- the virtual operations, in their table order
    // Win32 mouse message numbers; flags is the low word of wParam (bit 0 =
    // left button), wheel its high word, x and y client coordinates.
    virtual bool OnMessage(uint32_t message, uint32_t flags, int wheel, int x, int y);
    virtual bool IsDisabled() const { return false; }
    virtual bool IsStatic() const { return false; }
    virtual bool IsButton() const { return false; }
    virtual bool IsGroup() const { return false; }
    virtual bool IsSlider() const { return false; }
    virtual bool IsProgressBar() const { return false; }
    // Releases the tree, then deletes the children.
    virtual ~Control();
    virtual bool Load(Stream& stream);
    virtual void Resolve() {}
    virtual void Layout(bool resetStates);
    virtual void BuildQuads();
    virtual void ReleaseQuads();
    virtual void Invalidate();
    virtual void OnDeviceLost() { Invalidate(); }
    virtual void OnDeviceReset() {}
    virtual void Draw(float key);
    virtual void OnMouseLeave();
    virtual TexturedQuad* GetBackgroundQuad() { return backgroundQuad; }
    virtual Array<TexturedQuad*>& GetBorderQuads() { return borderQuads; }

    // ---- reading
    // One entry: [name] { keys [Controls { entries }] }.
    bool Read(Stream& stream);
    // { Type [name] { ... } ... }: the typed entries into the list.
    static bool ReadChildren(Stream& stream, Array<Control*>& list);

    // ---- attaching and layout
    void Attach(FormHost* newOwner, Form* newForm, Control* newParent);
    void ScaleToScreen();
    void RegisterNames(Form* target);
    void LayoutTree(bool resetStates);

    // Each lays out the tree only when the value changes.
    void SetVisible(bool on);
    void SetTopMargin(float margin);
    void SetBottomMargin(float margin);
    void SetLeftMargin(float margin);
    void SetRightMargin(float margin);
    void SetSize(const Vec2& newSize);
    void SetAlpha(float factor);
    void SetAlphaTree(float factor);
    void SetBackgroundColor(Color colour);

    const Vec2& GetPosition() const { return position; }
    const Vec2& GetSize() const { return size; }
    const RectF& GetAbsoluteRect() const { return bounds; }
    Control* GetParent() const { return parent; }
    bool IsVisible() const { return visible; }
    int GetChildCount() const { return children.GetCount(); }
    Control* GetChild(int i) const { return children[i]; }
    float GetTopMargin() const { return topMargin; }
    float GetLeftMargin() const { return leftMargin; }
    float GetBottomMargin() const { return bottomMargin; }
    float GetRightMargin() const { return rightMargin; }
    bool HasLeftMargin() const { return leftMargin != kUnset; }
    bool HasRightMargin() const { return rightMargin != kUnset; }
    bool HasTopMargin() const { return topMargin != kUnset; }
    bool HasBottomMargin() const { return bottomMargin != kUnset; }
    void SetDirty() { dirty = true; }
    bool IsDirty() const { return dirty; }

    const String& GetName() const { return name; }
    void SetName(const String& newName) { name = newName; }
    FormHost* GetOwner() const { return owner; }
    // For controls kept outside a tree (a progress bar's layouts), which are
    // scaled by the owner's client size but never attached.
    void SetOwner(FormHost* newOwner) { owner = newOwner; }
    Form* GetForm() const { return form; }
    Color GetBackgroundColor() const { return backgroundColor; }
    Color GetBorderColor() const { return borderColor; }
    int GetBorderWidth() const { return borderWidth; }
    const String& GetTooltipKey() const { return tooltipKey; }
    const WString& GetTooltipText() const { return tooltipText; }
    float GetAlpha() const { return alpha; }
    bool IsHovered() const { return hovered; }
    bool IsPositionFromMargins() const { return positionFromMargins; }

    // ---- children
    // A Static with the template's base values, appended; null for a template
    // that is not a Static.
    Control* CloneChild(const String& newName, Control* source);
    void CopyBaseFrom(const Control& source);
    bool BringChildToFront(Control* child);
    Static* AddStaticChild();
    static void DeleteChildren(Array<Control*>& list);

    // ---- tree walks
    void RenderTree(float key);
    void ReleaseTree();
    void InvalidateTree();
    void DeviceLostTree();
    void DeviceResetTree();
    void MouseLeaveTree();

    // ---- helpers of the kinds
    float ScaleX(float v) const;
    float ScaleY(float v) const;
    Vec2 ScaleVec2(const Vec2& v) const;
    Point ScalePoint(const Point& p) const;
    void BuildFrameQuads();
    // One look's background and rings, the control's own or a button's
    // other looks: Layout's bookkeeping (a transparent border gets width 0),
    // the build, the release of the device buffers and the deletion.
    static void PrepareFrame(Color background, Color border, int& width, TexturedQuad*& backgroundQuad,
                             Array<TexturedQuad*>& rings);
    void BuildFrame(Color background, Color border, int width, TexturedQuad* backgroundQuad,
                    const Array<TexturedQuad*>& rings);
    static void ReleaseFrame(TexturedQuad* backgroundQuad, const Array<TexturedQuad*>& rings);
    static void DeleteFrame(TexturedQuad*& backgroundQuad, Array<TexturedQuad*>& rings);
    void BuildRectQuad(TexturedQuad& quad, bool outline, int inset, Color colour);
    void BuildTexturedQuad(TexturedQuad& quad, const Vec2& uvTopLeft, const Vec2& uvBottomRight);
    Color ApplyAlpha(Color colour) const;
    void PlaySound(const String& soundName);
    Graphics* GetGraphics() const;
    // The viewport of the owner's camera (the whole client area without an owner).
    platform::d3d::Viewport GetViewport() const;
    // The viewport's top-left corner plus the positions of every ancestor.
    Vec2 GetOrigin() const;
    // The parent's size, or the viewport's for a control without a parent.
    Vec2 GetParentSize() const;

    // Screen-quad vertex formats: frames (24 bytes) and pictures (32 bytes).
    static const VertexFormat& GetFrameFormat();
    static const VertexFormat& GetPictureFormat();

  protected:
    // Places the quad's corners by the zoom with the camera's near depth.
    void SetScreenCorners(TexturedQuad& quad, Vec2 topLeft, Vec2 bottomRight);

    FormHost* owner = nullptr;
    Form* form = nullptr;
    Control* parent = nullptr;
    String name;
    Vec2 position{kUnset, kUnset};
    bool positionFromMargins = true;
    Vec2 size{kUnset, kUnset};
    float topMargin = kUnset;
    float bottomMargin = kUnset;
    float leftMargin = kUnset;
    float rightMargin = kUnset;
    bool visible = true;
    Color backgroundColor{0u};
    Color borderColor{0u};
    int borderWidth = 1;
    String tooltipKey;
    Array<Control*> children{320, 16};
    RectF bounds{0.0f, 0.0f, 0.0f, 0.0f};
    TexturedQuad* backgroundQuad = nullptr;
    Array<TexturedQuad*> borderQuads{320, 16};
    bool dirty = true;
    float alpha = 1.0f;
    bool hovered = false;
    WString tooltipText;
};

#pragma once
// The control that reacts to clicks: a Static with other looks while the
// mouse is over it and while it is checked, other pictures while it is over,
// pressed or disabled, an action posted to the framework on a click, an
// optional label whose area counts as its own, check-box behaviour when it has
// a checked text, and thumb dragging when its parent is a Slider. While
// pressed it holds its form's mouse capture.

#include "forms/Static.h"

class Button : public Static
{
  public:
    Button();
    ~Button() override;

    bool OnMessage(uint32_t message, uint32_t flags, int wheel, int x, int y) override;
    bool IsDisabled() const override { return disabled; }
    bool IsButton() const override { return true; }
    bool Load(Stream& stream) override;
    void Resolve() override;
    void Layout(bool resetStates) override;
    void BuildQuads() override;
    void ReleaseQuads() override;
    void Invalidate() override;
    void OnMouseLeave() override;
    TexturedQuad* GetBackgroundQuad() override;
    Array<TexturedQuad*>& GetBorderQuads() override;
    Texture* GetTexture() override;
    FontText* GetTextObject() override;
    TexturedQuad* GetTextureQuad() override;

    // Nothing changes when the disabled state is already the one asked
    // (showLook included).
    void SetDisabled(bool on, bool showLook);
    void SetChecked(bool on) { checked = on; }
    bool IsChecked() const { return checked; }
    bool IsHovered() const { return mouseOver; }
    bool IsPressed() const { return pressed; }
    bool IsSliderThumb() const { return sliderThumb; }
    bool IsHorizontalThumb() const { return horizontal; }
    bool IsShowingDisabledLook() const { return showDisabledLook; }
    void SetMouseOverTexture(const String& newName);
    void SetMouseDownTexture(const String& newName);
    // The thumb's place along its range, 0 to 1; 0 when not a thumb or when
    // the thumb leaves no room to move.
    float GetSliderValue() const;
    void SetSliderValue(float fraction);
    float GetThumbMin() const { return thumbMin; }
    float GetThumbMax() const { return thumbMax; }
    // False while another control of the form holds the mouse.
    bool IsCaptureFree() const;
    bool HasCheckedLook() const;

    const String& GetAction() const { return action; }
    const String& GetLabelName() const { return labelName; }
    Control* GetLabel() const { return label; }
    const WString& GetMouseOverText() const { return mouseOverLook.text; }
    const WString& GetCheckedText() const { return checkedLook.text; }

  private:
    // A look shown instead of the control's own frame and text.
    struct Look
    {
        Color backgroundColor{0u};
        Color borderColor{0u};
        int borderWidth = 1;
        WString text;
        String textKey;
        Color textColor{0u};
        int32_t format = kDefaultFormat;
        String fontName;
        TexturedQuad* backgroundQuad = nullptr;
        Array<TexturedQuad*> borderQuads{320, 16};
        FontText textObject;
    };
    // A picture shown instead of the control's own in one state.
    struct Picture
    {
        String textureName;
        Vec2 topLeft{0.0f, 0.0f};
        Vec2 bottomRight{0.0f, 0.0f};
        TextureRef texture; // the cache's
        TexturedQuad quad;
    };

    static void ResetLook(Look& look);
    static void ReadLook(Stream& stream, const char* state, Look& look);
    static void ReadPicture(Stream& stream, const char* state, Picture& picture);
    void LayoutLook(Look& look);
    void BuildLook(Look& look);
    static void ReleaseLook(Look& look);
    void SetPictureTexture(Picture& picture, const String& newName);
    // The look over the control's own: the mouse-over one only while the
    // mouse is over the button and no other control holds the capture.
    bool ShowsMouseOver() const { return mouseOver && IsCaptureFree(); }
    // The state picture shown, null for the control's own.
    Picture* ShownPicture();
    bool IsInside(int x, int y) const;
    void DragThumb(int x, int y);
    void ClearStates();

    Look mouseOverLook;
    Look checkedLook;
    Picture mouseOverPicture;
    Picture mouseDownPicture;
    Picture disabledPicture;
    String action;
    String labelName;
    bool mouseOver = false;
    bool pressed = false;
    Vec2 grabOffset{0.0f, 0.0f};
    bool disabled = false;
    bool showDisabledLook = false;
    bool checked = false;
    Control* label = nullptr;
    bool sliderThumb = false;
    bool horizontal = false;
    float thumbMin = 0.0f;
    float thumbMax = 0.0f;
};

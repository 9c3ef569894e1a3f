#pragma once
// What forms and their controls need of the framework that shows them: the
// client size, the main camera (screen quads take its near plane as depth),
// the graphics holder, the World (strings, fonts, particle definitions for
// sounds, the texture cache), laid-out text, the screen zoom, the tooltip
// pop-up and the posting of form commands. The game engine implements it;
// tests give their own.

#include "common/String.h"
#include "common/ValueTypes.h"

class Camera;
class Control;
class Form;
class Graphics;
class TextEngine;
class World;

class FormHost
{
  public:
    virtual ~FormHost() = default;

    // Client area in pixels.
    virtual int GetClientWidth() = 0;
    virtual int GetClientHeight() = 0;
    virtual const Camera& GetCamera() = 0;
    // Null while there is no graphics holder.
    virtual Graphics* GetGraphics() = 0;
    virtual World* GetWorld() = 0;
    // The owner given to laid-out text.
    virtual TextEngine& GetTextEngine() = 0;
    // Maps a client point by the screen zoom and view offset, in place.
    virtual void ZoomPoint(Vec2& point) = 0;
    // The mouse position in client coordinates.
    virtual Point GetCursorPosition() = 0;

    // Fills the text a control's tooltip shows (empty: none).
    virtual void GetTooltipText(WString& out, Form* form, Control* control, const String& key,
                                bool disabled) = 0;
    // The pop-up message: shown after the delay; an empty text hides it.
    virtual void ShowMessage(const WString& text, float delaySeconds) = 0;
    // Moves the pop-up beside a client point.
    virtual void PlaceMessageAt(int x, int y) = 0;

    // A button's action; it arrives later through the message queue.
    virtual void PostFormCommand(Form* form, const String& command) = 0;
};

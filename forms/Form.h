#pragma once
// The root of one screen's control tree: the map from control names to
// controls, the control that holds the mouse while pressed, and whether the
// controls may play sounds. The framework keeps its forms by pointer (the
// name maps, the controls and the level links hold them), so a form never
// moves: it is made with new and is neither copied nor moved.

#include "common/HashMap.h"
#include "forms/Control.h"

class Form : public Control
{
  public:
    Form();
    ~Form() override;

    // A move without the left button frees the mouse before the controls see
    // it; a release or a leave frees it after them, so the pressed button
    // still finds itself captured when it handles the release.
    bool OnMessage(uint32_t message, uint32_t flags, int wheel, int x, int y) override;

    // Replaces the tree with the one read; the next Attach registers and
    // scales it anew.
    bool Read(Stream& stream);
    // Every show: the first time the names are registered (before any
    // control resolves, so a button finds its label) and the tree is scaled
    // and resolved; every time the capture is cleared, the sounds enabled and
    // the tree laid out with its buttons' states reset.
    void Attach(FormHost* newOwner);
    // On close: the quads are deleted and the states cleared.
    void Reset();
    void Render(float key);

    Control* FindControl(const String& controlName) const;
    // A Static copy of the named template's base values under a new name,
    // appended to the form's own children; null when the new name is taken
    // or the template is missing.
    Control* CloneControl(const String& newName, const String& templateName);

    Control* GetCapturedControl() const { return captured; }
    void SetCapturedControl(Control* control) { captured = control; }
    bool AreSoundsEnabled() const { return soundsEnabled; }
    bool IsAttached() const { return attached; }
    HashMap<Control*>& GetNameMap() { return names; }

  private:
    bool attached = false;
    Control* captured = nullptr;
    HashMap<Control*> names{17};
    bool soundsEnabled = true;
};

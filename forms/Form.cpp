/*
 * Runs one screen's control tree: reading it, attaching it on show, passing on mouse messages and
 * looking controls up by name. Read clears the attached flag, so only the first Attach after a
 * read registers and resolves the tree, while later ones just lay it out again.
 */
#include "forms/Form.h"

#include "platform/window/Messages.h"

namespace
{

constexpr uint32_t kLeftButton = 1;

} // namespace

Form::Form() = default;

Form::~Form() = default;

bool Form::Read(Stream& stream)
{
    Reset();
    // The map holds bare pointers to the controls this read replaces, so their names must not
    // outlive them.
    names.Clear();
    attached = false;
    return Control::Read(stream);
}

void Form::Attach(FormHost* newOwner)
{
    if (!attached)
    {
        RegisterNames(this);
        Control::Attach(newOwner, this, nullptr);
        attached = true;
    }
    captured = nullptr;
    soundsEnabled = true;
    LayoutTree(true);
}

void Form::Reset()
{
    ReleaseTree();
    captured = nullptr;
}

void Form::Render(float key)
{
    RenderTree(key);
}

Control* Form::FindControl(const String& controlName) const
{
    Control* const* found = names.Find(controlName);
    return found != nullptr ? *found : nullptr;
}

Control* Form::CloneControl(const String& newName, const String& templateName)
{
    if (FindControl(newName) != nullptr)
        return nullptr;
    Control* source = FindControl(templateName);
    if (source == nullptr)
        return nullptr;
    Control* clone = CloneChild(newName, source);
    // Attach registers names only once, so a later clone adds itself; otherwise FindControl would
    // miss it and its name could be taken twice.
    if (clone != nullptr)
        clone->RegisterNames(this);
    return clone;
}

bool Form::OnMessage(uint32_t message, uint32_t flags, int wheel, int x, int y)
{
    if (message == platform::kMsgMouseMove && (flags & kLeftButton) == 0)
        captured = nullptr;
    const bool handled = Control::OnMessage(message, flags, wheel, x, y);
    if (message == platform::kMsgLButtonUp || message == platform::kMsgMouseLeave)
        captured = nullptr;
    return handled;
}

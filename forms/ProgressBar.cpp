/*
 * Moves child controls between two authored layouts. Load reads both lists, Resolve makes a child
 * from each Static entry of the first list and files the entries of both by name, and SetProgress
 * finds a child's two namesakes and has ApplyProgress mix them. The entries belong to the bar, not
 * to its tree, and must be scaled by Resolve before any mixing.
 */
#include "forms/ProgressBar.h"

#include "common/Errors.h"
#include "common/Stream.h"

ProgressBar::ProgressBar() = default;

ProgressBar::~ProgressBar()
{
    ClearStates();
}

void ProgressBar::ClearStates()
{
    DeleteChildren(layout0);
    DeleteChildren(layout100);
    // The maps point at the controls just deleted, so they are emptied along with the lists.
    names0.Clear();
    names100.Clear();
}

bool ProgressBar::Load(Stream& stream)
{
    // A bar read again holds only its new layouts.
    ClearStates();
    if (!Static::Load(stream))
        return false;
    // The lists' own results do not fail the bar.
    if (stream.MatchKeyword("Progress0"))
        ReadChildren(stream, layout0);
    if (stream.MatchKeyword("Progress100"))
        ReadChildren(stream, layout100);
    ReportUnmatched();
    return true;
}

void ProgressBar::ReportUnmatched() const
{
    for (const Control* from : layout0)
    {
        bool matched = false;
        // Names are compared one way only: an entry found only in Progress100 is not reported, as
        // no child is made from it.
        for (const Control* to : layout100)
            matched = matched || to->GetName() == from->GetName();
        if (!matched)
            AppendErrorLog(String("Progress bar '") + name + "': '" + from->GetName() +
                           "' of Progress0 has no namesake in Progress100 and does not move");
    }
}

void ProgressBar::Resolve()
{
    Static::Resolve();
    // The children made here are attached, scaled and resolved by the same
    // pass that resolves the bar; the layouts are scaled here, once, so that
    // both hold client pixels.
    for (Control* entry : layout0)
    {
        if (!entry->IsStatic())
            continue;
        names0.Set(entry->GetName(), entry);
        // The copy must come before ScaleToScreen below: the child takes the authored values and
        // is scaled later by the attach pass, so copying scaled ones would scale it twice.
        AddStaticChild()->CopyFrom(static_cast<const Static&>(*entry));
        entry->SetOwner(owner);
        entry->ScaleToScreen();
    }
    for (Control* entry : layout100)
    {
        if (!entry->IsStatic())
            continue;
        names100.Set(entry->GetName(), entry);
        entry->SetOwner(owner);
        entry->ScaleToScreen();
    }
    // The children start as copies of the layout at 0, which is what a progress of 0 stands for.
    progress = 0.0f;
}

void ProgressBar::SetProgress(float percent)
{
    if (percent == progress)
        return;
    progress = percent;
    for (Control* child : children)
    {
        Control* const* from = names0.Find(child->GetName());
        Control* const* to = names100.Find(child->GetName());
        // A child of the bar's own "Controls", or one whose namesake at 100
        // is missing, stays where it is.
        if (from == nullptr || to == nullptr)
            continue;
        ApplyProgress(*child, **from, **to);
    }
}

void ProgressBar::ApplyProgress(Control& child, const Control& from, const Control& to)
{
    const float p = progress;
    const float q = 100.0f - p;
    // With a = 100 and b = 200, p = 25 gives (100 * 75 + 200 * 25) / 100 = 125. A p of 150 makes q
    // = -50 and runs past the second layout, to 250.
    auto mix = [p, q](float a, float b) { return (a * q + b * p) / 100.0f; };
    auto mixVec = [&mix](const Vec2& a, const Vec2& b) { return Vec2(mix(a.x, b.x), mix(a.y, b.y)); };

    child.SetSize(mixVec(from.GetSize(), to.GetSize()));
    // A margin is mixed only when both layouts set it. Mixing kUnset with 0 at p = 50 would give
    // 16383.5, which no longer equals kUnset and would be taken for a real margin.
    if (from.HasLeftMargin() && to.HasLeftMargin())
        child.SetLeftMargin(mix(from.GetLeftMargin(), to.GetLeftMargin()));
    if (from.HasRightMargin() && to.HasRightMargin())
        child.SetRightMargin(mix(from.GetRightMargin(), to.GetRightMargin()));
    if (from.HasTopMargin() && to.HasTopMargin())
        child.SetTopMargin(mix(from.GetTopMargin(), to.GetTopMargin()));
    if (from.HasBottomMargin() && to.HasBottomMargin())
        child.SetBottomMargin(mix(from.GetBottomMargin(), to.GetBottomMargin()));
    if (!child.IsStatic())
        return;
    const Static& a = static_cast<const Static&>(from);
    const Static& b = static_cast<const Static&>(to);
    const Vec2 topLeft = mixVec(a.GetTextureTopLeft(), b.GetTextureTopLeft());
    const Vec2 bottomRight = mixVec(a.GetTextureBottomRight(), b.GetTextureBottomRight());
    // SetTextureRect takes a size, not a second corner, hence the subtraction.
    static_cast<Static&>(child).SetTextureRect(topLeft, bottomRight - topLeft);
}

#pragma once
// A Group whose children move between two authored layouts, "Progress0" and
// "Progress100", by a percentage: sizes, the margins both layouts set, and
// texture rectangles. The layouts are read with the bar and kept outside the
// tree; their controls of the layout at 0 become the bar's visible children
// at the first attach.

#include "common/HashMap.h"
#include "forms/Group.h"

class ProgressBar : public Group
{
  public:
    ProgressBar();
    ~ProgressBar() override;

    bool IsProgressBar() const override { return true; }
    bool Load(Stream& stream) override;
    void Resolve() override;

    // Each child between its namesakes of the two layouts; p is not limited
    // to 0..100. A child lacking either namesake keeps its place.
    void SetProgress(float percent);
    float GetProgress() const { return progress; }
    // Deletes both layouts' controls and forgets their names.
    void ClearStates();

    int GetLayoutCount(bool atHundred) const { return (atHundred ? layout100 : layout0).GetCount(); }
    Control* GetLayoutControl(bool atHundred, int i) const { return (atHundred ? layout100 : layout0)[i]; }

  private:
    // A control of the layout at 0 without a namesake at 100 would never
    // move: it is noted in the error log when the bar is read.
    void ReportUnmatched() const;
    void ApplyProgress(Control& child, const Control& from, const Control& to);

    float progress = 0.0f;
    Array<Control*> layout0{320, 16};
    Array<Control*> layout100{320, 16};
    HashMap<Control*> names0{17};
    HashMap<Control*> names100{17};
};

#pragma once
// A Static that holds child controls.

#include "forms/Static.h"

class Group : public Static
{
  public:
    bool IsGroup() const override { return true; }
};

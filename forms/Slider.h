#pragma once
// A Group whose Button child is a thumb dragged along the slider.

#include "forms/Group.h"

class Slider : public Group
{
  public:
    bool IsSlider() const override { return true; }
};

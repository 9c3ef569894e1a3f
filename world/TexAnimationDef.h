#pragma once
// Texture animations (type 9): frames of one texture, either a grid of equal
// cells stepped right and then down from a first cell, or a list of frames
// ("Fragments"). Frames are read in pixels and resolved to texture fractions.

#include "common/Array.h"
#include "common/String.h"
#include "common/ValueTypes.h"
#include "world/WorldItemDef.h"

struct FrameRect
{
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

class TexAnimationDef : public WorldItemDef
{
  public:
    TexAnimationDef();

    bool Read(Stream& stream) override;
    // Fails, with its own last-error text, for a texture that cannot be had
    // and for an animation without frames.
    bool Resolve(WorldDefLookup& world) override;

    // The rectangle of `frame`, which is reduced into the animation's frames
    // (negative indices too) and written back.
    void FrameRect(int& frame, Point2F& topLeft, Point2F& bottomRight) const;
    // True at the last frame once the time has moved past it.
    bool IsLastFrame(float time, int frame) const;
    // Moves to the frame of `time`; true when the frame changed.
    bool Advance(float time, int& frame, Point2F& topLeft, Point2F& bottomRight) const;

    String texture;
    float timeInterval = 0.0f;
    bool fragments = false;
    int frameCount = 1;
    Array<::FrameRect> frames{320, 16};
    float rate = 0.0f;
    int textureWidth = 0;
    int textureHeight = 0;
};

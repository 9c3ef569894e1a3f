#pragma once
// One directional light of the time of day: pitch and turn in degrees, the
// colours, and the direction derived from the two angles. Its keys in the
// lighting definition carry its name as their prefix.

#include "common/String.h"
#include "common/ValueTypes.h"

class Camera;
class Graphics;
class ResourceSystem;
class Stream;
class TextureManager;

// A light's locator: the world item drawing its mesh definition. The world
// library provides it, which links after this one.
class LightBox
{
  public:
    virtual ~LightBox() = default;
    virtual void OnDeviceLost() = 0;
    virtual void OnDeviceReset() = 0;
    // Draws with the device's current world transform.
    virtual void RenderWithDeviceTransform() = 0;
};

// What the lighting needs of the engine that owns it.
class TimeOfDayOwner
{
  public:
    virtual ~TimeOfDayOwner() = default;
    virtual Graphics* GetGraphics() = 0;
    virtual ResourceSystem* GetResourceSystem() = 0;
    virtual TextureManager* GetTextureManager() = 0;
    // The camera whose world matrix places the locators; null for none.
    virtual const Camera* GetCamera() { return nullptr; }
    // A locator item attached to the world with that mesh definition; null
    // when the engine has no world.
    virtual LightBox* CreateLightBox(const String& /*definition*/) { return nullptr; }
};

class Light
{
  public:
    // boxName: the static mesh definition of the light's locator.
    Light(const char* lightName, const char* boxName);
    ~Light() { DestroyBox(); }
    Light(const Light&) = delete;
    Light& operator=(const Light&) = delete;

    void SetOwner(TimeOfDayOwner* engine) { owner = engine; }
    // Pitch, Orientation and Color are required; SpecularColor is read only after them.
    bool Read(Stream& stream);
    bool Write(Stream& stream) const;
    void UpdateDirection();
    // Sets and enables the light at that index as a directional light.
    void Apply(int index) const;

    float GetPitch() const { return pitch; }
    float GetOrientation() const { return orientation; }
    const ColorF& GetColor() const { return colour; }
    const ColorF& GetSpecularColor() const { return specularColour; }
    const Vec3& GetDirection() const { return direction; }
    const String& GetName() const { return name; }
    const String& GetBoxName() const { return boxDefinition; }

    void OnDeviceLost();
    void OnDeviceReset();
    // Draws the locator mesh 20 units in front of the camera, turned like the
    // light, offset by position; the item is made on first use.
    void DrawBox(const Vec3& position);
    void DestroyBox();
    LightBox* GetBox() const { return box; }

    void Set(float newPitch, float newOrientation, const ColorF& newColour)
    {
        pitch = newPitch;
        orientation = newOrientation;
        colour = newColour;
    }

  private:
    float pitch = 0;
    float orientation = 0;
    ColorF colour{0, 0, 0, 1};
    ColorF specularColour{0, 0, 0, 1};
    Vec3 direction{0, 0, 0};
    String name;
    TimeOfDayOwner* owner = nullptr;
    String boxDefinition;
    LightBox* box = nullptr;
};

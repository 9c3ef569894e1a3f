/*
 * Keeps one directional light: reads and writes its angles and colours under keys prefixed with
 * its name, sends it to the device and draws a marker mesh for it. Neither Read nor Set recomputes
 * the direction, so UpdateDirection has to run after them and before Apply, which sends the stored
 * vector. DrawBox works from the angles directly. Drawing and applying do nothing until an owner
 * with graphics is set.
 */
#include "common/directx/Light.h"

#include "common/Stream.h"
#include "common/directx/Camera.h"
#include "common/directx/Graphics.h"
#include "common/directx/GraphicsConstants.h"
#include "platform/d3dx/Math.h"

namespace
{
constexpr float kRadiansPerDegree = 0.017453292f;

String Key(const String& prefix, const char* suffix)
{
    return String((std::string(prefix.c_str()) + suffix).c_str());
}
} // namespace

Light::Light(const char* lightName, const char* boxName) : name(lightName), boxDefinition(boxName) {}

bool Light::Read(Stream& stream)
{
    const bool read = stream.ReadFloat(Key(name, "Pitch").c_str(), pitch) &&
                      stream.ReadFloat(Key(name, "Orientation").c_str(), orientation) &&
                      colour.Read(stream, Key(name, "Color").c_str());
    // Reset first so that an earlier specular colour does not linger when a required key is
    // missing; whether SpecularColor itself could be read does not affect the result.
    specularColour = ColorF(0, 0, 0, 1);
    if (read)
        specularColour.Read(stream, Key(name, "SpecularColor").c_str());
    return read;
}

bool Light::Write(Stream& stream) const
{
    return stream.WriteFloat(Key(name, "Pitch").c_str(), pitch) &&
           stream.WriteFloat(Key(name, "Orientation").c_str(), orientation) &&
           colour.Write(stream, Key(name, "Color").c_str()) &&
           specularColour.Write(stream, Key(name, "SpecularColor").c_str());
}

void Light::UpdateDirection()
{
    const platform::Matrix m =
        platform::MatrixRotationYawPitchRoll(orientation * kRadiansPerDegree, pitch * kRadiansPerDegree, 0);
    // The light points along +Z at zero angles; orientation 90 with pitch 0 turns that to +X.
    const platform::Vector3 d = platform::Vector3TransformCoord(platform::Vector3{0, 0, 1}, m);
    direction = Vec3(d.x, d.y, d.z);
}

void Light::Apply(int index) const
{
    if (owner == nullptr || owner->GetGraphics() == nullptr)
        return;
    LightDesc record;
    record.type = platform::d3d::LightType::Directional;
    record.diffuse = colour;
    record.specular = specularColour;
    record.direction = direction;
    owner->GetGraphics()->SetLight(index, &record);
}

void Light::OnDeviceLost()
{
    if (box != nullptr)
        box->OnDeviceLost();
}

void Light::OnDeviceReset()
{
    if (box != nullptr)
        box->OnDeviceReset();
}

void Light::DrawBox(const Vec3& position)
{
    if (owner == nullptr || owner->GetGraphics() == nullptr)
        return;
    // A null answer is not remembered, so the next call asks the owner again.
    if (box == nullptr)
        box = owner->CreateLightBox(boxDefinition);
    if (box == nullptr)
        return;
    SharedMatrix world;
    if (const Camera* camera = owner->GetCamera())
        world = camera->GetWorldMatrix();
    // Matrix products do not commute, so these three steps must stay in this order.
    world.MultiplyBy(platform::MatrixTranslation(0, 0, -20));
    world.MultiplyBy(
        platform::MatrixRotationYawPitchRoll(orientation * kRadiansPerDegree, pitch * kRadiansPerDegree, 0));
    world.MultiplyBy(platform::MatrixTranslation(position.x, position.y, position.z));
    owner->GetGraphics()->SetWorldTransform(world);
    box->RenderWithDeviceTransform();
}

void Light::DestroyBox()
{
    delete box;
    box = nullptr;
}

#pragma once
// CPU-backed resources shared by both devices. Every buffer and texture keeps
// its bytes in memory, so locks give real memory, a DISCARD lock loses
// nothing, and a device can read what a draw consumes. A device derives from
// these to mirror the bytes into its own objects when they are unlocked.

#include "platform/d3d/Device.h"

#include <memory>
#include <vector>

namespace platform::d3d
{

// Something a reset drops (DEFAULT-pool objects).
class Droppable
{
  public:
    virtual ~Droppable() = default;
    virtual void Drop() = 0;
};

template <class Interface, class Desc> class CpuBuffer : public Interface, public Droppable
{
  public:
    explicit CpuBuffer(const Desc& description) : desc(description), data(description.size) {}

    Result Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) override
    {
        if (!out)
            return Result::InvalidCall;
        *out = nullptr;
        if (!valid || locked || offset > desc.size)
            return Result::InvalidCall;
        if (size == 0)
            size = desc.size - offset;
        if (size > desc.size - offset)
            return Result::InvalidCall;
        locked = true;
        lockOffset = offset;
        lockSize = size;
        lockFlags = flags;
        *out = data.data() + offset;
        return Result::Ok;
    }

    Result Unlock() override
    {
        if (!valid || !locked)
            return Result::InvalidCall;
        locked = false;
        if (!(lockFlags & LockFlag::ReadOnly))
            OnUnlock(lockOffset, lockSize, lockFlags);
        return Result::Ok;
    }

    Desc GetDesc() const override { return desc; }
    Pool GetPool() const override { return desc.pool; }
    bool IsValid() const override { return valid; }
    bool IsLocked() const { return locked; }
    void Drop() override
    {
        valid = false;
        locked = false;
        OnDrop();
        data.clear();
        data.shrink_to_fit();
    }
    const std::vector<uint8_t>& Data() const { return data; }

  protected:
    // The bytes [offset, offset + size) changed; flags are the lock's.
    virtual void OnUnlock(uint32_t, uint32_t, uint32_t) {}
    virtual void OnDrop() {}

    Desc desc;
    std::vector<uint8_t> data;
    bool valid = true;
    bool locked = false;
    uint32_t lockOffset = 0, lockSize = 0, lockFlags = 0;
};

using CpuVertexBuffer = CpuBuffer<VertexBuffer, VertexBufferDesc>;
using CpuIndexBuffer = CpuBuffer<IndexBuffer, IndexBufferDesc>;

class CpuTexture;

// A standalone surface (back buffer, render target, depth buffer) or a level of a texture.
class CpuSurface : public Surface, public Droppable
{
  public:
    // Standalone; depth surfaces hold no bytes and cannot be locked.
    explicit CpuSurface(const SurfaceDesc& description);
    CpuSurface(std::shared_ptr<CpuTexture> owner, uint32_t mipLevel);

    SurfaceDesc GetDesc() const override;
    Result LockRect(LockedRect& out, const Rect* rect, uint32_t flags) override;
    Result UnlockRect() override;
    Pool GetPool() const override;
    bool IsValid() const override;
    void Drop() override;

    CpuTexture* Parent() const { return parent.get(); }
    uint32_t Level() const { return level; }
    // The rows of a standalone surface (empty for a texture level; see the texture).
    std::vector<uint8_t>& Bits() { return bits; }

  protected:
    // A standalone render target is about to be read or written through a lock.
    virtual void OnLock(uint32_t) {}
    virtual void OnUnlock(uint32_t) {}
    virtual void OnDrop() {}

    SurfaceDesc desc;
    std::shared_ptr<CpuTexture> parent;
    uint32_t level = 0;
    std::vector<uint8_t> bits;
    bool valid = true;
    bool locked = false;
    uint32_t lockFlags = 0;
};

class CpuTexture : public Texture, public Droppable, public std::enable_shared_from_this<CpuTexture>
{
  public:
    CpuTexture(uint32_t width, uint32_t height, uint32_t levelCount, uint32_t usageFlags, Format textureFormat,
               Pool texturePool);

    uint32_t GetLevelCount() const override { return static_cast<uint32_t>(levels.size()); }
    Result GetLevelDesc(uint32_t level, SurfaceDesc& desc) const override;
    Result LockRect(uint32_t level, LockedRect& locked, const Rect* rect, uint32_t flags) override;
    Result UnlockRect(uint32_t level) override;
    Result GetSurfaceLevel(uint32_t level, std::shared_ptr<Surface>& surface) override;
    Pool GetPool() const override { return pool; }
    bool IsValid() const override { return valid; }
    void Drop() override;

    Format GetFormat() const { return format; }
    uint32_t GetUsage() const { return usage; }
    uint32_t Width(uint32_t level) const { return levels[level].width; }
    uint32_t Height(uint32_t level) const { return levels[level].height; }
    std::vector<uint8_t>& Bits(uint32_t level) { return levels[level].bits; }

  protected:
    virtual void OnLock(uint32_t /*level*/, uint32_t /*flags*/) {}
    virtual void OnUnlock(uint32_t /*level*/, uint32_t /*flags*/) {}
    virtual void OnDrop() {}
    // Makes the surface object of a level (a device makes its own kind).
    virtual std::shared_ptr<CpuSurface> MakeSurface(uint32_t level);

    struct LevelData
    {
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> bits;
        bool locked = false;
        uint32_t lockFlags = 0;
        std::weak_ptr<CpuSurface> surface;
    };
    std::vector<LevelData> levels;
    uint32_t usage = 0;
    Format format = Format::Unknown;
    Pool pool = Pool::Managed;
    bool valid = true;
};

// Checks a lock rectangle against a w x h image of `format` and gives the byte offset of its corner.
bool LockOffset(Format format, uint32_t width, uint32_t height, const Rect* rect, size_t& offset);

} // namespace platform::d3d

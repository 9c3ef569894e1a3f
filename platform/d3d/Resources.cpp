/*
 * Keeps surface and texture images in zeroed CPU memory and lends them out through locks.
 * LockOffset checks the rectangle and turns it into a byte offset for both classes. A standalone
 * surface owns its bytes and lock state, while a surface made for a texture level forwards
 * locking, validity and dropping to its texture, so both routes to a level share one lock. Derived
 * classes hook in through OnLock, OnUnlock and OnDrop. After a drop, locks fail but descriptions
 * can still be read.
 */
#include "platform/d3d/Resources.h"

#include "platform/d3d/Formats.h"

#include <algorithm>

namespace platform::d3d
{

// A null rectangle means the whole image, offset 0. The offset is also 0 whenever the check fails.
bool LockOffset(Format format, uint32_t width, uint32_t height, const Rect* rect, size_t& offset)
{
    offset = 0;
    if (!rect)
        return true;
    // The sign and order tests come first, so right and bottom are known to be positive when they
    // are cast to unsigned.
    if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
        static_cast<uint32_t>(rect->right) > width || static_cast<uint32_t>(rect->bottom) > height)
        return false;
    if (IsCompressed(format))
    {
        // Compressed images lock whole 4x4 blocks.
        if ((rect->left & 3) != 0 || (rect->top & 3) != 0)
            return false;
        // For Dxt1 at width 64 a row of blocks takes 16 * 8 = 128 bytes, so left 8, top 4 gives 1
        // * 128 + 2 * 8 = 144.
        offset = static_cast<size_t>(rect->top / 4) * RowPitch(format, width) +
                 static_cast<size_t>(rect->left / 4) * (format == Format::Dxt1 ? 8 : 16);
        return true;
    }
    offset = static_cast<size_t>(rect->top) * RowPitch(format, width) +
             static_cast<size_t>(rect->left) * BytesPerPixel(format);
    return true;
}

CpuSurface::CpuSurface(const SurfaceDesc& description) : desc(description)
{
    if (!IsDepthFormat(description.format))
        bits.assign(LevelSize(description.format, description.width, description.height), 0);
    // The size is computed even for depth formats, whose empty bits make LockRect refuse them.
    desc.size = LevelSize(description.format, description.width, description.height);
}

CpuSurface::CpuSurface(std::shared_ptr<CpuTexture> owner, uint32_t mipLevel)
    : parent(std::move(owner)), level(mipLevel)
{
    // Reads through parent because owner has been moved from. The surface holds its texture
    // strongly and the texture holds it weakly, so they form no ownership cycle.
    parent->GetLevelDesc(mipLevel, desc);
}

SurfaceDesc CpuSurface::GetDesc() const
{
    return desc;
}

Pool CpuSurface::GetPool() const
{
    return desc.pool;
}

bool CpuSurface::IsValid() const
{
    return parent ? parent->IsValid() : valid;
}

Result CpuSurface::LockRect(LockedRect& out, const Rect* rect, uint32_t flags)
{
    out = LockedRect{};
    if (parent)
        return parent->LockRect(level, out, rect, flags);
    if (!valid || locked || bits.empty())
        return Result::InvalidCall;
    size_t offset = 0;
    if (!LockOffset(desc.format, desc.width, desc.height, rect, offset))
        return Result::InvalidCall;
    // The hook runs before the pointer is taken, so a derived class can still refresh the bytes
    // here.
    OnLock(flags);
    locked = true;
    lockFlags = flags;
    out.pitch = static_cast<int32_t>(RowPitch(desc.format, desc.width));
    out.bits = bits.data() + offset;
    return Result::Ok;
}

Result CpuSurface::UnlockRect()
{
    if (parent)
        return parent->UnlockRect(level);
    if (!valid || !locked)
        return Result::InvalidCall;
    locked = false;
    OnUnlock(lockFlags);
    return Result::Ok;
}

// Dropping a level's surface drops the whole texture with all its levels.
void CpuSurface::Drop()
{
    if (parent)
        return parent->Drop();
    valid = false;
    locked = false;
    OnDrop();
    bits.clear();
    bits.shrink_to_fit();
}

CpuTexture::CpuTexture(uint32_t width, uint32_t height, uint32_t levelCount, uint32_t usageFlags,
                       Format textureFormat, Pool texturePool)
    : usage(usageFlags), format(textureFormat), pool(texturePool)
{
    // Zero asks for the full chain: 64 x 16 gives 7 levels, down to 1 x 1.
    if (levelCount == 0)
        levelCount = FullChainLevels(width, height);
    levels.resize(levelCount);
    for (uint32_t i = 0; i < levelCount; ++i)
    {
        // The shorter side reaches 0 first (16 >> 5), so each side is held at 1.
        levels[i].width = std::max(1u, width >> i);
        levels[i].height = std::max(1u, height >> i);
        levels[i].bits.assign(LevelSize(textureFormat, levels[i].width, levels[i].height), 0);
    }
}

Result CpuTexture::GetLevelDesc(uint32_t level, SurfaceDesc& desc) const
{
    // Validity is not checked, since the sizes outlive a drop. On failure desc is left untouched.
    if (level >= levels.size())
        return Result::InvalidCall;
    desc.format = format;
    desc.type = ResourceType::Surface;
    desc.usage = usage;
    desc.pool = pool;
    desc.width = levels[level].width;
    desc.height = levels[level].height;
    desc.size = LevelSize(format, desc.width, desc.height);
    desc.multiSampleType = 0;
    return Result::Ok;
}

Result CpuTexture::LockRect(uint32_t level, LockedRect& locked, const Rect* rect, uint32_t flags)
{
    locked = LockedRect{};
    // Each level has its own lock, so different levels can be locked at the same time.
    if (!valid || level >= levels.size() || levels[level].locked)
        return Result::InvalidCall;
    LevelData& data = levels[level];
    size_t offset = 0;
    if (!LockOffset(format, data.width, data.height, rect, offset))
        return Result::InvalidCall;
    OnLock(level, flags);
    data.locked = true;
    data.lockFlags = flags;
    // The pitch is that of the full level, even when only a rectangle is locked.
    locked.pitch = static_cast<int32_t>(RowPitch(format, data.width));
    locked.bits = data.bits.data() + offset;
    return Result::Ok;
}

Result CpuTexture::UnlockRect(uint32_t level)
{
    if (!valid || level >= levels.size() || !levels[level].locked)
        return Result::InvalidCall;
    levels[level].locked = false;
    // A read-only lock changed nothing, so the hook is skipped.
    if (!(levels[level].lockFlags & LockFlag::ReadOnly))
        OnUnlock(level, levels[level].lockFlags);
    return Result::Ok;
}

std::shared_ptr<CpuSurface> CpuTexture::MakeSurface(uint32_t level)
{
    // shared_from_this needs the texture to be owned by a shared_ptr already.
    return std::make_shared<CpuSurface>(shared_from_this(), level);
}

Result CpuTexture::GetSurfaceLevel(uint32_t level, std::shared_ptr<Surface>& surface)
{
    surface.reset();
    if (!valid || level >= levels.size())
        return Result::InvalidCall;
    // The same object while anyone holds it, so targets compare by identity.
    std::shared_ptr<CpuSurface> s = levels[level].surface.lock();
    if (!s)
    {
        s = MakeSurface(level);
        levels[level].surface = s;
    }
    surface = s;
    return Result::Ok;
}

void CpuTexture::Drop()
{
    // Any level surface can forward a drop here, so a repeated one returns before OnDrop runs
    // again.
    if (!valid)
        return;
    valid = false;
    // The hook runs while the levels still hold their bytes.
    OnDrop();
    for (LevelData& level : levels)
    {
        level.locked = false;
        level.bits.clear();
        level.bits.shrink_to_fit();
    }
}

} // namespace platform::d3d

#include "platform/d3d/Resources.h"

#include "platform/d3d/Formats.h"

#include <algorithm>

namespace platform::d3d
{

bool LockOffset(Format format, uint32_t width, uint32_t height, const Rect* rect, size_t& offset)
{
    offset = 0;
    if (!rect)
        return true;
    if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
        static_cast<uint32_t>(rect->right) > width || static_cast<uint32_t>(rect->bottom) > height)
        return false;
    if (IsCompressed(format))
    {
        // Compressed images lock whole 4x4 blocks.
        if ((rect->left & 3) != 0 || (rect->top & 3) != 0)
            return false;
        offset = static_cast<size_t>(rect->top / 4) * RowPitch(format, width) +
                 static_cast<size_t>(rect->left / 4) * (format == Format::Dxt1 ? 8 : 16);
        return true;
    }
    offset = static_cast<size_t>(rect->top) * RowPitch(format, width) +
             static_cast<size_t>(rect->left) * BytesPerPixel(format);
    return true;
}

CpuSurface::CpuSurface(const SurfaceDesc& desc) : desc_(desc)
{
    if (!IsDepthFormat(desc.format))
        bits_.assign(LevelSize(desc.format, desc.width, desc.height), 0);
    desc_.size = LevelSize(desc.format, desc.width, desc.height);
}

CpuSurface::CpuSurface(std::shared_ptr<CpuTexture> parent, uint32_t level)
    : parent_(std::move(parent)), level_(level)
{
    parent_->GetLevelDesc(level, desc_);
}

SurfaceDesc CpuSurface::GetDesc() const
{
    return desc_;
}

Pool CpuSurface::GetPool() const
{
    return desc_.pool;
}

bool CpuSurface::IsValid() const
{
    return parent_ ? parent_->IsValid() : valid_;
}

Result CpuSurface::LockRect(LockedRect& locked, const Rect* rect, uint32_t flags)
{
    locked = LockedRect{};
    if (parent_)
        return parent_->LockRect(level_, locked, rect, flags);
    if (!valid_ || locked_ || bits_.empty())
        return Result::InvalidCall;
    size_t offset = 0;
    if (!LockOffset(desc_.format, desc_.width, desc_.height, rect, offset))
        return Result::InvalidCall;
    OnLock(flags);
    locked_ = true;
    lockFlags_ = flags;
    locked.pitch = static_cast<int32_t>(RowPitch(desc_.format, desc_.width));
    locked.bits = bits_.data() + offset;
    return Result::Ok;
}

Result CpuSurface::UnlockRect()
{
    if (parent_)
        return parent_->UnlockRect(level_);
    if (!valid_ || !locked_)
        return Result::InvalidCall;
    locked_ = false;
    OnUnlock(lockFlags_);
    return Result::Ok;
}

void CpuSurface::Drop()
{
    if (parent_)
        return parent_->Drop();
    valid_ = false;
    locked_ = false;
    OnDrop();
    bits_.clear();
    bits_.shrink_to_fit();
}

CpuTexture::CpuTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                       Pool pool)
    : usage_(usage), format_(format), pool_(pool)
{
    if (levels == 0)
        levels = FullChainLevels(width, height);
    levels_.resize(levels);
    for (uint32_t i = 0; i < levels; ++i)
    {
        levels_[i].width = std::max(1u, width >> i);
        levels_[i].height = std::max(1u, height >> i);
        levels_[i].bits.assign(LevelSize(format, levels_[i].width, levels_[i].height), 0);
    }
}

Result CpuTexture::GetLevelDesc(uint32_t level, SurfaceDesc& desc) const
{
    if (level >= levels_.size())
        return Result::InvalidCall;
    desc.format = format_;
    desc.type = ResourceType::Surface;
    desc.usage = usage_;
    desc.pool = pool_;
    desc.width = levels_[level].width;
    desc.height = levels_[level].height;
    desc.size = LevelSize(format_, desc.width, desc.height);
    desc.multiSampleType = 0;
    return Result::Ok;
}

Result CpuTexture::LockRect(uint32_t level, LockedRect& locked, const Rect* rect, uint32_t flags)
{
    locked = LockedRect{};
    if (!valid_ || level >= levels_.size() || levels_[level].locked)
        return Result::InvalidCall;
    LevelData& data = levels_[level];
    size_t offset = 0;
    if (!LockOffset(format_, data.width, data.height, rect, offset))
        return Result::InvalidCall;
    OnLock(level, flags);
    data.locked = true;
    data.lockFlags = flags;
    locked.pitch = static_cast<int32_t>(RowPitch(format_, data.width));
    locked.bits = data.bits.data() + offset;
    return Result::Ok;
}

Result CpuTexture::UnlockRect(uint32_t level)
{
    if (!valid_ || level >= levels_.size() || !levels_[level].locked)
        return Result::InvalidCall;
    levels_[level].locked = false;
    if (!(levels_[level].lockFlags & LockFlag::ReadOnly))
        OnUnlock(level, levels_[level].lockFlags);
    return Result::Ok;
}

std::shared_ptr<CpuSurface> CpuTexture::MakeSurface(uint32_t level)
{
    return std::make_shared<CpuSurface>(shared_from_this(), level);
}

Result CpuTexture::GetSurfaceLevel(uint32_t level, std::shared_ptr<Surface>& surface)
{
    surface.reset();
    if (!valid_ || level >= levels_.size())
        return Result::InvalidCall;
    // The same object while anyone holds it, so targets compare by identity.
    std::shared_ptr<CpuSurface> s = levels_[level].surface.lock();
    if (!s)
    {
        s = MakeSurface(level);
        levels_[level].surface = s;
    }
    surface = s;
    return Result::Ok;
}

void CpuTexture::Drop()
{
    if (!valid_)
        return;
    valid_ = false;
    OnDrop();
    for (LevelData& level : levels_)
    {
        level.locked = false;
        level.bits.clear();
        level.bits.shrink_to_fit();
    }
}

} // namespace platform::d3d

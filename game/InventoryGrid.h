#pragma once
// A grid of cells in which accessories lie as pictures several cells wide
// and tall: the hero's inventory (owned by the hero) or the shop's stock.
// Items are dragged inside the hero's grid, onto the hero to wear them and
// between the two grids: a shop item dropped on the hero is bought, a hero
// item dropped on the shop is sold for half its price.

#include "common/String.h"
#include "game/GameRecords.h"
#include "game/HeroItem.h"

#include <memory>
#include <vector>

class Control;
class FighterHost;
class Form;
class GameTables;

struct ItemPlacement
{
    HeroAccessory* item = nullptr;
    int cell = -1; // -1: not placed
    // Listed while the grid had no cells yet: placed by the first layout.
    bool awaiting = false;
    int awaitedCell = -1;
    // The picture's top-left minus the pointer.
    int grabX = 0;
    int grabY = 0;
};

// The hero as a grid sees it.
class InventoryHero
{
  public:
    virtual ~InventoryHero() = default;
    // What was worn in the slot goes back to the grid; without recomputation
    // (a try-on) the grid is not told.
    virtual bool Equip(HeroAccessory* item, bool recompute) = 0;
    // The slot's default is worn instead.
    virtual void TakeOff(EquipmentSlot slot, bool backToInventory) = 0;
    virtual HeroAccessory* GetEquipped(EquipmentSlot slot) const = 0;
    virtual bool IsEquipped(const HeroAccessory* item) const = 0;
    virtual bool IsDefaultItem(const HeroAccessory* item) const = 0;
    virtual int GetGold() const = 0;
    virtual bool SpendGold(int amount) = 0;
    virtual void AddGold(int amount) = 0;
    virtual void RecomputeStats() = 0;
};

// A HeroItem as its grid sees it.
class HeroItemOwner : public InventoryHero
{
  public:
    explicit HeroItemOwner(HeroItem& hero) : hero(hero) {}
    bool Equip(HeroAccessory* item, bool recompute) override { return hero.Equip(item, recompute); }
    void TakeOff(EquipmentSlot slot, bool backToInventory) override;
    HeroAccessory* GetEquipped(EquipmentSlot slot) const override { return hero.GetEquipped(slot); }
    bool IsEquipped(const HeroAccessory* item) const override { return hero.IsEquipped(item); }
    bool IsDefaultItem(const HeroAccessory* item) const override { return hero.IsDefaultItem(item); }
    int GetGold() const override { return hero.GetGold(); }
    bool SpendGold(int amount) override { return hero.SpendGold(amount); }
    void AddGold(int amount) override { hero.AddGold(amount); }
    void RecomputeStats() override { hero.RecomputeStats(); }

  private:
    HeroItem& hero;
};

// Where the grid lies on its form, in client pixels (cell sizes already scaled).
struct InventoryLayout
{
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float cellWidth = 0.0f;
    float cellHeight = 0.0f;
    float textureCellWidth = 0.0f;
    float textureCellHeight = 0.0f;
};

class InventoryGrid;

// The game's tooltip line builders, as an item's tooltip uses them.
class TooltipWriter
{
  public:
    virtual ~TooltipWriter() = default;
    // A line break when the text is not empty, then the line.
    virtual void AppendLine(const WString& line) = 0;
    virtual void AppendString(const char* key) = 0;
    // Nothing for 0.
    virtual void AppendNumber(const char* key, int value) = 0;
    virtual void AppendPair(const char* key, int first, int second) = 0;
    virtual void AppendMagic(const Magic& magic) = 0;
    virtual WString GetString(const String& key) = 0;
};

// The form side of a grid: its controls, pictures, effects and tooltip.
class InventoryView
{
  public:
    virtual ~InventoryView() = default;
    virtual InventoryLayout GetLayout(const InventoryGrid& grid) = 0;
    // The item's grid picture in texture pixels; false without one.
    virtual bool GetPictureSize(const HeroAccessory& item, float& width, float& height) = 0;
    virtual void ShowIcons(const InventoryGrid& grid, const HeroAccessory& item, float x, float y,
                           bool withFrame) = 0;
    virtual void HideIcons(const InventoryGrid& grid, const HeroAccessory& item) = 0;
    // The hero's portrait control.
    virtual bool IsOverHero(float x, float y) = 0;
    // The slot control's top-left when the point lies on it.
    virtual bool IsOverSlot(EquipmentSlot slot, float x, float y, float& left, float& top) = 0;
    virtual void CreateEffect(const String& name, float x, float y) = 0;
    virtual void ShowTooltip(const InventoryGrid& grid, const HeroAccessory& item, float x, float y) = 0;
    // Over the same item the tooltip only follows the pointer.
    virtual void MoveTooltip(float, float) {}
    virtual void HideTooltip() = 0;
    virtual void RefreshHeroSheet() = 0;
    virtual void RecordStatistic(const String& name) = 0;
    // What the hero wears changed: the slots show it again.
    virtual void ShowWorn(const InventoryGrid&) {}
};

class InventoryGrid : public HeroInventory
{
  public:
    // `owner` null for the shop.
    InventoryGrid(InventoryHero* owner, const GameTables* tables, InventoryView* view = nullptr);
    ~InventoryGrid() override;
    // The hero's own grid (the hero owns it once given by SetInventory).
    static InventoryGrid* CreateForHero(HeroItem& hero, const GameTables* tables, InventoryView* view = nullptr);

    // Cells from the view's layout; when their count changes every placed
    // item is placed again, where it fits.
    void Layout();
    // The hero's grid links the shop both ways.
    void Attach(InventoryView* newView, InventoryGrid* other);
    void Detach();

    bool AddItem(HeroAccessory* item, int cell) override;
    void RemoveItem(HeroAccessory* item) override;
    void Clear() override;
    void OnItemWorn(HeroAccessory* item) override;
    bool OnItemTakenOff(HeroAccessory* item) override;
    String ToString() const override;
    bool FromString(const String& text) override { return FromString(text, other); }
    bool FromString(const String& text, const InventoryGrid* otherGrid);

    void RefreshIcons();
    // The shop's list of what the player sold there.
    void SetSoldView(bool on);
    bool IsSoldView() const { return soldView; }

    // Move, left down and left up drag; anything else cancels a drag.
    bool OnMouseMessage(uint32_t message, float x, float y);
    bool BeginDrag(ItemPlacement* placement, float x, float y);
    bool Drop(float x, float y);
    void CancelDrag();
    // Undoes the try-on.
    void ClearHover();

    int SalePrice(const HeroAccessory* item) const;
    int Price(const HeroAccessory* item) const;
    // A shop item the hero has the gold for (always true in the hero's grid).
    bool CanAfford(const HeroAccessory* item) const;
    // The item's tooltip: a shop's warning when the hero cannot pay, the
    // name, the price, the bonuses, the element values and the magic.
    void WriteTooltip(const HeroAccessory& item, TooltipWriter& out) const;

    // ---- access
    bool IsShop() const { return owner == nullptr; }
    InventoryHero* GetHero() const;
    InventoryGrid* GetOther() const { return other; }
    int GetColumns() const { return columns; }
    int GetRows() const { return rows; }
    // Null for a free cell or one outside the grid.
    HeroAccessory* GetCellItem(int cell) const;
    // Null when the item is not in the list shown.
    ItemPlacement* FindPlacement(const HeroAccessory* item) const;
    // -1 when not listed or not placed.
    int GetCell(const HeroAccessory* item) const;
    int GetItemCount() const { return int(Shown().size()); }
    int GetSoldCount() const { return int(soldItems.size()); }
    bool IsDragging() const { return dragged != nullptr; }
    const ItemPlacement* GetDragged() const { return dragged; }
    const HeroAccessory* GetPreviewed() const { return previewed; }
    // Columns x rows the item's picture covers; 0 x 0 without one.
    void GetFootprint(const HeroAccessory& item, int& width, int& height) const;

  private:
    using List = std::vector<std::unique_ptr<ItemPlacement>>;
    List& Shown() { return soldView ? soldItems : items; }
    const List& Shown() const { return soldView ? soldItems : items; }
    ItemPlacement* FindOrList(HeroAccessory* item);
    void Unlist(const HeroAccessory* item);
    bool Fits(const HeroAccessory& item, int cell) const;
    int FirstFit(const HeroAccessory& item) const;
    void Place(ItemPlacement& placement, int cell);
    void Unplace(ItemPlacement& placement);
    // The asked cell when it fits, else the first free place.
    bool PlaceAtOrFirstFree(ItemPlacement& placement, int cell);
    void Hide(const HeroAccessory& item);
    // Frees every cell and places each placed item again.
    void Reseat();
    void CellTopLeft(int cell, float& x, float& y) const;
    // -1 outside the area.
    int CellAt(float x, float y) const;
    int DropCell(const ItemPlacement& placement, float x, float y) const;
    ItemPlacement* ItemUnder(float x, float y);
    // Over the hero or over the item's own slot (hero's grid only).
    bool IsOverWearTarget(const HeroAccessory& item, float x, float y) const;
    void TryOn(HeroAccessory* item);
    void ShowWorn();
    void EndDrag();
    // The other grid takes the item dropped on it; false when it cannot.
    bool Accept(InventoryGrid& from, ItemPlacement& placement, float x, float y);
    void Effect(const char* format, const HeroAccessory& item, float x, float y);

    std::unique_ptr<InventoryHero> ownedOwner;
    List items;
    List soldItems;
    bool soldView = false;
    InventoryHero* owner;
    const GameTables* tables;
    InventoryView* view;
    InventoryGrid* other = nullptr;
    InventoryLayout layout;
    int columns = 0;
    int rows = 0;
    std::vector<HeroAccessory*> cells;
    ItemPlacement* dragged = nullptr;
    int dragOrigin = -1;
    bool draggedFromSlot = false;
    HeroAccessory* wornBeforePreview = nullptr;
    HeroAccessory* previewed = nullptr;
    const ItemPlacement* tooltipItem = nullptr;
};

// The grids on the hero-inventory and shop forms: clones of the template
// "HeroInventoryItemIcon" (positioned by margins) show the grid items, the
// authored slot controls the worn ones, and every picture is the frame of
// the texture animation of its name. The tooltip is the game's to fill.
class InventoryFormView : public InventoryView
{
  public:
    InventoryFormView(Form& form, FighterHost& host) : form(form), host(host) {}

    InventoryLayout GetLayout(const InventoryGrid& grid) override;
    bool GetPictureSize(const HeroAccessory& item, float& width, float& height) override;
    void ShowIcons(const InventoryGrid& grid, const HeroAccessory& item, float x, float y, bool withFrame) override;
    void HideIcons(const InventoryGrid& grid, const HeroAccessory& item) override;
    bool IsOverHero(float x, float y) override;
    bool IsOverSlot(EquipmentSlot slot, float x, float y, float& left, float& top) override;
    void CreateEffect(const String& name, float x, float y) override;
    void ShowTooltip(const InventoryGrid&, const HeroAccessory&, float, float) override {}
    void HideTooltip() override {}
    void RefreshHeroSheet() override;
    void RecordStatistic(const String& name) override;
    void ShowWorn(const InventoryGrid& heroGrid) override;

    // "HeroAccessoryBK", then "Red" or the level (1 to 3), then the rows
    // past the first (a frame 2, 3 or 4 rows tall).
    static String FrameName(int level, int rows, bool red);
    // The pixel rectangle of the texture animation of the name; false without one.
    bool FindPicture(const String& name, String& texture, float& left, float& top, float& width,
                     float& height) const;

  private:
    Control* FindOrClone(const String& name);
    // The control shows the picture with its top-left at the client point,
    // or where it stands when x is negative.
    void ShowPicture(Control* control, const String& picture, float x, float y);

    Form& form;
    FighterHost& host;
};

/*
 * Seats items in a grid of cells and turns pointer messages into tooltips, try-ons, drags,
 * purchases and sales. A grid with an owner is the hero's; one without is the shop's and reaches
 * the hero through the linked grid. A placement records an item's cell, -1 meaning none, and Place
 * and Unplace keep it in step with the cell array. Attach must come before pointer handling, which
 * needs a view. OnMouseMessage leads to BeginDrag and Drop, and Drop may pass the item to the
 * other grid's Accept, where gold changes hands. The form view measures, hit-tests and draws
 * through form controls.
 */
#include "game/InventoryGrid.h"

#include "common/NumberText.h"
#include "forms/Form.h"
#include "forms/Static.h"
#include "game/FighterItem.h"
#include "game/GameTables.h"
#include "platform/window/Messages.h"
#include "world/TexAnimationDef.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{

constexpr int kPlainGloves = 30; // never shown in its slot, and its slot is not hit-tested

// The slots hit-tested under the pointer, in this order; Hair never.
constexpr EquipmentSlot kHitSlots[] = {kSlotAmulet, kSlotBoots,  kSlotGloves, kSlotHelmet,
                                       kSlotOutfit, kSlotRing,   kSlotShield, kSlotWeapon};

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Trimmed(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool AllDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

InventoryGrid::InventoryGrid(InventoryHero* owner, const GameTables* tables, InventoryView* view)
    : owner(owner), tables(tables), view(view)
{
    // Without a view there is nothing to measure, so the grid stays without a layout until Attach,
    // and AddItem lets items wait meanwhile.
    if (view != nullptr)
        Layout();
}

void HeroItemOwner::TakeOff(EquipmentSlot slot, bool backToInventory)
{
    hero.UnequipSlot(slot, backToInventory, true);
}

// The grid keeps a plain pointer to the owner for use and a unique_ptr for its lifetime. Moving
// the unique_ptr does not move the object, so the plain pointer stays valid. The caller receives
// the grid as a plain pointer and is responsible for its lifetime.
InventoryGrid* InventoryGrid::CreateForHero(HeroItem& hero, const GameTables* tables, InventoryView* view)
{
    auto owner = std::make_unique<HeroItemOwner>(hero);
    InventoryGrid* grid = new InventoryGrid(owner.get(), tables, view);
    grid->ownedOwner = std::move(owner);
    return grid;
}

// Breaks the neighbour's link back to this grid, which would otherwise dangle. The link is left
// alone when the neighbour has since been joined to another grid.
InventoryGrid::~InventoryGrid()
{
    if (other != nullptr && other->other == this)
        other->other = nullptr;
}

// The shop has no owner of its own, so it finds the hero through the linked grid. The result is
// null for a shop that is not linked.
InventoryHero* InventoryGrid::GetHero() const
{
    if (owner != nullptr)
        return owner;
    return other != nullptr ? other->owner : nullptr;
}

// ---- cells

void InventoryGrid::GetFootprint(const HeroAccessory& item, int& width, int& height) const
{
    // The footprint is the picture size in texture cells, rounded to the nearest whole cell: a
    // picture 62 wide with texture cells of 32 gives 1.94, so 2 columns. It stays 0 by 0 when
    // there is no view, cell size or picture, and Fits then refuses the item everywhere.
    width = 0;
    height = 0;
    float pictureWidth = 0.0f;
    float pictureHeight = 0.0f;
    if (view == nullptr || layout.textureCellWidth <= 0.0f || layout.textureCellHeight <= 0.0f ||
        !view->GetPictureSize(item, pictureWidth, pictureHeight))
        return;
    width = int(std::lround(pictureWidth / layout.textureCellWidth));
    height = int(std::lround(pictureHeight / layout.textureCellHeight));
}

// Tells whether the item's whole footprint can lie with its top-left corner at the cell. A cell of
// -1 is refused, which lets callers pass it to mean no preference. The range test also comes
// before the division, so a grid without columns never divides by zero.
bool InventoryGrid::Fits(const HeroAccessory& item, int cell) const
{
    int width = 0;
    int height = 0;
    GetFootprint(item, width, height);
    if (width <= 0 || height <= 0 || cell < 0 || cell >= columns * rows)
        return false;
    const int column = cell % columns;
    const int row = cell / columns;
    // Inside the grid by column and row: no wrapping into the next row.
    if (column + width > columns || row + height > rows)
        return false;
    for (int y = row; y < row + height; ++y)
        for (int x = column; x < column + width; ++x)
        {
            // Cells held by the item itself count as free, so it can be moved to a place that
            // overlaps its present one.
            HeroAccessory* held = cells[size_t(x + y * columns)];
            if (held != nullptr && held != &item)
                return false;
        }
    return true;
}

// Scans row by row from the top left, so upper rows fill first. Returns -1 when there is no room
// or the item has no known footprint.
int InventoryGrid::FirstFit(const HeroAccessory& item) const
{
    for (int cell = 0; cell < columns * rows; ++cell)
        if (Fits(item, cell))
            return cell;
    return -1;
}

void InventoryGrid::CellTopLeft(int cell, float& x, float& y) const
{
    const int column = columns > 0 ? cell % columns : 0;
    const int row = columns > 0 ? cell / columns : 0;
    x = layout.left + float(column) * layout.cellWidth;
    y = layout.top + float(row) * layout.cellHeight;
}

// Inverse of CellTopLeft, giving -1 outside the grid. With left 100, top 50, cells of 40 and 8
// columns, the point (185, 95) is column 2, row 1, so cell 10.
int InventoryGrid::CellAt(float x, float y) const
{
    // Points left of or above the grid are refused before the conversion to int, which truncates
    // towards zero and would turn a slightly negative offset into column or row 0.
    if (columns <= 0 || rows <= 0 || x < layout.left || y < layout.top)
        return -1;
    const int column = int((x - layout.left) / layout.cellWidth);
    const int row = int((y - layout.top) / layout.cellHeight);
    if (column >= columns || row >= rows)
        return -1;
    return column + row * columns;
}

// The caller must have checked the cell with Fits, since nothing here tests bounds or other
// holders. In a grid of 8 columns a 2 by 2 item at cell 10 takes cells 10, 11, 18 and 19.
void InventoryGrid::Place(ItemPlacement& placement, int cell)
{
    int width = 0;
    int height = 0;
    GetFootprint(*placement.item, width, height);
    // The old cells are released before the new ones are written; the other way round, this would
    // erase the new entries as well.
    Unplace(placement);
    const int column = cell % columns;
    const int row = cell / columns;
    for (int y = row; y < row + height; ++y)
        for (int x = column; x < column + width; ++x)
            cells[size_t(x + y * columns)] = placement.item;
    placement.cell = cell;
    if (view != nullptr)
    {
        float left = 0.0f;
        float top = 0.0f;
        CellTopLeft(cell, left, top);
        view->ShowIcons(*this, *placement.item, left, top, true);
    }
}

// Searches the whole array for the item instead of working out its rectangle, so it clears the
// right cells even if the footprint or the recorded cell no longer matches.
void InventoryGrid::Unplace(ItemPlacement& placement)
{
    for (HeroAccessory*& held : cells)
        if (held == placement.item)
            held = nullptr;
    placement.cell = -1;
}

// Prefers the given cell and falls back to the first one that fits; -1 goes straight to the
// fallback. On false the placement and the cells are unchanged.
bool InventoryGrid::PlaceAtOrFirstFree(ItemPlacement& placement, int cell)
{
    if (!Fits(*placement.item, cell))
        cell = FirstFit(*placement.item);
    if (cell < 0)
        return false;
    Place(placement, cell);
    return true;
}

void InventoryGrid::Hide(const HeroAccessory& item)
{
    if (view != nullptr)
        view->HideIcons(*this, item);
}

HeroAccessory* InventoryGrid::GetCellItem(int cell) const
{
    return cell >= 0 && size_t(cell) < cells.size() ? cells[size_t(cell)] : nullptr;
}

// Looks only in the list now on view, so while a shop shows its sold items its stock is not found,
// and the reverse.
ItemPlacement* InventoryGrid::FindPlacement(const HeroAccessory* item) const
{
    for (const std::unique_ptr<ItemPlacement>& placement : Shown())
        if (placement->item == item)
            return placement.get();
    return nullptr;
}

// Returns -1 both for an item that is not listed and for one listed without a cell, such as a worn
// item.
int InventoryGrid::GetCell(const HeroAccessory* item) const
{
    const ItemPlacement* placement = FindPlacement(item);
    return placement != nullptr ? placement->cell : -1;
}

// Each placement is allocated on its own, so the pointers kept in dragged and tooltipItem stay
// valid when the list grows.
ItemPlacement* InventoryGrid::FindOrList(HeroAccessory* item)
{
    if (ItemPlacement* placement = FindPlacement(item))
        return placement;
    Shown().push_back(std::make_unique<ItemPlacement>());
    Shown().back()->item = item;
    return Shown().back().get();
}

void InventoryGrid::Unlist(const HeroAccessory* item)
{
    List& list = Shown();
    for (auto it = list.begin(); it != list.end(); ++it)
        if ((*it)->item == item)
        {
            // The drag and tooltip pointers are dropped before the erase destroys the placement
            // they point to.
            if (dragged == it->get())
                EndDrag();
            if (tooltipItem == it->get())
                tooltipItem = nullptr;
            Unplace(**it);
            list.erase(it);
            // The erase invalidates the iterator, so the loop must not go on.
            return;
        }
}

// ---- layout and attachment

void InventoryGrid::Layout()
{
    // Partial cells at the edge are not used: a width of 330 with cells of 40 gives 8 columns.
    // Without a view the last known layout is used again.
    if (view != nullptr)
        layout = view->GetLayout(*this);
    // A missing cell size gives no cells rather than a division by zero.
    const bool sized = layout.cellWidth > 0.0f && layout.cellHeight > 0.0f;
    const int newColumns = sized ? std::max(0, int(layout.width / layout.cellWidth)) : 0;
    const int newRows = sized ? std::max(0, int(layout.height / layout.cellHeight)) : 0;
    // The column count is compared as well as the total, because 4 by 6 and 6 by 4 have equally
    // many cells but number them differently.
    const bool changed = newColumns * newRows != columns * rows || newColumns != columns;
    columns = newColumns;
    rows = newRows;
    if (!changed)
    {
        // With the same grid shape the items keep their cells, but the area may have moved or been
        // rescaled, so the icons are drawn at their new positions.
        RefreshIcons();
        return;
    }
    Reseat();
}

void InventoryGrid::Reseat()
{
    // Starts from an empty array and remembers the wanted cells first, so old entries cannot block
    // one another. Items are then seated in list order, and where two compete for a cell the
    // earlier one gets it.
    cells.assign(size_t(columns * rows), nullptr);
    // Placed again with the fit test: at the old cell, else the first free
    // place; an item with no room stays listed without a cell.
    std::vector<std::pair<ItemPlacement*, int>> placed;
    for (const std::unique_ptr<ItemPlacement>& placement : Shown())
        if (placement->cell >= 0)
        {
            placed.emplace_back(placement.get(), placement->cell);
            placement->cell = -1;
        }
        else if (placement->awaiting && !cells.empty())
        {
            placed.emplace_back(placement.get(), placement->awaitedCell);
            placement->awaiting = false;
        }
    for (auto& [placement, cell] : placed)
        if (!PlaceAtOrFirstFree(*placement, cell))
            Hide(*placement->item);
}

// Called on the hero's grid with the shop as its neighbour, this attaches both sides to one view.
// The nested call passes no neighbour, so it goes no deeper.
void InventoryGrid::Attach(InventoryView* newView, InventoryGrid* otherGrid)
{
    view = newView;
    other = otherGrid;
    Layout();
    // Layout seats the items only when the grid shape changed. After Detach the cells are empty
    // though the shape may be the same, so seating is done here in any case.
    Reseat();
    if (owner != nullptr && other != nullptr)
    {
        other->Attach(newView, nullptr);
        // The back link is set after the nested Attach, which has just reset it to null.
        other->other = this;
    }
    ShowWorn();
    ClearHover();
    tooltipItem = nullptr;
}

// Undoes Attach. The view and the links are dropped last because hiding icons, cancelling a drag
// and ending a try-on still use them.
void InventoryGrid::Detach()
{
    if (view != nullptr)
        for (const std::unique_ptr<ItemPlacement>& placement : Shown())
            Hide(*placement->item);
    CancelDrag();
    // The placements keep their cells for the next attachment.
    std::fill(cells.begin(), cells.end(), nullptr);
    if (owner != nullptr && other != nullptr)
    {
        // The shop reaches the hero through its link to this grid, so its try-on must be undone
        // before that link is cut.
        other->ClearHover();
        other->other = nullptr;
    }
    ClearHover();
    tooltipItem = nullptr;
    other = nullptr;
    view = nullptr;
}

void InventoryGrid::RefreshIcons()
{
    if (view == nullptr)
        return;
    for (const std::unique_ptr<ItemPlacement>& placement : Shown())
    {
        if (placement->cell < 0)
            continue;
        float left = 0.0f;
        float top = 0.0f;
        CellTopLeft(placement->cell, left, top);
        view->ShowIcons(*this, *placement->item, left, top, true);
    }
}

// ---- the list

bool InventoryGrid::AddItem(HeroAccessory* item, int cell)
{
    // True means the item was accepted, though not always seated: hair is accepted without being
    // listed, and worn or waiting items are listed without a cell. False means a null item or no
    // room.
    if (item == nullptr)
        return false;
    if (item->slot == kSlotHair)
        return true;
    ItemPlacement* placement = FindOrList(item);
    // Worn, default and dragged items of the hero are listed, never placed.
    if (owner != nullptr && (owner->IsEquipped(item) || owner->IsDefaultItem(item) || placement == dragged))
    {
        if (placement->cell >= 0)
        {
            Unplace(*placement);
            Hide(*item);
        }
        return true;
    }
    if (view == nullptr && cells.empty())
    {
        // No form has laid the grid out yet (a loaded or new game): the item
        // waits for the first layout instead of being lost.
        placement->awaiting = true;
        placement->awaitedCell = cell;
        return true;
    }
    if (placement->cell >= 0)
    {
        // An item that already has a cell moves only to a different cell that fits. Otherwise it
        // stays where it is, and the call still succeeds.
        if (cell >= 0 && cell != placement->cell && Fits(*item, cell))
            Place(*placement, cell);
        return true;
    }
    if (PlaceAtOrFirstFree(*placement, cell))
        return true;
    // Takes back the listing made above, so an item that was refused does not linger in the list.
    Unlist(item);
    return false;
}

void InventoryGrid::RemoveItem(HeroAccessory* item)
{
    if (FindPlacement(item) == nullptr)
        return;
    // A worn item is taken off without going back to the inventory, since it is about to leave the
    // list.
    if (owner != nullptr && owner->IsEquipped(item))
        owner->TakeOff(item->slot, false);
    Hide(*item);
    Unlist(item);
}

void InventoryGrid::Clear()
{
    // The drag and the try-on are ended while the placements still exist. For a shop this also
    // gives the hero back what was worn before the preview.
    CancelDrag();
    ClearHover();
    // Both lists are emptied, not just the one on view, and the grid returns to showing its stock.
    for (List* list : {&items, &soldItems})
        for (const std::unique_ptr<ItemPlacement>& placement : *list)
        {
            if (owner != nullptr && owner->IsEquipped(placement->item))
                owner->TakeOff(placement->item->slot, false);
            Hide(*placement->item);
        }
    items.clear();
    soldItems.clear();
    soldView = false;
    std::fill(cells.begin(), cells.end(), nullptr);
    tooltipItem = nullptr;
}

void InventoryGrid::OnItemWorn(HeroAccessory* item)
{
    if (item == nullptr || item->slot == kSlotHair)
        return;
    // Listed even when bought straight onto a slot, so the saved text keeps it.
    ItemPlacement* placement = FindOrList(item);
    if (placement->cell >= 0)
        Unplace(*placement);
    // Hidden even if the item had no cell, because an item dropped from the pointer can still have
    // its icon on the form.
    Hide(*item);
    ShowWorn();
}

// Finds a place for an item that has left its slot. False means a null item or no room; in the
// latter case the item stays listed without a cell. A dragged item stays with the pointer, and
// default items are never given a cell.
bool InventoryGrid::OnItemTakenOff(HeroAccessory* item)
{
    if (item == nullptr)
        return false;
    if (item->slot == kSlotHair)
        return true;
    ItemPlacement* placement = FindOrList(item);
    ShowWorn();
    if (placement == dragged || (owner != nullptr && owner->IsDefaultItem(item)))
        return true;
    if (placement->cell >= 0)
        return true;
    return PlaceAtOrFirstFree(*placement, -1);
}

// The worn items are drawn from the hero's grid, so a shop passes the request on to its neighbour.
void InventoryGrid::ShowWorn()
{
    InventoryGrid* heroGrid = owner != nullptr ? this : other;
    if (view != nullptr && heroGrid != nullptr)
        view->ShowWorn(*heroGrid);
}

// Swaps the shop between its stock and the items sold to it. Both lists share one cell array, so
// the outgoing icons and cells are cleared before the flag changes what Shown returns.
void InventoryGrid::SetSoldView(bool on)
{
    if (on == soldView)
        return;
    CancelDrag();
    ClearHover();
    // The cells the stock held are kept in its placements for the way back.
    for (const std::unique_ptr<ItemPlacement>& placement : Shown())
        Hide(*placement->item);
    std::fill(cells.begin(), cells.end(), nullptr);
    soldView = on;
    // Items and cells are copied out first, because AddItem can unlist an item without room and so
    // change the list during the loop. Sold items are seated afresh with -1, while stock asks for
    // its former cells.
    std::vector<std::pair<HeroAccessory*, int>> wanted;
    for (const std::unique_ptr<ItemPlacement>& placement : Shown())
    {
        wanted.emplace_back(placement->item, soldView ? -1 : placement->cell);
        placement->cell = -1;
    }
    for (auto& [item, cell] : wanted)
        AddItem(item, cell);
    tooltipItem = nullptr;
}

// Writes id:cell pairs joined by commas, such as 12:5,7:-1, where -1 is an item without a cell.
// Sold items are not written. An item still waiting for a layout is written with its requested
// cell, so saving early does not lose it.
String InventoryGrid::ToString() const
{
    std::string text;
    for (const std::unique_ptr<ItemPlacement>& placement : items)
    {
        if (!text.empty())
            text += ',';
        text += std::to_string(placement->item->id) + ":" +
                std::to_string(placement->awaiting ? placement->awaitedCell : placement->cell);
    }
    return String(text.c_str());
}

// Replaces the contents with the items named in the text. For "12:5, 7" it looks up
// HeroAccessory12 for cell 5 and HeroAccessory7 for the first free place; names that are not all
// digits are used as written. Entries that match no accessory are skipped, and the result is true
// regardless.
bool InventoryGrid::FromString(const String& text, const InventoryGrid* otherGrid)
{
    Clear();
    const std::string all = text.c_str();
    size_t start = 0;
    while (start <= all.size())
    {
        size_t comma = all.find(',', start);
        if (comma == std::string::npos)
            comma = all.size();
        const std::string part = all.substr(start, comma - start);
        // For the last part comma equals the text length, so start passes the end and the loop
        // stops. An empty text gives one empty part, which is skipped.
        start = comma + 1;
        const size_t colon = part.find(':');
        std::string name = Trimmed(part.substr(0, colon));
        const int cell = colon == std::string::npos ? -1 : ParseIntPrefix(part.c_str() + colon + 1);
        if (AllDigits(name))
            name = "HeroAccessory" + name;
        HeroAccessory* item = tables != nullptr && !name.empty() ? tables->FindAccessory(String(name.c_str()))
                                                                  : nullptr;
        if (item == nullptr)
            continue;
        // The shop does not offer what the hero owns.
        if (otherGrid != nullptr && otherGrid->owner != nullptr &&
            (otherGrid->FindPlacement(item) != nullptr || otherGrid->owner->IsEquipped(item)))
            continue;
        AddItem(item, cell);
    }
    return true;
}

// ---- prices

int InventoryGrid::SalePrice(const HeroAccessory* item) const
{
    // Half the price, rounded down, so 25 sells for 12. The hero's default items are worth
    // nothing.
    const InventoryHero* hero = GetHero();
    if (item == nullptr || (hero != nullptr && hero->IsDefaultItem(item)))
        return 0;
    return item->price / 2;
}

// In the sold view an item costs what the shop paid for it, so a sale can be reversed at no loss.
int InventoryGrid::Price(const HeroAccessory* item) const
{
    if (item == nullptr)
        return 0;
    return soldView ? SalePrice(item) : item->price;
}

// Gold matters only for shop items, so the hero's own grid answers true. A shop with no hero
// linked answers false, which also stops drags from it.
bool InventoryGrid::CanAfford(const HeroAccessory* item) const
{
    if (owner != nullptr)
        return true;
    const InventoryHero* hero = GetHero();
    return hero != nullptr && Price(item) <= hero->GetGold();
}

void InventoryGrid::WriteTooltip(const HeroAccessory& item, TooltipWriter& out) const
{
    if (owner == nullptr && !CanAfford(&item))
    {
        out.AppendString("NOT_ENOUGH_GOLD");
        out.AppendLine(WString());
    }
    out.AppendLine(out.GetString(item.name));
    out.AppendLine(WString());
    // The hero's items show what they would bring, the shop's show what they cost. In the sold
    // view both are the same amount.
    if (owner != nullptr)
        out.AppendNumber("SALE_PRICE_1", SalePrice(&item));
    else
        out.AppendNumber("PRICE_1", Price(&item));
    out.AppendPair("HEALTH_1", 0, item.plusHealth);
    out.AppendPair("MANA_1", 0, item.plusMana);
    out.AppendPair("ATTACK_1", 0, item.plusAttack);
    out.AppendPair("SHIELD_1", 0, item.plusShield);
    out.AppendNumber("FIRE_ATTACK_1", item.elements.fireAttack);
    out.AppendNumber("FIRE_DEFENSE_1", item.elements.fireDefence);
    out.AppendNumber("ICE_ATTACK_1", item.elements.iceAttack);
    out.AppendNumber("ICE_DEFENSE_1", item.elements.iceDefence);
    out.AppendNumber("POISON_ATTACK_1", item.elements.poisonAttack);
    out.AppendNumber("POISON_DEFENSE_1", item.elements.poisonDefence);
    const Magic* magic = item.magic >= 0 && tables != nullptr ? tables->FindMagic(item.magic) : nullptr;
    if (magic != nullptr)
        out.AppendMagic(*magic);
}

// ---- the pointer

ItemPlacement* InventoryGrid::ItemUnder(float x, float y)
{
    // Grid items are tested first, then the hero's worn slots. A hit also stores the offset from
    // the pointer to the picture's corner: with the corner at 100 and the pointer at 112, grabX is
    // -12, and adding it to later pointer positions keeps the picture under the same point.
    for (const std::unique_ptr<ItemPlacement>& placement : Shown())
    {
        if (placement->cell < 0)
            continue;
        int width = 0;
        int height = 0;
        GetFootprint(*placement->item, width, height);
        float left = 0.0f;
        float top = 0.0f;
        CellTopLeft(placement->cell, left, top);
        if (x >= left && y >= top && x < left + float(width) * layout.cellWidth &&
            y < top + float(height) * layout.cellHeight)
        {
            placement->grabX = int(left - x);
            placement->grabY = int(top - y);
            return placement.get();
        }
    }
    if (owner == nullptr || view == nullptr || view->IsOverHero(x, y))
        return nullptr;
    for (EquipmentSlot slot : kHitSlots)
    {
        HeroAccessory* worn = owner->GetEquipped(slot);
        if (slot == kSlotGloves && worn != nullptr && worn->id == kPlainGloves)
            continue;
        float left = 0.0f;
        float top = 0.0f;
        if (worn == nullptr || !view->IsOverSlot(slot, x, y, left, top))
            continue;
        // A worn item may not be listed yet, and the tooltip and drag code both need a placement
        // to work with.
        ItemPlacement* placement = FindOrList(worn);
        placement->grabX = int(left - x);
        placement->grabY = int(top - y);
        return placement;
    }
    return nullptr;
}

// Updates the try-on and tooltip for the item under the pointer, then acts on the message. The
// result tells whether the message was used; a plain move is not.
bool InventoryGrid::OnMouseMessage(uint32_t message, float x, float y)
{
    // While the neighbour is dragging, this grid stays out of the way so that the neighbour can
    // handle the message and the drop.
    if (view == nullptr || (other != nullptr && other->dragged != nullptr))
        return false;
    ItemPlacement* under = dragged != nullptr ? nullptr : ItemUnder(x, y);
    if (owner == nullptr && dragged == nullptr)
        TryOn(under != nullptr ? under->item : nullptr);
    if (dragged != nullptr || under == nullptr)
    {
        if (tooltipItem != nullptr || dragged != nullptr)
            view->HideTooltip();
        tooltipItem = nullptr;
    }
    else if (under == tooltipItem)
        view->MoveTooltip(x, y);
    else
    {
        view->ShowTooltip(*this, *under->item, x, y);
        tooltipItem = under;
    }
    switch (message)
    {
    case platform::kMsgMouseMove:
        if (dragged == nullptr)
            return false;
        view->ShowIcons(*this, *dragged->item, x + float(dragged->grabX), y + float(dragged->grabY), false);
        return true;
    case platform::kMsgLButtonDown:
        return BeginDrag(under, x, y);
    case platform::kMsgLButtonUp:
        return dragged != nullptr && Drop(x, y);
    // Any other message that arrives during a drag cancels it and counts as used.
    default:
        if (dragged != nullptr)
        {
            CancelDrag();
            return true;
        }
        return false;
    }
}

// Puts a shop item on the hero for as long as the pointer is over it; null ends the preview. Equip
// and TakeOff get false here, while real changes of equipment pass true.
void InventoryGrid::TryOn(HeroAccessory* item)
{
    InventoryHero* hero = GetHero();
    if (hero == nullptr || item == previewed)
        return;
    // The old preview is undone before the worn item is read. With ring A worn and the pointer
    // going from B to C, A is put back first, so A is remembered and not B.
    if (previewed != nullptr)
    {
        if (wornBeforePreview != nullptr)
            hero->Equip(wornBeforePreview, false);
        else
            hero->TakeOff(previewed->slot, false);
    }
    previewed = nullptr;
    wornBeforePreview = nullptr;
    if (item != nullptr)
    {
        wornBeforePreview = hero->GetEquipped(item->slot);
        hero->Equip(item, false);
        previewed = item;
    }
    hero->RecomputeStats();
    ShowWorn();
    if (view != nullptr)
        view->RefreshHeroSheet();
}

void InventoryGrid::ClearHover()
{
    if (previewed != nullptr)
        TryOn(nullptr);
}

void InventoryGrid::Effect(const char* format, const HeroAccessory& item, float x, float y)
{
    if (view == nullptr)
        return;
    char name[64];
    // The format must hold one %d, which takes the slot number. A longer name is cut to fit the
    // buffer.
    std::snprintf(name, sizeof name, format, int(item.slot));
    view->CreateEffect(String(name), x, y);
}

// ---- dragging

bool InventoryGrid::BeginDrag(ItemPlacement* placement, float x, float y)
{
    // Any earlier drag is settled first. The try-on ends too, so the hero wears their own items
    // again before a purchase can begin.
    CancelDrag();
    ClearHover();
    if (view != nullptr && tooltipItem != nullptr)
        view->HideTooltip();
    tooltipItem = nullptr;
    if (placement == nullptr)
        return false;
    HeroAccessory* item = placement->item;
    if (owner != nullptr && owner->IsDefaultItem(item))
        return false;
    if (owner == nullptr && !CanAfford(item))
        return false;
    // Dragged first, so the item taken off its slot comes back listed without a cell.
    dragged = placement;
    // The cell is saved because Unplace resets it to -1. CancelDrag needs it to put the item back.
    dragOrigin = placement->cell;
    draggedFromSlot = false;
    if (owner != nullptr && owner->IsEquipped(item))
    {
        draggedFromSlot = true;
        owner->TakeOff(item->slot, true);
        ShowWorn();
    }
    // Frees the item's own cells for the length of the drag. The placement stays listed, so the
    // item still belongs to this grid until a drop succeeds.
    Unplace(*placement);
    if (view != nullptr)
    {
        view->ShowIcons(*this, *item, x + float(placement->grabX), y + float(placement->grabY), false);
        Effect("SoundInvItem%dDrag", *item, x, y);
    }
    return true;
}

// Only forgets the drag. The caller decides where the item goes, and must first copy the origin
// and slot flag if it needs them.
void InventoryGrid::EndDrag()
{
    dragged = nullptr;
    dragOrigin = -1;
    draggedFromSlot = false;
}

// Adding half a cell snaps to the nearest cell. With left 100 and cells of 40, a picture whose
// left edge is at 195 gives (215 - 100) / 40, so column 2, while one at 205 gives column 3.
int InventoryGrid::DropCell(const ItemPlacement& placement, float x, float y) const
{
    // The middle of the picture's top-left cell, else the cell under the pointer.
    const int cell = CellAt(x + float(placement.grabX) + layout.cellWidth / 2.0f,
                            y + float(placement.grabY) + layout.cellHeight / 2.0f);
    return cell >= 0 ? cell : CellAt(x, y);
}

// Only the hero's grid can accept something to wear, over the hero or over the slot that matches
// the item. Another item's slot does not count.
bool InventoryGrid::IsOverWearTarget(const HeroAccessory& item, float x, float y) const
{
    if (owner == nullptr || view == nullptr)
        return false;
    float left = 0.0f;
    float top = 0.0f;
    return view->IsOverHero(x, y) || view->IsOverSlot(item.slot, x, y, left, top);
}

// Tries the grid's own cells, then wearing, then the other grid, and cancels if none takes the
// item. Only the hero's grid rearranges itself; a shop item can only be bought or put back.
bool InventoryGrid::Drop(float x, float y)
{
    if (dragged == nullptr)
        return false;
    ItemPlacement* placement = dragged;
    HeroAccessory* item = placement->item;
    const int origin = dragOrigin;
    const bool fromSlot = draggedFromSlot;
    if (owner != nullptr)
    {
        const int cell = DropCell(*placement, x, y);
        // The drag ends before the item is placed or worn, because the worn display shows a
        // dragged item's slot as empty.
        EndDrag();
        if (cell >= 0 && PlaceAtOrFirstFree(*placement, cell))
        {
            Effect("SoundInvItem%dDrop", *item, x, y);
            return true;
        }
        if (IsOverWearTarget(*item, x, y) && owner->Equip(item, true))
        {
            Hide(*item);
            Effect("SoundInvItem%dDrop", *item, x, y);
            return true;
        }
        // Neither attempt worked, so the drag is restored for the other grid or for CancelDrag,
        // which needs the origin and the slot flag.
        dragged = placement;
        dragOrigin = origin;
        draggedFromSlot = fromSlot;
    }
    if (other != nullptr && other->Accept(*this, *placement, x, y))
    {
        Hide(*item);
        if (view != nullptr)
        {
            view->CreateEffect(String("SoundInvMoney"), x, y);
            view->RecordStatistic(String(owner != nullptr ? "Sell" : "Buy") + item->name);
        }
        EndDrag();
        // Unlist destroys the placement, so it comes last and the placement must not be used after
        // it. The item itself now belongs to the other grid's list or to a slot.
        Unlist(item);
        return true;
    }
    CancelDrag();
    return false;
}

// Called on the receiving grid, while from is the one being dragged out of. The cell is worked out
// in the receiver's layout. On false no gold has moved, and the giving grid returns the item to
// its place.
bool InventoryGrid::Accept(InventoryGrid& from, ItemPlacement& placement, float x, float y)
{
    HeroAccessory* item = placement.item;
    InventoryHero* hero = GetHero();
    if (hero == nullptr)
        return false;
    const int cell = DropCell(placement, x, y);
    if (owner != nullptr)
    {
        // A purchase: worn when dropped on the hero or its slot, else into the grid.
        const int price = from.Price(item);
        if (price > hero->GetGold())
            return false;
        bool taken = false;
        if (IsOverWearTarget(*item, x, y))
            taken = owner->Equip(item, true);
        else if (cell >= 0)
            taken = AddItem(item, cell);
        if (!taken)
            return false;
        Effect("SoundInvItem%dDrop", *item, x, y);
        // Gold is spent only once the item has been worn or seated, so a full grid costs the hero
        // nothing.
        hero->SpendGold(price);
        if (view != nullptr)
            view->RefreshHeroSheet();
        return true;
    }
    // A sale: over the shop's area only.
    if (cell < 0)
        return false;
    // If the sold view is open the item must find a free place or the sale fails. Otherwise it is
    // only listed, once per item, and gets its cell when SetSoldView opens that view.
    if (soldView)
    {
        if (!AddItem(item, -1))
            return false;
    }
    else if (std::none_of(soldItems.begin(), soldItems.end(),
                          [item](const std::unique_ptr<ItemPlacement>& p) { return p->item == item; }))
    {
        soldItems.push_back(std::make_unique<ItemPlacement>());
        soldItems.back()->item = item;
    }
    hero->AddGold(from.SalePrice(item));
    if (view != nullptr)
        view->RefreshHeroSheet();
    return true;
}

// Puts a dragged item back: onto its slot if it came from one, else into its old cell or the first
// free place. With no drag under way it does nothing, so other methods call it freely.
void InventoryGrid::CancelDrag()
{
    if (dragged == nullptr)
        return;
    ItemPlacement* placement = dragged;
    const int origin = dragOrigin;
    const bool fromSlot = draggedFromSlot;
    // The drag is forgotten before the item returns, so the slot is drawn with the item in it.
    // Origin and slot flag were copied above because this resets them.
    EndDrag();
    if (owner != nullptr && (fromSlot || owner->IsEquipped(placement->item)))
    {
        Hide(*placement->item);
        if (fromSlot)
            owner->Equip(placement->item, true);
        return;
    }
    if (!PlaceAtOrFirstFree(*placement, origin))
        Hide(*placement->item);
}

// ---- the forms

namespace
{

constexpr const char* kItemTemplate = "HeroInventoryItemIcon";

// The right and bottom edges are outside, so two controls that touch do not both claim a point on
// their border. Missing or hidden controls contain nothing.
bool Contains(const Control* control, float x, float y)
{
    if (control == nullptr || !control->IsVisible())
        return false;
    const RectF& r = control->GetAbsoluteRect();
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

void SetShown(Control* control, bool on)
{
    if (control != nullptr)
        control->SetVisible(on);
}

} // namespace

// Measures the hero or shop area. Screen cells place the items, while texture cells turn picture
// sizes into footprints; both are scaled by the area control. A level without these sizes gives 0,
// and Layout then makes no cells.
InventoryLayout InventoryFormView::GetLayout(const InventoryGrid& grid)
{
    InventoryLayout layout;
    const Control* area = form.FindControl(String(grid.IsShop() ? "ShopInventoryItems" : "HeroInventoryItems"));
    if (area == nullptr)
        return layout;
    const RectF& r = area->GetAbsoluteRect();
    layout.left = r.left;
    layout.top = r.top;
    layout.width = r.right - r.left;
    layout.height = r.bottom - r.top;
    const float cell = float(host.GetLevelInt("HeroAccessoryCellSize", 0));
    const float textureCell = float(host.GetLevelInt("HeroAccessoryCellTexSize", 0));
    layout.cellWidth = area->ScaleX(cell);
    layout.cellHeight = area->ScaleY(cell);
    layout.textureCellWidth = area->ScaleX(textureCell);
    layout.textureCellHeight = area->ScaleY(textureCell);
    return layout;
}

bool InventoryFormView::FindPicture(const String& name, String& texture, float& left, float& top, float& width,
                                    float& height) const
{
    World* world = host.GetWorld();
    const TexAnimationDef* animation = world != nullptr ? world->FindTextureAnimation(name) : nullptr;
    if (animation == nullptr)
        return false;
    int frame = 0;
    Point2F topLeft;
    Point2F bottomRight;
    animation->FrameRect(frame, topLeft, bottomRight);
    // Frames are kept as texture fractions; pictures are cut in pixels.
    const float w = float(animation->textureWidth);
    const float h = float(animation->textureHeight);
    texture = animation->texture;
    left = topLeft.x * w;
    top = topLeft.y * h;
    width = (bottomRight.x - topLeft.x) * w;
    height = (bottomRight.y - topLeft.y) * h;
    return true;
}

// An empty or inverted picture counts as missing, so a footprint is never computed from a size of
// zero or less.
bool InventoryFormView::GetPictureSize(const HeroAccessory& item, float& width, float& height)
{
    String texture;
    float left = 0.0f;
    float top = 0.0f;
    return FindPicture(item.name + "Icon1", texture, left, top, width, height) && width > 0.0f && height > 0.0f;
}

// Builds the background name from level and height. Level 2 with 3 rows gives HeroAccessoryBK_2_2,
// and a red one-row frame gives HeroAccessoryBKRed. Levels are held to 1 to 3, and heights above 4
// rows use the 4-row frame.
String InventoryFormView::FrameName(int level, int rows, bool red)
{
    String name("HeroAccessoryBK");
    if (red)
        name += "Red";
    else
    {
        name += "_";
        name.AppendInt(std::clamp(level, 1, 3));
    }
    if (rows >= 2)
    {
        name += "_";
        name.AppendInt(std::min(rows, 4) - 1);
    }
    return name;
}

// Icon controls are cloned from the template the first time a name is needed and found by that
// name afterwards.
Control* InventoryFormView::FindOrClone(const String& name)
{
    Control* control = form.FindControl(name);
    return control != nullptr ? control : form.CloneControl(name, String(kItemTemplate));
}

// Sets picture, size and position, then shows the control. A negative x leaves the control where
// it is, which the worn slots use. If the picture is not found, the control keeps its present
// texture and size.
void InventoryFormView::ShowPicture(Control* control, const String& picture, float x, float y)
{
    Static* image = dynamic_cast<Static*>(control);
    if (image == nullptr)
        return;
    String texture;
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    if (FindPicture(picture, texture, left, top, width, height))
    {
        image->SetTexture(texture);
        image->SetTextureRect(Vec2(left, top), Vec2(width, height));
        image->SetSize(Vec2(width, height));
    }
    if (x >= 0.0f)
    {
        const Control* parent = image->GetParent();
        const float originX = parent != nullptr ? parent->GetAbsoluteRect().left : 0.0f;
        const float originY = parent != nullptr ? parent->GetAbsoluteRect().top : 0.0f;
        // Margins count from the parent's corner while x and y are absolute, so the parent's
        // position is subtracted.
        image->SetLeftMargin(x - originX);
        image->SetTopMargin(y - originY);
    }
    image->SetVisible(true);
}

void InventoryFormView::ShowIcons(const InventoryGrid& grid, const HeroAccessory& item, float x, float y,
                                  bool withFrame)
{
    // Separate names for shop and hero let the same item have icons on both sides at once.
    const String base = item.name + (grid.IsShop() ? "_shop" : "_hero");
    // The frame first, so the picture draws over it.
    Control* frame = FindOrClone(base + "_bk");
    Control* picture = FindOrClone(base);
    // A star is cloned only for items with magic. For others an existing one is merely looked up
    // so that it can be hidden.
    Control* star = item.magic >= 0 ? FindOrClone(base + "_star") : form.FindControl(base + "_star");
    if (withFrame && frame != nullptr)
    {
        int columns = 0;
        int rows = 0;
        grid.GetFootprint(item, columns, rows);
        // The red frame marks a shop item the hero cannot pay for.
        ShowPicture(frame, FrameName(item.level, rows, grid.IsShop() && !grid.CanAfford(&item)), x, y);
    }
    else
        SetShown(frame, false);
    ShowPicture(picture, item.name + "Icon1", x, y);
    if (item.magic >= 0)
        ShowPicture(star, String("HeroAccessoryBKStar"), x, y);
    else
        SetShown(star, false);
}

void InventoryFormView::HideIcons(const InventoryGrid& grid, const HeroAccessory& item)
{
    const String base = item.name + (grid.IsShop() ? "_shop" : "_hero");
    // Looks controls up without cloning, so hiding an item that was never drawn creates nothing.
    for (const char* suffix : {"", "_bk", "_star"})
        SetShown(form.FindControl(base + suffix), false);
}

bool InventoryFormView::IsOverHero(float x, float y)
{
    return Contains(form.FindControl(String("Hero")), x, y);
}

// Writes left and top only on a hit. Contains is false for a missing control, so the control can
// be used after the test.
bool InventoryFormView::IsOverSlot(EquipmentSlot slot, float x, float y, float& left, float& top)
{
    const Control* control = form.FindControl(String(EquipmentSlotName(slot)));
    if (!Contains(control, x, y))
        return false;
    left = control->GetAbsoluteRect().left;
    top = control->GetAbsoluteRect().top;
    return true;
}

void InventoryFormView::CreateEffect(const String& name, float x, float y)
{
    host.CreateEffectAt(name, Vec3(x, y, 0.0f));
}

void InventoryFormView::RefreshHeroSheet()
{
    host.UpdateHudHeroSheet();
}

void InventoryFormView::RecordStatistic(const String& name)
{
    host.RecordStatEvent(name, 1);
}

// Redraws every slot from what the hero has equipped. Slots whose control the form lacks are
// skipped, and frame and star controls are optional.
void InventoryFormView::ShowWorn(const InventoryGrid& heroGrid)
{
    const InventoryHero* hero = heroGrid.GetHero();
    if (hero == nullptr)
        return;
    // An item on the pointer is treated as absent, so its slot looks empty during the drag.
    const HeroAccessory* dragged = heroGrid.GetDragged() != nullptr ? heroGrid.GetDragged()->item : nullptr;
    for (EquipmentSlot slot = kSlotHair; slot <= kSlotAmulet; ++slot)
    {
        const String name(EquipmentSlotName(slot));
        Control* picture = form.FindControl(name);
        if (picture == nullptr)
            continue;
        Control* frame = form.FindControl(name + "Bk");
        Control* star = form.FindControl(name + "Star");
        const HeroAccessory* worn = hero->GetEquipped(slot);
        const bool tall = slot == kSlotWeapon || slot == kSlotShield;
        // The plain gloves never show: their slot keeps the empty look.
        if (worn == nullptr || worn->id == kPlainGloves || worn == dragged)
        {
            ShowPicture(picture, String("HeroAccessory") + name, -1.0f, -1.0f);
            const char* frameName = tall ? "HeroAccessory3BK"
                                    : worn != nullptr && worn->id == kPlainGloves ? "HeroAccessory1BK"
                                                                                  : "HeroAccessory";
            if (frame != nullptr)
                ShowPicture(frame, String(frameName), -1.0f, -1.0f);
            SetShown(star, false);
            continue;
        }
        int columns = 0;
        int rows = 0;
        heroGrid.GetFootprint(*worn, columns, rows);
        // Weapons and shields use the four-row frame whatever their height, while other items get
        // one that matches their rows.
        if (frame != nullptr)
            ShowPicture(frame, FrameName(worn->level, tall ? 4 : rows, false), -1.0f, -1.0f);
        ShowPicture(picture, worn->name + "Icon1", -1.0f, -1.0f);
        if (tall && frame != nullptr)
        {
            // Centred on the four-row frame.
            const RectF& f = frame->GetAbsoluteRect();
            const RectF& p = picture->GetAbsoluteRect();
            const float top = f.top + ((f.bottom - f.top) - (p.bottom - p.top)) / 2.0f;
            // The picture was shown once above so that its rectangle has the right size; it is now
            // shown again at the centred height. A frame from 100 to 260 and a picture 96 high
            // give 100 + (160 - 96) / 2, so 132.
            ShowPicture(picture, worn->name + "Icon1", p.left, top);
        }
        if (worn->magic >= 0 && star != nullptr)
            ShowPicture(star, String("HeroAccessoryBKStar"), -1.0f, -1.0f);
        else
            SetShown(star, false);
    }
}

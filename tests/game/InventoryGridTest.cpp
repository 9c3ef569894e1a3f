// The hero's and the shop's grids over a real hero: placement, re-layout,
// the saved text, prices, dragging inside and between the grids, wearing
// and taking off, buying and selling, and trying shop items on.

#include "game/InventoryGrid.h"
#include "../common/MemoryStream.h"
#include "common/PropertySet.h"
#include "game/FighterItem.h"
#include "game/GameTables.h"
#include "game/HeroItem.h"
#include "platform/window/Messages.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Ids: 12 a ring, 7 an amulet, 3 boots, 9 a helmet (one cell each); 14 a
// sword two wide and three tall; 15 a dagger of one cell; 5 a shield two by
// two; 31 the default weapon, 30 the default gloves, 1 the default outfit,
// 2 hair.
const char* const kCommon = "{ HeroAccessory12Type = Ring HeroAccessory12Price = 15\n"
                            "HeroAccessory7Type = Amulet HeroAccessory7Price = 101 HeroAccessory7PlusHealth = 5\n"
                            "HeroAccessory7PlusShield = 2 HeroAccessory7IceDefense = 3 HeroAccessory7Magic = 2\n"
                            "Magic2Mana = 4\n"
                            "HeroAccessory3Type = Boots HeroAccessory3Price = 10\n"
                            "HeroAccessory9Type = Helmet HeroAccessory9Price = 10\n"
                            "HeroAccessory14Type = Weapon HeroAccessory14Price = 40\n"
                            "HeroAccessory15Type = Weapon HeroAccessory15Price = 8\n"
                            "HeroAccessory5Type = Shield HeroAccessory5Price = 20\n"
                            "HeroAccessory31Type = Weapon HeroAccessory31Price = 30\n"
                            "HeroAccessory30Type = Gloves HeroAccessory1Type = Outfit HeroAccessory1Price = 50\n"
                            "HeroAccessory2Type = Hair\n"
                            "HeroDefaultWeapon = HeroAccessory31 HeroDefaultGloves = HeroAccessory30\n"
                            "HeroDefaultOutfit = HeroAccessory1 }";

constexpr float kLeft = 100.0f;
constexpr float kTop = 50.0f;
constexpr float kShopLeft = 100.0f;
constexpr float kShopTop = 300.0f;
constexpr float kCell = 40.0f;

class TestHost : public FighterHost
{
  public:
    const GameTables* GetTables() override { return tables; }
    const GameTables* tables = nullptr;
};

// A form of both grids: the hero's area at (100, 50), the shop's at (100,
// 300), each 250 x 130 with cells of 40; the hero's portrait at (400, 50)
// 100 x 100 and each slot a 40 x 40 square from (520, 50 + 40 x slot).
class TestView : public InventoryView
{
  public:
    InventoryLayout GetLayout(const InventoryGrid& grid) override
    {
        InventoryLayout layout;
        layout.left = grid.IsShop() ? kShopLeft : kLeft;
        layout.top = grid.IsShop() ? kShopTop : kTop;
        layout.width = width;
        layout.height = 130.0f;
        layout.cellWidth = cellSize;
        layout.cellHeight = cellSize;
        layout.textureCellWidth = 32.0f;
        layout.textureCellHeight = 32.0f;
        return layout;
    }
    bool GetPictureSize(const HeroAccessory& item, float& w, float& h) override
    {
        auto found = pictures.find(item.id);
        if (found == pictures.end())
            return false;
        w = found->second.first;
        h = found->second.second;
        return true;
    }
    void ShowIcons(const InventoryGrid&, const HeroAccessory& item, float x, float y, bool) override
    {
        shown[item.id] = {x, y};
    }
    void HideIcons(const InventoryGrid&, const HeroAccessory& item) override { shown.erase(item.id); }
    bool IsOverHero(float x, float y) override { return x >= 400 && x < 500 && y >= 50 && y < 150; }
    bool IsOverSlot(EquipmentSlot slot, float x, float y, float& left, float& top) override
    {
        left = 520.0f;
        top = 50.0f + 40.0f * float(slot);
        return x >= left && x < left + 40.0f && y >= top && y < top + 40.0f;
    }
    void CreateEffect(const String& name, float, float) override { effects.push_back(name.c_str()); }
    void ShowTooltip(const InventoryGrid&, const HeroAccessory& item, float, float) override
    {
        tooltip = item.id;
    }
    void HideTooltip() override { tooltip = -1; }
    void RefreshHeroSheet() override { ++sheetRefreshes; }
    void RecordStatistic(const String& name) override { statistics.push_back(name.c_str()); }

    float width = 250.0f;
    float cellSize = kCell;
    // Picture sizes by id: texture cells of 32.
    std::map<int, std::pair<float, float>> pictures = {
        {12, {32, 32}}, {7, {32, 32}},  {3, {32, 32}},  {9, {32, 32}}, {14, {64, 96}},
        {15, {30, 34}}, {5, {64, 64}},  {31, {32, 96}}, {1, {64, 64}}, {30, {32, 32}},
    };
    std::map<int, std::pair<float, float>> shown;
    std::vector<std::string> effects;
    std::vector<std::string> statistics;
    int tooltip = -1;
    int sheetRefreshes = 0;
};

class InventoryGridTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        MemoryStream stream(kCommon);
        ASSERT_TRUE(common.Read(stream, nullptr));
        tables.LoadHeroTables(common);
        host.tables = &tables;
        FighterItem::SetHost(&host);
        hero = std::make_unique<HeroItem>();
        grid = InventoryGrid::CreateForHero(*hero, &tables, &view);
        hero->SetInventory(grid);
        hero->EquipDefaults();
        hero->SetGold(100);
        shop = std::make_unique<InventoryGrid>(nullptr, &tables, &view);
    }
    void TearDown() override
    {
        shop.reset();
        hero.reset();
        FighterItem::SetHost(nullptr);
    }
    HeroAccessory* Item(int id) const { return tables.FindAccessoryById(id); }
    // The client point of a grid cell's middle.
    static float CellX(int cell, bool inShop = false) { return (inShop ? kShopLeft : kLeft) + (cell % 6) * kCell + 20; }
    static float CellY(int cell, bool inShop = false) { return (inShop ? kShopTop : kTop) + (cell / 6) * kCell + 20; }
    static float SlotX() { return 540.0f; }
    static float SlotY(EquipmentSlot slot) { return 70.0f + 40.0f * float(slot); }
    // Left down at one point, up at another, on the grid the drag starts in.
    bool DragFromTo(InventoryGrid& from, float x0, float y0, float x1, float y1)
    {
        if (!from.OnMouseMessage(platform::kMsgLButtonDown, x0, y0))
            return false;
        from.OnMouseMessage(platform::kMsgMouseMove, x1, y1);
        return from.OnMouseMessage(platform::kMsgLButtonUp, x1, y1);
    }
    // Every cell holds null or an item placed over it.
    void ExpectCellsConsistent(const InventoryGrid& g) const
    {
        for (int cell = 0; cell < g.GetColumns() * g.GetRows(); ++cell)
        {
            if (HeroAccessory* held = g.GetCellItem(cell))
            {
                EXPECT_GE(g.GetCell(held), 0) << "cell " << cell;
            }
        }
    }
    // The item's cell, -2 when the grid does not list it.
    int Where(const InventoryGrid& g, int id) const
    {
        return g.FindPlacement(Item(id)) != nullptr ? g.GetCell(Item(id)) : -2;
    }
    int Count(const std::string& effect) const
    {
        int n = 0;
        for (const std::string& e : view.effects)
            n += e == effect ? 1 : 0;
        return n;
    }

    PropertySet common;
    GameTables tables;
    TestHost host;
    TestView view;
    std::unique_ptr<HeroItem> hero;
    InventoryGrid* grid = nullptr; // the hero's
    std::unique_ptr<InventoryGrid> shop;
};

TEST_F(InventoryGridTest, TheAreaAndCellSizeGiveTheColumnsAndRows)
{
    EXPECT_EQ(grid->GetColumns(), 6);
    EXPECT_EQ(grid->GetRows(), 3);
    int w = 0;
    int h = 0;
    grid->GetFootprint(*Item(14), w, h);
    EXPECT_EQ(w * 10 + h, 23);
    grid->GetFootprint(*Item(15), w, h); // 30 x 34 texels round to one cell
    EXPECT_EQ(w * 10 + h, 11);
    view.pictures.erase(12);
    grid->GetFootprint(*Item(12), w, h);
    EXPECT_EQ(w * 10 + h, 0);
    EXPECT_FALSE(grid->AddItem(Item(12), -1));
    // A missing cell size gives no cells, and nothing can be placed.
    view.cellSize = 0.0f;
    grid->Layout();
    EXPECT_EQ(grid->GetColumns() * grid->GetRows(), 0);
    EXPECT_FALSE(grid->AddItem(Item(3), -1));
    EXPECT_EQ(grid->GetCellItem(0), nullptr);
}

TEST_F(InventoryGridTest, PlacementFollowsTheFitTestInIndexOrder)
{
    struct Step
    {
        int id;
        int asked;
        bool result;
        int cell; // -1: listed without a cell; -2: not listed
    };
    const Step steps[] = {
        {14, 5, true, 0},    // two wide at the last column: the first free place
        {12, 99, true, 2},   // a cell outside the grid falls back the same way
        {2, 4, true, -2},    // hair never enters a grid
        {31, 3, true, -1},   // a default item is listed, never placed
        {14, 3, true, 3},    // a placed item moves where it fits, its own cells free
        {14, 5, true, 3},    // ... and stays where it does not
        {12, -1, true, 3 - 1}, // a placed item keeps its cell
        {5, 0, true, 0},     // two by two at the freed corner
        {9, 14, true, 14},
        {3, 15, true, 5},    // 15 is the sword's: the first free place
        {7, -1, true, 8},
        {15, -1, true, 11},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.id);
        EXPECT_EQ(grid->AddItem(Item(s.id), s.asked), s.result);
        EXPECT_EQ(Where(*grid, s.id), s.cell);
        ExpectCellsConsistent(*grid);
    }
    // Full: the shield has no place, and is not kept.
    const int listed = grid->GetItemCount();
    HeroAccessory* second = tables.FindAccessory(String("HeroAccessory1"));
    EXPECT_TRUE(grid->AddItem(second, -1)); // the default outfit: listed only
    grid->RemoveItem(Item(5));
    EXPECT_TRUE(grid->AddItem(Item(5), -1));
    EXPECT_EQ(grid->GetCell(Item(5)), 0);
    view.pictures[9] = {64, 64};
    grid->RemoveItem(Item(9));
    EXPECT_FALSE(grid->AddItem(Item(9), -1));
    EXPECT_EQ(grid->FindPlacement(Item(9)), nullptr);
    EXPECT_EQ(grid->GetItemCount(), listed - 1 + 1 - 1);
    EXPECT_EQ(view.shown.count(9), 0u);
    EXPECT_FLOAT_EQ(view.shown[14].first, kLeft + 3 * kCell);
    EXPECT_FLOAT_EQ(view.shown[14].second, kTop);
}

// A narrower area re-places each item with the fit test: at its old cell
// index when it fits there, else at the first free place, else unplaced.
TEST_F(InventoryGridTest, ReLayoutPlacesItemsAgainWithinTheCells)
{
    ASSERT_TRUE(grid->AddItem(Item(12), 0));
    ASSERT_TRUE(grid->AddItem(Item(14), 4));
    ASSERT_TRUE(grid->AddItem(Item(5), 2));
    ASSERT_TRUE(grid->AddItem(Item(3), 17));
    view.width = 130.0f; // three columns
    grid->Layout();
    ASSERT_EQ(grid->GetColumns(), 3);
    EXPECT_EQ(grid->GetCell(Item(12)), 0);
    EXPECT_EQ(grid->GetCell(Item(14)), 1); // three rows from index 4 leave the grid
    EXPECT_EQ(grid->GetCell(Item(5)), -1); // two wide: no room left
    EXPECT_NE(grid->FindPlacement(Item(5)), nullptr);
    EXPECT_EQ(view.shown.count(5), 0u);
    EXPECT_EQ(grid->GetCell(Item(3)), 3); // 17 lies outside nine cells
    ExpectCellsConsistent(*grid);
    view.width = 250.0f;
    grid->Layout();
    EXPECT_EQ(grid->GetCell(Item(14)), 1);
    EXPECT_EQ(grid->GetCell(Item(3)), 3);
    EXPECT_TRUE(grid->AddItem(Item(5), -1));
    EXPECT_EQ(grid->GetCell(Item(5)), 4);
    ExpectCellsConsistent(*grid);
}

TEST_F(InventoryGridTest, TheInventoryTextNamesIdsAndCells)
{
    ASSERT_TRUE(grid->FromString(String("12:5,HeroAccessory7, 3,99:1,Nothing,HeroAccessory2:4")));
    EXPECT_EQ(grid->GetCell(Item(12)), 5);
    EXPECT_EQ(grid->GetCell(Item(7)), 0);
    EXPECT_EQ(grid->GetCell(Item(3)), 1);
    EXPECT_EQ(grid->GetItemCount(), 3);
    EXPECT_EQ(grid->ToString(), "12:5,7:0,3:1");
    // The shop does not offer what the hero owns.
    ASSERT_TRUE(shop->FromString(String("7,9,12:4,14"), grid));
    EXPECT_EQ(shop->FindPlacement(Item(7)), nullptr);
    EXPECT_EQ(shop->FindPlacement(Item(12)), nullptr);
    EXPECT_EQ(shop->GetCell(Item(9)), 0);
    EXPECT_EQ(shop->GetCell(Item(14)), 1);
    EXPECT_TRUE(grid->FromString(String()));
    EXPECT_EQ(grid->GetItemCount(), 0);
}

TEST_F(InventoryGridTest, PricesHalveOnSaleAndDefaultsSellForNothing)
{
    grid->Attach(&view, shop.get());
    struct Case
    {
        int id;
        int sale;
        int price;
    };
    for (const Case& c : {Case{12, 7, 15}, Case{7, 50, 101}, Case{31, 0, 30}, Case{1, 0, 50}})
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(grid->SalePrice(Item(c.id)), c.sale);
        EXPECT_EQ(shop->Price(Item(c.id)), c.price);
    }
    shop->SetSoldView(true);
    EXPECT_EQ(shop->Price(Item(12)), 7);
}

TEST_F(InventoryGridTest, BuyingAndSellingMoveItemsAndGold)
{
    ASSERT_TRUE(shop->FromString(String("12:0,7:1"), grid));
    grid->Attach(&view, shop.get());
    ASSERT_EQ(shop->GetOther(), grid);
    // 101 gold is more than the hero has: no drag, a red frame.
    EXPECT_FALSE(shop->CanAfford(Item(7)));
    shop->OnMouseMessage(platform::kMsgMouseMove, CellX(1, true), CellY(1, true));
    EXPECT_EQ(view.tooltip, 7);
    EXPECT_FALSE(shop->OnMouseMessage(platform::kMsgLButtonDown, CellX(1, true), CellY(1, true)));
    EXPECT_FALSE(shop->IsDragging());

    struct Step
    {
        const char* what;
        bool fromShop;
        int cell;        // where the drag starts
        float x, y;      // where it drops
        bool result;
        int gold;
        int heroCell;    // the ring's cell in the hero's grid (-2: not there)
        int shopCell;    // its cell in the shop (-2: not there)
        int sold;        // the shop's sold items
        const char* statistic;
    };
    const Step steps[] = {
        {"buy", true, 0, CellX(8), CellY(8), true, 85, 8, -2, 0, "BuyHeroAccessory12"},
        {"drop nowhere", false, 8, 50, 500, false, 85, 8, -2, 0, nullptr},
        {"move", false, 8, CellX(3), CellY(3), true, 85, 3, -2, 0, nullptr},
        {"sell", false, 3, CellX(4, true), CellY(4, true), true, 92, -2, -2, 1, "SellHeroAccessory12"},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.what);
        view.statistics.clear();
        view.effects.clear();
        InventoryGrid& from = s.fromShop ? *shop : *grid;
        EXPECT_EQ(DragFromTo(from, CellX(s.cell, s.fromShop), CellY(s.cell, s.fromShop), s.x, s.y), s.result);
        EXPECT_FALSE(from.IsDragging());
        EXPECT_EQ(hero->GetGold(), s.gold);
        EXPECT_EQ(Where(*grid, 12), s.heroCell);
        EXPECT_EQ(Where(*shop, 12), s.shopCell);
        EXPECT_EQ(shop->GetSoldCount(), s.sold);
        EXPECT_EQ(Count("SoundInvItem7Drag"), 1);
        EXPECT_EQ(view.statistics, s.statistic != nullptr ? std::vector<std::string>{s.statistic}
                                                          : std::vector<std::string>());
        EXPECT_EQ(Count("SoundInvMoney"), s.statistic != nullptr ? 1 : 0);
        ExpectCellsConsistent(*grid);
        ExpectCellsConsistent(*shop);
    }
    // Sold items are bought back at the sale price.
    shop->SetSoldView(true);
    EXPECT_EQ(shop->GetCell(Item(12)), 0);
    EXPECT_EQ(shop->GetCell(Item(7)), -1);
    EXPECT_TRUE(DragFromTo(*shop, CellX(0, true), CellY(0, true), CellX(0), CellY(0)));
    EXPECT_EQ(hero->GetGold(), 85);
    EXPECT_EQ(grid->GetCell(Item(12)), 0);
    shop->SetSoldView(false);
    EXPECT_EQ(shop->GetCell(Item(7)), 1);
}

TEST_F(InventoryGridTest, DroppingOnTheSlotOrTheHeroWearsAndDraggingOutTakesOff)
{
    grid->Attach(&view, nullptr);
    ASSERT_TRUE(grid->AddItem(Item(14), 0));
    ASSERT_EQ(hero->GetEquipped(kSlotWeapon), Item(31));
    // The default weapon cannot be picked up from its slot.
    EXPECT_FALSE(grid->OnMouseMessage(platform::kMsgLButtonDown, SlotX(), SlotY(kSlotWeapon)));

    EXPECT_TRUE(DragFromTo(*grid, CellX(0), CellY(0), SlotX(), SlotY(kSlotWeapon)));
    EXPECT_EQ(hero->GetEquipped(kSlotWeapon), Item(14));
    EXPECT_EQ(grid->GetCell(Item(14)), -1);
    EXPECT_NE(grid->FindPlacement(Item(14)), nullptr); // worn items stay listed
    EXPECT_EQ(view.shown.count(14), 0u);

    // Out of the slot into the grid: the default is worn again.
    EXPECT_TRUE(DragFromTo(*grid, SlotX(), SlotY(kSlotWeapon), CellX(3), CellY(3)));
    EXPECT_EQ(hero->GetEquipped(kSlotWeapon), Item(31));
    EXPECT_EQ(grid->GetCell(Item(14)), 3);

    // On the portrait it is worn too; a ring on the weapon slot is not.
    EXPECT_TRUE(DragFromTo(*grid, CellX(3), CellY(3), 450, 100));
    EXPECT_EQ(hero->GetEquipped(kSlotWeapon), Item(14));
    ASSERT_TRUE(grid->AddItem(Item(12), 0));
    EXPECT_FALSE(DragFromTo(*grid, CellX(0), CellY(0), SlotX(), SlotY(kSlotWeapon)));
    EXPECT_EQ(grid->GetCell(Item(12)), 0);

    // A slot dragged to nowhere wears its item again.
    EXPECT_FALSE(DragFromTo(*grid, SlotX(), SlotY(kSlotWeapon), 50, 500));
    EXPECT_EQ(hero->GetEquipped(kSlotWeapon), Item(14));
    EXPECT_EQ(grid->GetCell(Item(14)), -1);
    ExpectCellsConsistent(*grid);
}

// The item worn in the slot goes back to the first free place; with no
// room for it the new item is not worn and returns to its cell.
TEST_F(InventoryGridTest, WearingReturnsTheOldItemOrFailsWithoutRoom)
{
    grid->Attach(&view, nullptr);
    ASSERT_TRUE(grid->AddItem(Item(14), 0));
    ASSERT_TRUE(DragFromTo(*grid, CellX(0), CellY(0), SlotX(), SlotY(kSlotWeapon)));
    ASSERT_TRUE(grid->AddItem(Item(15), 0));
    ASSERT_TRUE(grid->AddItem(Item(5), 2));
    ASSERT_TRUE(grid->AddItem(Item(12), 1));
    for (int id : {3, 9, 7})
        ASSERT_TRUE(grid->AddItem(Item(id), -1));
    // Only single cells are left: the sword has no room to come back.
    view.pictures[31] = {32, 32};
    EXPECT_FALSE(DragFromTo(*grid, CellX(0), CellY(0), SlotX(), SlotY(kSlotWeapon)));
    EXPECT_EQ(hero->GetEquipped(kSlotWeapon), Item(14));
    EXPECT_EQ(grid->GetCell(Item(15)), 0);
    // With room it goes to the first free place.
    grid->RemoveItem(Item(5));
    grid->RemoveItem(Item(12));
    EXPECT_TRUE(DragFromTo(*grid, CellX(0), CellY(0), SlotX(), SlotY(kSlotWeapon)));
    EXPECT_EQ(hero->GetEquipped(kSlotWeapon), Item(15));
    EXPECT_EQ(grid->GetCell(Item(14)), 1);
    ExpectCellsConsistent(*grid);
}

TEST_F(InventoryGridTest, OtherMessagesCancelADrag)
{
    grid->Attach(&view, nullptr);
    ASSERT_TRUE(grid->AddItem(Item(12), 4));
    ASSERT_TRUE(grid->OnMouseMessage(platform::kMsgLButtonDown, CellX(4), CellY(4)));
    EXPECT_EQ(grid->GetCell(Item(12)), -1);
    EXPECT_TRUE(grid->OnMouseMessage(platform::kMsgMouseMove, CellX(0) + 7, CellY(0) + 3));
    EXPECT_FLOAT_EQ(view.shown[12].first, kLeft + 7);
    EXPECT_TRUE(grid->OnMouseMessage(platform::kMsgRButtonDown, CellX(0), CellY(0)));
    EXPECT_FALSE(grid->IsDragging());
    EXPECT_EQ(grid->GetCell(Item(12)), 4);
}

// Hovering a shop item puts it on the hero for the sheet; moving off puts
// the hero's own item back.
TEST_F(InventoryGridTest, HoveringAShopItemTriesItOn)
{
    ASSERT_TRUE(shop->FromString(String("14:0,9:2"), grid));
    grid->Attach(&view, shop.get());
    const int refreshes = view.sheetRefreshes;
    shop->OnMouseMessage(platform::kMsgMouseMove, CellX(0, true), CellY(0, true));
    EXPECT_EQ(hero->GetEquipped(kSlotWeapon), Item(14));
    EXPECT_EQ(shop->GetPreviewed(), Item(14));
    EXPECT_EQ(view.sheetRefreshes, refreshes + 1);
    shop->OnMouseMessage(platform::kMsgMouseMove, CellX(2, true), CellY(2, true));
    EXPECT_EQ(hero->GetEquipped(kSlotWeapon), Item(31));
    EXPECT_EQ(hero->GetEquipped(kSlotHelmet), Item(9));
    shop->OnMouseMessage(platform::kMsgMouseMove, 50, 500);
    EXPECT_EQ(hero->GetEquipped(kSlotHelmet), nullptr);
    EXPECT_EQ(shop->GetPreviewed(), nullptr);
    EXPECT_EQ(view.tooltip, -1);
    // None of it reached the hero's grid.
    EXPECT_EQ(grid->FindPlacement(Item(14)), nullptr);
    EXPECT_EQ(grid->FindPlacement(Item(9)), nullptr);
}

TEST_F(InventoryGridTest, DetachingHidesAndAttachingShowsAgainWhileClearTakesOff)
{
    ASSERT_TRUE(shop->FromString(String("14:0"), grid));
    grid->Attach(&view, shop.get());
    ASSERT_TRUE(grid->AddItem(Item(12), 4));
    ASSERT_TRUE(grid->AddItem(Item(9), -1));
    ASSERT_TRUE(hero->Equip(Item(9), true));
    shop->OnMouseMessage(platform::kMsgMouseMove, CellX(0, true), CellY(0, true));
    ASSERT_EQ(hero->GetEquipped(kSlotWeapon), Item(14));
    grid->Detach();
    EXPECT_EQ(hero->GetEquipped(kSlotWeapon), Item(31)); // the try-on is undone
    EXPECT_EQ(shop->GetOther(), nullptr);
    EXPECT_EQ(view.shown.count(12), 0u);
    EXPECT_EQ(grid->GetCellItem(4), nullptr);
    grid->Attach(&view, shop.get());
    EXPECT_EQ(grid->GetCell(Item(12)), 4);
    EXPECT_EQ(grid->GetCellItem(4), Item(12));
    EXPECT_EQ(view.shown.count(12), 1u);
    EXPECT_EQ(std::string(grid->ToString().c_str()), "1:-1,30:-1,31:-1,12:4,9:-1"); // worn and defaults listed

    grid->Clear();
    EXPECT_EQ(grid->GetItemCount(), 0);
    EXPECT_EQ(hero->GetEquipped(kSlotHelmet), nullptr);
    EXPECT_EQ(grid->GetCellItem(4), nullptr);
    EXPECT_EQ(view.shown.count(12), 0u);
}

// Every builder call as a line of text.
class RecordingWriter : public TooltipWriter
{
  public:
    void AppendLine(const WString& line) override { calls.push_back("line " + Utf8(line)); }
    void AppendString(const char* key) override { calls.push_back(std::string("string ") + key); }
    void AppendNumber(const char* key, int value) override
    {
        calls.push_back(std::string("number ") + key + " " + std::to_string(value));
    }
    void AppendPair(const char* key, int first, int second) override
    {
        calls.push_back(std::string("pair ") + key + " " + std::to_string(first) + " " + std::to_string(second));
    }
    void AppendMagic(const Magic& magic) override { calls.push_back("magic " + std::to_string(magic.id)); }
    WString GetString(const String& key) override { return WString((std::string("<") + key.c_str() + ">").c_str()); }

    static std::string Utf8(const WString& text)
    {
        std::string out;
        for (int i = 0; i < text.GetLength(); ++i)
            out += char(text.c_str()[i]);
        return out;
    }
    std::vector<std::string> calls;
};

TEST_F(InventoryGridTest, TooltipsWarnOfPriceThenListTheItem)
{
    ASSERT_TRUE(shop->FromString(String("7:0,12:1"), grid));
    grid->Attach(&view, shop.get());
    const std::vector<std::string> tail = {
        "pair HEALTH_1 0 5",     "pair MANA_1 0 0",        "pair ATTACK_1 0 0",      "pair SHIELD_1 0 2",
        "number FIRE_ATTACK_1 0", "number FIRE_DEFENSE_1 0", "number ICE_ATTACK_1 0", "number ICE_DEFENSE_1 3",
        "number POISON_ATTACK_1 0", "number POISON_DEFENSE_1 0", "magic 2"};
    RecordingWriter inShop;
    shop->WriteTooltip(*Item(7), inShop);
    std::vector<std::string> want = {"string NOT_ENOUGH_GOLD", "line ", "line <HeroAccessory7>", "line ",
                                     "number PRICE_1 101"};
    want.insert(want.end(), tail.begin(), tail.end());
    EXPECT_EQ(inShop.calls, want);

    RecordingWriter inGrid;
    grid->WriteTooltip(*Item(7), inGrid);
    want = {"line <HeroAccessory7>", "line ", "number SALE_PRICE_1 50"};
    want.insert(want.end(), tail.begin(), tail.end());
    EXPECT_EQ(inGrid.calls, want);

    // Over the same item the tooltip is shown once.
    shop->OnMouseMessage(platform::kMsgMouseMove, CellX(1, true), CellY(1, true));
    EXPECT_EQ(view.tooltip, 12);
    view.tooltip = -5;
    shop->OnMouseMessage(platform::kMsgMouseMove, CellX(1, true) + 3, CellY(1, true));
    EXPECT_EQ(view.tooltip, -5);
    shop->OnMouseMessage(platform::kMsgMouseMove, 50, 500);
    EXPECT_EQ(view.tooltip, -1);
}

} // namespace

namespace
{

TEST_F(InventoryGridTest, AGridNoFormHasLaidOutYetKeepsItsGoodsForTheFirstLayout)
{
    // A loaded game fills the hero's grid before any form shows it.
    auto* unshown = InventoryGrid::CreateForHero(*hero, &tables, nullptr);
    hero->SetInventory(unshown);
    grid = unshown;
    ASSERT_TRUE(unshown->FromString("12:4,3:-1"));
    EXPECT_EQ(unshown->GetItemCount(), 2);
    EXPECT_EQ(unshown->ToString(), "12:4,3:-1");
    unshown->Attach(&view, nullptr);
    EXPECT_EQ(unshown->GetCell(Item(12)), 4);
    EXPECT_EQ(unshown->GetCell(Item(3)), 0);
    EXPECT_EQ(unshown->ToString(), "12:4,3:0");
}

} // namespace

// The grids on a form: the area and cell sizes from the form and the level,
// item pictures in clones of the template placed at their cells, frame
// names by level, height and price, and the slots showing what is worn.

#include "game/InventoryGrid.h"
#include "common/PropertySet.h"
#include "forms/Form.h"
#include "forms/Static.h"
#include "game/FighterItem.h"
#include "game/GameTables.h"
#include "game/HeroItem.h"
#include "tests/forms/FormTestUtil.h"
#include "platform/window/Messages.h"
#include "world/TexAnimationDef.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace form_test;

// Puts a hero's grid and a shop grid on a form, then adds, equips and drags items and reads back
// what the controls show. Item data goes from this text into the game tables, and the form view
// links the grids to the controls by name. Each picture has its own left edge in a shared texture,
// which is how a test tells which one a control shows. The fighter host must be set before the
// hero exists, and the grids are attached to the view last, once the defaults are worn.
const char* const kCommon = "{ HeroAccessory14Type = Weapon HeroAccessory14Price = 40 HeroAccessory14Level = 2\n"
                            "HeroAccessory12Type = Ring HeroAccessory12Price = 150 HeroAccessory12Magic = 1\n"
                            "HeroAccessory31Type = Weapon HeroAccessory30Type = Gloves\n"
                            "HeroDefaultWeapon = HeroAccessory31 HeroDefaultGloves = HeroAccessory30 }";

// Both item areas are 250 x 130, which at 40 pixels a cell gives 6 columns and 3 rows, the
// remainder being dropped. A worn item's slot is a control named after its type, with Bk for the
// frame behind it and Star for the magic mark.
const char* const kForm = R"(HeroInventory
{
   Size = 800x600
   Controls
   {
      Static HeroInventoryItems { Position = (100, 50) Size = 250x130 }
      Static HeroInventoryItemIcon { Size = 10x10 TopMargin = 0 LeftMargin = 0 }
      Static ShopInventoryItems { Position = (100, 300) Size = 250x130 }
      Static Hero { Position = (400, 50) Size = 100x100 }
      Static WeaponBk { Position = (520, 200) Size = 64x128 }
      Static Weapon { Size = 40x40 TopMargin = 200 LeftMargin = 520 }
      Static WeaponStar { Position = (520, 200) Size = 8x8 }
      Static GlovesBk { Position = (600, 200) Size = 32x64 }
      Static Gloves { Position = (600, 200) Size = 32x32 }
   }
})";

// Pictures by name, each at its own left edge of one 1024 x 1024 texture.
class PictureWorld : public FormTestWorld
{
  public:
    TexAnimationDef* FindTextureAnimation(const String& name) const override
    {
        // An unknown name gives null.
        auto found = pictures.find(name.c_str());
        return found != pictures.end() ? found->second.get() : nullptr;
    }
    void Add(const std::string& name, float width, float height)
    {
        auto picture = std::make_unique<TexAnimationDef>();
        picture->texture = "Inventory";
        picture->fragments = true;
        picture->textureWidth = 1024;
        picture->textureHeight = 1024;
        ::FrameRect* frame = picture->frames.AddNew();
        // The left edges are 4 pixels apart, so the third picture starts at 8 / 1024 and is filed
        // under 8. Dividing by a power of two loses nothing in a float, which lets PictureOf look
        // the edge up by exact value. The rectangles overlap in the texture; only their left edges
        // tell them apart.
        frame->left = float(lefts.size()) * 4.0f / 1024.0f;
        frame->width = width / 1024.0f;
        frame->height = height / 1024.0f;
        lefts[float(lefts.size()) * 4.0f] = name;
        pictures[name] = std::move(picture);
    }
    // The picture a control shows, by its texture rectangle's left edge.
    std::string PictureOf(const Control* control) const
    {
        const Static* image = dynamic_cast<const Static*>(control);
        // A dash means there is no such control or it is not a Static; a question mark below means
        // a left edge that no added picture has.
        if (image == nullptr)
            return "-";
        auto found = lefts.find(image->GetTextureTopLeft().x);
        return found != lefts.end() ? found->second : "?";
    }

    std::map<std::string, std::unique_ptr<TexAnimationDef>> pictures;
    std::map<float, std::string> lefts;
};

// Answers the fighters' and the view's questions from plain maps and pointers, and logs the names
// of effects and statistics for the tests to check.
class LevelHost : public FighterHost
{
  public:
    int GetLevelInt(const char* key, int defaultValue) override
    {
        auto found = ints.find(key);
        return found != ints.end() ? found->second : defaultValue;
    }
    const GameTables* GetTables() override { return tables; }
    World* GetWorld() override { return world; }
    WorldItem* CreateEffectAt(const String& name, const Vec3&) override
    {
        effects.push_back(name.c_str());
        // Only the name is logged; the caller gets no effect item.
        return nullptr;
    }
    void RecordStatEvent(const String& name, int) override { statistics.push_back(name.c_str()); }

    // A cell is 40 pixels on the form and 32 in the texture, so a 64 x 96 icon takes 2 x 3 cells.
    std::map<std::string, int> ints = {{"HeroAccessoryCellSize", 40}, {"HeroAccessoryCellTexSize", 32}};
    const GameTables* tables = nullptr;
    World* world = nullptr;
    std::vector<std::string> effects;
    std::vector<std::string> statistics;
};

class InventoryFormTest : public FormFixture
{
  protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        host.world = &pictures;
        MemoryStream stream(kCommon);
        ASSERT_TRUE(common.Read(stream, nullptr));
        tables.LoadHeroTables(common);
        level.tables = &tables;
        level.world = &pictures;
        // The host is shared by all fighters, so it has to be in place before the hero is made and
        // stays until TearDown has destroyed him.
        FighterItem::SetHost(&level);
        for (auto [name, w, h] : std::vector<std::tuple<const char*, float, float>>{
                 {"HeroAccessory14Icon1", 64, 96}, {"HeroAccessory12Icon1", 32, 32},
                 {"HeroAccessory31Icon1", 32, 96}, {"HeroAccessory30Icon1", 32, 32},
                 {"HeroAccessoryBK_2_2", 64, 96}, {"HeroAccessoryBK_2_3", 64, 128},
                 {"HeroAccessoryBK_1", 32, 32}, {"HeroAccessoryBKRed", 32, 32},
                 {"HeroAccessoryBKStar", 8, 8}, {"HeroAccessoryWeapon", 32, 96},
                 {"HeroAccessory3BK", 64, 128}, {"HeroAccessoryGloves", 32, 32},
                 {"HeroAccessory1BK", 32, 64}})
            pictures.Add(name, w, h);
        MemoryStream formText(kForm);
        ASSERT_TRUE(form.Read(formText));
        form.Attach(&host);
        view = std::make_unique<InventoryFormView>(form, level);
        hero = std::make_unique<HeroItem>();
        grid = InventoryGrid::CreateForHero(*hero, &tables);
        // The hero owns the grid from here on; the fixture keeps a plain pointer that is valid
        // only while the hero lives.
        hero->SetInventory(grid);
        hero->EquipDefaults();
        // Less than the ring's price of 150, so the shop has something the hero cannot pay for.
        hero->SetGold(100);
        shop = std::make_unique<InventoryGrid>(nullptr, &tables);
        grid->Attach(view.get(), shop.get());
    }
    void TearDown() override
    {
        // Shop and hero go first, while the form, the view and the host they were attached to
        // still exist.
        shop.reset();
        hero.reset();
        FighterItem::SetHost(nullptr);
    }
    Control* Find(const char* name) { return form.FindControl(String(name)); }
    HeroAccessory* Item(int id) const { return tables.FindAccessoryById(id); }

    PictureWorld pictures;
    LevelHost level;
    PropertySet common;
    GameTables tables;
    Form form;
    std::unique_ptr<InventoryFormView> view;
    std::unique_ptr<HeroItem> hero;
    InventoryGrid* grid = nullptr;
    std::unique_ptr<InventoryGrid> shop;
};

// The suffix is the number of rows less one and is left out for a single row: level 2 with 2 rows
// gives _2_1. Levels above 3 use the frames of level 3, so 7 with 3 rows gives _3_2. A red frame
// ignores the level.
TEST_F(InventoryFormTest, FrameNamesFollowLevelHeightAndPrice)
{
    struct Case
    {
        int level, rows;
        bool red;
        const char* name;
    };
    const Case cases[] = {
        {1, 1, false, "HeroAccessoryBK_1"},   {2, 2, false, "HeroAccessoryBK_2_1"},
        {3, 4, false, "HeroAccessoryBK_3_3"}, {7, 3, false, "HeroAccessoryBK_3_2"},
        {0, 1, true, "HeroAccessoryBKRed"},   {1, 3, true, "HeroAccessoryBKRed_2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InventoryFormView::FrameName(c.level, c.rows, c.red), c.name);
}

TEST_F(InventoryFormTest, GridItemsAreClonesAtTheirCells)
{
    EXPECT_EQ(grid->GetColumns(), 6);
    EXPECT_EQ(grid->GetRows(), 3);
    EXPECT_EQ(shop->GetColumns(), 6);
    ASSERT_TRUE(grid->AddItem(Item(14), 3));
    Control* picture = Find("HeroAccessory14_hero");
    Control* frame = Find("HeroAccessory14_hero_bk");
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(picture->IsVisible());
    // Cell 3 is the fourth column of the first row: 100 + 3 x 40 = 220 across, and 50 down, the
    // top of the area.
    EXPECT_FLOAT_EQ(picture->GetAbsoluteRect().left, 220.0f);
    EXPECT_FLOAT_EQ(picture->GetAbsoluteRect().top, 50.0f);
    EXPECT_FLOAT_EQ(picture->GetSize().y, 96.0f);
    EXPECT_EQ(pictures.PictureOf(picture), "HeroAccessory14Icon1");
    // Item 14 has level 2 and is three cells tall, hence _2_2. It has no magic, so no star clone
    // was made.
    EXPECT_EQ(pictures.PictureOf(frame), "HeroAccessoryBK_2_2");
    EXPECT_EQ(Find("HeroAccessory14_hero_star"), nullptr);
    grid->RemoveItem(Item(14));
    // Removing an item hides its clones but does not delete them, so the two pointers can still be
    // read.
    EXPECT_FALSE(picture->IsVisible());
    EXPECT_FALSE(frame->IsVisible());

    // A shop item the hero cannot pay has the red frame, and its magic a star.
    ASSERT_TRUE(shop->AddItem(Item(12), 0));
    // The ring takes one row, so the red frame has no row suffix.
    EXPECT_EQ(pictures.PictureOf(Find("HeroAccessory12_shop_bk")), "HeroAccessoryBKRed");
    EXPECT_EQ(pictures.PictureOf(Find("HeroAccessory12_shop_star")), "HeroAccessoryBKStar");
    EXPECT_FLOAT_EQ(Find("HeroAccessory12_shop")->GetAbsoluteRect().top, 300.0f);
}

TEST_F(InventoryFormTest, SlotsShowTheWornItemOrTheEmptyLook)
{
    // The default weapon is worn; the plain gloves keep the empty look.
    EXPECT_EQ(pictures.PictureOf(Find("Weapon")), "HeroAccessory31Icon1");
    EXPECT_EQ(pictures.PictureOf(Find("Gloves")), "HeroAccessoryGloves");
    EXPECT_EQ(pictures.PictureOf(Find("GlovesBk")), "HeroAccessory1BK");
    ASSERT_TRUE(grid->AddItem(Item(14), 0));
    ASSERT_TRUE(hero->Equip(Item(14), true));
    EXPECT_EQ(pictures.PictureOf(Find("Weapon")), "HeroAccessory14Icon1");
    // The frame follows the slot and not the item: WeaponBk is 128 pixels tall, four rows of 32,
    // which gives _3 where the grid used _2.
    EXPECT_EQ(pictures.PictureOf(Find("WeaponBk")), "HeroAccessoryBK_2_3");
    // Centred on the four-row frame: (128 - 96) / 2 below its top.
    EXPECT_FLOAT_EQ(Find("Weapon")->GetAbsoluteRect().top, 216.0f);
    EXPECT_FALSE(Find("HeroAccessory14_hero")->IsVisible());
    // Dropping it on the grid takes it off: the default again.
    ASSERT_TRUE(grid->OnMouseMessage(platform::kMsgLButtonDown, 530.0f, 230.0f));
    // Pressing on the slot already takes the weapon off, before it is dropped anywhere, so the
    // default shows during the drag.
    EXPECT_EQ(pictures.PictureOf(Find("Weapon")), "HeroAccessory31Icon1");
    EXPECT_EQ(level.effects.back(), "SoundInvItem4Drag");
    ASSERT_TRUE(grid->OnMouseMessage(platform::kMsgLButtonUp, 110.0f, 60.0f));
    // The drop point is 10 pixels right of and below the area's corner, inside cell 0.
    EXPECT_EQ(grid->GetCell(Item(14)), 0);
    EXPECT_EQ(level.effects.back(), "SoundInvItem4Drop");
    EXPECT_TRUE(Find("HeroAccessory14_hero")->IsVisible());
}

} // namespace

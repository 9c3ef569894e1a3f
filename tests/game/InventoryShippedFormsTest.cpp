// The three screens with the hero's sheet: grid pictures are placed by
// margins (a fixed position would keep every clone at the form's corner),
// and the slots, drawn as pictures 64 pixels wide, stay clear of each other
// and of the gold line.

#include "forms/Control.h"
#include "tests/game/ShippedFormsUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using shipped_test::ShippedFormsTest;

const char* const kSheetForms[] = {"ShopInventory", "Barber", "HeroInventory"};

struct Box
{
    std::string name;
    float left, top, right, bottom;
};

bool Overlap(const Box& a, const Box& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST_F(ShippedFormsTest, GridPicturesArePlacedByMargins)
{
    for (const char* form : kSheetForms)
    {
        const Control* icon = shipped.Find(form, "HeroInventoryItemIcon");
        ASSERT_NE(icon, nullptr) << form;
        EXPECT_TRUE(icon->IsPositionFromMargins()) << form;
    }
}

TEST_F(ShippedFormsTest, SlotsShowingTheirEmptyPicturesLeaveEachOtherAndTheGoldLineClear)
{
    // The empty pictures' heights; every slot picture is 64 wide.
    const std::vector<std::pair<std::string, float>> slots = {
        {"Helmet", 64}, {"Hair", 64}, {"Amulet", 64}, {"Ring", 64}, {"Gloves", 64}, {"Boots", 64}, {"Outfit", 96}};
    for (const char* form : kSheetForms)
    {
        std::vector<Box> boxes;
        for (const auto& [name, height] : slots)
        {
            const Control* slot = shipped.Find(form, name);
            ASSERT_NE(slot, nullptr) << form << " " << name;
            const Vec2& at = slot->GetPosition();
            boxes.push_back({name, at.x, at.y, at.x + 64.0f, at.y + height});
        }
        for (const char* name : {"GoldIconLabel", "Gold_1"})
        {
            const Control* text = shipped.Find(form, name);
            ASSERT_NE(text, nullptr) << form << " " << name;
            const Vec2& at = text->GetPosition();
            boxes.push_back({name, at.x, at.y, at.x + text->GetSize().x, at.y + text->GetSize().y});
        }
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j)
                if (boxes[i].name != "GoldIconLabel" || boxes[j].name != "Gold_1")
                    EXPECT_FALSE(Overlap(boxes[i], boxes[j])) << form << ": " << boxes[i].name << " and " << boxes[j].name;
    }
}

} // namespace

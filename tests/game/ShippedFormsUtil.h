#pragma once
// The forms of the shipped Game.def, each with its controls by name (those
// inside groups and sliders too), for the content tests.

#include "engine/GameDef.h"
#include "forms/Button.h"
#include "forms/Form.h"
#include "tests/SkipOrFail.h"
#include "tests/common/MemoryStream.h"
#include "tests/media/PictureTestUtil.h"
#include "tests/world/GlProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace shipped_test
{

class ShippedForms
{
  public:
    // False when the program folder holds no Game.def or it cannot be read.
    bool Read()
    {
        const std::filesystem::path gameDef = world_test::ProgramFolder() / "Defs" / "Game.def";
        if (!std::filesystem::exists(gameDef))
            return false;
        MemoryStream game(picture_test::ReadBytes(gameDef));
        GameSettings settings;
        LevelTable levels;
        return settings.Read(game) && levels.Read(game) &&
               ReadForms(game,
                         [&](const String& name, Stream& stream)
                         {
                             read.push_back(std::make_unique<Form>());
                             if (!read.back()->Read(stream))
                                 return false;
                             Collect(*read.back(), forms[name.c_str()]);
                             return true;
                         });
    }

    const Control* Find(const std::string& form, const std::string& control) const
    {
        const auto inForm = forms.find(form);
        if (inForm == forms.end())
            return nullptr;
        const auto found = inForm->second.find(control);
        return found != inForm->second.end() ? found->second : nullptr;
    }
    bool Has(const std::string& form, const std::string& control) const { return Find(form, control) != nullptr; }

    // The button's action, or "(no button)".
    std::string Action(const std::string& form, const std::string& control) const
    {
        const auto* button = dynamic_cast<const Button*>(Find(form, control));
        return button != nullptr ? button->GetAction().c_str() : "(no button)";
    }

    std::vector<std::unique_ptr<Form>> read;
    std::map<std::string, std::map<std::string, const Control*>> forms;

  private:
    static void Collect(const Control& control, std::map<std::string, const Control*>& out)
    {
        for (int i = 0; i < control.GetChildCount(); ++i)
        {
            const Control* child = control.GetChild(i);
            out[child->GetName().c_str()] = child;
            Collect(*child, out);
        }
    }
};

// A test over the shipped forms; it cannot do its work without built content.
class ShippedFormsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(world_test::ProgramFolder() / "Defs" / "Game.def"))
            KORVANTA_SKIP_OR_FAIL("the program folder " << world_test::ProgramFolder() << " holds no built content");
        ASSERT_TRUE(shipped.Read());
    }

    ShippedForms shipped;
};

} // namespace shipped_test

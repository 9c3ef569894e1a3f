// GameEngine's form helpers: control setters of the HUD and current forms,
// the pop-up message, the greeting, and the framework's menu commands.

#include "engine/GameEngine.h"

#include "common/directx/Camera.h"
#include "common/directx/SoundManager.h"
#include "engine/EngineWindow.h"
#include "engine/Profiles.h"
#include "forms/Button.h"
#include "forms/Form.h"
#include "forms/Static.h"
#include "platform/system/SystemInfo.h"
#include "world/World.h"
#include "world/WorldItem.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// The pop-up fades in and out in about a fifteenth of a second.
constexpr float kMessageFadeSpeed = 15.0f;

} // namespace

// ---------------------------------------------------------------- control helpers

Static* GameEngine::FindStaticControl(Form* form, const String& name)
{
    // A null form and a missing name both end as a null control here, so callers need no checks of
    // their own. IsStatic is asked before the static_cast because the cast itself verifies
    // nothing.
    Control* control = form ? form->FindControl(name) : nullptr;
    return control && control->IsStatic() ? static_cast<Static*>(control) : nullptr;
}

// Works like FindStaticControl but for buttons: a control of another kind comes back as null and
// is not cast.
Button* GameEngine::FindButtonControl(Form* form, const String& name)
{
    Control* control = form ? form->FindControl(name) : nullptr;
    return control && control->IsButton() ? static_cast<Button*>(control) : nullptr;
}

// A name the form does not have is skipped silently, so one caller can fill forms with different
// sets of controls.
void GameEngine::SetControlText(Form* form, const String& name, const WString& text)
{
    if (Static* control = FindStaticControl(form, name))
        control->SetText(text, false);
}

// Picks the number of groups by magnitude and pads the groups after the first with zeros. 1234567
// splits into 1, 234 and 567 and gives "1,234,567"; 1005 gives "1,005", not "1,5". Negative
// numbers fail the tests for larger groups and reach the plain "%i" branch, so -1234567 is written
// without commas.
WString GameEngine::FormatThousands(int number)
{
    char text[32];
    if (number / 1000000000 >= 1)
        std::snprintf(text, sizeof text, "%i,%03i,%03i,%03i", number / 1000000000, number % 1000000000 / 1000000,
                      number % 1000000 / 1000, number % 1000);
    else if (number / 1000000 >= 1)
        std::snprintf(text, sizeof text, "%i,%03i,%03i", number / 1000000, number % 1000000 / 1000, number % 1000);
    else if (number / 1000 < 1)
        std::snprintf(text, sizeof text, "%i", number);
    else
        std::snprintf(text, sizeof text, "%i,%03i", number / 1000, number % 1000);
    return WString(text);
}

// The text acts as a prefix: the grouped number is appended to it, so "Score: " with 12500 shows
// "Score: 12,500".
void GameEngine::SetControlNumberText(Form* form, const String& name, const WString& text, int number)
{
    if (Static* control = FindStaticControl(form, name))
        control->SetText(text.Concat(FormatThousands(number)), false);
}

void GameEngine::SetControlNumber(Form* form, const String& name, int number)
{
    SetControlNumberText(form, name, WString(), number);
}

void GameEngine::SetControlVisible(Form* form, const String& name, bool visible)
{
    if (Static* control = FindStaticControl(form, name))
        control->SetVisible(visible);
}

void GameEngine::SetButtonDisabled(Form* form, const String& name, bool disabled)
{
    if (Button* button = FindButtonControl(form, name))
        button->SetDisabled(disabled, true);
}

// Alpha is set through Control itself, so no test for the control's kind is needed, unlike the
// text and button setters.
void GameEngine::SetControlAlpha(Form* form, const String& name, float alpha)
{
    if (Control* control = form ? form->FindControl(name) : nullptr)
        control->SetAlpha(alpha);
}

// Returns null when the form, the control or the world is absent, or when the world makes no item;
// callers have to allow for that.
WorldItem* GameEngine::SpawnEffectAtControl(Form* form, const String& name, const String& effect)
{
    Control* control = form ? form->FindControl(name) : nullptr;
    if (!control || !world)
        return nullptr;
    WorldItem* item = world->CreateItem(WorldDefType::Particle, effect);
    if (item)
    {
        const RectF& rect = control->GetAbsoluteRect();
        // Places the item at the control's centre, given as a fraction of the client area. A
        // control with left 100 and width 200 in an 800 pixel wide client lands at (100 + 100) /
        // 800 = 0.25.
        item->SetPositionXYZ((rect.left + rect.GetWidth() / 2.0f) / float(GetClientWidth()),
                             (rect.top + rect.GetHeight() / 2.0f) / float(GetClientHeight()), 0.0f);
    }
    return item;
}

// Pairs with RemoveNewWorldParticles, which ShowForm calls whenever a form is already open. The
// flag makes that call do nothing unless a record was taken first.
void GameEngine::RecordWorldParticles()
{
    if (world)
        world->RecordParticles();
    particlesRecorded = true;
}

void GameEngine::RemoveNewWorldParticles()
{
    if (!particlesRecorded)
        return;
    if (world)
        world->RemoveNewParticles();
    // One record serves for one removal; a further removal needs a new RecordWorldParticles.
    particlesRecorded = false;
}

// ---------------------------------------------------------------- pop-up message

void GameEngine::SetMessageForm(Form* form)
{
    // The form being replaced is reset while messageForm still points to it. Passing null just
    // drops the pop-up, as UnloadLevel does.
    if (messageForm)
        messageForm->Reset();
    messageForm = form;
    if (form)
    {
        form->Attach(&formLink);
        // A tween at 0 means that nothing is shown, so the next ShowMessage puts its text up
        // directly instead of queueing it behind a fade-out.
        messageTween.SetConstant(0.0f);
        form->SetAlpha(messageTween.GetValue());
    }
}

void GameEngine::ShowMessageFormByName(const String& name)
{
    SetMessageForm(FindForm(name));
}

void GameEngine::ShowMessage(const WString& text, float delay)
{
    if (!messageForm)
        return;
    // A negative delay counts as no delay.
    const float wait = delay >= 0.0f ? delay : 0.0f;
    // A value other than 0 means a message is at least partly visible. The queue holds one text,
    // so a later call during the fade-out replaces the one waiting. An empty text therefore just
    // fades the old message out, since UpdateMessage does not show an empty queue.
    if (messageTween.GetValue() != 0.0f)
    {
        // The shown one fades out first; the new text follows.
        queuedMessage = text;
        // The fall starts from the present value, so a message caught halfway through its fade-in
        // does not jump.
        messageTween.SetLinearTo(messageTween.GetValue(), 0.0f, -kMessageFadeSpeed);
        // The wait already runs during the fade-out: of a delay of 0.5 seconds, about 0.43 are
        // left when the old text has gone, and UpdateMessage passes on that rest.
        messageDelay = wait;
        return;
    }
    Control* resizable = messageForm->FindControl("ResizableText");
    if (resizable && resizable->IsStatic())
    {
        Static* label = static_cast<Static*>(resizable);
        label->SetText(text, false);
        float width = 0.0f;
        float height = 0.0f;
        label->GetTextExtent(width, height);
        const Vec2 old = label->GetSize();
        label->SetSize(Vec2(width, height));
        const Vec2 formSize = messageForm->GetSize();
        // The form changes by the same amount as its label, which keeps the border around the
        // text. With a 100 wide label in a 120 wide form, a text that measures 150 makes the form
        // 170 wide.
        messageForm->SetSize(Vec2(formSize.x + width - old.x, formSize.y + height - old.y));
        PlaceMessageAt(int(messageForm->GetLeftMargin()), int(messageForm->GetTopMargin()));
    }
    else
        SetControlText(messageForm, "Text", text);
    // An empty text keeps the pop-up at 0, and RenderScene does not draw it at that value.
    if (text.IsEmpty())
        messageTween.SetConstant(0.0f);
    else
        messageTween.SetLinearTo(0.0f, 1.0f, kMessageFadeSpeed);
    // UpdateMessage takes a filled queue at value 0 as a text still to be shown, so the queue is
    // emptied once its text is on the label.
    queuedMessage = WString();
    messageDelay = wait;
}

void GameEngine::ShowMessageByKey(const String& key, float delay)
{
    // Without a world the text is empty, which hides the pop-up instead of showing the bare key.
    ShowMessage(world ? world->GetString(key) : WString(), delay);
}

void GameEngine::UpdateMessage(float seconds)
{
    if (!messageForm)
        return;
    if (messageDelay > 0.0f)
        messageDelay = messageDelay > seconds ? messageDelay - seconds : 0.0f;
    // The delay holds back a message that is waiting to rise. One on its way out must go on
    // moving, or the queued text would wait for the delay before the old text had even faded.
    const bool falling = messageTween.GetSpeed() < 0.0f && !messageTween.IsSteady();
    if (messageDelay != 0.0f && !falling)
        return;
    if (messageTween.Advance(seconds))
        messageForm->SetAlpha(messageTween.GetValue());
    if (messageTween.GetValue() == 0.0f && !queuedMessage.IsEmpty())
    {
        // ShowMessage takes its text by reference and empties queuedMessage, so it is handed a
        // copy that stays intact.
        const WString next = queuedMessage;
        ShowMessage(next, messageDelay);
    }
}

void GameEngine::PlaceMessageAt(int x, int y)
{
    if (!messageForm)
        return;
    const int w = int(messageForm->GetSize().x);
    const int h = int(messageForm->GetSize().y);
    const int width = GetClientWidth();
    const int height = GetClientHeight();
    // Puts the message 10 pixels right of and 25 below the point, or 10 from the right or bottom
    // edge when there is no room. In an 800 wide client a 200 wide form goes to 510 for x = 500,
    // but to 590 for x = 700, where its right side ends at 790.
    messageForm->SetLeftMargin(float(width - w - 20 > x ? x + 10 : width - w - 10));
    messageForm->SetTopMargin(float(height - h - 35 > y ? y + 25 : height - h - 10));
}

void GameEngine::PlaceMessageNear3D(const Vec3& point)
{
    Point screen;
    GetCamera().WorldToScreen(screen, point);
    PlaceMessageAt(screen.x, screen.y);
}

// ---------------------------------------------------------------- greeting, sound, commands

void GameEngine::SetSoundMute(bool mute)
{
    // The setting is kept and saved even when there is no sound manager.
    soundMute = mute;
    if (sounds)
        sounds->SetMute(mute);
    SavePrefs();
}

void GameEngine::SetGreetingControls(const String& textName, const String& panelName)
{
    // The names are remembered so that the greeting can be written again after a change of player,
    // as RefreshPlayer does with these same two fields.
    greetingText = textName;
    greetingPanel = panelName;
    const bool nobody = playerName.IsEmpty();
    WString greeting;
    if (!nobody && world)
        greeting = world->FormatString("WELCOME", playerName);
    SetHudText(textName, greeting);
    SetHudControlVisible(panelName, !nobody);
}

// Control names count from 1 while the entries count from 0, so entry 0 fills PlayerText1,
// LevelText1 and ScoreText1. Rows beyond the number of entries keep the text they had.
void GameEngine::FillHighScores(Form* form)
{
    const std::vector<HighScoreEntry>& entries = highScores.GetEntries();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "PlayerText%d", int(i + 1));
        SetControlText(form, name, entries[i].name);
        std::snprintf(name, sizeof name, "LevelText%d", int(i + 1));
        SetControlText(form, name, WString(entries[i].level.c_str()));
        std::snprintf(name, sizeof name, "ScoreText%d", int(i + 1));
        SetControlNumber(form, name, entries[i].score);
    }
}

// ShowForm and SetHudForm both call this after attaching the form, which must not be null.
// Contents set here are in place before a current form starts to fade in.
void GameEngine::OnFormShown(Form* form)
{
    const String& name = form->GetName();
    if (name == "CreatePlayer")
    {
        // A rejected name means the player comes back from the CreatePlayerUnique form: the
        // refused text is offered again for editing. Otherwise this is a fresh start, with
        // progress reset and a name proposed.
        if (rejectedPlayerName.IsEmpty())
        {
            ResetProgress(true);
            Static* field = FindStaticControl(form, "PlayerName");
            const FontDef* font = field ? field->GetFont() : nullptr;
            // The filter accepts a character of the login name only if the field's font has a
            // glyph for it; without a font it refuses each one.
            SetPlayerNameText(MakeDefaultPlayerName(WString(platform::GetLoginName().c_str()),
                                                    [font](char16_t c) { return font && font->FindGlyph(c); }));
        }
        else
            SetPlayerNameText(rejectedPlayerName);
    }
    else if (name == "CreatePlayerUnique")
    {
        if (world)
            SetControlText(form, "Text", world->GetString(rejectedNameInvalid ? "INVALID_NAME_TEXT" : "UNIQUE_TEXT"));
    }
    else if (name == "DeletePlayer")
        SetPlayerNameText(playerName);
    else if (name == "SelectPlayer")
    {
        const int index = FindProfileName(profiles, playerName);
        UpdateSelectPlayerList(index, index);
    }
    else if (name == "HighScores")
        // Filled as it opens: asked for over another form, it opens only later.
        FillHighScores(form);
    if (name == "Options")
    {
        if (Button* music = FindButtonControl(form, "Music"))
            music->SetSliderValue(musicVolume);
        if (Button* sfx = FindButtonControl(form, "Sfx"))
            sfx->SetSliderValue(soundVolume);
        if (Button* mute = FindButtonControl(form, "CheckboxMute"))
            mute->SetChecked(soundMute);
        if (Button* fullScreen = FindButtonControl(form, "CheckboxFullScreen"))
        {
            // The mode is read from the engine, not from the stored settings, so the box shows
            // what is in use and the settings are brought into line with it.
            displaySettings.windowed = !IsFullScreenMode();
            preferWindowed = displaySettings.windowed;
            fullScreen->SetChecked(!displaySettings.windowed);
            fullScreen->SetDisabled(smallDesktop, true);
        }
    }
}

// Commands that work on any form come first; those further down count only while a certain form is
// open. The result tells whether the command was handled.
bool GameEngine::OnFormCommand(bool, const String& formCommand)
{
    const String currentName = currentForm ? currentForm->GetName() : String();
    if (formCommand == "Menu" || formCommand == "Options" || formCommand == "HowToPlay" || formCommand == "Credits")
    {
        ShowFormByName(formCommand, true);
        return true;
    }
    if (formCommand == "Continue")
    {
        ShowForm(nullptr, true);
        return true;
    }
    if (formCommand == "Exit")
    {
        if (window)
            window->GetMainWindow().Queue().PostQuit(0);
        return true;
    }
    if (formCommand == "HighScores")
    {
        ShowFormByName(formCommand, true);
        // currentForm has this name here when the form opened at once or was open before. If
        // another form is still fading out, OnFormShown does the filling later.
        if (currentForm && currentForm->GetName() == "HighScores")
            FillHighScores(currentForm);
        return true;
    }
    if (formCommand == "SelectPlayer")
    {
        rejectedPlayerName = WString();
        // Cancel returns to this player, whatever was picked or typed in between.
        rememberedPlayer = playerName;
        ShowFormByName(formCommand, true);
        return true;
    }
    if (formCommand == "CreatePlayer" || formCommand == "DeletePlayer")
    {
        ShowFormByName(formCommand, true);
        return true;
    }
    if (formCommand == "Cancel")
    {
        if (currentName == "SelectPlayer" || currentName == "CreatePlayer")
        {
            MakePlayerCurrent(rememberedPlayer);
            RefreshPlayer();
        }
        ShowForm(nullptr, true);
        return true;
    }
    if (formCommand == "Done")
    {
        if (currentName == "CreatePlayer")
        {
            const WString name = GetPlayerNameText();
            const bool valid = IsValidPlayerName(name);
            // A malformed name and one already in the list are refused alike. The flag records
            // which it was, since OnFormShown picks the explanation by it.
            if (!valid || FindProfileName(profiles, name) >= 0)
            {
                rejectedPlayerName = name;
                rejectedNameInvalid = !valid;
                ShowFormByName("CreatePlayerUnique", true);
                return true;
            }
            rejectedPlayerName = WString();
            // The new name becomes current before the save, the preferences and the greeting are
            // written.
            SetPlayerName(name);
            profileIndex = InsertProfileName(name);
            CreateSave(GetSaveSuffix());
            SavePrefs();
            SetGreetingControls(greetingText, greetingPanel);
            ContinueFlow();
            return true;
        }
        if (currentName == "DeletePlayer")
        {
            if (!playerName.IsEmpty())
            {
                // The files go while the player is still current; neither call is told a name, so
                // they must run before MakePlayerCurrent below.
                DeleteBaseSave();
                DeletePrefs();
            }
            const int index = FindProfileName(profiles, playerName);
            if (index >= 0)
            {
                profiles.erase(profiles.begin() + index);
                // The profile after the deleted one moves into its place; if the last was deleted,
                // the one before it is taken. With three profiles, deleting index 1 or 2 gives 1
                // both times. Deleting the sole profile gives -1, which leads to an empty name and
                // the CreatePlayer form.
                profileIndex = index < int(profiles.size()) ? index : index - 1;
            }
            MakePlayerCurrent(profileIndex >= 0 && profileIndex < int(profiles.size()) ? profiles[size_t(profileIndex)]
                                                                                       : WString());
            RefreshPlayer();
            ShowFormByName(playerName.IsEmpty() ? "CreatePlayer" : "SelectPlayer", true);
            return true;
        }
        if (currentName == "SelectPlayer")
        {
            RefreshPlayer();
            ContinueFlow();
            return true;
        }
        return false;
    }
    if (currentName == "ContinueGame" && (formCommand == "Yes" || formCommand == "No"))
    {
        // Yes swaps the requested level for the one to continue with; No keeps it, but starts over
        // with reset progress and a new save.
        PropertySet* level = pendingLevel;
        if (formCommand == "Yes")
            level = level ? GetContinueLevel() : nullptr;
        else
        {
            ResetProgress(false);
            CreateSave(GetSaveSuffix());
        }
        ShowForm(nullptr, true);
        if (level)
        {
            // The level asked for before the question gives way to the chosen one.
            switchPending = false;
            // RequestLevel turns down calls while a switch is pending, so the flag has to be
            // cleared before it.
            RequestLevel(level);
        }
        return true;
    }
    if (currentName == "SelectPlayer")
    {
        // Answered as handled: the screen stays open while its list moves.
        if (formCommand == "SliderUp" || formCommand == "SliderDown")
        {
            UpdateSelectPlayerList(profileIndex, firstProfileRow + (formCommand == "SliderUp" ? -1 : 1));
            return true;
        }
        constexpr size_t kPrefixLength = 12; // "SelectPlayer"
        // The digit test tells a row command such as "SelectPlayer3" from other names with that
        // prefix. Reading index 12 is in bounds because the prefix has matched; at worst it is the
        // terminator.
        if (formCommand.StartsWith("SelectPlayer") && formCommand.c_str()[kPrefixLength] >= '0' &&
            formCommand.c_str()[kPrefixLength] <= '9')
        {
            const int row = std::atoi(formCommand.c_str() + kPrefixLength);
            // Rows count from 1 at the first visible profile: with firstProfileRow 4,
            // "SelectPlayer3" selects profile 4 + 3 - 1 = 6.
            UpdateSelectPlayerList(firstProfileRow + row - 1, firstProfileRow);
            return true;
        }
    }
    if (currentName == "Options")
    {
        if (formCommand == "FullScreen")
        {
            if (Button* box = FindButtonControl(currentForm, "CheckboxFullScreen"))
            {
                SwitchFullScreen(!box->IsChecked());
                // The box is set to the mode really reached, because SwitchFullScreen goes back to
                // the old one when the device refuses the new.
                box->SetChecked(!displaySettings.windowed);
                return true;
            }
        }
        else if (formCommand == "Mute")
        {
            if (Button* box = FindButtonControl(currentForm, "CheckboxMute"))
            {
                SetSoundMute(box->IsChecked());
                return true;
            }
        }
        else if (formCommand == "SoundVolume")
        {
            if (Button* slider = FindButtonControl(currentForm, "Sfx"))
            {
                soundVolume = slider->GetSliderValue();
                if (sounds)
                    sounds->SetSoundVolume(soundVolume);
                SavePrefs();
                return true;
            }
        }
        else if (formCommand == "MusicVolume")
        {
            if (Button* slider = FindButtonControl(currentForm, "Music"))
            {
                musicVolume = slider->GetSliderValue();
                if (sounds)
                    sounds->SetMusicVolume(musicVolume);
                SavePrefs();
                return true;
            }
        }
    }
    return false;
}

void GameEngine::MakePlayerCurrent(const WString& name)
{
    SetPlayerName(name);
    // profileIndex ends up at 0 or above, even for an empty or unknown name. An index of 0 is
    // therefore no proof that a profile exists.
    profileIndex = name.IsEmpty() ? 0 : FindProfileName(profiles, name);
    if (profileIndex < 0)
        profileIndex = 0;
}

void GameEngine::RefreshPlayer()
{
    rejectedPlayerName = WString();
    SetGreetingControls(greetingText, greetingPanel);
    LoadPrefs();
    LoadSaves();
}

void GameEngine::ContinueFlow()
{
    // The level is read before the form is closed; with none waiting, the flow goes to the main
    // menu.
    PropertySet* level = pendingLevel;
    ShowForm(nullptr, true);
    if (level)
        RequestLevel(level);
    else
        RequestLevelByName("MainMenu");
}

void GameEngine::SwitchFullScreen(bool windowed)
{
    displaySettings.windowed = windowed;
    preferWindowed = windowed;
    // Device resources must be let go before Reset and rebuilt after it, so OnDeviceLost and
    // OnDeviceReset enclose both the attempt and the fallback.
    OnDeviceLost();
    if (graphics && !graphics->Reset(displaySettings))
    {
        // The old mode again, so that the device is usable.
        displaySettings.windowed = !windowed;
        preferWindowed = !windowed;
        graphics->Reset(displaySettings);
    }
    OnDeviceReset();
    // Saved last, so that the preferences hold the mode in use after a possible fallback.
    SavePrefs();
}

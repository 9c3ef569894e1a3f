// deflint: checks every definition file of a content folder with the game's
// own readers, and reports each mistake with its file and line.
//
//   deflint <folder> [--language <code>]
//
// World.def with its object files and Strings.def are read through
// World::Init on an engine rooted at the folder, whose textures and meshes go
// through the real caches on a null device, so a file that is missing or
// cannot be read is caught as the game would meet it; then the lighting
// definition, then Game.def: its levels and forms through the forms' own
// reader, and every font, texture, text and label a form names. Findings print as "<file>:<line>: <kind>: <text>" (line 0 when
// no line can be told); a clean folder prints only the summary line. The exit
// status is 1 on any finding, 2 on a usage error.
//
// The readers stop at the first file they cannot read (the game ends there),
// so a read failure is one finding; past it nothing of that file is checked.
// Names that do not resolve are all reported: after the World's own resolve
// pass stops, every definition is resolved once more here.

#include "common/Errors.h"
#include "common/FileStream.h"
#include "common/PropertySet.h"
#include "common/ResourceSystem.h"
#include "common/directx/FontDef.h"
#include "common/directx/MeshCache.h"
#include "common/directx/Texture.h"
#include "common/directx/WorldTimeOfDay.h"
#include "forms/Form.h"
#include "platform/system/Dialogs.h"
#include "tools/content/ContentEngine.h"
#include "world/EmitterDef.h"
#include "world/MeshItemDef.h"
#include "world/ObjectItemDef.h"
#include "world/ParticleItemDef.h"
#include "world/TexAnimationDef.h"
#include "world/World.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

struct Finding
{
    std::string file; // relative to the content folder
    int line = 0;
    std::string kind;
    std::string text;
};

// What the exit handler throws: the definition-error box has been shown.
struct ReaderStopped
{
};

// ---------------------------------------------------------------- file text

std::string ReadText(const std::string& path)
{
    // Through our own file stream: the same case-blind lookup the readers use.
    FileStream file(String(path.c_str()), false, false, false);
    std::string text;
    if (!file.OpenRead())
        return text;
    char block[4096];
    int n;
    while ((n = file.ReadBytes(block, sizeof block)) > 0)
        text.append(block, size_t(n));
    file.Close();
    return text;
}

bool IsBlank(char c)
{
    // Bytes 128-255 count as whitespace to the tokenizer.
    return static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 128;
}

int LineAt(const std::string& text, size_t offset)
{
    int line = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i)
        line += text[i] == '\n';
    return line;
}

// A coarse token of the located text: quoted texts, braces, and words between
// blanks, commas, "=" and parentheses. Only for finding where something stands,
// never for reading values.
struct Token
{
    std::string text;
    size_t offset;
    int depth; // braces open before it
};

std::vector<Token> Tokens(const std::string& text)
{
    std::vector<Token> tokens;
    int depth = 0;
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (IsBlank(c) || c == ',' || c == '=' || c == '(' || c == ')')
        {
            ++i;
            continue;
        }
        if (c == '{' || c == '}')
        {
            if (c == '}')
                --depth;
            tokens.push_back({std::string(1, c), i, depth});
            if (c == '{')
                ++depth;
            ++i;
            continue;
        }
        const size_t start = i;
        if (c == '"')
        {
            size_t close = text.find('"', i + 1);
            if (close == std::string::npos)
                close = text.size();
            tokens.push_back({text.substr(i + 1, close - i - 1), start, depth});
            i = close + 1;
            continue;
        }
        while (i < text.size() && !IsBlank(text[i]) && std::strchr(",=(){}\"", text[i]) == nullptr)
            ++i;
        tokens.push_back({text.substr(start, i - start), start, depth});
    }
    return tokens;
}

// The name of the file a load error "Error: Can't load <kind> from file:
// <file>" names, without its folder and extension.
std::string LoadErrorName(const std::string& error)
{
    const size_t from = error.find(" from file: ");
    const std::string file = from == std::string::npos ? std::string() : error.substr(from + 12);
    const size_t slash = file.find_last_of("/\\");
    std::string name = file.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

// One definition file the World read, with its tokens.
struct DefFile
{
    std::string path;    // as the readers name it
    std::string display; // relative to the folder
    std::string object;  // the object whose file it is; empty for World.def
    std::string text;
    std::vector<Token> tokens;
};

// Where a definition's entry stands: its name token and the end of its block.
struct EntrySpan
{
    const DefFile* file = nullptr;
    size_t first = 0; // token index of the name
    size_t last = 0;  // token index of the block's "}" (the name when none)
};

// The end of the block opened at token `open` (its matching "}").
size_t BlockEnd(const std::vector<Token>& tokens, size_t open)
{
    for (size_t i = open + 1; i < tokens.size(); ++i)
    {
        if (tokens[i].text == "}" && tokens[i].depth == tokens[open].depth &&
            tokens[i].offset != tokens[open].offset)
            return i;
    }
    return tokens.size() - 1;
}

// The top-level block `keyword { ... }` of the file; false when it has none.
bool FindTopBlock(const DefFile& file, const char* keyword, size_t& open, size_t& close)
{
    const std::vector<Token>& t = file.tokens;
    for (size_t i = 0; i + 1 < t.size(); ++i)
    {
        if (t[i].depth == 0 && t[i].text == keyword && t[i + 1].text == "{")
        {
            open = i + 1;
            close = BlockEnd(t, open);
            return true;
        }
    }
    return false;
}

// The last entry of that name in the section of the file (the last read wins).
bool FindEntry(const DefFile& file, const char* section, const std::string& name, EntrySpan& span)
{
    size_t open, close;
    if (!FindTopBlock(file, section, open, close))
        return false;
    const std::vector<Token>& t = file.tokens;
    bool found = false;
    for (size_t i = open + 1; i < close; ++i)
    {
        if (t[i].depth != 1 || t[i].text != name)
            continue;
        span.file = &file;
        span.first = i;
        span.last = i + 1 < close && t[i + 1].text == "{" ? BlockEnd(t, i + 1) : i;
        found = true;
    }
    return found;
}

// The first token `text` inside the span, as a line; 0 when it has none.
int FindInSpan(const DefFile& file, size_t first, size_t last, const std::string& text)
{
    for (size_t i = first; i <= last && i < file.tokens.size(); ++i)
    {
        if (file.tokens[i].text == text)
            return LineAt(file.text, file.tokens[i].offset);
    }
    return 0;
}

// The types that have definitions, in the World's resolve order, with their
// World.def section and the kind their errors name them by.
struct DefinitionKind
{
    WorldDefType type;
    const char* section;
    const char* kind;
};
constexpr DefinitionKind kDefinitionKinds[] = {
    {WorldDefType::Object, "Objects", "Object"},
    {WorldDefType::Mesh, "Meshes", "Mesh"},
    {WorldDefType::TextureAnimation, "TextureAnimations", "TexAnimation"},
    {WorldDefType::Font, "Fonts", "Font"},
    {WorldDefType::Particle, "Particles", "Particle"},
    {WorldDefType::Emitter, "ExplosionsAndEmitters", "Emitter"},
};

const DefinitionKind& KindOf(WorldDefType type)
{
    for (const DefinitionKind& kind : kDefinitionKinds)
    {
        if (kind.type == type)
            return kind;
    }
    static const DefinitionKind kNone{type, "", "Definition"};
    return kNone;
}

// ---------------------------------------------------------------- the engine

// The lighting's owner: the same caches.
class LightingOwner : public TimeOfDayOwner
{
  public:
    explicit LightingOwner(ContentEngine& owner) : engine(owner) {}
    Graphics* GetGraphics() override { return engine.GetGraphics(); }
    ResourceSystem* GetResourceSystem() override { return engine.GetResourceSystem(); }
    TextureManager* GetTextureManager() override { return engine.GetTextureManager(); }

  private:
    ContentEngine& engine;
};

// ---------------------------------------------------------------- the linter

class Linter
{
  public:
    Linter(const std::string& folder, const std::string& language)
        : root(folder.empty() || folder.back() == '/' ? folder : folder + "/"), engine(root, language)
    {
    }

    int Run();

  private:
    void Add(const std::string& file, int line, const std::string& kind, const std::string& text)
    {
        findings.push_back({Display(file), line, kind, text});
    }
    std::string Display(const std::string& path) const
    {
        return path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path;
    }

    void CheckWorld();
    void CheckLighting();
    // The definition-error box: the file, and the line where reading stopped.
    void OnDefinitionError(const std::string& text);
    std::string StoppedPath(const std::string& path) const;
    void ResolveAll();
    void ReportUnresolved(WorldItemDef& definition, const std::string& error);
    void CheckParticleNames();
    void CheckMeshFiles();
    void CheckFontFiles();
    void CheckForms();
    bool ReadGameDefinition(Stream& stream, std::vector<std::unique_ptr<PropertySet>>& levels,
                            std::vector<std::unique_ptr<Form>>& forms);
    void CheckFormEntry(const DefFile& game, size_t open, const std::string& form,
                        const std::set<std::string>& controls, const std::string& parentKind);
    void CheckLevelMusic(const DefFile& game, const PropertySet& level);
    void CollectFiles();
    // The entry of the definition; false when no file shows it.
    bool Locate(const WorldItemDef& definition, EntrySpan& span) const;
    // The line of `reference` inside the definition (its own line when the
    // reference is not written there) and the file.
    int LineOf(const WorldItemDef& definition, const std::string& reference, std::string& file) const;

    std::string root;
    ContentEngine engine;
    World world;
    std::vector<Finding> findings;
    std::vector<DefFile> files; // World.def first, then the object files in read order
    bool worldRead = false;
    int formCount = -1; // -1: no Game.def was read
    std::set<std::string> stringIds;
    // Streams the definition-error box may name, still open while it shows.
    std::vector<Stream*> liveStreams;
};

// ---- reading

int Linter::Run()
{
    if (!engine.Create())
    {
        std::fprintf(stderr, "deflint: %s: the null device could not be created\n", root.c_str());
        return 2;
    }
    ResourceSystem& resources = *engine.GetResourceSystem();
    ResourceFile* worldFile = resources.OpenResource(ResDef, "World");
    const bool hasWorld = worldFile != nullptr && worldFile->OpenRead();
    if (hasWorld)
        worldFile->Close();

    platform::MessageBoxHandler previousBox = platform::SetMessageBoxHandler(
        [this](const platform::MessageBoxRequest& request)
        {
            OnDefinitionError(request.text);
            return platform::MessageBoxResult::Ok;
        });
    platform::ExitHandler previousExit = platform::SetExitHandler([](int) { throw ReaderStopped{}; });

    if (hasWorld)
        CheckWorld();
    CheckLighting();

    platform::SetMessageBoxHandler(previousBox);
    platform::SetExitHandler(previousExit);
    int definitionCount = 0;
    for (const DefinitionKind& kind : kDefinitionKinds)
        definitionCount += world.GetDefinitionCount(kind.type);
    world.ClearDefinitions();
    engine.Release();

    for (const Finding& finding : findings)
        std::printf("%s:%d: %s: %s\n", finding.file.c_str(), finding.line, finding.kind.c_str(),
                    finding.text.c_str());
    const std::string where = root.empty() ? "." : root;
    if (!hasWorld)
        std::printf("deflint: %s: no Defs/World.def: no world definitions to check%s\n", where.c_str(),
                    findings.empty() ? "" : "; the lighting definition has findings");
    else if (findings.empty())
        std::printf("deflint: %s: clean (%d definitions in %d files%s)\n", where.c_str(), definitionCount,
                    int(files.size()) + 1,
                    formCount < 0 ? "" : (", " + std::to_string(formCount) + " forms").c_str());
    else
        std::printf("deflint: %s: %d finding%s\n", where.c_str(), int(findings.size()),
                    findings.size() == 1 ? "" : "s");
    return findings.empty() ? 0 : 1;
}

void Linter::CheckWorld()
{
    ResourceSystem& resources = *engine.GetResourceSystem();
    liveStreams.push_back(resources.OpenResource(ResDef, "World"));
    try
    {
        world.Init(&engine);
        worldRead = true;
    }
    catch (const ReaderStopped&)
    {
        // Reported by the box; nothing past a file that cannot be read is known.
        return;
    }
    catch (const RaisedError&)
    {
        // The World's resolve pass stopped at its first failure; every
        // failure is found again below, by definition.
        worldRead = true;
    }
    CollectFiles();
    ResolveAll();
    CheckParticleNames();
    CheckFontFiles();
    CheckMeshFiles();
    CheckForms();
}

void Linter::CheckForms()
{
    // Without Game.def there are no forms to check.
    ResourceSystem& resources = *engine.GetResourceSystem();
    ResourceFile* file = resources.OpenResource(ResDef, "Game");
    if (file == nullptr || !file->OpenRead())
        return;
    liveStreams.push_back(file);
    std::vector<std::unique_ptr<PropertySet>> levels;
    std::vector<std::unique_ptr<Form>> forms;
    try
    {
        ClearLastErrorText();
        if (!ReadGameDefinition(*file, levels, forms))
            ReportDefinitionError("Unable to read Game Definition from", file, "Game.def");
    }
    catch (const ReaderStopped&)
    {
        file->Close();
        return; // reported by the box
    }
    file->Close();
    formCount = int(forms.size());

    // The ids of the texts, read again as the World reads them: a text may
    // well be its own id, so the lookup alone cannot tell a missing one.
    FileStream strings(resources.GetRootFolder() + "Languages/Strings.def", true, true, false);
    if (strings.OpenRead())
    {
        bool entryRead = true;
        while (entryRead && !strings.AtEnd())
        {
            String id;
            String text;
            entryRead = world.ReadStringEntry(id, text, strings, resources.GetLanguage());
            stringIds.insert(id.c_str());
        }
        strings.Close();
    }

    DefFile game;
    game.path = StoppedPath(file->GetPath().c_str());
    game.display = Display(game.path);
    game.text = ReadText(game.path);
    game.tokens = Tokens(game.text);
    for (const std::unique_ptr<PropertySet>& level : levels)
        CheckLevelMusic(game, *level);
    for (const std::unique_ptr<Form>& form : forms)
    {
        EntrySpan span;
        if (!FindEntry(game, "Forms", form->GetName().c_str(), span) || span.last == span.first)
            continue;
        // Every name of the form's tree, for the labels.
        std::set<std::string> controls;
        std::vector<const Control*> pending = {form.get()};
        while (!pending.empty())
        {
            const Control* control = pending.back();
            pending.pop_back();
            if (control != form.get() && !control->GetName().IsEmpty())
                controls.insert(control->GetName().c_str());
            for (int i = 0; i < control->GetChildCount(); ++i)
                pending.push_back(control->GetChild(i));
        }
        CheckFormEntry(game, span.first + 1, form->GetName().c_str(), controls, "Form");
    }
}

// "<keyword> { name entry [,] ... }": each entry read into the one of that
// name, made when it is new (a name given twice is read again); false at the
// first entry that fails.
template <typename Entry, typename ReadEntry>
bool ReadNamedBlock(Stream& stream, const char* keyword, std::vector<std::unique_ptr<Entry>>& entries,
                    const ReadEntry& readEntry)
{
    if (!stream.MatchKeyword(keyword) || !stream.ReadBlockBegin())
        return false;
    while (!stream.ReadBlockEnd())
    {
        String name;
        if (!stream.ReadStringValue(name))
            return false;
        Entry* entry = nullptr;
        for (const std::unique_ptr<Entry>& known : entries)
            entry = known->GetName() == name ? known.get() : entry;
        if (entry == nullptr)
        {
            entries.push_back(std::make_unique<Entry>());
            entry = entries.back().get();
            entry->SetName(name);
        }
        if (!readEntry(*entry))
            return false;
        stream.MatchKeyword(",");
    }
    return true;
}

bool Linter::ReadGameDefinition(Stream& stream, std::vector<std::unique_ptr<PropertySet>>& levels,
                                std::vector<std::unique_ptr<Form>>& forms)
{
    // The keys in the game's reading order; a missing required key stops it
    // after the optional keys that stand right behind it.
    String timeOfDay;
    bool flag = false;
    float value = 0.0f;
    Vec3 point;
    bool read = stream.ReadString("TimeOfDay", timeOfDay);
    stream.ReadBool("SideScrollMode", flag);
    stream.ReadFloat("CameraToGroundPitch", value);
    stream.ReadFloat("CameraToGroundDistance", value);
    point.Read(stream, "CameraPosition");
    point.Read(stream, "CameraLookAt");
    read = read && stream.ReadFloat("CameraFieldOfView", value) && stream.ReadFloat("CameraNearPlane", value) &&
           stream.ReadFloat("CameraFarPlane", value);
    if (read)
    {
        stream.ReadFloat("CameraToScrollPlaneDistance", value);
        stream.ReadFloat("ZScaleStart", value);
        stream.ReadFloat("ZScaleRate", value);
    }
    if (!read)
        return false;
    // "LevelCommon" is the parent of every later level only when it comes first.
    const PropertySet* parent = nullptr;
    const auto readLevel = [&](PropertySet& level)
    {
        if (!level.Read(stream, &level == parent ? nullptr : parent))
            return false;
        if (levels.size() == 1 && level.GetName() == "LevelCommon")
            parent = &level;
        return true;
    };
    return ReadNamedBlock(stream, "Levels", levels, readLevel) &&
           ReadNamedBlock(stream, "Forms", forms, [&](Form& form) { return form.Read(stream); });
}

void Linter::CheckLevelMusic(const DefFile& game, const PropertySet& level)
{
    // A level's music is a particle definition, unless it keeps or stops the music.
    const String& music = level.Get("Music");
    if (music.IsEmpty() || music == "*None*" || music == "*Current*" || world.FindParticleDefinition(music))
        return;
    EntrySpan span;
    int line = 0;
    if (FindEntry(game, "Levels", level.GetName().c_str(), span))
        line = FindInSpan(game, span.first, span.last, music.c_str());
    Add(game.path, line, "unknown name",
        std::string("Level ") + level.GetName().c_str() + " plays the music '" + music.c_str() +
            "', which is not a particle definition");
}

namespace
{

// The type keywords of a "Controls" list.
bool IsControlKind(const std::string& word)
{
    return word == "Static" || word == "Button" || word == "Group" || word == "Slider" || word == "ProgressBar";
}

enum class Reference
{
    None,
    Font,
    Texture,
    Text,
    Label
};

Reference ReferenceOf(const std::string& key)
{
    static const struct
    {
        const char* key;
        Reference kind;
    } kKeys[] = {
        {"Font", Reference::Font},
        {"MouseOverFont", Reference::Font},
        {"CheckedFont", Reference::Font},
        {"Texture", Reference::Texture},
        {"MouseOverTexture", Reference::Texture},
        {"MouseDownTexture", Reference::Texture},
        {"DisabledTexture", Reference::Texture},
        {"Text", Reference::Text},
        {"MouseOverText", Reference::Text},
        {"CheckedText", Reference::Text},
        {"Tooltip", Reference::Text},
        {"Label", Reference::Label},
    };
    for (const auto& entry : kKeys)
    {
        if (key == entry.key)
            return entry.kind;
    }
    return Reference::None;
}

} // namespace

void Linter::CheckFormEntry(const DefFile& game, size_t open, const std::string& form,
                            const std::set<std::string>& controls, const std::string& parentKind)
{
    // The entry's own keys stand one level inside its braces; its lists
    // ("Controls", "Progress0", "Progress100") hold the entries below it.
    const std::vector<Token>& t = game.tokens;
    const size_t close = BlockEnd(t, open);
    const int depth = t[open].depth + 1;
    const std::string kind = open >= 1 && IsControlKind(t[open - 1].text) ? t[open - 1].text
                             : open >= 2 && IsControlKind(t[open - 2].text) ? t[open - 2].text
                                                                            : "Form";
    const std::string name = open >= 1 && t[open - 1].text != kind ? t[open - 1].text : std::string();
    const std::string who = kind == "Form" ? "Form " + form : "Form " + form + ", " + kind + " " + name;
    std::set<std::string> keys;
    // The named entries of each list, with their lines.
    std::map<std::string, std::vector<std::pair<std::string, int>>> lists;
    for (size_t i = open + 1; i < close; ++i)
    {
        if (t[i].depth != depth)
            continue;
        const std::string& key = t[i].text;
        const int line = LineAt(game.text, t[i].offset);
        if (i + 1 < close && t[i + 1].text == "{")
        {
            // A typed list: each entry is a keyword, an optional name and a block.
            const size_t listEnd = BlockEnd(t, i + 1);
            for (size_t j = i + 2; j < listEnd; ++j)
            {
                if (t[j].depth != depth + 1 || t[j].text != "{")
                    continue;
                CheckFormEntry(game, j, form, controls, kind);
                if (!IsControlKind(t[j - 1].text))
                    lists[key].push_back({t[j - 1].text, LineAt(game.text, t[j - 1].offset)});
            }
            i = listEnd;
            continue;
        }
        keys.insert(key);
        const Reference reference = ReferenceOf(key);
        if (reference == Reference::None || i + 1 >= close)
            continue;
        const std::string value = t[++i].text;
        switch (reference)
        {
        case Reference::Font:
            if (!world.FindFontDefinition(String(value.c_str())))
                Add(game.path, line, "unknown name",
                    who + " names the font '" + value + "' (" + key + "), which is not defined");
            break;
        case Reference::Texture:
            if (value != "<RenderTexture>")
            {
                std::string error;
                try
                {
                    if (engine.GetTextureManager()->GetTextureByName(String(value.c_str())) == nullptr)
                        error = "the texture cannot be loaded";
                }
                catch (const RaisedError& e)
                {
                    error = e.GetText();
                }
                if (!error.empty())
                    Add(game.path, line, "unresolved reference", who + " (" + key + " '" + value + "'): " + error);
            }
            break;
        case Reference::Text:
            // A missing text shows its key.
            if (!value.empty() && stringIds.count(value) == 0)
                Add(game.path, line, "unknown name",
                    who + " shows the text '" + value + "' (" + key + "), which Strings.def does not hold");
            break;
        case Reference::Label:
            if (controls.count(value) == 0)
                Add(game.path, line, "unknown name",
                    who + " takes the label '" + value + "', which is no control of the form");
            break;
        case Reference::None:
            break;
        }
    }

    // What the framework's code asks of the controls it finds by name.
    const int line = LineAt(game.text, t[open >= 1 ? open - 1 : open].offset);
    const auto rule = [&](bool broken, const std::string& text)
    {
        if (broken)
            Add(game.path, line, "invalid definition", who + ": " + text);
    };
    if (kind == "Form")
        rule(keys.count("Size") == 0 && keys.count("LeftMargin") == 0 && keys.count("TopMargin") == 0,
             "no Size and no margins: it is centred on a point and its controls around it");
    if (kind == "Button" && parentKind == "Slider")
        rule(keys.count("Position") != 0 || (keys.count("LeftMargin") == 0 && keys.count("TopMargin") == 0),
             "a slider's thumb placed without margins never moves; place it by LeftMargin (or TopMargin)");
    if (name == "Music" || name == "Sfx")
        rule(form == "Options" && (kind != "Button" || parentKind != "Slider"),
             "the volume is a Button thumb inside a Slider");
    if (name == "CheckboxMute" || name == "CheckboxFullScreen")
        rule(kind == "Button" && keys.count("CheckedText") == 0, "a check box without CheckedText never toggles");
    if (kind == "ProgressBar")
    {
        // Every child of the empty bar moves towards its namesake of the full one.
        for (const auto& [child, childLine] : lists["Progress0"])
        {
            bool found = false;
            for (const auto& full : lists["Progress100"])
                found = found || full.first == child;
            if (!found)
                Add(game.path, childLine, "invalid definition",
                    who + ": '" + child + "' of Progress0 has no namesake in Progress100");
        }
    }
    if (name == "PlayerName")
        rule(keys.count("Font") == 0, "a name field without a Font takes no character");
    if (name == "Cursor")
        rule(form == "CreatePlayer" && keys.count("Position") != 0,
             "the cursor is moved by its left margin; a Position keeps it in place");
}

void Linter::CheckLighting()
{
    ResourceSystem& resources = *engine.GetResourceSystem();
    ResourceFile* file = resources.OpenResource(ResDef, "SkySunAndHorizon");
    if (file == nullptr || !file->OpenRead())
        return;
    file->Close();
    liveStreams.push_back(file);
    LightingOwner owner(engine);
    WorldTimeOfDay lighting;
    lighting.SetOwner(&owner);
    const std::string path = file->GetPath().c_str();
    // A texture that cannot be loaded, at its name in the block.
    auto addLoadError = [&](const String& block, const char* error)
    {
        const std::string text = ReadText(StoppedPath(path));
        const std::vector<Token> tokens = Tokens(text);
        const std::string texture = LoadErrorName(error);
        int line = 0;
        bool inBlock = block.IsEmpty();
        for (const Token& token : tokens)
        {
            inBlock = inBlock || (token.depth == 0 && token.text == block.c_str());
            if (inBlock && token.text == texture)
            {
                line = LineAt(text, token.offset);
                break;
            }
        }
        Add(StoppedPath(path), line, "unresolved reference",
            std::string("lighting block '") + block.c_str() + "': " + error);
    };
    // Every block's name is gathered (and every block read), then each block
    // is loaded on its own, with its sky and horizon textures.
    try
    {
        lighting.Load(String(), true);
    }
    catch (const ReaderStopped&)
    {
        return; // reported by the box
    }
    catch (const RaisedError&)
    {
        // The last block's textures, loaded once the names are gathered: the
        // same error comes again below, with its block.
    }
    for (int i = 0; i < lighting.GetTimeOfDayCount(); ++i)
    {
        const String name = lighting.GetTimeOfDayName(i);
        try
        {
            lighting.Load(name, false);
        }
        catch (const RaisedError& e)
        {
            addLoadError(name, e.GetText());
        }
    }
}

std::string Linter::StoppedPath(const std::string& path) const
{
    // A language copy wins over the primary file the stream is named after.
    for (Stream* stream : liveStreams)
    {
        auto* resource = static_cast<ResourceFile*>(stream);
        if (path == resource->GetPath().c_str() && !resource->GetOverridePath().IsEmpty())
        {
            FileStream copy(resource->GetOverridePath(), false, false, false);
            if (copy.OpenRead())
                return resource->GetOverridePath().c_str();
        }
    }
    return path;
}

void Linter::OnDefinitionError(const std::string& text)
{
    // "<message> <path> - error <last error>[ at: \n<where reading stopped>]"
    static const char* const kMessages[] = {
        "Unable to read World Definition from ", "Unable to read Object Definition from ",
        "Unable to read Strings Definition from ", "Unable to read Font Definition from ",
        "Unable to read Game Definition from ",
        " World Default Light from "};
    std::string path;
    std::string message;
    for (const char* lead : kMessages)
    {
        const size_t at = text.find(lead);
        if (at == std::string::npos)
            continue;
        message = text.substr(0, at + std::strlen(lead) - 6);
        const size_t start = at + std::strlen(lead);
        const size_t end = text.find(" - error ", start);
        path = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        break;
    }
    std::string excerpt;
    bool hasExcerpt = false;
    const size_t excerptAt = text.find(" at: \n");
    if (excerptAt != std::string::npos)
    {
        excerpt = text.substr(excerptAt + 6);
        hasExcerpt = true;
    }

    // The lighting and font readers name no stream: the file is the resource's.
    ResourceSystem& resources = *engine.GetResourceSystem();
    if (text.find(" World Default Light from ") != std::string::npos)
        path = resources.OpenResource(ResDef, "SkySunAndHorizon")->GetPath().c_str();
    if (text.find("Unable to read Font Definition from ") != std::string::npos)
        path = resources.OpenResource(ResFongDef, String(path.c_str()))->GetPath().c_str();
    if (text.find("Unable to read Object Definition from ") != std::string::npos)
    {
        // The object file: its stem is the object's name.
        const size_t slash = path.find_last_of("/\\");
        std::string stem = path.substr(slash == std::string::npos ? 0 : slash + 1);
        if (stem.size() > 4)
            stem.resize(stem.size() - 4);
        liveStreams.push_back(resources.OpenResource(ResObjDef, String(stem.c_str())));
    }

    const std::string contentPath = StoppedPath(path);
    const std::string content = ReadText(contentPath);
    if (content.empty())
    {
        Add(contentPath, 0, "unreadable",
            (message.empty() ? text : message) + ": the file is missing or empty");
        return;
    }
    // Where reading stopped: a stream still open has the excerpt behind it and
    // the rest of the file ahead; else the excerpt is found in the file.
    long offset = -1;
    for (Stream* stream : liveStreams)
    {
        if (stream == nullptr || !stream->IsOpen() || path != stream->GetPath().c_str())
            continue;
        long rest = 0;
        char block[4096];
        int n;
        while ((n = stream->ReadBytes(block, sizeof block)) > 0)
            rest += n;
        offset = long(content.size()) - rest - long(excerpt.size());
        break;
    }
    if (offset < 0 && hasExcerpt)
    {
        // Up to 255 bytes: a shorter excerpt ends the file.
        const size_t found = excerpt.size() < 255 ? content.size() - std::min(content.size(), excerpt.size())
                                                  : content.find(excerpt);
        if (found != std::string::npos && content.compare(found, excerpt.size(), excerpt) == 0)
            offset = long(found);
    }

    std::string detail = message.empty() ? text : message;
    int line = 0;
    std::string kind = "unreadable";
    if (offset >= 0 && size_t(offset) <= content.size())
    {
        size_t at = size_t(offset);
        while (at < content.size() && IsBlank(content[at]))
            ++at;
        // At the end, the line is the file's last one that holds anything.
        size_t shown = at;
        while (shown > 0 && shown >= content.size())
        {
            --shown;
            while (shown > 0 && IsBlank(content[shown]))
                --shown;
        }
        line = LineAt(content, shown);
        if (at >= content.size())
            detail += ": the file ends before the reader is done (a missing \"}\"?)";
        else
        {
            size_t end = at;
            while (end < content.size() && !IsBlank(content[end]))
                ++end;
            const std::string token = content.substr(at, end - at);
            size_t next = end;
            while (next < content.size() && IsBlank(content[next]))
                ++next;
            const bool key = next < content.size() && (content[next] == '=' || content[next] == '{') &&
                             token != "{" && token != "}";
            // Stopped inside a word: a key matched the start of a longer one
            // ("Sound" of "Sound2") and its value failed.
            size_t wordStart = at;
            while (wordStart > 0 && !IsBlank(content[wordStart - 1]) &&
                   std::strchr(",={}()\"", content[wordStart - 1]) == nullptr)
                --wordStart;
            // In Game.def a word before a name or a block, where an entry
            // was expected, is a control kind the reader does not know.
            const bool gameFile = message.find("Game Definition") != std::string::npos;
            const bool entryLike = next < content.size() && (content[next] == '{' || content[next] == '"' ||
                                                              std::isalpha(static_cast<unsigned char>(content[next])));
            static const char* const kLists[] = {"Controls", "Progress0", "Progress100", "Levels", "Forms"};
            const bool list = std::find(std::begin(kLists), std::end(kLists), token) != std::end(kLists);
            if (gameFile && entryLike && !list && wordStart == at)
            {
                kind = "unknown name";
                detail += ": the reader stops at '" + token +
                          "', which is not a control kind (Static, Button, Group, Slider or ProgressBar)";
            }
            else if (wordStart < at)
            {
                kind = "key out of order";
                detail += ": the reader stops inside '" + content.substr(wordStart, end - wordStart) +
                          "': the key '" + content.substr(wordStart, at - wordStart) +
                          "' matched its start; write that key first, or leave the longer one out";
            }
            else if (key)
            {
                kind = "key out of order";
                detail += ": the reader stops at '" + token +
                          "': a key written after the keys that follow it in the reading order, twice, or "
                          "unknown to this block";
            }
            else
                detail += ": the reader stops at '" + token + "'";
        }
    }
    Add(contentPath, line, kind, detail);
}

// ---- resolving

void Linter::CollectFiles()
{
    ResourceSystem& resources = *engine.GetResourceSystem();
    auto addFile = [this](ResourceFile* resource, const String& object)
    {
        if (resource == nullptr)
            return;
        const std::string path = StoppedPath(resource->GetPath().c_str());
        DefFile file;
        file.text = ReadText(path);
        if (file.text.empty())
            return;
        file.path = path;
        file.object = object.c_str();
        file.display = Display(path);
        file.tokens = Tokens(file.text);
        files.push_back(std::move(file));
    };
    addFile(resources.OpenResource(ResDef, "World"), String());
    for (int i = 0; i < world.GetDefinitionCount(WorldDefType::Object); ++i)
    {
        const String& name = world.GetDefinition(WorldDefType::Object, i)->name;
        addFile(resources.OpenResource(ResObjDef, name), name);
    }
}

bool Linter::Locate(const WorldItemDef& definition, EntrySpan& span) const
{
    const std::string name = definition.name.c_str();
    bool found = false;
    for (const DefFile& file : files)
        found = FindEntry(file, KindOf(definition.type).section, name, span) || found;
    return found;
}

int Linter::LineOf(const WorldItemDef& definition, const std::string& reference, std::string& file) const
{
    const std::string name = definition.name.c_str();
    if (definition.type == WorldDefType::Object)
    {
        // The stages are in the object's own file.
        for (const DefFile& objectFile : files)
        {
            size_t open, close;
            if (objectFile.object != name || !FindTopBlock(objectFile, "Object", open, close))
                continue;
            if (int line = FindInSpan(objectFile, open, close, reference))
            {
                file = objectFile.path;
                return line;
            }
        }
    }
    EntrySpan span;
    if (!Locate(definition, span))
    {
        file = files.empty() ? std::string("Defs/World.def") : files.front().path;
        return 0;
    }
    file = span.file->path;
    if (!reference.empty())
    {
        // The name itself comes first in the span; look past it.
        if (int line = FindInSpan(*span.file, span.first + 1, span.last, reference))
            return line;
    }
    return LineAt(span.file->text, span.file->tokens[span.first].offset);
}

void Linter::ResolveAll()
{
    for (const DefinitionKind& kind : kDefinitionKinds)
    {
        for (int i = 0; i < world.GetDefinitionCount(kind.type); ++i)
        {
            WorldItemDef& definition = *world.GetDefinition(kind.type, i);
            ClearLastErrorText();
            try
            {
                if (!definition.Resolve(world))
                    ReportUnresolved(definition, GetLastErrorText().c_str());
            }
            catch (const ReaderStopped&)
            {
                // A font file that cannot be read: reported by the box.
            }
            catch (const RaisedError& e)
            {
                ReportUnresolved(definition, e.GetText());
            }
        }
    }
}

void Linter::ReportUnresolved(WorldItemDef& definition, const std::string& error)
{
    // "Unable to load <kind> - <name> : <what>[ - <reference>]", or a load
    // error "Error: Can't load <kind> from file: <file>".
    std::string reference;
    std::string kind = "unknown name";
    const std::string loadLead = "Error: Can't load ";
    if (error.compare(0, loadLead.size(), loadLead) == 0)
    {
        kind = "unresolved reference";
        reference = LoadErrorName(error);
    }
    else
    {
        const std::string head = std::string(" : ");
        const size_t what = error.find(head);
        const size_t dash = what == std::string::npos ? std::string::npos : error.find(" - ", what);
        if (dash != std::string::npos)
            reference = error.substr(dash + 3);
        if (error.find(" : invalid particle - ") != std::string::npos &&
            world.FindParticleDefinition(String(reference.c_str())) != nullptr)
            kind = "particle cycle";
        else if (error.find(" : invalid texture") != std::string::npos)
            kind = "unresolved reference";
        else if (reference.empty() || error.find("scorchmark") != std::string::npos)
            kind = "invalid definition";
    }
    std::string file;
    const int line = LineOf(definition, reference, file);
    // A load error names only the file: say whose it is.
    Add(file, line, kind,
        kind == "unresolved reference" && error.compare(0, loadLead.size(), loadLead) == 0
            ? std::string(KindOf(definition.type).kind) + " " + definition.name.c_str() + ": " + error
            : error);
}

void Linter::CheckParticleNames()
{
    // A particle's font, texture animation and mesh resolve to nothing
    // without an error: the particle just lacks that part.
    for (int i = 0; i < world.GetDefinitionCount(WorldDefType::Particle); ++i)
    {
        auto& particle = *static_cast<ParticleItemDef*>(world.GetDefinition(WorldDefType::Particle, i));
        const struct
        {
            const String& name;
            bool known;
            const char* what;
        } parts[] = {
            {particle.font, particle.font.IsEmpty() || world.FindFontDefinition(particle.font), "font"},
            {particle.texAnimation,
             particle.texAnimation.IsEmpty() || world.FindTextureAnimation(particle.texAnimation),
             "texture animation"},
            {particle.mesh, particle.mesh.IsEmpty() || world.FindMeshDefinition(particle.mesh), "mesh"},
        };
        for (const auto& part : parts)
        {
            if (part.known)
                continue;
            std::string file;
            const int line = LineOf(particle, part.name.c_str(), file);
            Add(file, line, "unknown name",
                std::string("Particle ") + particle.name.c_str() + " names the " + part.what + " '" +
                    part.name.c_str() + "', which is not defined");
        }
    }
}

void Linter::CheckFontFiles()
{
    // A font whose file is missing is silently empty in the game.
    ResourceSystem& resources = *engine.GetResourceSystem();
    for (int i = 0; i < world.GetFontDefinitionCount(); ++i)
    {
        FontDef& font = *world.GetFontDefinition(i);
        if (font.bmFont.IsEmpty())
            continue;
        ResourceFile* file = resources.OpenResource(ResFongDef, font.bmFont);
        if (file != nullptr && file->OpenRead())
        {
            file->Close();
            continue;
        }
        std::string where;
        const int line = LineOf(font, font.bmFont.c_str(), where);
        Add(where, line, "unresolved reference",
            std::string("Font ") + font.name.c_str() + ": no font file " +
                (file != nullptr ? Display(file->GetPath().c_str()) : std::string(font.bmFont.c_str())));
    }
}

void Linter::CheckMeshFiles()
{
    // The game loads a mesh when the first item of it is made; every mesh
    // definition is meant to be made, so each is loaded here.
    MeshCache& meshes = *engine.GetMeshCache();
    for (int i = 0; i < world.GetMeshDefinitionCount(); ++i)
    {
        MeshItemDef& mesh = *world.GetMeshDefinition(i);
        std::string error;
        try
        {
            if (meshes.Get(mesh.name, mesh.boundingMesh, mesh.shadowMesh) == nullptr)
                error = std::string("Mesh ") + mesh.name.c_str() + ": its file holds no frames";
        }
        catch (const RaisedError& e)
        {
            error = std::string("Mesh ") + mesh.name.c_str() + ": " + e.GetText();
        }
        if (error.empty())
            continue;
        std::string file;
        const int line = LineOf(mesh, std::string(), file);
        Add(file, line, "unresolved reference", error);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    std::string language = "ENU";
    bool usable = true;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--language") == 0 && i + 1 < argc)
            language = argv[++i];
        else if (folder.empty() && argv[i][0] != '-')
            folder = argv[i];
        else
            usable = false;
    }
    if (!usable || folder.empty())
    {
        std::fprintf(stderr, "usage: deflint <content folder> [--language <code>]\n");
        return 2;
    }
    Linter linter(folder, language);
    return linter.Run();
}

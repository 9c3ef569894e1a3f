// The figure tool's X files read back with our own reader and mesh builder:
// skinned bodies within their triangle budgets, sound weights, the frames
// and animation sets the game looks up, and the same bytes on every run.

#include "platform/d3d/Formats.h"
#include "platform/d3dx/Image.h"
#include "platform/d3dx/Math.h"
#include "platform/d3dx/MeshBuilder.h"
#include "platform/d3dx/SkinInfo.h"
#include "platform/d3dx/XFile.h"
#include "tests/SkipOrFail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

using namespace platform;
using namespace platform::d3dx;
namespace fs = std::filesystem;

namespace
{

struct FigureCase
{
    // Passed to the tool as its first argument. It is also the key under which Outputs remembers
    // the folder, so rows with the same mode share one run.
    const char* mode;
    const char* name;
    // Both ends are inclusive: a Hero of exactly 600 or exactly 1200 triangles passes.
    uint32_t minTriangles, maxTriangles;
};

// The name is used three ways: as the file name under Objects/, as the name of the root frame
// inside the file, and as the trace label on failures.
const FigureCase kFigures[] = {
    {"figures", "Hero", 600, 1200},  {"figures", "Goblin", 400, 1500}, {"figures", "Wolf", 400, 1500},
    {"figures", "Golem", 400, 1500}, {"figures", "Imp", 400, 1500},    {"fixtures", "TestRig", 1, 100},
};

const char* const kAnimationSets[] = {"Stand", "Run", "Attack", "Hit", "Die"};

// One folder for the process, removed with everything in it at exit.
const fs::path& TempRoot()
{
    // A function-local static is built on the first call and destroyed at normal process exit,
    // which is what ties the folder's life to the process. The process id in the name keeps test
    // binaries running at the same time out of each other's files.
    static const struct Root
    {
        fs::path path = fs::temp_directory_path() / ("korvanta_meshgen_" + std::to_string(getpid()));
        Root()
        {
            // Process ids are reused, so a folder left by a run that ended without its destructor
            // could carry the same name. Clearing it first keeps old output from being read as
            // new.
            fs::remove_all(path);
            fs::create_directories(path);
        }
        ~Root() { fs::remove_all(path); }
    } root;
    return root.path;
}

// A fresh folder per test and tag.
fs::path TempFolder(const std::string& tag)
{
    // GoogleTest returns null here when no test is running, so this helper may only be called from
    // inside a test body, not from a static initialiser.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The tag "figures" in two tests gives two folders, but the same tag used twice in one test
    // gives the same folder, and the second call wipes the first one's files. Callers needing two
    // folders at once must vary the tag.
    const fs::path path = TempRoot() / (tag + "_" + info->name());
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

fs::path Tool(const char* name = "meshgen")
{
    return fs::path(KORVANTA_TOOLS_DIR) / name;
}

// Runs the tool; false (after reporting) when it fails.
bool Generate(const char* mode, const fs::path& folder, const char* name = "meshgen")
{
    const fs::path tool = Tool(name);
    // The command runs through the shell, which handles the redirection. Only standard output is
    // dropped, so what the tool writes to standard error still reaches the test log.
    const std::string command = tool.string() + " " + mode + " " + folder.string() + " > /dev/null";
    const int status = std::system(command.c_str());
    // A non-fatal check, so the caller gets false back and decides whether to stop. The failure is
    // already recorded, which is why callers can simply return.
    EXPECT_EQ(status, 0) << command;
    return status == 0;
}

std::string ReadAll(const fs::path& path)
{
    // Binary mode keeps the bytes untouched for the comparison of two runs. A file that can't be
    // opened yields an empty string, the same as an empty file, and callers treat both as missing.
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Holds everything read from one .x file: the parsed object tree for looking up frames and
// animations, and the mesh with its materials and bones. Nothing but error is meaningful until
// Load has returned true.
struct Loaded
{
    XFile file;
    std::vector<ExtendedMaterial> materials;
    std::unique_ptr<SkinMesh> skin;
    std::string error;

    bool Load(const fs::path& path)
    {
        const std::string text = ReadAll(path);
        if (text.empty())
        {
            error = "empty or missing " + path.string();
            return false;
        }
        if (!file.Load(text.data(), text.size(), &error))
            return false;
        // Objects are found by name alone, so the template is checked too: a frame that happened
        // to be called "Body" would be found but must not go to the mesh builder.
        const XFileData* body = file.FindObject("Body");
        if (!body || body->GetTemplateName() != "Mesh")
        {
            error = "no Body mesh";
            return false;
        }
        return LoadSkinMeshFromXof(*body, 0, nullptr, materials, skin, &error) == Result::Ok;
    }
};

// The tool's output per mode, generated on first use; null when it fails.
struct Outputs
{
    // Tool mode to output folder. An entry is added only after a successful run, so a failed mode
    // is tried again at the next request.
    std::map<std::string, fs::path> folders;

    const fs::path* For(const char* mode)
    {
        if (!folders.count(mode))
        {
            const fs::path folder = TempFolder(mode);
            if (!Generate(mode, folder))
                return nullptr;
            folders[mode] = folder;
        }
        // The pointer stays good while other modes are added, because std::map does not move its
        // elements on insertion. It must not outlive this Outputs.
        return &folders[mode];
    }

    // The figure's file read back; false (after reporting) when it fails.
    bool Load(const FigureCase& figure, Loaded& loaded)
    {
        const fs::path* folder = For(figure.mode);
        if (!folder)
            return false;
        const bool ok = loaded.Load(*folder / "Objects" / (std::string(figure.name) + ".x"));
        EXPECT_TRUE(ok) << loaded.error;
        return ok;
    }
};

// Gives null both when the name is absent and when it belongs to another kind of object, such as
// the mesh "Body".
const XFileData* FindFrame(const XFile& file, std::string_view name)
{
    const XFileData* data = file.FindObject(name);
    return data && data->GetTemplateName() == "Frame" ? data : nullptr;
}

Matrix FrameMatrix(const XFileData& frame)
{
    // The first inline transform child wins. A frame without one counts as untransformed and gets
    // the identity, so it sits exactly on its parent.
    for (size_t i = 0; i < frame.GetChildCount(); ++i)
    {
        const XFileChild& child = frame.GetChild(i);
        if (child.data && !child.isReference && child.data->GetTemplateName() == "FrameTransformMatrix")
        {
            Matrix m;
            XValueReader values = child.data->GetValues();
            // Reads the sixteen values row by row straight into the matrix, which relies on its
            // four rows lying next to each other in memory.
            EXPECT_TRUE(values.ReadFloats(&m.m[0][0], 16));
            return m;
        }
    }
    return MatrixIdentity();
}

// Model-space matrices of every frame: local x parent.
void CollectWorlds(const XFileData& frame, const Matrix& parent, std::map<std::string, Matrix>& worlds)
{
    // The local matrix stands on the left because points are row vectors here: they go through the
    // frame's own transform first, then the parent's. With a frame 1 above a parent that is 5
    // above the origin, the product's translation is 6. Swapping the operands would go wrong as
    // soon as a parent rotates.
    const Matrix world = MatrixMultiply(FrameMatrix(frame), parent);
    // Keyed by name alone, so frame names have to be unique within a figure; a second frame of the
    // same name would replace the first.
    worlds[std::string(frame.GetName())] = world;
    for (size_t i = 0; i < frame.GetChildCount(); ++i)
    {
        const XFileChild& child = frame.GetChild(i);
        if (child.data && !child.isReference && child.data->GetTemplateName() == "Frame")
            CollectWorlds(*child.data, world, worlds);
    }
}

// Faces whose clockwise side (seen from outside, left-handed) disagrees
// with their vertex normals.
int InwardFaces(const Mesh& mesh)
{
    const d3d::FvfLayout layout = d3d::DecodeFvf(mesh.GetFvf());
    EXPECT_GE(layout.normal, 0);
    // A negative offset means the vertex format holds no normals. The -1 returned also fails
    // callers, since they expect exactly 0.
    if (layout.normal < 0)
        return -1;
    int inward = 0;
    for (uint32_t f = 0; f < mesh.GetNumFaces(); ++f)
    {
        Vector3 p[3], normal{0, 0, 0};
        for (uint32_t c = 0; c < 3; ++c)
        {
            const uint32_t v = mesh.GetIndex(f, c);
            p[c] = mesh.GetPosition(v);
            Vector3 n;
            // Vertices are interleaved raw bytes, so the normal is copied out by offset. With a
            // stride of 32 and the normal at 12, vertex 2 has its normal at byte 2 * 32 + 12 = 76.
            std::memcpy(&n, mesh.GetVertexData() + size_t(v) * layout.stride + layout.normal, sizeof n);
            // The three normals are summed without dividing or normalising, as only the sign of
            // the later dot product matters.
            normal = Vector3{normal.x + n.x, normal.y + n.y, normal.z + n.z};
        }
        const Vector3 e1{p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
        const Vector3 e2{p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z};
        // The cross product points to the side from which the corners run clockwise in left-handed
        // space. For e1 = (0,0,1) and e2 = (1,0,0) it is (0,1,0), which agrees with an upward
        // normal; swapping two corners flips it to (0,-1,0) and the face is counted.
        const Vector3 cross{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        // Strictly below zero, so a face with no area, whose cross product is zero, is not counted
        // as inward.
        if (cross.x * normal.x + cross.y * normal.y + cross.z * normal.z < 0)
            ++inward;
    }
    return inward;
}

// Runs `check` on every figure of the table, read back from a fresh run.
void ForEachFigure(const std::function<void(const FigureCase&, Loaded&)>& check)
{
    // Local to the call, so each test generates its own files, yet the tool runs only once per
    // mode however many rows share it.
    Outputs outputs;
    for (const FigureCase& figure : kFigures)
    {
        SCOPED_TRACE(figure.name);
        Loaded loaded;
        // A failed load ends the whole loop rather than moving on. It has been reported by then,
        // so the test still fails.
        if (!outputs.Load(figure, loaded))
            return;
        // A fatal assertion inside the check leaves only that callback, so the remaining figures
        // are still examined.
        check(figure, loaded);
    }
}

} // namespace

// Each figure parses into a skinned mesh within its budget, textured, whose
// weights per position sum to 1 over at most 4 bones, whose bones are frames
// of the file, and which converts into bone combinations.
TEST(MeshgenTool, FiguresReadBackAsSkinnedMeshesWithinBudget)
{
    if (!fs::exists(Tool()))
        KORVANTA_SKIP_OR_FAIL("meshgen not built");
    ForEachFigure(
        [](const FigureCase& figure, Loaded& loaded)
        {
            const Mesh* mesh = loaded.skin->GetOriginalMesh();
            EXPECT_GE(mesh->GetNumFaces(), figure.minTriangles);
            EXPECT_LE(mesh->GetNumFaces(), figure.maxTriangles);
            // One textured material per texture, each used by some face.
            ASSERT_GE(loaded.materials.size(), 1u);
            // Each face's attribute is an index into the materials, so this set holds the
            // materials that really draw something.
            std::set<uint32_t> used;
            for (uint32_t f = 0; f < mesh->GetNumFaces(); ++f)
                used.insert(mesh->GetAttribute(f));
            for (uint32_t m = 0; m < loaded.materials.size(); ++m)
            {
                EXPECT_FALSE(loaded.materials[m].textureFilename.empty()) << "material " << m;
                EXPECT_TRUE(used.count(m)) << "material " << m << " draws nothing";
            }

            // Vertices can share a position, so weights are checked per position, not per vertex.
            // The highest index plus one is the count: a map of {0, 1, 1, 2} covers four vertices
            // but 3 positions.
            const uint32_t positions = *std::max_element(loaded.skin->GetVertexPositions().begin(),
                                                         loaded.skin->GetVertexPositions().end()) +
                                       1;
            // Bones list the positions they move, not the other way round. Going through all bones
            // and adding into these two arrays turns that into a total weight and a bone count for
            // each position.
            std::vector<float> sums(positions, 0.0f);
            std::vector<int> counts(positions, 0);
            ASSERT_GT(loaded.skin->GetNumBones(), 0u);
            for (uint32_t b = 0; b < loaded.skin->GetNumBones(); ++b)
            {
                const Bone& bone = loaded.skin->GetBone(b);
                EXPECT_NE(FindFrame(loaded.file, bone.name), nullptr) << bone.name;
                for (size_t i = 0; i < bone.positions.size(); ++i)
                {
                    // Fatal, because the index is used on both arrays just below and a bad one
                    // would write outside them.
                    ASSERT_LT(bone.positions[i], positions);
                    // With zero weights ruled out, the count below is of bones that really pull on
                    // the position.
                    EXPECT_GT(bone.weights[i], 0.0f) << bone.name;
                    sums[bone.positions[i]] += bone.weights[i];
                    ++counts[bone.positions[i]];
                }
            }
            for (uint32_t p = 0; p < positions; ++p)
            {
                // The tolerance absorbs rounding in the stored weights and in the sum. A position
                // no bone touches stays at 0 and fails here.
                EXPECT_NEAR(sums[p], 1.0f, 1e-4f) << "position " << p;
                EXPECT_GE(counts[p], 1) << "position " << p;
                EXPECT_LE(counts[p], int(kMaxBlendBones)) << "position " << p;
            }
            EXPECT_LE(loaded.skin->GetMaxVertexInfluences(), kMaxBlendBones);

            std::unique_ptr<Mesh> blended;
            std::vector<BoneCombination> combinations;
            EXPECT_EQ(loaded.skin->ConvertToBlendedMesh(MeshOption::Managed | MeshOption::WriteOnly, nullptr,
                                                        blended, combinations),
                      Result::Ok);
            EXPECT_FALSE(combinations.empty());
        });
}

// In the bind pose every bone's offset undoes its frame's model-space
// matrix, so the figure stands as modelled; and the faces wind clockwise
// seen from outside (their cross product agrees with the normals), so
// back-face culling keeps the outer surface.
TEST(MeshgenTool, OffsetsMatchTheFramesAndFacesWindOutwards)
{
    if (!fs::exists(Tool()))
        KORVANTA_SKIP_OR_FAIL("meshgen not built");
    ForEachFigure(
        [](const FigureCase& figure, Loaded& loaded)
        {
            const XFileData* root = FindFrame(loaded.file, figure.name);
            ASSERT_NE(root, nullptr);
            std::map<std::string, Matrix> worlds;
            // Starting from the identity makes the root frame's own transform part of every
            // result, so the matrices lead all the way to model space.
            CollectWorlds(*root, MatrixIdentity(), worlds);
            for (uint32_t b = 0; b < loaded.skin->GetNumBones(); ++b)
            {
                const Bone& bone = loaded.skin->GetBone(b);
                // This has to be fatal: the subscript below would quietly insert a new matrix for
                // an unknown bone, and the comparison would then run against that.
                ASSERT_TRUE(worlds.count(bone.name)) << bone.name;
                // The offset takes a model-space point into the bone's space and the frame's
                // matrix takes it back. For an unrotated bone at height 5 the offset moves by -5
                // and the frame by +5, leaving the identity.
                const Matrix product = MatrixMultiply(bone.offset, worlds[bone.name]);
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c)
                        EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-4f)
                            << bone.name << " " << r << c;
            }

            const Mesh* mesh = loaded.skin->GetOriginalMesh();
            EXPECT_EQ(InwardFaces(*mesh), 0);
            // The shadow disc lies face up under the figure.
            const XFileData* disc = loaded.file.FindObject("ShadowDisc");
            ASSERT_NE(disc, nullptr);
            std::vector<ExtendedMaterial> discMaterials;
            std::unique_ptr<SkinMesh> discMesh;
            std::string error;
            ASSERT_EQ(LoadSkinMeshFromXof(*disc, 0, nullptr, discMaterials, discMesh, &error), Result::Ok)
                << error;
            EXPECT_EQ(InwardFaces(*discMesh->GetOriginalMesh()), 0);
            ASSERT_EQ(discMaterials.size(), 1u);
            // An alpha below 1 makes the disc translucent, so the ground can show through it.
            EXPECT_LT(discMaterials[0].material.diffuse.a, 1.0f);
        });
}

// The frames the game looks up, and every named animation set keying every
// bone with rotation, scale and position tracks that start at 0, rise, and
// end together at the set's length; rotations are unit quaternions.
TEST(MeshgenTool, FramesAndAnimationSetsTheGameLooksUp)
{
    if (!fs::exists(Tool()))
        KORVANTA_SKIP_OR_FAIL("meshgen not built");
    const fs::path folder = TempFolder("figures");
    if (!Generate("figures", folder))
        return;
    for (const FigureCase& figure : kFigures)
    {
        // Compared as std::string so that the text is compared, not the two pointers.
        if (std::string(figure.mode) != "figures")
            continue;
        SCOPED_TRACE(figure.name);
        Loaded loaded;
        ASSERT_TRUE(loaded.Load(folder / "Objects" / (std::string(figure.name) + ".x"))) << loaded.error;
        for (const char* frame : {figure.name, "Shadow", "Hips", "Spine", "Head", "RightHand"})
            EXPECT_NE(FindFrame(loaded.file, frame), nullptr) << frame;
        EXPECT_EQ(loaded.file.GetTopLevel(0).GetName(), figure.name);

        // Only frames that carry skin weights are in this set; these are the ones every animation
        // set has to drive.
        std::set<std::string> bones;
        for (uint32_t b = 0; b < loaded.skin->GetNumBones(); ++b)
            bones.insert(loaded.skin->GetBoneName(b));
        for (const char* setName : kAnimationSets)
        {
            SCOPED_TRACE(setName);
            const XFileData* set = loaded.file.FindObject(setName);
            ASSERT_NE(set, nullptr);
            ASSERT_EQ(set->GetTemplateName(), "AnimationSet");
            std::set<std::string> targets;
            // Zero means not known yet. The first track read in the set fixes the length, and
            // every later track, whatever its bone or type, has to end at that same time.
            uint32_t length = 0;
            for (size_t i = 0; i < set->GetChildCount(); ++i)
            {
                const XFileData* animation = set->GetChild(i).data;
                ASSERT_NE(animation, nullptr);
                ASSERT_EQ(animation->GetTemplateName(), "Animation");
                std::string target;
                std::set<uint32_t> types;
                for (size_t j = 0; j < animation->GetChildCount(); ++j)
                {
                    const XFileChild& child = animation->GetChild(j);
                    // The reference child names the frame that this animation moves. Its target is
                    // kept to be matched against the bones once the whole set has been read.
                    if (child.isReference)
                    {
                        EXPECT_NE(FindFrame(loaded.file, child.referenceName), nullptr)
                            << child.referenceName;
                        target = std::string(child.referenceName);
                        continue;
                    }
                    ASSERT_NE(child.data, nullptr);
                    if (child.data->GetTemplateName() != "AnimationKey")
                        continue;
                    // The values are one flat stream: the key type, the number of keys, then for
                    // each key its time, its value count and that many floats. They have to be
                    // read in exactly this order, since every read moves the reader on.
                    XValueReader values = child.data->GetValues();
                    uint32_t type = 0, keys = 0;
                    ASSERT_TRUE(values.ReadUInt32(type) && values.ReadUInt32(keys));
                    types.insert(type);
                    // A start and an end are the least a track needs; with a single key at time 0
                    // the set would have no length.
                    ASSERT_GE(keys, 2u);
                    uint32_t previous = 0;
                    for (uint32_t k = 0; k < keys; ++k)
                    {
                        uint32_t time = 0, count = 0;
                        ASSERT_TRUE(values.ReadUInt32(time) && values.ReadUInt32(count));
                        if (k == 0)
                            EXPECT_EQ(time, 0u);
                        else
                            EXPECT_GT(time, previous);
                        // Each time must be strictly greater than the one before, so keys at 0,
                        // 10, 10 fail at the third. After the loop this holds the track's end
                        // time.
                        previous = time;
                        float v[4] = {};
                        // Type 0 is a rotation with four components; scale (1) and position (2)
                        // have three. The check is fatal because count also bounds the read into
                        // the four-element array.
                        ASSERT_EQ(count, type == 0 ? 4u : 3u);
                        ASSERT_TRUE(values.ReadFloats(v, count));
                        if (type == 0)
                        {
                            EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3], 1.0f, 1e-4f);
                        }
                        for (uint32_t c = 0; c < count; ++c)
                            EXPECT_TRUE(std::isfinite(v[c]));
                    }
                    if (length == 0)
                        length = previous;
                    EXPECT_EQ(previous, length) << target << " type " << type;
                }
                // Demands exactly these three types: a missing track fails, and so does a track of
                // any other type.
                EXPECT_EQ(types, (std::set<uint32_t>{0, 1, 2})) << target;
                targets.insert(target);
            }
            EXPECT_GT(length, 0u);
            // The check runs one way only. Animations may also move frames that carry no weights,
            // but a weighted bone without an animation is an error.
            for (const std::string& bone : bones)
                EXPECT_TRUE(targets.count(bone)) << bone << " not keyed";
        }
    }
}

// Every file of a folder, by its path inside it.
std::map<std::string, std::string> ReadTree(const fs::path& folder)
{
    // Keys are relative to the folder, so the same file gets the same key in both runs although
    // the folders differ.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadAll(entry.path());
    return files;
}

// Two runs write the same bytes: the figures, the test meshes, the scenery,
// the figures' textures and the effects' pictures.
TEST(MeshgenTool, WritesTheSameBytesOnEveryRun)
{
    const struct
    {
        const char* tool;
        const char* mode;
    } runs[] = {{"meshgen", "figures"},
                {"meshgen", "fixtures"},
                {"meshgen", "scenery"},
                {"texgen", "figures"},
                {"texgen", "effects"}};
    for (const auto& run : runs)
    {
        SCOPED_TRACE(std::string(run.tool) + " " + run.mode);
        if (!fs::exists(Tool(run.tool)))
            KORVANTA_SKIP_OR_FAIL(std::string(run.tool) + " not built");
        const std::string tag = std::string(run.tool) + run.mode;
        // The digits keep the two folders apart; with one shared tag the second call would delete
        // the first folder.
        const fs::path first = TempFolder(tag + "1"), second = TempFolder(tag + "2");
        if (!Generate(run.mode, first, run.tool) || !Generate(run.mode, second, run.tool))
            return;
        const std::map<std::string, std::string> a = ReadTree(first), b = ReadTree(second);
        // Two empty trees would compare equal, so a tool that writes nothing has to be caught
        // separately.
        EXPECT_FALSE(a.empty());
        for (const auto& [path, bytes] : a)
        {
            EXPECT_FALSE(bytes.empty()) << path;
            // Fatal, since at() on the next line throws when the path is absent.
            ASSERT_TRUE(b.count(path)) << path;
            // Compared inside EXPECT_TRUE so that a mismatch prints the path and not the binary
            // contents of both files.
            EXPECT_TRUE(bytes == b.at(path)) << path << " differs";
        }
        // Every path of the first run is known to be in the second by now, so equal sizes also
        // rule out extra files in the second.
        EXPECT_EQ(a.size(), b.size());
    }
}

// The hero's body parts and the suffix of each skin tone, by skin index.
const char* const kBodyParts[] = {"HeroHead", "HeroBody", "HeroLegs", "HeroGloves", "HeroBoots"};
// The plain ".dds" is one of the tones, at index 1. The file a material names is therefore itself
// part of the set of five.
const char* const kSkinSuffixes[] = {"_skin4.dds", ".dds", "_skin1.dds", "_skin3.dds", "_skin2.dds"};

// Both tools into one folder, as the build fills the program folder: every
// texture a figure's materials name is a picture in Textures/; the hero's
// body parts are materials of their own, named by the part, each with a file
// per skin tone, and the skin tones differ.
TEST(MeshgenTool, EveryTextureTheFiguresNameIsWritten)
{
    if (!fs::exists(Tool()) || !fs::exists(Tool("texgen")))
        KORVANTA_SKIP_OR_FAIL("meshgen or texgen not built");
    const fs::path folder = TempFolder("content");
    // The second tool writes into the folder the first one filled, and nothing clears it in
    // between, so Objects/ and Textures/ end up side by side.
    if (!Generate("figures", folder) || !Generate("figures", folder, "texgen"))
        return;
    const auto decode = [&](const std::string& name, d3dx::Image& image)
    {
        const std::string bytes = ReadAll(folder / "Textures" / name);
        EXPECT_FALSE(bytes.empty()) << name << " missing";
        // False covers both a missing file and one that does not decode; the check above tells the
        // two apart in the log.
        return !bytes.empty() && d3dx::DecodeImage(bytes.data(), bytes.size(), &image);
    };
    int figures = 0;
    std::set<std::string> heroTextures;
    for (const auto& entry : fs::directory_iterator(folder / "Objects"))
    {
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        ++figures;
        Loaded loaded;
        ASSERT_TRUE(loaded.Load(entry.path())) << loaded.error;
        for (const ExtendedMaterial& material : loaded.materials)
        {
            d3dx::Image image;
            ASSERT_TRUE(decode(material.textureFilename, image)) << material.textureFilename;
            EXPECT_EQ(image.width, 256u);
            EXPECT_EQ(image.height, 256u);
            if (name == "Hero")
                heroTextures.insert(material.textureFilename);
        }
    }
    // The five "figures" rows of the table plus GoblinChief, which has a file but no row. A figure
    // added to the tool changes this number.
    EXPECT_EQ(figures, 6);
    // The expected set is the hero's own texture plus one per body part, six names in all. It is
    // compared for equality at the end, so an extra texture fails just like a missing one.
    std::set<std::string> wanted = {"Hero.dds"};
    for (const char* part : kBodyParts)
    {
        SCOPED_TRACE(part);
        wanted.insert(std::string(part) + ".dds");
        // A set of whole pictures: two tones with identical pixels collapse into one entry, and
        // the size then falls below 5.
        std::set<std::vector<uint8_t>> tones;
        for (const char* suffix : kSkinSuffixes)
        {
            d3dx::Image image;
            ASSERT_TRUE(decode(part + std::string(suffix), image)) << suffix;
            tones.insert(image.pixels);
        }
        EXPECT_EQ(tones.size(), 5u) << "every skin tone its own";
    }
    EXPECT_EQ(heroTextures, wanted);
}

// The boss is the goblin half as big again, and its moves scale with it: the
// hips' keyed positions grow by the same half.
TEST(MeshgenTool, TheChiefIsTheGoblinHalfAgainAsBig)
{
    if (!fs::exists(Tool()))
        KORVANTA_SKIP_OR_FAIL("meshgen not built");
    Outputs outputs;
    Loaded goblin, chief;
    // The zero triangle limits are never looked at, because loading uses only the mode and the
    // name. Both figures come from a single run of the tool.
    if (!outputs.Load({"figures", "Goblin", 0, 0}, goblin) ||
        !outputs.Load({"figures", "GoblinChief", 0, 0}, chief))
        return;
    const auto top = [](const Loaded& loaded)
    {
        const Mesh* mesh = loaded.skin->GetOriginalMesh();
        // Finds the highest vertex above the ground plane; starting at 0 means points below it
        // play no part.
        float y = 0;
        for (uint32_t v = 0; v < mesh->GetNumVertices(); ++v)
            y = std::max(y, mesh->GetPosition(v).y);
        return y;
    };
    // A ratio from 1.4 to 1.6 passes, so with a goblin 1.2 high the chief may be between 1.68 and
    // 1.92.
    EXPECT_NEAR(top(chief) / top(goblin), 1.5f, 0.1f);
    // The lowest hips key of the fall, where the moves reach furthest from the bind pose.
    const auto lowestHips = [](const Loaded& loaded)
    {
        const XFileData* die = loaded.file.FindObject("Die");
        // A start far above any real height. If neither file had a hips track, both would stay at
        // this value and the ratio would be 1, which fails the check below.
        float lowest = 1e9f;
        for (size_t i = 0; die && i < die->GetChildCount(); ++i)
        {
            const XFileData* animation = die->GetChild(i).data;
            // Relies on the frame reference being the animation's first child; the tracks are then
            // read from child 1 onwards.
            if (!animation->GetChildCount() || animation->GetChild(0).referenceName != "Hips")
                continue;
            for (size_t j = 1; j < animation->GetChildCount(); ++j)
            {
                const XFileData* key = animation->GetChild(j).data;
                XValueReader values = key->GetValues();
                uint32_t type = 0, keys = 0;
                // The order matters: the type is read first, and the key count only once the type
                // is known to be 2, the position track. Rotation and scale tracks are passed over.
                if (key->GetTemplateName() != "AnimationKey" || !values.ReadUInt32(type) || type != 2 ||
                    !values.ReadUInt32(keys))
                    continue;
                for (uint32_t k = 0; k < keys; ++k)
                {
                    uint32_t time = 0, count = 0;
                    float v[3] = {};
                    EXPECT_TRUE(values.ReadUInt32(time) && values.ReadUInt32(count) &&
                                values.ReadFloats(v, 3));
                    // The second of the three components is y, the height of the hips.
                    lowest = std::min(lowest, v[1]);
                }
            }
        }
        return lowest;
    };
    // Much tighter than the mesh comparison: keyed positions are expected to scale by the exact
    // factor, so a lowest key of 0.2 for the goblin calls for 0.298 to 0.302 for the chief.
    EXPECT_NEAR(lowestHips(chief) / lowestHips(goblin), 1.5f, 0.01f);
}

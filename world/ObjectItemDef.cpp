/*
 * Reads an object's list entry and its damage stages, then finds the mesh of each stage.
 * ReadHeader and Read take separate texts and do not depend on each other. Resolve must follow
 * Read, since it may add the one stage that an object without a list gets.
 */
#include "world/ObjectItemDef.h"

#include "common/Stream.h"

namespace
{

// A stage's mesh name: a token, unless the block closes here (an empty
// "Meshes" block gives one stage without a name).
void ReadMeshName(Stream& stream, String& meshName)
{
    stream.SkipWhitespace();
    char next = 0;
    // The brace is only peeked at and stays in the stream for the ReadBlockEnd in Read.
    if (stream.PeekBytes(&next, 1) == 1 && next == '}')
        return;
    stream.ReadStringValue(meshName);
}

} // namespace

ObjectItemDef::ObjectItemDef() : WorldItemDef(WorldDefType::Object)
{
    className = "ObjectItem";
}

bool ObjectItemDef::ReadHeader(Stream& stream)
{
    // Set again for each header, since absent keys keep the old values. An entry without a block
    // is therefore listed, as "Uncategorized".
    className = "ObjectItem";
    category = "Uncategorized";
    subCategory = "Uncategorized";
    showInTheList = true;
    if (!stream.ReadBlockBegin())
        return true;
    stream.ReadString("ClassName", className);
    stream.ReadString("Category", category);
    stream.ReadString("SubCategory", subCategory);
    stream.ReadBool("ShowInTheList", showInTheList);
    return stream.ReadBlockEnd();
}

bool ObjectItemDef::Read(Stream& stream)
{
    meshes.Clear(true);
    if (!stream.MatchKeyword("Object") || !stream.ReadBlockBegin())
        return true;
    if (stream.MatchKeyword("Meshes") && stream.ReadBlockBegin())
    {
        do
        {
            ObjectMeshEntry* entry = meshes.AddNew();
            ReadMeshName(stream, entry->meshName);
            stream.ReadInt("Health", entry->health);
        } while (stream.MatchKeyword(","));
        if (!stream.ReadBlockEnd())
            return false;
    }
    return stream.ReadBlockEnd();
}

bool ObjectItemDef::Resolve(WorldDefLookup& world)
{
    // An object "Crate" without stages gets one stage with the mesh "Crate" and the default health
    // of 100.
    if (meshes.IsEmpty())
        meshes.AddNew()->meshName = name;
    for (ObjectMeshEntry& entry : meshes)
    {
        entry.meshDef = world.FindMeshDefinition(entry.meshName);
        if (entry.meshDef == nullptr)
        {
            ReportItemLoadError(String("Object"), name, String("invalid mesh"), entry.meshName);
            return false;
        }
    }
    return true;
}

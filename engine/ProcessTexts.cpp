/*
 * Keeps one process-wide set of texts and reads and writes small text files in the program folder.
 * The folder is looked up on first use and file paths are built from it, so another folder has to
 * be set before the files are touched. LoadInstallationId falls back on the run identifier, so a
 * new installation shares its GUID with the run that created it.
 */
#include "engine/ProcessTexts.h"

#include "common/FileStream.h"
#include "platform/system/FileSystem.h"

#include <cinttypes>
#include <cstdio>

namespace
{

struct ProcessTexts
{
    String programFolder;
    bool programFolderSet = false;
    String runId;
    String installationId;
    String hardwareSpecs;
    String statistics;
};

ProcessTexts& Texts()
{
    // Built on the first call, so it is ready even for code that runs during static
    // initialization.
    static ProcessTexts texts;
    return texts;
}

constexpr int kReadPiece = 255;
constexpr const char* kGuidFile = "Guid.txt";

} // namespace

String BuildWindowTitle()
{
    return String("Korvanta v") + kVersionText + " - (c) 2008 Brellin";
}

const String& GetProgramFolder()
{
    ProcessTexts& texts = Texts();
    if (!texts.programFolderSet)
    {
        texts.programFolder = String(platform::WritableProgramFileFolder().c_str());
        // Asked again while no folder could be had.
        texts.programFolderSet = !texts.programFolder.IsEmpty();
    }
    return texts.programFolder;
}

void SetProgramFolder(const String& folder)
{
    ProcessTexts& texts = Texts();
    texts.programFolder = folder;
    // File names are simply appended to the folder: without the separator, "/tmp/x" and "Guid.txt"
    // would give "/tmp/xGuid.txt".
    if (!folder.IsEmpty() && !folder.EndsWith("/") && !folder.EndsWith("\\"))
        texts.programFolder += "/";
    texts.programFolderSet = !folder.IsEmpty();
}

String GetProgramFilePath(const char* fileName)
{
    return GetProgramFolder() + fileName;
}

String ReadTextFile(const char* fileName)
{
    String text;
    FileStream stream(GetProgramFilePath(fileName), true, false, false);
    if (!stream.OpenRead())
        return text;
    char piece[kReadPiece + 1];
    for (;;)
    {
        // Asks for one byte less than the buffer holds, which leaves room for the terminator.
        const int count = stream.ReadBytes(piece, kReadPiece);
        if (count <= 0)
            break;
        // A text holds no zero byte: the rest of such a piece is dropped.
        piece[count] = 0;
        text += piece;
        // A short piece counts as the end of the file; the length test ends the loop once the text
        // has reached the limit of a String.
        if (count < kReadPiece || text.GetLength() >= String::kMaxLength)
            break;
    }
    stream.Close();
    return text;
}

bool WriteTextFile(const char* fileName, const String& text)
{
    const std::string path = GetProgramFilePath(fileName).c_str();
    return platform::WriteFileReplacing(path, text.c_str(), size_t(text.GetLength()));
}

String FormatGuid(const platform::Guid& guid)
{
    char text[80];
    // Bytes 0x0A and 0x01 print as "a1", so the length varies; the longest text has 37 characters
    // and fits the buffer.
    std::snprintf(text, sizeof text, "{%" PRIx32 "-%x-%x-%x%x%x%x%x%x%x%x}", guid.data1, unsigned(guid.data2),
                  unsigned(guid.data3), unsigned(guid.data4[0]), unsigned(guid.data4[1]), unsigned(guid.data4[2]),
                  unsigned(guid.data4[3]), unsigned(guid.data4[4]), unsigned(guid.data4[5]),
                  unsigned(guid.data4[6]), unsigned(guid.data4[7]));
    return String(text);
}

const String& MakeSessionGuid()
{
    ProcessTexts& texts = Texts();
    if (texts.runId.IsEmpty())
    {
        platform::Guid guid;
        platform::CreateGuid(guid);
        texts.runId = FormatGuid(guid);
    }
    // The reference is to the shared text, so a later SetSessionGuid changes what the caller sees
    // through it.
    return texts.runId;
}

void SetSessionGuid(const String& guid)
{
    Texts().runId = guid;
}

void LoadInstallationId()
{
    ProcessTexts& texts = Texts();
    texts.installationId = ReadTextFile(kGuidFile);
    if (texts.installationId.IsEmpty())
    {
        // A folder that cannot be written keeps the identifier for this run only.
        texts.installationId = MakeSessionGuid();
        WriteTextFile(kGuidFile, texts.installationId);
    }
}

const String& GetInstallationId()
{
    return Texts().installationId;
}

void SetHardwareSpecsText(const String& text)
{
    Texts().hardwareSpecs = text;
}

const String& GetHardwareSpecsText()
{
    return Texts().hardwareSpecs;
}

void SetStatisticsText(const String& text)
{
    Texts().statistics = text;
}

const String& GetStatisticsText()
{
    return Texts().statistics;
}

// The program folder and the run identifier stay set, so file paths can still be built afterwards.
void ReleaseProcessTexts()
{
    ProcessTexts& texts = Texts();
    texts.installationId.Clear();
    texts.hardwareSpecs.Clear();
    texts.statistics.Clear();
}

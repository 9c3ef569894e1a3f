#pragma once
// The process-wide texts of the entry point: the folder of the program's own
// files, the installation identifier ("Guid.txt"), the run identifier (one
// GUID per run), the hardware and statistics texts of the error report, and
// the version texts. GUI thread only.

#include "common/String.h"
#include "platform/system/Guid.h"

// The version of the window title and the fatal-error log, and the shorter
// one the error report sends.
constexpr const char* kVersionText = "1.8.1";
constexpr const char* kReportVersionText = "1.8";

// "Korvanta v1.8.1" and the year and maker.
String BuildWindowTitle();

// Where "Guid.txt", "FatalErrors.log" and "Stats.txt" go, with a trailing
// separator: the program folder when it is writable, else the per-user
// folder; empty when neither can be had. Made on first use.
const String& GetProgramFolder();
// Another folder (tests); an empty text goes back to the default.
void SetProgramFolder(const String& folder);
// The folder followed by the file name.
String GetProgramFilePath(const char* fileName);

// The whole file of the program folder as text; empty when it is missing or
// empty (or unreadable).
String ReadTextFile(const char* fileName);
// Replaces the file of the program folder by the text (without terminator);
// false when it cannot be written.
bool WriteTextFile(const char* fileName, const String& text);

// "{%x-%x-%x-%x%x%x%x%x%x%x%x}": the 32-bit field, the two 16-bit fields,
// then each byte of the last field, none with leading zeros.
String FormatGuid(const platform::Guid& guid);
// The run identifier, made on the first call.
const String& MakeSessionGuid();
// Replaces the run identifier (a loaded game brings its own; empty: made anew on next use).
void SetSessionGuid(const String& guid);

// Reads "Guid.txt"; when it is empty or missing, the run identifier becomes
// the installation identifier and is written there.
void LoadInstallationId();
const String& GetInstallationId();

// Copies kept for the error report.
void SetHardwareSpecsText(const String& text);
const String& GetHardwareSpecsText();
void SetStatisticsText(const String& text);
const String& GetStatisticsText();
// Frees the identifier, hardware and statistics texts (end of the process).
void ReleaseProcessTexts();

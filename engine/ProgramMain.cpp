/*
 * Runs the process from setup through the window's loop to shutdown, with folder, identifier and
 * fault handlers in place before the window exists.
 */
#include "engine/ProgramMain.h"

#include "common/Errors.h"
#include "common/Memory.h"
#include "engine/EngineWindow.h"
#include "engine/FatalError.h"
#include "engine/ProcessTexts.h"

int RunProgram(WindowGame& game, std::unique_ptr<MainWindow> window,
               const std::function<void()>& refreshHardwareSpecs)
{
    auto refresh = [&]
    {
        if (refreshHardwareSpecs)
            refreshHardwareSpecs();
    };
    SetMemoryPooling(false);
    int exitCode = -1;
    MarkMainThread();
    GetProgramFolder();
    refresh();
    LoadInstallationId();
    InstallFatalErrorHandlers();
    try
    {
        // Scoped to the try block, so the window is destroyed before the texts are released and
        // the memory layer shuts down.
        EngineWindow engineWindow(BuildWindowTitle(), &game, std::move(window));
        const bool ready = engineWindow.Init();
        refresh();
        if (ready)
            exitCode = engineWindow.Run();
    }
    catch (const RaisedError& error)
    {
        refresh();
        ReportFatalError(error.GetText(), 0, nullptr);
    }
    ReleaseProcessTexts();
    MemoryShutdown();
    return exitCode;
}

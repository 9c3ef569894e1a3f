#pragma once
// The process's run from start to end: the process-wide texts, the fault
// handlers, the one EngineWindow with its loop, and the fatal-error path for
// any error raised on the way.

#include "engine/MainWindow.h"
#include "engine/WindowGame.h"

#include <functional>
#include <memory>

// Runs the game in its window (the platform's SDL window when none is
// given) and answers the exit code: the loop's quit code, or -1 when the
// game's Init answered false. A raised error ends the process in
// ReportFatalError. `refreshHardwareSpecs` (none: skipped) renews the
// hardware text before the window and after its Init.
int RunProgram(WindowGame& game, std::unique_ptr<MainWindow> window = nullptr,
               const std::function<void()>& refreshHardwareSpecs = nullptr);

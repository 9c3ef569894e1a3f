// Counts the frames the game presents. Loaded into the game under test with
// LD_PRELOAD, it passes every buffer swap on to SDL and, about once a second,
// rewrites the file named by KORVANTA_FRAME_COUNT with "<frames> <seconds>"
// (frames presented so far, seconds since the first one), so that a harness
// can take the frame rate over any stretch of play from two readings.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace
{
using Clock = std::chrono::steady_clock;
using Swap = void (*)(void*);

Swap next = nullptr;
long frames = 0;
Clock::time_point first;
Clock::time_point lastWrite;

void Write(Clock::time_point now)
{
    const char* path = std::getenv("KORVANTA_FRAME_COUNT");
    if (path == nullptr)
        return;
    char temporary[4096];
    std::snprintf(temporary, sizeof temporary, "%s.part", path);
    if (std::FILE* file = std::fopen(temporary, "w"))
    {
        std::fprintf(file, "%ld %.3f\n", frames, std::chrono::duration<double>(now - first).count());
        std::fclose(file);
        std::rename(temporary, path);
    }
}
} // namespace

extern "C" void SDL_GL_SwapWindow(void* window)
{
    if (next == nullptr)
        next = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    next(window);
    const Clock::time_point now = Clock::now();
    if (frames++ == 0)
        first = lastWrite = now;
    if (now - lastWrite >= std::chrono::milliseconds(500))
    {
        lastWrite = now;
        Write(now);
    }
}

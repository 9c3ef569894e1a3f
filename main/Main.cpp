#include <cstdio>

// The framework does not exist yet: say what the build holds and leave.
int main()
{
    std::fputs("Korvanta: the core library, the platform layer and the first half of the media engine are built; "
               "the game itself (world, forms, framework, battles) is not yet.\n", stderr);
    return 0;
}

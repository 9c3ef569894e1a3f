#include <cstdio>

// The framework does not exist yet: say what the build holds and leave.
int main()
{
    std::fputs("Korvanta: the core library is built; the game window and battles are not yet.\n", stderr);
    return 0;
}

// Links the core library from outside the tree and uses one of its types.
#include "common/String.h"

#include <cstdio>

int main()
{
    String text("subproject");
    std::printf("%s\n", text.c_str());
    return text.GetLength() == 10 ? 0 : 1;
}

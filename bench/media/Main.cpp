// Runs every benchmark of this folder and prints each "ours" to "reference" ratio.
#include "bench/RatioReporter.h"

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv);
}

#!/usr/bin/env bash
# Builds Korvanta (Release) and starts it from the build's program folder.
set -euo pipefail
cd "$(dirname "$0")"
./tools/bootstrap.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# Everything: the program and the content the build makes (fonts, pictures, figures, sounds).
cmake --build build/release
cd build/release/bin
exec ./korvanta "$@"

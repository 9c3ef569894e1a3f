#!/usr/bin/env bash
# Builds Korvanta (Release) and starts it from the build's program folder.
set -euo pipefail
cd "$(dirname "$0")"
./tools/bootstrap.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target korvanta content
cd build/release/bin
exec ./korvanta "$@"

#!/usr/bin/env bash
# Builds and runs every test: the unit, headless and whole-program tests, the
# tree as another project's subdirectory, then the unit tests again under the
# address and undefined-behaviour sanitizers, the tests of the threaded parts
# under the thread sanitizer, then each fuzz target for a short, bounded time
# (when clang is present).
# Exits non-zero on any failure; the last line is ctest's summary of the main run.
set -uo pipefail
cd "$(dirname "$0")"
./tools/bootstrap.sh || exit 1

# A test that cannot do its work (no GL context, no audio driver) fails here
# instead of skipping into a green summary.
export KORVANTA_FAIL_ON_SKIP=1

jobs=$(nproc)
status=0
logs=build/logs
mkdir -p "$logs"

step() { echo "== $*" >&2; }

step "main build with tests"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANTA_TESTS=ON >"$logs/configure-test.txt" \
  || { cat "$logs/configure-test.txt"; exit 1; }
cmake --build build/test -j "$jobs" || exit 1
(cd build/test && ctest --output-on-failure -j "$jobs" --timeout 300) 2>&1 | tee "$logs/ctest-main.txt"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
skipped=$(grep -c -E '\*\*\*?Skipped|Not Run' "$logs/ctest-main.txt" || true)
echo "  ctest-main: $skipped tests skipped" >&2
[ "$skipped" -eq 0 ] || status=1

# ---- content linter (its own step) ----
# The program folder's definitions (the copied content and the generated fonts
# and figures) read with the game's own readers; a folder with a broken
# World.def must fail it, so that a green run means the linter looked.
step "content linter on the program folder"
if build/test/tools/deflint build/test/bin >"$logs/deflint.txt" 2>&1; then
  sed "s|^|  |" "$logs/deflint.txt" >&2
else
  cat "$logs/deflint.txt"; status=1
fi
broken=$(mktemp -d)
mkdir -p "$broken/Defs" "$broken/Languages"
printf 'Meshes\n{\n   Crate { DebugScale = 2 ShowShadow = false }\n}\n' >"$broken/Defs/World.def"
: >"$broken/Languages/Strings.def"
if build/test/tools/deflint "$broken" >"$logs/deflint-broken.txt" 2>&1; then
  echo "  deflint: passed a broken World.def" >&2; cat "$logs/deflint-broken.txt"; status=1
elif ! grep -q '^Defs/World.def:3: key out of order' "$logs/deflint-broken.txt"; then
  echo "  deflint: a broken World.def was not reported at its line" >&2; cat "$logs/deflint-broken.txt"; status=1
fi
rm -rf "$broken"
# ---- end of the content linter ----

step "the tree as another project's subdirectory"
if cmake -S tests/subproject -B build/subproject -G Ninja -DCMAKE_BUILD_TYPE=Release >"$logs/configure-subproject.txt" 2>&1 \
   && cmake --build build/subproject -j "$jobs" --target outer >"$logs/build-subproject.txt" 2>&1 \
   && build/subproject/outer >/dev/null; then
  echo "  subproject: built and ran" >&2
else
  tail -n 40 "$logs/configure-subproject.txt" "$logs/build-subproject.txt" 2>/dev/null; status=1
fi

step "sanitizer build of the unit tests"
if cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANTA_TESTS=ON -DKORVANTA_SANITIZE=ON >"$logs/configure-asan.txt" \
   && cmake --build build/asan -j "$jobs" >"$logs/build-asan.txt" 2>&1; then
  # Tests that open a GL context or an SDL device run without leak checking:
  # the system's GL driver keeps allocations for the life of the process.
  display='^Gl|/Gl( |$)|^WindowTest\.|^WindowKeyStateTest\.|^SoundDeviceDisk|^GameEngineTest\.FullScreen'
  (cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     ctest --output-on-failure -j "$jobs" -L unit -E "$display" --timeout 600) >"$logs/ctest-asan.txt" 2>&1 \
    || { tail -n 100 "$logs/ctest-asan.txt"; status=1; }
  grep -E "[0-9]+% tests passed" "$logs/ctest-asan.txt" | sed "s|^|  ctest-asan: |" >&2 || true
  (cd build/asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
     ctest --output-on-failure -j "$jobs" -L unit -R "$display" --timeout 600) >"$logs/ctest-asan-display.txt" 2>&1 \
    || { tail -n 100 "$logs/ctest-asan-display.txt"; status=1; }
  grep -E "[0-9]+% tests passed" "$logs/ctest-asan-display.txt" | sed "s|^|  ctest-asan-display: |" >&2 || true
else
  tail -n 60 "$logs/build-asan.txt"; status=1
fi

step "thread-sanitizer build of the threaded parts' tests"
threaded='^(EventTest|EventWaitTest|Errors|Random|Sound|Memory|CriticalSection)'
if cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANTA_TESTS=ON -DKORVANTA_TSAN=ON >"$logs/configure-tsan.txt" \
   && cmake --build build/tsan -j "$jobs" --target tests_common tests_media sfxsynth >"$logs/build-tsan.txt" 2>&1; then
  (cd build/tsan && TSAN_OPTIONS=halt_on_error=1:allocator_may_return_null=1 \
     ctest --output-on-failure -j "$jobs" -R "$threaded" --timeout 600) >"$logs/ctest-tsan.txt" 2>&1 \
    || { tail -n 100 "$logs/ctest-tsan.txt"; status=1; }
  grep -E "[0-9]+% tests passed" "$logs/ctest-tsan.txt" | sed "s|^|  ctest-tsan: |" >&2 || true
else
  tail -n 60 "$logs/build-tsan.txt"; status=1
fi

if command -v clang++ >/dev/null 2>&1 && ls fuzz/*.cpp >/dev/null 2>&1; then
  step "fuzz targets, ${KORVANTA_FUZZ_SECONDS:-15} s each"
  if CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANTA_FUZZ=ON \
       -DKORVANTA_FUZZ_SECONDS="${KORVANTA_FUZZ_SECONDS:-15}" >"$logs/configure-fuzz.txt" \
     && cmake --build build/fuzz -j "$jobs" >"$logs/build-fuzz.txt" 2>&1; then
    (cd build/fuzz && ctest --output-on-failure -j "$jobs" -L fuzz --timeout 600) >"$logs/ctest-fuzz.txt" 2>&1 \
      || { tail -n 100 "$logs/ctest-fuzz.txt"; status=1; }
    grep -E "[0-9]+% tests passed" "$logs/ctest-fuzz.txt" | sed "s|^|  ctest-fuzz: |" >&2 || true
  else
    tail -n 60 "$logs/build-fuzz.txt"; status=1
  fi
fi

[ $status -eq 0 ] || echo "test.sh: a sanitizer or fuzz step failed (see above and $logs/)" >&2
grep -E '[0-9]+% tests passed' "$logs/ctest-main.txt" | tail -n 1
exit $status

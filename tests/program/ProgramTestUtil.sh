# Helpers of the whole-program tests (sourced).

# Pixels that may differ from a reference (1% of 800x600), each by more than
# the fuzz: font rasterisation and blending differ a little between Mesa builds.
tolerance_pixels=4800
fuzz="8%"
# Pictures of a failed comparison are kept here for a look.
keep_dir=${KORVANTA_PROGRAM_TEST_OUTPUT:-$PWD}

now() { date +%s%N; }
elapsed_ms() { echo $((($(now) - $1) / 1000000)); }

# A copy of the program folder to run in: the executable and the definitions
# copied (the game writes beside its executable and the tests edit Defs), the
# larger folders linked. Removed on exit.
make_program_copy() {
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cp "$1/korvanta" "$work/"
    cp -r "$1/Defs" "$1/Languages" "$work/"
    for folder in Objects Textures Sounds Maps; do
        [[ -d $1/$folder ]] && ln -s "$(cd "$1/$folder" && pwd)" "$work/$folder"
    done
    rm -f "$work/Guid.txt" "$work/FatalErrors.log"
    # The per-user folder (profiles, saves, preferences) in the copy too.
    export XDG_DATA_HOME=$work/data
}

mean_brightness() { convert "$1" -format "%[fx:int(mean*1000)]" info: 2>/dev/null || echo 0; }

# Pixels differing by more than the fuzz (a large number when the pictures
# cannot be compared).
differing_pixels() {
    local n
    n=$(compare -metric AE -fuzz "$fuzz" "$1" "$2" null: 2>&1 >/dev/null)
    [[ $n =~ ^[0-9]+$ ]] && echo "$n" || echo 999999999
}

peak_resident_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }

# True when the process ended within the seconds given.
wait_for_exit() {
    local deadline=$((SECONDS + $2))
    while kill -0 "$1" 2>/dev/null; do
        ((SECONDS >= deadline)) && return 1
        sleep 0.1
    done
    return 0
}

# Waits up to 10 s for the process to end with the exit code given; on a
# failure says so (after `what`), ends a process that hangs and answers false.
expect_exit() {
    local pid=$1 expected=$2 what=$3 code
    if ! wait_for_exit "$pid" 10; then
        echo "FAIL: the game did not end $what"
        kill "$pid" 2>/dev/null
        return 1
    fi
    wait "$pid"
    code=$?
    if ((code != expected)); then
        echo "FAIL: exit code $code $what, not $expected"
        [[ -n ${work:-} ]] && cat "$work/stderr"
        return 1
    fi
    return 0
}

# Says FAIL with the log when the game logged a fatal error; answers false then.
no_fatal_error() {
    [[ -s $work/FatalErrors.log ]] || return 0
    echo "FAIL: a fatal error was logged:"
    cat "$work/FatalErrors.log"
    return 1
}

#!/usr/bin/env bash
# The real game under a virtual display: it starts on the bundled content and
# shows the main menu within 10 seconds, the screen then matches the kept
# reference picture within a tolerance, and Alt+F4 ends it with exit code 0.
# Prints the time from the process start to the first frame of the menu and
# to the menu fully shown, and the peak resident memory at the menu (also
# kept in MainMenu-figures.txt beside the failure pictures).
#
#   MainMenuTest.sh <program folder> <reference.png> [--write-reference]
#
# Run inside xvfb-run with an 800x600 screen. With --write-reference the
# picture is written once, on purpose: look at it before committing it.
set -u
program=$1
reference=$2
mode=${3:-check}

# shellcheck source=ProgramTestUtil.sh
source "$(dirname "$0")/ProgramTestUtil.sh"
make_program_copy "$program"
# A per-user folder of its own with one hero in it, so that the menu greets
# the hero instead of asking for a name.
mkdir -p "$XDG_DATA_HOME/Brellin/Korvanta"
: >"$XDG_DATA_HOME/Brellin/Korvanta/Tester.save"

# The pointer off every button, so that nothing is highlighted (again once
# the window shows: a pointer that did not move gives it no mouse message).
xdotool mousemove 3 3
start=$(now)
SDL_AUDIODRIVER=dummy "$work/korvanta" 2>"$work/stderr" &
pid=$!

first_frame=""
shown=""
differing=""
while (($(elapsed_ms "$start") < 10000)) && kill -0 "$pid" 2>/dev/null; do
    import -window root "$work/shot.png" 2>/dev/null || continue
    if [[ -z $first_frame ]] && [[ $(mean_brightness "$work/shot.png") != 0 ]]; then
        first_frame=$(elapsed_ms "$start")
        xdotool mousemove 4 4
    fi
    # Nothing drawn yet: the screen is still black.
    [[ -z $first_frame ]] && continue
    if [[ $mode == --write-reference ]]; then
        if (($(elapsed_ms "$start") > first_frame + 2000)); then
            cp "$work/shot.png" "$reference"
            echo "reference written: $reference"
            shown=$(elapsed_ms "$start")
            break
        fi
        continue
    fi
    differing=$(differing_pixels "$work/shot.png" "$reference")
    if ((differing <= tolerance_pixels)); then
        shown=$(elapsed_ms "$start")
        break
    fi
    sleep 0.05
done

status=0
if [[ -z $shown ]]; then
    echo "FAIL: the main menu was not shown within 10 s (last picture: $differing pixels differ; see $keep_dir)"
    mkdir -p "$keep_dir" && cp "$work/shot.png" "$keep_dir/MainMenu-actual.png" 2>/dev/null
    status=1
else
    {
        echo "start-up to the first frame of the main menu: $first_frame ms"
        echo "start-up to the main menu fully shown: $shown ms"
        echo "peak resident memory at the main menu: $(peak_resident_kb "$pid") kB"
    } | tee "$keep_dir/MainMenu-figures.txt"
fi

xdotool key alt+F4
expect_exit "$pid" 0 "after Alt+F4" || status=1
no_fatal_error || status=1
((status == 0)) && echo "PASS"
exit $status

#!/usr/bin/env bash
# The real game under a virtual display with a per-user folder of its own:
# the first start asks for a hero's name, a typed name is taken (its save and
# preferences appear) and the main menu greets it; the options change the
# music volume, which is in the preferences and still there after a restart;
# a second hero can be made and the first chosen again.
#
#   ProfilesTest.sh <program folder>
#
# Run inside xvfb-run with an 800x600 screen.
set -u
program=$1
fixtures=$(cd "$(dirname "$0")/../fixtures/program" && pwd)

# shellcheck source=ProgramTestUtil.sh
source "$(dirname "$0")/ProgramTestUtil.sh"
make_program_copy "$program"
profiles=$XDG_DATA_HOME/Brellin/Korvanta
status=0

fail() {
    echo "FAIL: $1"
    mkdir -p "$keep_dir" && import -window root "$keep_dir/Profiles-actual.png" 2>/dev/null
    status=1
}

# Starts the game and waits until something is drawn and the fades are over.
start_game() {
    xdotool mousemove 3 3
    SDL_AUDIODRIVER=dummy "$work/korvanta" 2>>"$work/stderr" &
    pid=$!
    local start
    start=$(now)
    while (($(elapsed_ms "$start") < 10000)) && kill -0 "$pid" 2>/dev/null; do
        import -window root "$work/shot.png" 2>/dev/null || continue
        [[ $(mean_brightness "$work/shot.png") != 0 ]] && break
        sleep 0.05
    done
    sleep 3
}

stop_game() {
    xdotool key alt+F4
    expect_exit "$pid" 0 "after Alt+F4" || status=1
}

# Clicks at a client point (the window fills the 800x600 screen).
click() {
    xdotool mousemove "$1" "$2" && sleep 0.3 && xdotool click 1 && sleep 1.5
}

# Whether the greeting line shows the hero of the reference picture, within
# 8 s (the machine may be busy).
greets() {
    local start
    start=$(now)
    while (($(elapsed_ms "$start") < 8000)); do
        import -window root "$work/shot.png" 2>/dev/null
        convert "$work/shot.png" -crop 400x28+200+110 +repage "$work/greeting.png" 2>/dev/null
        (($(differing_pixels "$work/greeting.png" "$fixtures/Greeting-$1.png") <= 150)) && return 0
        sleep 0.2
    done
    return 1
}

# Whether the file appears within 8 s.
appears() {
    local start
    start=$(now)
    while (($(elapsed_ms "$start") < 8000)); do
        [[ -f $1 ]] && return 0
        sleep 0.2
    done
    return 1
}

# The value of a key of a plain preferences file.
pref() { sed -n "s/^ *$2 *= *\([^ ]*\).*/\1/p" "$1" | head -n 1; }

# First start: nobody yet, so the name is asked for.
start_game
for _ in $(seq 20); do xdotool key BackSpace; done
xdotool type --delay 80 "Tester"
xdotool key Return
appears "$profiles/Tester.save" || fail "no save was written for the typed name"
[[ -f $profiles/Tester.prefs ]] || fail "no preferences were written for the typed name"
greets Tester || fail "the main menu does not greet the new hero"

# The options (the town's menu, on the right): the music slider's thumb (at
# 0.8) dragged to the left.
click 688 204
xdotool mousemove 540 208 mousedown 1 && sleep 0.3
xdotool mousemove 480 208 && sleep 0.3 && xdotool mousemove 420 208 && sleep 0.3 && xdotool mouseup 1
sleep 1
music=$(pref "$profiles/Tester.prefs" MusicVolume)
click 400 452 # Done
stop_game
[[ -n $music ]] || fail "the preferences hold no music volume"
[[ $music != "0.800000" && $music != "0.8" ]] || fail "the music volume did not change ($music)"

# After a restart the hero is greeted and the volume chosen is the game's.
start_game
greets Tester || fail "after a restart the main menu does not greet the hero"
# Muting writes the preferences from what the game holds.
click 688 204
click 224 328
click 400 452
muted=$(pref "$profiles/Tester.prefs" SoundMute)
[[ $muted == 1 || $muted == true || $muted == TRUE ]] || fail "muting did not reach the preferences ($muted)"
again=$(pref "$profiles/Tester.prefs" MusicVolume)
[[ $again == "$music" ]] || fail "the music volume was not kept after a restart ($music, then $again)"
# A second hero, from the heroes screen; then the first chosen again.
click 688 148
click 224 396
for _ in $(seq 20); do xdotool key BackSpace; done
xdotool type --delay 80 "Second"
xdotool key Return
appears "$profiles/Second.save" || fail "no save was written for the second hero"
sleep 3
greets Tester && fail "the main menu still greets the first hero"
click 688 148
click 264 228 # the second row: Second, Tester
click 384 476 # Done
sleep 2
greets Tester || fail "choosing the first hero again does not greet it"
stop_game

no_fatal_error || status=1
((status == 0)) && echo "PASS"
exit $status

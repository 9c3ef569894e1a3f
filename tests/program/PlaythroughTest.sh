#!/usr/bin/env bash
# The real game played under a virtual display from its first start: a hero
# is made, the town's quest leads through the first chapter's story into its
# tutorial battle, which is played to victory by reading the board off the
# screen and clicking the best move; "Continue" saves; the game is closed and
# started again, the saved game continued, and the progress is found on the
# city map. The battle, the victory form, the city map and the barber are
# compared with kept reference pictures within a tolerance. Prints the frame
# rate of the battle (frames counted by a preloaded swap counter) and the
# game's peak resident memory.
#
#   PlaythroughTest.sh <program folder> <frame counter library> [--write-reference]
#
# Run inside xvfb-run with an 800x600 screen. With --write-reference the
# pictures are written once, on purpose: look at them before committing them.
set -u
program=$1
counter=$2
mode=${3:-check}
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$(cd "$here/../fixtures/program" && pwd)

# shellcheck source=ProgramTestUtil.sh
source "$here/ProgramTestUtil.sh"
make_program_copy "$program"
profiles=$XDG_DATA_HOME/Brellin/Korvanta
defs=$work/Defs/Game.def
frames=$work/frames.txt
status=0
peak=0
moves=0

fail() {
    echo "FAIL: $1"
    mkdir -p "$keep_dir" && import -window root "$keep_dir/Playthrough-actual.png" 2>/dev/null
    status=1
}

# The centre of a form's control, from the definitions.
at() { python3 "$here/form_rect.py" "$defs" "$1" "$2"; }

click_at() {
    xdotool mousemove "$1" "$2" && sleep 0.2 && xdotool click 1
}
# Clicks a form's control and gives the game time to answer.
press() {
    local xy
    xy=$(at "$1" "$2") || { fail "no control $2 on $1"; return 1; }
    # shellcheck disable=SC2086
    click_at $xy
    sleep "${3:-2}"
}

note_peak() {
    local kb
    kb=$(peak_resident_kb "$pid")
    [[ -n $kb ]] && ((kb > peak)) && peak=$kb
}

start_game() {
    xdotool mousemove 3 3
    KORVANTA_FRAME_COUNT=$frames LD_PRELOAD=$counter SDL_AUDIODRIVER=dummy "$work/korvanta" 2>>"$work/stderr" &
    pid=$!
    local start
    start=$(now)
    while (($(elapsed_ms "$start") < 15000)) && kill -0 "$pid" 2>/dev/null; do
        import -window root "$work/shot.png" 2>/dev/null || continue
        [[ $(mean_brightness "$work/shot.png") != 0 ]] && break
        sleep 0.1
    done
    sleep 4
}

stop_game() {
    note_peak
    xdotool key alt+F4
    expect_exit "$pid" 0 "after Alt+F4" || status=1
}

# Compares the screen (or the picture given) with a kept reference, or writes it.
matches() {
    local name=$1 allowed=${2:-$tolerance_pixels} shot=${3:-}
    if [[ -z $shot ]]; then
        shot=$work/$name.png
        import -window root "$shot" 2>/dev/null
    fi
    if [[ $mode == --write-reference ]]; then
        cp "$shot" "$fixtures/$name.png"
        echo "wrote $fixtures/$name.png"
        return 0
    fi
    local n
    n=$(differing_pixels "$shot" "$fixtures/$name.png")
    if ((n > allowed)); then
        mkdir -p "$keep_dir" && cp "$shot" "$keep_dir/$name-actual.png"
        echo "  $name: $n pixels differ (allowed $allowed)"
        return 1
    fi
    return 0
}

# Waits until the file exists (8 s at most).
appears() {
    local start
    start=$(now)
    while (($(elapsed_ms "$start") < 8000)); do
        [[ -f $1 ]] && return 0
        sleep 0.2
    done
    return 1
}

read_frames() { cat "$frames" 2>/dev/null || echo "0 0"; }

# A spot of the battle screen where a click reaches no button and no cell:
# it closes a tutorial hint (any click does) and does nothing otherwise.
neutral=${PLAYTHROUGH_NEUTRAL:-"400 590"}

# The board's square of a picture, for telling a resting board from one in play.
board_area() { convert "$1" -crop 400x400+200+100 +repage "$2" 2>/dev/null; }

# Plays the battle on screen until a result form covers the board: waits for
# the board to rest (two pictures in a row alike), reads it, clicks the best
# move. Answers false after the time given without a result.
play_battle() {
    local limit=$1 start nones=0 move
    start=$(now)
    : >"$work/board-last.png"
    while (($(elapsed_ms "$start") < limit * 1000)) && kill -0 "$pid" 2>/dev/null; do
        # shellcheck disable=SC2086
        click_at $neutral
        sleep 0.4
        import -window root "$work/board.png" 2>/dev/null || continue
        board_area "$work/board.png" "$work/board-now.png"
        if (($(differing_pixels "$work/board-now.png" "$work/board-last.png") > 2500)); then
            mv "$work/board-now.png" "$work/board-last.png"
            continue
        fi
        move=$(python3 "$here/board_reader.py" "$work/board.png")
        if [[ $move == none ]]; then
            ((++nones >= 4)) && return 0
            sleep 1
            continue
        fi
        nones=0
        read -r x1 y1 x2 y2 <<<"$move"
        click_at "$x1" "$y1"
        sleep 0.2
        click_at "$x2" "$y2"
        ((++moves))
        sleep 1
        : >"$work/board-last.png"
        note_peak
    done
    return 1
}

# The title of a result form against the victory reference's title.
is_victory() {
    convert "$1" -crop 460x44+170+118 +repage "$work/title.png" 2>/dev/null
    convert "$fixtures/Victory.png" -crop 460x44+170+118 +repage "$work/title-ref.png" 2>/dev/null
    (($(differing_pixels "$work/title.png" "$work/title-ref.png") <= 300))
}

# ---- first start: a hero is made and the town greets it
start_game
for _ in $(seq 20); do xdotool key BackSpace; done
xdotool type --delay 80 "Tester"
xdotool key Return
appears "$profiles/Tester.save" || fail "no save was written for the new hero"
sleep 4

# ---- the quest: the story, then the first chapter's battle
press MainMenu PlayQuest 5
press StoryChapter1 PlayQuest 8
# The tutorial board before the first move, the first hint over it.
matches Battle $((tolerance_pixels * 3)) || fail "the battle does not look like its reference"
before=$(read_frames)
won=0
for _ in 1 2 3; do
    play_battle 300 || { fail "no result form within 300 s of play"; break; }
    sleep 4 # the numbers count up
    import -window root "$work/result.png" 2>/dev/null
    if [[ $mode == --write-reference ]] || is_victory "$work/result.png"; then
        won=1
        break
    fi
    echo "  the battle was lost; playing it again"
    press Defeat Continue 8
done
after=$(read_frames)
read -r f0 t0 <<<"$before"
read -r f1 t1 <<<"$after"
fps=$(awk -v f="$((f1 - f0))" -v t0="$t0" -v t1="$t1" 'BEGIN { d = t1 - t0; printf "%.1f", (d > 0 ? f / d : 0) }')
echo "battle frame rate: $fps frames per second ($moves moves played)"
((won)) || fail "the battle was not won"
matches Victory $((tolerance_pixels * 3)) "$work/result.png" || fail "the victory form does not look like its reference"
press Victory Continue 6
stop_game

# ---- started again: the saved game continues, the map shows the progress
start_game
press ContinueGame Yes 8
xdotool key Escape
sleep 2
press Menu MainMenu 6
press MainMenu Map1 5
# The map's two first-visit hints go, each with a click beside the cities.
for _ in 1 2; do
    # shellcheck disable=SC2086
    click_at $neutral
    sleep 2
done
matches Map $((tolerance_pixels * 2)) || fail "the city map does not look like its reference"
press Map MainMenu 5
press MainMenu Barber1 5
matches Barber || fail "the barber does not look like its reference"
stop_game

no_fatal_error || status=1
echo "peak resident memory: $((peak / 1024)) MB"
((status == 0)) && echo "PASS"
exit $status

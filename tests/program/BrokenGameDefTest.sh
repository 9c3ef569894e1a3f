#!/usr/bin/env bash
# The real game under a virtual display with a Game.def edited after the
# build: the integrity check refuses it before reading anything (its text
# names the World.def stream), the definition error box is shown and written
# to standard error, and once the box is closed the process ends with the
# definition error's exit code -1. No fatal-error line is logged for it.
#
#   BrokenGameDefTest.sh <program folder>
set -u
program=$1

# shellcheck source=ProgramTestUtil.sh
source "$(dirname "$0")/ProgramTestUtil.sh"
make_program_copy "$program"
printf 'Levels {\n' >>"$work/Defs/Game.def"

SDL_AUDIODRIVER=dummy "$work/korvanta" 2>"$work/stderr" &
pid=$!

status=0
# SDL draws its box with the X server's core fonts; where they are missing the
# box fails and only its standard-error copy remains. A box that shows is
# answered with Return (its default button).
box=$(timeout 5 xdotool search --sync --name '^Error$' 2>/dev/null | head -n 1)
if [[ -n $box ]]; then
    xdotool windowfocus --sync "$box" 2>/dev/null
    xdotool key --window "$box" Return
fi
# The definition error's exit code -1.
expect_exit "$pid" 255 "after the definition error" || status=1
if ! grep -q '^Error: Invalid Game Definition in .*/Defs/World.def - error ' "$work/stderr"; then
    echo "FAIL: the definition error is not in the log:"
    cat "$work/stderr"
    status=1
fi
if [[ -e $work/FatalErrors.log ]]; then
    echo "FAIL: the definition error wrote a fatal-error line"
    status=1
fi
((status == 0)) && echo "PASS"
exit $status

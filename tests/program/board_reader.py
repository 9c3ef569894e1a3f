#!/usr/bin/env python3
"""Reads the battle board off a screenshot and proposes a move.

    board_reader.py <screenshot> [--dump]

Prints "x1 y1 x2 y2" (the two cells to click, in window pixels) for the best
move found, or "none" when fewer than 56 of the 64 cells read as icons (a form
covers the board, or the board is not shown). With --dump prints the board.

The icon kinds are told apart by hue: sword and life are both red, the sword's
disc is filled at the top where the heart has its notch.
"""
import subprocess
import sys
import colorsys

FIRST_X, FIRST_Y, STEP, COUNT = 225, 125, 50, 8
SWORD, LIFE, GOLD, XP, SHIELD, ENERGY, MANA = "S", "L", "G", "X", "D", "E", "M"


def read_rgb(path):
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, check=True).stdout.split()
    return int(size[0]), int(size[1]), data


def pixel(image, x, y):
    w, _, data = image
    i = (y * w + x) * 3
    return data[i], data[i + 1], data[i + 2]


def hsv(rgb):
    return colorsys.rgb_to_hsv(rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0)


def classify(image, cx, cy):
    counts = {}
    for dy in range(-16, 17, 2):
        for dx in range(-16, 17, 2):
            if dx * dx + dy * dy > 17 * 17:
                continue
            h, s, v = hsv(pixel(image, cx + dx, cy + dy))
            if s < 0.45 or v < 0.35:
                continue
            deg = h * 360.0
            if deg >= 340 or deg < 18:
                kind = "red"
            elif deg < 42:
                kind = ENERGY
            elif deg < 70:
                kind = GOLD
            elif 150 <= deg < 195:
                kind = SHIELD
            elif 195 <= deg < 250:
                kind = MANA
            elif 250 <= deg < 320:
                kind = XP
            else:
                continue
            counts[kind] = counts.get(kind, 0) + 1
    if not counts:
        return None
    kind, n = max(counts.items(), key=lambda item: item[1])
    if n < 12:
        return None
    if kind == "red":
        # The heart's notch: dark above the centre where the disc is red.
        top = [hsv(pixel(image, cx + dx, cy - 13)) for dx in (-1, 0, 1)]
        red_top = sum(1 for h, s, v in top if s > 0.45 and v > 0.35 and (h * 360 >= 340 or h * 360 < 18))
        return SWORD if red_top >= 2 else LIFE
    return kind


def read_board(image):
    return [[classify(image, FIRST_X + STEP * i, FIRST_Y + STEP * j) for i in range(COUNT)] for j in range(COUNT)]


def runs(board):
    """The kinds and lengths of the runs of three or more."""
    found = []
    for j in range(COUNT):
        for i in range(COUNT):
            k = board[j][i]
            if k is None:
                continue
            if i == 0 or board[j][i - 1] != k:
                n = 1
                while i + n < COUNT and board[j][i + n] == k:
                    n += 1
                if n >= 3:
                    found.append((k, n))
            if j == 0 or board[j - 1][i] != k:
                n = 1
                while j + n < COUNT and board[j + n][i] == k:
                    n += 1
                if n >= 3:
                    found.append((k, n))
    return found


def score(found):
    """Swords strike; a run of four or more also gives another move."""
    value = 0
    for kind, n in found:
        value += (100 if kind == SWORD else 10) * n
        if n >= 4:
            value += 150
    return value


def best_move(board):
    best = None
    for j in range(COUNT):
        for i in range(COUNT):
            for di, dj in ((1, 0), (0, 1)):
                a, b = (i, j), (i + di, j + dj)
                if b[0] >= COUNT or b[1] >= COUNT:
                    continue
                trial = [row[:] for row in board]
                trial[a[1]][a[0]], trial[b[1]][b[0]] = trial[b[1]][b[0]], trial[a[1]][a[0]]
                found = runs(trial)
                if not found:
                    continue
                value = score(found)
                if best is None or value > best[0]:
                    best = (value, a, b)
    return best


def main():
    image = read_rgb(sys.argv[1])
    board = read_board(image)
    if "--dump" in sys.argv:
        for row in board:
            print(" ".join(k or "." for k in row))
    known = sum(1 for row in board for k in row if k is not None)
    move = best_move(board) if known >= 56 else None
    if move is None:
        print("none")
        return
    _, a, b = move
    print(FIRST_X + STEP * a[0], FIRST_Y + STEP * a[1], FIRST_X + STEP * b[0], FIRST_Y + STEP * b[1])


if __name__ == "__main__":
    main()

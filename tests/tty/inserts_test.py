#!/usr/bin/env python3
"""Real-terminal tests of inserts and deletes near the right margin under tmux, whose 3.3a
blanks only as many cells as an ICH moves where its count is larger (the program sends no
such ICH): the two edits where that showed, at 40 and 80 columns, and random edits near the
margin, each step's whole screen and cursor compared with what the editor is to show.

    inserts_test.py PROGRAM TEST_NAME

Exit 0: passed; 1: failed; 77: skipped (no tmux), with the reason on standard output.
"""
import random
import sys

from harness import HEIGHT, PROMPT, check, pane_script, run_tests, settle

MAX_REPLY = 255


class Editor:
    """The reply as the editor is to keep it: the text, the cursor, the insert mode. The
    moves switch the insert mode off; Right at the end types a blank; Backspace at the start
    deletes the character under the cursor; Tab types blanks to the next multiple of 8."""

    def __init__(self):
        self.text, self.cursor, self.insert = "", 0, False

    def type(self, group):
        c = self.cursor
        after = (self.text[:c] + group + self.text[c:] if self.insert
                 else self.text[:c] + group + self.text[c + len(group):])
        if len(after) <= MAX_REPLY:  # a group too long for the reply is refused whole
            self.text, self.cursor = after, c + len(group)

    def key(self, key):
        if key in ("Left", "Right", "Home", "End"):
            self.insert = False
        if key == "IC":
            self.insert = not self.insert
        elif key == "Left":
            self.cursor = max(0, self.cursor - 1)
        elif key == "Right" and self.cursor == len(self.text):
            self.type(" ")
        elif key == "Right":
            self.cursor += 1
        elif key == "Home":
            self.cursor = 0
        elif key == "End":
            self.cursor = len(self.text)
        elif key == "BSpace" and self.text:
            at = max(0, self.cursor - 1)
            self.text, self.cursor = self.text[:at] + self.text[at + 1:], at
        elif key == "DC":
            self.text = self.text[:self.cursor] + self.text[self.cursor + 1:]
        elif key == "Tab":
            self.type(" " * (8 - self.cursor % 8))
        elif key not in ("BSpace", "IC"):
            self.type(key)


def start_at_prompt(program, t, work, width):
    """The pane `width` columns wide, the program at its prompt: the rows above the prompt
    and the prompt's row."""
    t.start(pane_script(program, work), width=width)
    t.wait_file("pid")
    t.wait_for(lambda: any(r.startswith(PROMPT.rstrip()) for r in t.rows()), "the prompt")
    rows = t.rows()
    row = next(i for i, r in enumerate(rows) if r.startswith(PROMPT.rstrip())) + 1
    return rows[:row - 1], row


def screen_problems(t, width, above, row, editor):
    """What differs from the whole screen the editor is to show: the rows above the prompt
    as they were, the prompt and the reply wrapped at the margin, every row below blank;
    the cursor shown on the reply's cursor (column 1 of the next row past the margin)."""
    line = PROMPT + editor.text
    reply = [line[i:i + width] for i in range(0, len(line), width)]
    want = above + reply + [""] * (HEIGHT - len(above) - len(reply))
    got = t.rows()
    found = ["row %d %r, expected %r" % (i + 1, g, w) for i, (g, w) in
             enumerate(zip(got, want)) if g.rstrip() != w.rstrip()]
    at = len(PROMPT) + editor.cursor
    cursor = (row + at // width, at % width + 1, True)
    if t.cursor() != cursor:
        found.append("cursor %r, expected %r" % (t.cursor(), cursor))
    return found


def run_keys(t, width, above, row, editor, steps):
    """Each step, a list of keys (a text as typed, or tmux's key names) sent in one
    send-keys; after each, the whole screen."""
    for i, keys in enumerate(steps):
        named = all(k in ("Left", "Right", "Home", "End", "BSpace", "DC", "Tab", "IC")
                    for k in keys)
        t.keys(*keys) if named else t.keys("-l", "".join(keys))
        for key in keys:
            editor.key(key)
        settle(t, lambda: screen_problems(t, width, above, row, editor),
               "after step %d %r (reply %r, cursor %d)" % (i + 1, keys, editor.text,
                                                         editor.cursor))


def faulty_tab(width, text, moves):
    def test(program, t, work):
        above, row = start_at_prompt(program, t, work, width)
        editor = Editor()
        run_keys(t, width, above, row, editor, [[text]] + moves)
    return test


# 40x25: the reply fills the prompt's row to column 40; Home, Tab (8 blanks over it), Ins,
# Tab: 8 blanks in at column 32, where one cell moves. 80x25: 59 characters, End, Left 9
# times, Ins, Tab: 6 blanks in at column 74, where one cell moves.
TAB_40 = faulty_tab(40, 'r*}HpüJba&#+"}vjy', [["Home"], ["Tab"], ["IC"], ["Tab"]])
TAB_80 = faulty_tab(80, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456",
                    [["End"], ["Left"] * 9, ["IC"], ["Tab"]])


def random_steps(rng, width, count):
    """A reply that reaches within a few cells of the margin, then edits about the margin:
    groups typed (blanks among them), Tab, Ins, Backspace, Del, and moves back from the
    end, mostly with the insert mode switched on again after them."""
    first = rng.randrange(width - len(PROMPT) - 6, width - len(PROMPT) + 4)
    steps = [[("".join(rng.choice("abcdefghijklmnopqrstuvwxyz0123456789") for _ in range(first)))]]
    steps += [["IC"]]
    for _ in range(count):
        kind = rng.randrange(8)
        if kind <= 1:
            steps.append(["".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ ") for _ in
                                  range(rng.randrange(1, 5)))])
        elif kind == 2:
            steps.append(["Tab"])
        elif kind == 3:
            steps.append(["IC"])
        elif kind == 4:
            steps.append([rng.choice(["BSpace", "DC"])] * rng.randrange(1, 4))
        else:  # the move switches the insert mode off; mostly it is switched on again
            steps.append(["End"] + ["Left"] * rng.randrange(0, 10) + ["IC"] * (kind != 7))
    return steps


def random_edits(width, seed):
    def test(program, t, work):
        above, row = start_at_prompt(program, t, work, width)
        editor = Editor()
        run_keys(t, width, above, row, editor, random_steps(random.Random(seed), width, 40))
    return test


TESTS = {
    "tab_where_one_cell_moves_40": TAB_40,
    "tab_where_one_cell_moves_80": TAB_80,
    # Seeds whose edits showed tmux's fault before the program sent no such ICH.
    "random_edits_near_the_margin_40": random_edits(40, 4),
    "random_edits_near_the_margin_80": random_edits(80, 3),
    "random_edits_near_the_margin_80_again": random_edits(80, 1),
}

if __name__ == "__main__":
    sys.exit(run_tests(TESTS))

"""The kept cells' test, for the emulators and the hosts alike: "KEPT-CELLS" written on
row 15 from column 50 before the program starts (it never writes there itself); a
255-character reply from the prompt on row 12 then ends short of it on row 15. A
Backspace and an insert at position 10 move the reply's cells on every row it takes, and
the cells past its end stay as they were."""
import time

from runner import Failure

PROMPT = "What year do you want? "
KEPT = "KEPT-CELLS"
KEPT_ROW, KEPT_COLUMN = 15, 50
# printf's text after the clear, before the program starts
BEFORE = "\\033[%d;%dH%s\\033[H" % (KEPT_ROW, KEPT_COLUMN, KEPT)
TEXT = "abcdefghij" * 25 + "abcde"
# The edits: the keys pressed (by the hosts' and the emulators' key names), then a text
# typed, and the reply they leave.
EDITED = TEXT[:9] + TEXT[10:]
STEPS = [
    (["Home"] + ["Right"] * 10 + ["BSpace"], "", EDITED, "a Backspace at position 10"),
    (["Ins"], "Q", EDITED[:9] + "Q" + EDITED[9:], "Q inserted at position 10"),
]


def fits(width):
    """The prompt and the reply take four rows, the last ending short of the kept cells."""
    return 3 * width < len(PROMPT) + len(TEXT) < 3 * width + KEPT_COLUMN - 1


def expected_rows(reply, width):
    """Rows 12 to 15 as they are to show with `reply`, trailing blanks cut."""
    want = (PROMPT + reply).ljust(4 * width)
    rows = [want[i:i + width] for i in range(0, 4 * width, width)]
    rows[3] = rows[3][:KEPT_COLUMN - 1] + KEPT + rows[3][KEPT_COLUMN - 1 + len(KEPT):]
    return [r.rstrip() for r in rows]


def problem(what, got, want):
    return "%s: rows 12 to 15\n%s\nexpected\n%s" % (what, "\n".join(got), "\n".join(want))


def edit_and_check(rows, width, type_text, press, pause, seconds):
    """Types TEXT, then each of STEPS (press(*keys), type_text(text)); after each, rows 12
    to 15 of rows() must settle within the seconds on what expected_rows gives, pause()
    between looks."""
    def expect(reply, what):
        want = expected_rows(reply, width)
        deadline = time.monotonic() + seconds
        while True:
            got = [r.rstrip() for r in rows()[KEPT_ROW - 4:KEPT_ROW]]
            if got == want:
                return
            if time.monotonic() > deadline:
                raise Failure(problem(what, got, want))
            pause()

    type_text(TEXT)
    expect(TEXT, "typed")
    for keys, typed, reply, what in STEPS:
        press(*keys)
        if typed:
            type_text(typed)
        expect(reply, what)

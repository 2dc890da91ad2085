"""The resize test's steps and its check, for the emulators and the hosts alike: the reply
typed, then the terminal narrowed by 30 columns, widened back, narrowed to 40, and Enter;
at every step the screen shows the open line exactly once, and nothing the program wrote
before stays behind (no copy, whole or cut off, of the prompt's row)."""
import subprocess

PROMPT = "What year do you want? "
QUESTION = "Do you wish to try another year?"
# 63 characters with the prompt: one row at 80 columns, two at 50 and at 40.
REPLY = " " * 36 + "1995"


def widths(width):
    return [width - 30, width, 40]


def transcript_words(program, replies):
    """The words that the redirected program writes for the replies, up to the last
    prompt or question: what the screen must show, whatever the width wraps."""
    result = subprocess.run([program], input=replies.encode(), capture_output=True,
                            env={"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"})
    return result.stdout.decode("utf-8", "replace").split()


def expected_words(program, entered):
    """Before Enter: the banner and the open line; after it, the answer and the question
    too."""
    words = transcript_words(program, REPLY + "\rn")
    answer = words.index("was") - 1  # "Easter was / is / will be ..."
    if not entered:
        return words[:answer]
    question = words.index("try", answer) + 3  # "... try another year?"
    return words[:question]


def words_shown(rows):
    return " ".join(rows).split()


def problems(rows, expected):
    """What is wrong with the screen's words: they must be the transcript's last ones, from
    the open line's row up at least to the banner's last line (a terminal may have scrolled
    the banner's first rows away), each once."""
    got = words_shown(rows)
    if len(got) >= len(expected) - 20 and got == expected[len(expected) - len(got):]:
        return []
    return ["the screen shows %d prompt(s) and the words %r, expected %r"
            % (got.count("want?"), " ".join(got)[-160:], " ".join(expected)[-160:])]

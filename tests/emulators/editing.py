"""The editing session's three replies, for the emulators and the hosts alike. Every key
that does nothing, alone or with others, leaves a year out of range (where Ins and Del
both fail, as together in one terminal, 197):

1. 8577, Home, Ins, 19 -> 198577; Del -> 19577; End, Backspace -> 1957.
2. "19 6555 999", Ctrl-Left (to 999), Ctrl-End -> "19 6555 "; Home, Ctrl-Right (to 6),
   Tab over "6555 " -> "19" and 6 blanks; 72 -> "19      72", 1972.
3. 2000, Ctrl-T (the function-key line on the last row), Esc (the reply erased), 1990.
"""

# The keys of the steps, by the hosts' and the emulators' key names; any other step is a
# text typed.
KEYS = ("Home", "Ins", "Del", "End", "BSpace", "C-Left", "C-End", "C-Right", "Tab", "C-t",
        "Esc")

# Each reply's steps: a key or a text, and the reply as it stands after it (None: not
# looked at). The last step's is the reply entered.
REPLIES = [
    [("8577", "8577"), ("Home", None), ("Ins", None), ("19", "198577"),
     ("Del", "19577"), ("End", None), ("BSpace", "1957")],
    [("19 6555 999", "19 6555 999"), ("C-Left", None), ("C-End", "19 6555"),
     ("Home", None), ("C-Right", None), ("Tab", None), ("72", "19      72")],
    [("2000", "2000"), ("C-t", "2000"), ("Esc", ""), ("1990", "1990")],
]

"""What every real-terminal test shares: the skip status, the pane's size, the failure and
the check that raises it, and the skip of a test that cannot run here."""

SKIP = 77
WIDTH, HEIGHT = 80, 25


class Failure(Exception):
    pass


class Skip(Exception):
    """A test that cannot run here (a tool missing, a terminal that did not start)."""


def check(condition, message):
    if not condition:
        raise Failure(message)

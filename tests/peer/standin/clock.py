"""The wall clock, in the protocol's unit."""

import time

SECOND = 1000
MINUTE = 60 * SECOND
HOUR = 60 * MINUTE
DAY = 24 * HOUR


def now_ms():
    return time.time_ns() // 1_000_000

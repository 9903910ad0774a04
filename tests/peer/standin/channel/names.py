"""Making a name that a device chose fit for display."""

import unicodedata

LONGEST_NAME = 64
MOST_MARKS_IN_A_ROW = 2


def clean_device_name(name):
    kept, marks = [], 0
    for character in name:
        category = unicodedata.category(character)
        if character in "\t\n\v\f\r\x85" or category.startswith("Z"):
            character = " "
        elif category in ("Cc", "Cf"):
            continue
        marks = marks + 1 if category in ("Mn", "Me") else 0
        if marks <= MOST_MARKS_IN_A_ROW:
            kept.append(character)
    return " ".join("".join(kept).split())[:LONGEST_NAME]

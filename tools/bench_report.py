"""Turns lines of "name figure >= target" (or <=) into a table and a JSON file of the figures."""

import json
import sys
from pathlib import Path


def main(json_path):
    rows = [line.split() for line in sys.stdin]
    print(f"\n{'name':<28}{'figure':>8}  {'target':<15}result")
    for name, figure, relation, target in rows:
        at_least = relation == ">="
        met = float(figure) >= float(target) if at_least else float(figure) <= float(target)
        wanted = f"at {'least' if at_least else 'most'} {target}"
        print(f"{name:<28}{float(figure):>8.2f}  {wanted:<15}{'met' if met else 'missed'}")
    figures = {name: float(figure) for name, figure, _, _ in rows}
    Path(json_path).write_text(json.dumps(figures, indent=2) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])

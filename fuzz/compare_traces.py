#!/usr/bin/env python3
"""Compares the traces of the native replayer (expected) with those of the other sides (the
real DLL, the module compiled to wasm), input by input, and prints as its last line
"replay: N inputs, N identical traces (native, DLL, wasm)" or how many inputs differ on some
side with the first difference. Exit status 1 on any difference or missing trace.

    compare_traces.py INPUT_LIST EXPECTED_TRACE NAME=ACTUAL_TRACE..."""
import sys


def sessions(path):
    """The trace of each input, by input path, in the order written."""
    traces = {}
    current = None
    with open(path, "rb") as trace:
        for raw in trace:
            text = raw.decode("latin-1").rstrip("\n")
            if text.startswith("input "):
                current = text[len("input "):].rsplit(" ", 1)[0]
                traces[current] = []
            if current is not None:
                traces[current].append(text)
    return traces


def first_difference(expected, actual):
    """The index of the first line that differs, or None."""
    for index in range(max(len(expected), len(actual))):
        if index >= len(expected) or index >= len(actual) or expected[index] != actual[index]:
            return index
    return None


def event_at(lines, index):
    """The event line and the call line that open the event in which line index differs: where
    the expected trace goes on with the next event, the difference lies in the one before."""
    if index < len(lines) and lines[index].startswith("E") and index > 0:
        index -= 1
    for at in range(min(index, len(lines) - 1), -1, -1):
        if lines[at].startswith("E"):
            call = lines[at + 1].strip() if at + 1 < len(lines) else ""
            return f"{lines[at]} {call}".strip()
    return "(before the first event)"


def main():
    list_path, expected_path = sys.argv[1:3]
    sides = [arg.split("=", 1) for arg in sys.argv[3:]]
    with open(list_path, encoding="utf-8") as listing:
        inputs = [line.rstrip("\n") for line in listing if line.strip()]
    expected = sessions(expected_path)
    actual = {side: sessions(path) for side, path in sides}

    identical = 0
    calls = 0
    lines = 0
    first = None
    for name in inputs:
        want = expected.get(name)
        if want is None:
            print(f"replay: no expected trace for {name}: the native replay stopped")
            return 1
        calls += sum(1 for line in want if line.startswith("  > "))
        lines += len(want)
        same = True
        for side, _ in sides:
            got = actual[side].get(name)
            if got is None:
                got = [f"(no trace: the replay through the {side} stopped before this input)"]
            index = first_difference(want, got)
            if index is not None:
                same = False
                if first is None:
                    first = (side, name, index, want, got)
        identical += same

    names = ", ".join(["native"] + [side for side, _ in sides])
    print(f"compared {calls} host calls in {lines} trace lines on each side")
    if first is None:
        print(f"replay: {len(inputs)} inputs, {identical} identical traces ({names})")
        return 0
    side, name, index, want, got = first
    print(f"first difference: the {side}, input {name}, line {index + 1} of its trace, in {event_at(want, index)}")
    print(f"  expected: {want[index] if index < len(want) else '(trace ends)'}")
    print(f"  actual:   {got[index] if index < len(got) else '(trace ends)'}")
    differ = len(inputs) - identical
    print(f"replay: {len(inputs)} inputs, {differ} traces differ ({names}); first: the {side}, {name}, {event_at(want, index)}: "
          f"expected {want[index].strip() if index < len(want) else '(trace ends)'}, "
          f"actual {got[index].strip() if index < len(got) else '(trace ends)'}")
    return 1


if __name__ == "__main__":
    sys.exit(main())

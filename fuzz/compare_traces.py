#!/usr/bin/env python3
"""Compares the traces of the native replayer (expected) and of the real DLL (actual), input
by input, and prints as its last line "replay: N inputs, N identical traces" or how many
differ with the first difference. Exit status 1 on any difference or missing trace.

    compare_traces.py INPUT_LIST EXPECTED_TRACE ACTUAL_TRACE"""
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
    list_path, expected_path, actual_path = sys.argv[1:4]
    with open(list_path, encoding="utf-8") as listing:
        inputs = [line.rstrip("\n") for line in listing if line.strip()]
    expected = sessions(expected_path)
    actual = sessions(actual_path)

    identical = 0
    calls = 0
    lines = 0
    first = None
    for name in inputs:
        want = expected.get(name)
        got = actual.get(name)
        if want is None:
            print(f"replay: no expected trace for {name}: the native replay stopped")
            return 1
        calls += sum(1 for line in want if line.startswith("  > "))
        lines += len(want)
        if got is None:
            got = ["(no trace: the replay through the DLL stopped before this input)"]
        index = first_difference(want, got)
        if index is None:
            identical += 1
        elif first is None:
            first = (name, index, want, got)

    print(f"compared {calls} host calls in {lines} trace lines")
    if first is None:
        print(f"replay: {len(inputs)} inputs, {identical} identical traces")
        return 0
    name, index, want, got = first
    print(f"first difference: input {name}, line {index + 1} of its trace, in {event_at(want, index)}")
    print(f"  expected: {want[index] if index < len(want) else '(trace ends)'}")
    print(f"  actual:   {got[index] if index < len(got) else '(trace ends)'}")
    differ = len(inputs) - identical
    print(f"replay: {len(inputs)} inputs, {differ} traces differ; first: {name}, {event_at(want, index)}: "
          f"expected {want[index].strip() if index < len(want) else '(trace ends)'}, "
          f"actual {got[index].strip() if index < len(got) else '(trace ends)'}")
    return 1


if __name__ == "__main__":
    sys.exit(main())

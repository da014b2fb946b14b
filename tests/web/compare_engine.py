#!/usr/bin/env python3
"""The preview's engine in WebAssembly against zone-preview.exe: the same runs and checks of the
examples and the fixtures through both, standard output (the table and the summary, or a
check's findings), standard error (the findings) and the exit status compared byte for byte.

    compare_engine.py ENGINE_WASM -- COMMAND...

COMMAND runs zone-preview.exe (under Wine on Linux) with the arguments appended; the engine runs
under Node.js through engine_cli.mjs. Each case runs in its scenery's folder or the top of the
tree, as written below."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FIXTURES = os.path.join(ROOT, "tests", "preview", "fixtures")

# (folder to run in, arguments): runs along each example's path, the coast's objects coming and
# going, straight passes (the great circle's steps, over the harbour and across a long way
# east), checks with and without --strict, a scenery with warnings run, and runs refused for
# errors in the scenery or the path; then ferry.scn along every path fixture (path_fixture_cases).
CASES = [
    (ROOT, ["examples/harbour/harbour.scn", "--path", "examples/harbour/harbour-path.csv"]),
    (ROOT, ["examples/airfield/airfield.scn", "--path", "examples/airfield/airfield-path.csv"]),
    (ROOT, ["examples/coast/coast.scn", "--path", "examples/coast/coast-path.csv", "--load-radius", "1.5"]),
    (ROOT, ["examples/harbour/harbour.scn", "--from", "50.30,-4.20,1500", "--to", "50.42,-4.05,200", "--speed", "95",
            "--step", "0.5"]),
    (ROOT, ["examples/coast/coast.scn", "--from", "49.9,-6.1", "--to", "51.3,-2.4,3000", "--speed", "240",
            "--load-radius", "2", "--no-table"]),
    (ROOT, ["examples/airfield/airfield.scn", "--path", "examples/airfield/airfield-path.csv", "--check"]),
    (ROOT, ["examples/coast/coast.scn", "--path", "examples/coast/coast-path.csv", "--check", "--load-radius", "0.5"]),
    (FIXTURES, ["suspicious.scn", "--path", "suspicious-path.csv", "--check"]),
    (FIXTURES, ["suspicious.scn", "--path", "suspicious-path.csv", "--check", "--strict"]),
    (FIXTURES, ["broken.scn", "--path", "broken-path.csv", "--check"]),
    (FIXTURES, ["suspicious.scn", "--path", "suspicious-path.csv"]),
    (FIXTURES, ["broken.scn", "--path", "broken-path.csv"]),
    (FIXTURES, ["suspicious.scn", "--path", "semicolon-path.csv"]),
]


def path_fixture_cases(node):
    """A run of ferry.scn along each fixture of a path format the engine reads."""
    formats = subprocess.run(node + ["--path-formats"], stdout=subprocess.PIPE, check=True).stdout.decode().split()
    names = sorted(f for f in os.listdir(FIXTURES) if f.rsplit(".", 1)[-1] in formats)
    missing = [f for f in formats if not any(name.endswith("." + f) for name in names)]
    if missing:
        sys.exit(f"compare_engine: no path fixture of {', '.join(missing)}")
    return [(FIXTURES, ["ferry.scn", "--path", name]) for name in names]


def run(command, cwd):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=cwd, timeout=300)
    return result.returncode, result.stdout, result.stderr.replace(b"\r\n", b"\n")


def first_difference(a, b):
    lines_a, lines_b = a.split(b"\n"), b.split(b"\n")
    for i in range(max(len(lines_a), len(lines_b))):
        la = lines_a[i] if i < len(lines_a) else b"(ends)"
        lb = lines_b[i] if i < len(lines_b) else b"(ends)"
        if la != lb:
            return f"line {i + 1}:\n    zone-preview.exe: {la.decode(errors='replace')}\n    wasm engine:      {lb.decode(errors='replace')}"
    return "(none)"


def main():
    engine = os.path.abspath(sys.argv[1])
    command = sys.argv[sys.argv.index("--") + 1:]
    node = ["node", os.path.join(HERE, "engine_cli.mjs"), engine]
    failures = []
    failed = set()
    rows = lines = 0
    cases = CASES + path_fixture_cases(node)
    for cwd, args in cases:
        name = " ".join(args)
        want = run(command + args, cwd)
        got = run(node + args, cwd)
        for what, index in (("exit status", 0), ("standard output", 1), ("standard error", 2)):
            if want[index] != got[index]:
                detail = f"{want[index]} against {got[index]}" if index == 0 else first_difference(want[index], got[index])
                failures.append(f"{name}: the {what} differs, {detail}")
                failed.add(name)
        if want[0] not in (0, 1, 2) or not (want[1] or want[2]):
            failures.append(f"{name}: zone-preview.exe gave nothing to compare (exit status {want[0]})")
            failed.add(name)
        rows += sum(1 for line in want[1].split(b"\n") if line[:1] == b" ")
        lines += want[1].count(b"\n") + want[2].count(b"\n")
    for failure in failures:
        print("FAIL:", failure)
    print(f"compare_engine: {len(cases)} runs and checks, {lines} lines of output ({rows} table rows), "
          f"{len(cases) - len(failed)} byte for byte the same as zone-preview.exe's")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""zone-preview's SARIF logs through the SARIF multitool's validate (npm's
@microsoft/sarif-multitool, pinned in tests/sarif): no error and no warning.

    sarif_validate.py WORKDIR -- COMMAND...

Writes the --check --format sarif logs of the fixtures (every warning kind, every error
kind of the broken scenery and path, the messy scenery's fixes, the path fixtures' notes)
and of inputs made here (a line of non-ASCII text before a finding, a logger that repeats
its fix, a GPX file named .csv) into WORKDIR, installs the multitool there (npm ci) and
validates them all. A copy of one log without informationUri must draw the validator's
SARIF2005, so that a validator that checks nothing fails the test too.

COMMAND runs zone-preview.exe (under Wine on Linux) with the arguments appended.
"""
import json
import os
import shutil
import stat
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FIXTURES = os.path.join(HERE, "fixtures")
HARBOUR = os.path.join(ROOT, "examples", "harbour", "harbour.scn")


def made_inputs(work):
    """Inputs written here: (scenery, path or None)."""
    with open(os.path.join(work, "names.scn"), "w", encoding="utf-8") as f:
        f.write("object wobj @snd\n  file \"\u00c5\u00e5\u00e5 Br\u00fccke\" dsit 0.25\n  dist 0.25\n  num_ 1\n"
                "  arry \"50.0,-5.0=bell.wav\"\nend\n")
    shutil.copy(os.path.join(FIXTURES, "bell.wav"), work)
    with open(os.path.join(work, "repeats.igc"), "w") as f:
        f.write("AXXX001 logger\nHFDTEDATE:010624,01\nB1000004930000N00500000WA0012000150000\n")
        f.write("B1000014930000N00500000WA0012000150000\n" * 500)
    shutil.copy(os.path.join(FIXTURES, "offset-track.gpx"), os.path.join(work, "track.csv"))
    return [("names.scn", None), (HARBOUR, "repeats.igc"), (HARBOUR, "track.csv")]


def write_logs(work, command):
    runs = [(os.path.join(FIXTURES, n + ".scn"), os.path.join(FIXTURES, n + "-path.csv")) for n in ("suspicious", "broken", "messy")]
    runs += [(HARBOUR, os.path.join(FIXTURES, p)) for p in ("glider.igc", "offset-track.gpx")]
    runs += made_inputs(work)
    logs = []
    for k, (scenery, path) in enumerate(runs):
        args = [scenery, "--check", "--format", "sarif"] + (["--path", path] if path else [])
        result = subprocess.run(command + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300, cwd=work)
        log = os.path.join(work, f"log{k}.sarif")
        with open(log, "wb") as f:
            f.write(result.stdout)
        json.loads(result.stdout)  # a log that does not parse fails here, with its bytes
        logs.append(log)
    return logs


def multitool(work):
    shutil.copy(os.path.join(ROOT, "tests", "sarif", "package.json"), work)
    shutil.copy(os.path.join(ROOT, "tests", "sarif", "package-lock.json"), work)
    subprocess.run(["npm", "ci", "--no-audit", "--no-fund", "--loglevel=error"], cwd=work, check=True, stdout=subprocess.DEVNULL)
    tool = os.path.join(work, "node_modules", "@microsoft", "sarif-multitool-linux", "Sarif.Multitool")
    # Its install script makes it executable; npm may leave install scripts unrun.
    os.chmod(tool, os.stat(tool).st_mode | stat.S_IXUSR)
    return tool


def findings_of(tool, work, logs, name):
    """The validator's results (level, rule, message) for LOGS, read from its own SARIF output."""
    out = os.path.join(work, name)
    if os.path.exists(out):
        os.remove(out)
    subprocess.run([tool, "validate", "--level", "Error;Warning", "--output", out] + logs,
                   cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    with open(out, encoding="utf-8-sig") as f:
        report = json.load(f)
    found = []
    for run in report["runs"]:
        for r in run.get("results", []):
            uri = r.get("locations", [{}])[0].get("physicalLocation", {}).get("artifactLocation", {}).get("uri", "")
            found.append((r.get("level", "warning"), r.get("ruleId"), os.path.basename(uri), r["message"].get("text", r["message"])))
        for invocation in run.get("invocations", []):
            for n in invocation.get("toolExecutionNotifications", []) + invocation.get("toolConfigurationNotifications", []):
                if n.get("level") in ("error", "warning"):
                    found.append((n["level"], n.get("descriptor", {}).get("id"), "", n["message"].get("text")))
    return found


def main(argv):
    if "--" not in argv or argv.index("--") != 1:
        print(__doc__)
        return 2
    work, command = os.path.abspath(argv[0]), argv[2:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    logs = write_logs(work, command)
    tool = multitool(work)
    failures = [f for f in findings_of(tool, work, logs, "validation.sarif") if f[0] in ("error", "warning")]
    # The control: the first log without informationUri.
    with open(logs[0]) as f:
        spoilt = json.load(f)
    del spoilt["runs"][0]["tool"]["driver"]["informationUri"]
    control = os.path.join(work, "spoilt.sarif")
    with open(control, "w") as f:
        json.dump(spoilt, f)
    caught = [f for f in findings_of(tool, work, [control], "control.sarif") if f[1] == "SARIF2005"]
    for level, rule, where, message in failures:
        print(f"FAIL: {where}: {level} {rule}: {message}")
    if not caught:
        print("FAIL: the validator did not report the log without informationUri (SARIF2005): it checks nothing")
    if failures or not caught:
        return 1
    print(f"sarif: {len(logs)} logs of zone-preview, no error or warning from the SARIF multitool's validate")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

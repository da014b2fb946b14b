#!/usr/bin/env python3
"""End-to-end checks of zone-preview.exe through the real DLL.

    check_preview.py example DIR OUTDIR [--load-radius NM] [--update] -- COMMAND...
        Runs the example in DIR (NAME.scn along NAME-path.csv, NAME being DIR's last part)
        and compares standard output, the table and the summary, with expected/NAME.txt;
        any difference fails. Then the same path written as GPX (metres, clock times with a
        time-zone offset) must give the same output. Checks that the plot is well-formed and renders, that the map
        has one range circle per place of the radius its scale gives and a path through
        every step, that the WAV is silent before the first sound load and audible after
        it, that the HTML report stands alone and holds the run, and that the GeoJSON and
        KML exports hold the scenery's places, their range circles and the path, each GeoJSON
        property of one type; from the GPX, that the KML path is a gx:Track at the GPX's clock
        times. GDAL's ogrinfo, when installed, reads the exports with the field types and the
        track's times expected. With --load-radius,
        checks that the objects came and went: the served object changes, with a stretch of
        none served between, and the sound loaded for one object drives the next.
        --update rewrites expected/NAME.txt instead.

    check_preview.py bad-input DIR OUTDIR --broken-plugin DLL -- COMMAND...
        Bad input of each kind: exit status 2, the message with its position, and no
        output file left behind, not even a temporary one; and the same for a run that
        fails (status 1) after its outputs were opened, with a plug-in DLL that leaves a
        callback slot empty.

    check_preview.py check FIXTURES EXAMPLES -- COMMAND...
        --check on each fixture NAME.scn with NAME-path.csv in FIXTURES: standard output
        exactly NAME.expected (every finding with its position, then the verdict) and the
        exit status it calls for, with and without --strict; the same findings, field by
        field, in --format json (valid by docs/findings.schema.json) and in --format sarif
        (SARIF 2.1.0's structure, columns in UTF-16 code units, a rule per kind with its help
        and its section of the findings reference beside the program, those like a finding
        as related locations); --allow leaving out every kind of warning found, so that
        --strict passes; the fixes of
        messy.scn in both, sliced out of its bytes, and --fix on a copy of it giving
        messy.fixed, its backup and the check of the fixed file; --check of each
        example in EXAMPLES finds no error; a run of a single step says that its WAV holds
        no sound; --at listens at a point with every output; --version and --help say what
        they should.

COMMAND runs zone-preview.exe (under Wine on Linux) with the arguments appended. The checks of
the outputs, the exports and the findings are in check_outputs.py, check_exports.py and
check_findings.py beside this file.
"""
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import wave




from check_exports import GPX_START, check_geojson, check_kml, check_timed_exports, read_path_csv, write_path_gpx
from check_findings import check_fix, check_fix_regions, check_json, check_sarif, listed_findings, occurrences
from check_outputs import check_lifecycle, check_map, check_report, check_svg, check_wav
from preview_common import HERE, fail, run


def example(directory, outdir, update, command, load_radius=None):
    name = os.path.basename(os.path.normpath(directory))
    os.makedirs(outdir, exist_ok=True)
    svg = os.path.join(outdir, name + ".svg")
    map_svg = os.path.join(outdir, name + "-map.svg")
    wav = os.path.join(outdir, name + ".wav")
    report = os.path.join(outdir, name + ".html")
    geojson = os.path.join(outdir, name + ".geojson")
    kml = os.path.join(outdir, name + ".kml")
    gpx = os.path.join(outdir, name + "-path.gpx")
    for path in (svg, map_svg, wav, report, geojson, kml, gpx, gpx[:-4] + ".geojson", gpx[:-4] + ".kml"):
        if os.path.exists(path):
            os.remove(path)
    scenery = os.path.join(directory, name + ".scn")
    extra = ["--load-radius", load_radius] if load_radius else []
    path_csv = os.path.join(directory, name + "-path.csv")
    status, out, err = run(command, [scenery, "--path", path_csv, "--svg", svg, "--map", map_svg, "--wav", wav,
                                     "--report", report, "--export", geojson, "--export", kml] + extra)
    if status != 0:
        fail(f"exit status {status}\n{err}")
    expected_path = os.path.join(HERE, "expected", name + ".txt")
    if update:
        with open(expected_path, "w", newline="\n") as f:
            f.write(out)
        print("updated", expected_path)
    else:
        with open(expected_path, newline="\n") as f:
            expected = f.read()
        if out != expected:
            diff = difflib.unified_diff(expected.splitlines(True), out.splitlines(True), expected_path, "zone-preview output")
            fail("the output differs from the expected table:\n" + "".join(diff))
    check_svg(svg, name)
    check_map(map_svg, scenery, out)
    check_wav(wav, out)
    check_report(report, scenery, path_csv, load_radius)
    rows = read_path_csv(path_csv)
    stretches = check_geojson(geojson, scenery, rows)
    check_kml(kml, scenery, rows)
    # The same path as GPX: the same steps, so the same table and summary.
    write_path_gpx(rows, gpx)
    gpx_geojson, gpx_kml = gpx[:-4] + ".geojson", gpx[:-4] + ".kml"
    status, gpx_out, err = run(command, [scenery, "--path", gpx, "--export", gpx_geojson, "--export", gpx_kml] + extra)
    if status != 0 or gpx_out != out:
        diff = difflib.unified_diff(out.splitlines(True), gpx_out.splitlines(True), "from the CSV", "from the GPX")
        fail(f"the path as GPX gives another run (exit status {status}):\n{err}" + "".join(diff))
    check_timed_exports(gpx_geojson, gpx_kml, rows, GPX_START)
    gaps = f"; objects come and go, {check_lifecycle(out)} stretch(es) with none served" if load_radius else ""
    gdal = "GDAL's ogrinfo reads" if shutil.which("ogrinfo") else "no ogrinfo to read"
    print(f"{name}: output as expected, and the same from {gpx}; {svg}, {map_svg}, {wav}, {report}, {geojson} "
          f"({stretches} stretches in range) and {kml} check out, and the exports on the GPX's clock; {gdal} the exports{gaps}")


# Each case: its name, the files to make in its own directory, the arguments (with {dir}
# standing for that directory, {broken} for the broken plug-in), the exit status and the
# message expected on standard error. The arguments come after --svg, --wav and --table
# into that directory, and so may replace one of them.
GOOD_SCENERY = 'object wobj @snd\n  dist 0.25\n  num_ 1\n  arry "50.0,-5.0=bell.wav"\nend\n'
GOOD_PATH = "time_s,lat,lon,alt_ft\n0,50.0,-5.0,0\n1,50.0,-5.001,0\n"
BAD_INPUT_CASES = [
    ("unterminated text", {"s.scn": 'object wobj @snd\n  file "harbour\nend\n', "p.csv": GOOD_PATH},
     ["{dir}/s.scn", "--path", "{dir}/p.csv"], 2, "s.scn:2:8: error: unterminated text"),
    ("missing sound file", {"s.scn": GOOD_SCENERY.replace("bell.wav", "gone.wav"), "p.csv": GOOD_PATH},
     ["{dir}/s.scn", "--path", "{dir}/p.csv"], 2, "s.scn:4:19: error: sound file 'gone.wav'"),
    ("sound file that is no WAV", {"s.scn": GOOD_SCENERY, "bell.wav": "not a sound", "p.csv": GOOD_PATH},
     ["{dir}/s.scn", "--path", "{dir}/p.csv"], 2, "s.scn:4:19: error: sound file 'bell.wav'"),
    ("bad number in the path", {"s.scn": GOOD_SCENERY, "p.csv": GOOD_PATH.replace("-5.001", "-5.0.1")},
     ["{dir}/s.scn", "--path", "{dir}/p.csv"], 2, "p.csv:3:8: error: bad number '-5.0.1' for lon"),
    ("arry shorter than num_", {"s.scn": GOOD_SCENERY.replace("num_ 1", "num_ 2"), "p.csv": GOOD_PATH},
     ["{dir}/s.scn", "--path", "{dir}/p.csv"], 2, "s.scn:4:3: error: arry has 1 text but num_ says 2"),
    ("GPX path that is not well-formed", {"s.scn": GOOD_SCENERY, "p.gpx": "<gpx>\n  <trk>\n</gpx>\n"},
     ["{dir}/s.scn", "--path", "{dir}/p.gpx"], 2, "p.gpx:3:1: error: '</gpx>' ends the element 'trk' opened at line 2"),
    ("export to a format it does not write", {"s.scn": GOOD_SCENERY, "p.csv": GOOD_PATH},
     ["{dir}/s.scn", "--path", "{dir}/p.csv", "--export", "{dir}/x.shp"], 2,
     "x.shp: the name ends in neither .geojson nor .kml, the two formats it writes"),
    ("unknown option", {"s.scn": GOOD_SCENERY, "p.csv": GOOD_PATH},
     ["{dir}/s.scn", "--path", "{dir}/p.csv", "--volume", "2"], 2, "command line: unknown option '--volume'"),
    ("misspelt option", {"s.scn": GOOD_SCENERY, "p.csv": GOOD_PATH},
     ["{dir}/s.scn", "--path", "{dir}/p.csv", "--reprot", "{dir}/r.html"], 2,
     "command line: unknown option '--reprot'; did you mean '--report'?"),
    ("output with another format's extension", {"s.scn": GOOD_SCENERY, "p.csv": GOOD_PATH},
     ["{dir}/s.scn", "--path", "{dir}/p.csv", "--map", "{dir}/river.png"], 2,
     "river.png' ends in .png; give a name that ends in .svg, such as '"),
    ("plug-in that does not load", {"s.scn": GOOD_SCENERY, "p.csv": GOOD_PATH, "fake.dll": "MZ but not really"},
     ["{dir}/s.scn", "--path", "{dir}/p.csv", "--dll", "{dir}/fake.dll"], 2, "fake.dll: cannot be loaded as a DLL (error 193: "),
    ("output in a directory that does not exist", {"s.scn": GOOD_SCENERY, "p.csv": GOOD_PATH},
     ["{dir}/s.scn", "--path", "{dir}/p.csv", "--wav", "{dir}/no/such/dir/x.wav"], 2, "x.wav: cannot be written"),
    ("every fault in one run, warnings kept",
     {"s.scn": GOOD_SCENERY.replace("dist 0.25", "dsit 0.25\n  dist 0.5nm").replace("num_ 1", "num_ x"),
      "p.csv": GOOD_PATH.replace("-5.001", "-5.0.1")},
     ["{dir}/s.scn", "--path", "{dir}/p.csv"], 2,
     ["s.scn:2:3: warning: unknown tag 'dsit', which the plug-in does not take; did you mean 'dist'?",
      "s.scn:3:8: error: bad number '0.5nm'", "s.scn:4:8: error: num_ needs one whole number",
      "p.csv:3:8: error: bad number '-5.0.1' for lon", "3 errors, 1 warning; nothing was run"]),
    ("an option's value is never another option", {"s.scn": GOOD_SCENERY, "p.csv": GOOD_PATH},
     ["{dir}/s.scn", "--path", "{dir}/p.csv", "--svg", "--no-table"], 2,
     "command line: --svg needs a value, not the option '--no-table'"),
    ("an output that is a directory", {"s.scn": GOOD_SCENERY, "p.csv": GOOD_PATH},
     ["{dir}/s.scn", "--path", "{dir}/p.csv", "--svg={dir}"], 2, "cannot be written: it is a directory"),
    ("plug-in that leaves the update's slot empty", {"s.scn": GOOD_SCENERY, "p.csv": GOOD_PATH},
     ["{dir}/s.scn", "--path", "{dir}/p.csv", "--dll", "{broken}"], 1,
     "DLLInit left the TimeSlice slot (byte 24 of the callback record) empty"),
]


def bad_input(sounds_dir, outdir, broken_plugin, command):
    failures = []
    for index, (name, files, args, expected_status, message) in enumerate(BAD_INPUT_CASES):
        case_dir = os.path.join(outdir, f"bad-input-{index}")
        shutil.rmtree(case_dir, ignore_errors=True)
        os.makedirs(case_dir)
        shutil.copy(os.path.join(sounds_dir, "bell.wav"), case_dir)
        for file_name, content in files.items():
            with open(os.path.join(case_dir, file_name), "w") as f:
                f.write(content)
        before = set(os.listdir(case_dir))
        outputs = ["--svg", f"{case_dir}/out.svg", "--wav", f"{case_dir}/out.wav", "--table", f"{case_dir}/out.txt"]
        status, out, err = run(command, outputs + [a.format(dir=case_dir, broken=broken_plugin) for a in args], cwd=case_dir)
        left = set(os.listdir(case_dir)) - before
        problems = []
        if status != expected_status:
            problems.append(f"exit status {status}, expected {expected_status}")
        for wanted in [message] if isinstance(message, str) else message:
            if wanted not in err:
                problems.append(f"standard error does not hold '{wanted}': {err.strip()!r}")
        if left:
            problems.append(f"files left behind: {sorted(left)}")
        if problems:
            failures.append(f"{name}: " + "; ".join(problems))
        else:
            print(f"ok: {name}: {err.strip()}")
    if failures:
        fail("\n".join(failures))


# A finding of the text listing: file, line, column, severity, name and message (with the
# words about those like it, when it stands for others).


def check_listings(fixtures, command, version):
    """--check of each fixture against its listing, with and without --strict, in JSON and
    SARIF too, and with every kind of warning allowed."""
    failures = []
    for name in ("suspicious", "broken", "messy"):
        with open(os.path.join(fixtures, name + ".expected"), newline="\n") as f:
            expected = f.read()
        errors = int(expected.splitlines()[-1].split()[0])
        warnings = int(expected.splitlines()[-1].split()[2])
        for strict in (False, True):
            args = [name + ".scn", "--path", name + "-path.csv", "--check"] + (["--strict"] if strict else [])
            status, out, err = run(command, args, cwd=fixtures)
            wanted = 2 if errors else 1 if strict and warnings else 0
            if status != wanted:
                failures.append(f"{' '.join(args)}: exit status {status}, expected {wanted}")
            if out != expected:
                diff = difflib.unified_diff(expected.splitlines(True), out.splitlines(True), name + ".expected", "--check")
                failures.append(f"{' '.join(args)}: the findings differ:\n" + "".join(diff))
        base = [name + ".scn", "--path", name + "-path.csv", "--check"]
        for form, checker in (("json", lambda o: check_json(expected, o, name)),
                              ("sarif", lambda o: check_sarif(expected, o, name, version, fixtures))):
            status, out, err = run(command, base + ["--format", form], cwd=fixtures)
            if status != (2 if errors else 0):
                failures.append(f"{name} --format {form}: exit status {status}")
            try:
                failures += checker(out)
            except (ValueError, KeyError, TypeError) as e:
                failures.append(f"{name} --format {form}: {e!r} in {out[:200]!r}")
        # Every kind of warning and note found, allowed: nothing is left for --strict to fail on.
        listed = listed_findings(expected)
        kinds = sorted({f[4] for f in listed if f[3] != "error"})
        allow = [a for k in kinds for a in ("--allow", k)]
        status, out, err = run(command, base + ["--strict"] + allow, cwd=fixtures)
        last = out.splitlines()[-1] if out else ""
        allowed = sum(occurrences(f[5]) for f in listed if f[3] != "error")
        wanted = f"{errors} error{'' if errors == 1 else 's'}, 0 warnings ({allowed} allowed)"
        error_lines = sum(1 for f in listed if f[3] == "error")
        if status != (2 if errors else 0) or last != wanted or len(out.splitlines()) != error_lines + 1:
            failures.append(f"{name} with every kind allowed: exit status {status}, last line {last!r}, expected {wanted!r}")
    return failures


def check_runs_warn(fixtures, command):
    failures = []
    # What --check only warns of, a run takes: the suspicious scenery runs through the DLL,
    # its warnings first on standard error.
    with open(os.path.join(fixtures, "suspicious.expected"), newline="\n") as f:
        warnings_listed = [l for l in f.read().splitlines() if ": warning: " in l]
    status, out, err = run(command, ["suspicious.scn", "--path", "suspicious-path.csv", "--no-table"], cwd=fixtures)
    warnings_seen = [l for l in err.splitlines() if ": warning: " in l]
    if status != 0 or warnings_seen != warnings_listed or not re.search(r"^\s*steps\s+4\b", out, re.M):
        failures.append(f"the run of suspicious.scn: exit status {status}, {len(warnings_seen)} warnings, {err!r}")
    # Both streams into one pipe, as a terminal or a log shows them: the warnings come before the table.
    merged = subprocess.run(command + ["suspicious.scn", "--path", "suspicious-path.csv"], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=300, cwd=fixtures).stdout.decode().splitlines()
    table_at = next((i for i, l in enumerate(merged) if l.startswith("#")), len(merged))
    if [l for l in merged[:table_at] if ": warning: " in l] != warnings_seen:
        failures.append("the run of suspicious.scn with both streams in one pipe: the warnings do not all come before the table")
    return failures


def check_examples(examples, command):
    failures = []
    for example in ("harbour", "airfield", "coast"):
        directory = os.path.join(examples, example)
        status, out, err = run(command, [os.path.join(directory, example + ".scn"), "--path",
                                         os.path.join(directory, example + "-path.csv"), "--check"])
        if status != 0 or not out.splitlines()[-1].startswith("0 errors"):
            failures.append(f"--check of {example}: exit status {status}, {out.strip()!r}")
    return failures


def check_at(examples, command):
    failures = []
    # Listening at one point: a hover over the bell for 10 s, with every output.
    harbour = os.path.join(examples, "harbour")
    at_dir = tempfile.mkdtemp(prefix="zp-at-")
    outputs = {o: os.path.join(at_dir, "at" + ext) for o, ext in
               (("--svg", ".svg"), ("--map", "-map.svg"), ("--wav", ".wav"), ("--report", ".html"))}
    status, out, err = run(command, [os.path.join(harbour, "harbour.scn"), "--at", "50.0005,-5,100", "--duration", "10",
                                     "--no-table"] + [a for pair in outputs.items() for a in pair])
    problems = []
    if status != 0 or not re.search(r"^\s*steps\s+11, from 0\.00 s to 10\.00 s$", out, re.M):
        problems.append(f"exit status {status}, {out!r} {err!r}")
    elif "place 1 (bell.wav) as bell.wav (sound 1); place 2 (horn.wav) never heard: never in range" not in out:
        problems.append("the summary does not say what was heard there: " + out)
    else:
        with wave.open(outputs["--wav"], "rb") as w:
            frames = w.getnframes()
            samples = memoryview(w.readframes(frames)).cast("h")
        if frames != 10 * 22050 or max(abs(v) for v in samples) < 1000:
            problems.append(f"the WAV holds {frames} frames peaking at {max(abs(v) for v in samples)}")
        missing = [o for o, f in outputs.items() if not os.path.getsize(f)]
        if missing:
            problems.append(f"empty outputs of {missing}")
    shutil.rmtree(at_dir, ignore_errors=True)
    if problems:
        failures.append("--at: " + "; ".join(problems))
    return failures


def check_single_step(fixtures, command):
    failures = []
    # A run of one step: the WAV is written, empty, and the run says why.
    with tempfile.TemporaryDirectory() as work:
        wav = os.path.join(work, "single.wav")
        status, out, err = run(command, ["suspicious.scn", "--from", "50.0,-5.0", "--to", "50.0,-5.0", "--speed", "100",
                                         "--no-table", "--wav", wav], cwd=fixtures)
        frames = None
        if os.path.exists(wav):
            with wave.open(wav, "rb") as w:
                frames = w.getnframes()
        if status != 0 or frames != 0 or "single.wav: note: the run is a single step, 0 s long, so the WAV holds no sound" not in err:
            failures.append(f"a run of a single step: exit status {status}, {frames} frames, {err.strip()[-300:]!r}")
    return failures


def check_path_formats(fixtures, examples, command):
    failures = []
    # The path fixtures in the other formats, through the Windows build: what each is known to give.
    harbour = os.path.join(examples, "harbour", "harbour.scn")
    for path, wanted in (("offset-track.gpx", "offset-track.gpx:7:3: note: the file holds 2 tracks; the first, 1 'Morning <pass>'"),
                         ("glider.igc", "glider.igc:10:2: warning: time 00:00:01 on day 2 does not come after the fix at line 8")):
        status, out, err = run(command, [harbour, "--path", path, "--check"], cwd=fixtures)
        if status != 0 or wanted not in out:
            failures.append(f"--check with {path}: exit status {status}, {out.strip()!r}")
    return failures


def check_version_and_help(fixtures, command):
    failures = []
    status, out, err = run(command, ["--version"])
    if status != 0 or not re.match(r"zone-preview \d", out) or 'name "ZoneAmbience DLL"' not in out or "SDK version 200" not in out:
        failures.append(f"--version: exit status {status}, {out!r} {err!r}")
    status, out, err = run(command, ["--help"])
    if status != 0 or "docs/zone-preview.md" not in out:
        failures.append(f"--help: exit status {status}, {out!r}")
    options = ("--path", "--track", "--export", "--from", "--to", "--speed", "--step", "--at", "--duration", "--dll", "--table",
               "--no-table", "--svg", "--window", "--map", "--wav", "--rate", "--report", "--page", "--load-radius", "--timings", "--check",
               "--fix", "--strict", "--allow", "--format", "--version")
    untold = [o for o in options if not re.search(re.escape(o) + r"\b(?!-)", out)]
    if untold:
        failures.append(f"--help does not name {', '.join(untold)}")
    kinds = set()
    for n in ("suspicious", "messy"):
        with open(os.path.join(fixtures, n + ".expected"), newline="\n") as f:
            kinds |= {finding[4] for finding in listed_findings(f.read()) if finding[3] != "error"}
    unnamed = [k for k in sorted(kinds) if not re.search(r"^  " + re.escape(k) + r" ", out, re.M)]
    if unnamed:
        failures.append(f"--help does not list the warnings {', '.join(unnamed)}")
    return failures


def check(fixtures, examples, command):
    failures = check_fix(fixtures, command) + check_fix_regions(fixtures, command)
    status, out, err = run(command, ["--version"])
    version = out.split()[1] if out.startswith("zone-preview ") else ""
    failures += check_listings(fixtures, command, version)
    failures += check_runs_warn(fixtures, command)
    failures += check_examples(examples, command)
    failures += check_at(examples, command)
    failures += check_single_step(fixtures, command)
    failures += check_path_formats(fixtures, examples, command)
    failures += check_version_and_help(fixtures, command)
    if failures:
        fail("\n".join(failures))
    print("check: findings, exit statuses, --version and --help as expected")


def main(argv):
    if "--" not in argv or len(argv) < 4:
        print(__doc__)
        return 2
    split = argv.index("--")
    mine, command = argv[:split], argv[split + 1:]
    update = "--update" in mine
    mine = [a for a in mine if a != "--update"]
    load_radius = None
    if "--load-radius" in mine:
        at = mine.index("--load-radius")
        load_radius = mine[at + 1]
        del mine[at:at + 2]
    broken_plugin = None
    if "--broken-plugin" in mine:
        at = mine.index("--broken-plugin")
        broken_plugin = mine[at + 1]
        del mine[at:at + 2]
    mode, directory, outdir = mine[0], mine[1], mine[2]
    if mode == "example":
        example(directory, outdir, update, command, load_radius)
    elif mode == "check":
        check(directory, outdir, command)
    elif mode == "bad-input":
        if not broken_plugin:
            print(__doc__)
            return 2
        bad_input(directory, outdir, broken_plugin, command)
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

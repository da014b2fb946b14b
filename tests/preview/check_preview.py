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
        KML exports hold the scenery's places, their range circles and the path. With --load-radius,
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
        field, in --format json and in --format sarif (SARIF 2.1.0's required structure);
        --allow leaving out every kind found, so that --strict passes; the fixes of
        messy.scn in both, sliced out of its bytes, and --fix on a copy of it giving
        messy.fixed, its backup and the check of the fixed file; --check of each
        example in EXAMPLES finds no error; a run of a single step says that its WAV holds
        no sound; --at listens at a point with every output; --version and --help say what
        they should.

COMMAND runs zone-preview.exe (under Wine on Linux) with the arguments appended.
"""
import base64
import difflib
import gzip
import io
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import wave
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))


def run(command, args, cwd=None):
    result = subprocess.run(command + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300, cwd=cwd)
    return result.returncode, result.stdout.decode(), result.stderr.decode().replace("\r\n", "\n")


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def first_load_time(table):
    for line in table.splitlines():
        if not line.startswith("#") and "load(" in line:
            return float(line.split()[0])
    return None


def check_wav(path, table):
    times = [float(l.split()[0]) for l in table.splitlines() if re.match(r"^\s+\d", l)]
    with wave.open(path, "rb") as w:
        if (w.getnchannels(), w.getsampwidth(), w.getframerate()) != (1, 2, 22050):
            fail(f"{path}: {w.getnchannels()} channels, {8 * w.getsampwidth()} bits, {w.getframerate()} Hz; "
                 "expected 16-bit mono at 22050 Hz")
        frames = w.getnframes()
        expected = round((times[-1] - times[0]) * 22050)
        if frames != expected:
            fail(f"{path}: {frames} frames, expected {expected} for {times[-1] - times[0]} s")
        data = w.readframes(frames)
    samples = memoryview(data).cast("h")
    load = first_load_time(table)
    if load is None:
        if any(samples):
            fail(f"{path}: no sound was loaded, yet the WAV is not silent")
        return
    start = int((load - times[0]) * 22050)
    if any(samples[:start]):
        fail(f"{path}: not silent before the first load at {load} s")
    after = samples[start:start + 22050]
    peak = max(abs(s) for s in after)
    if peak < 100:
        fail(f"{path}: the second after the first load at {load} s peaks at {peak}, nearly silent")


def svg_root(path):
    root = ET.parse(path).getroot()
    if not root.tag.endswith("svg"):
        fail(f"{path}: the root element is {root.tag}, not svg")
    if shutil.which("rsvg-convert"):
        png = path[:-4] + ".png"
        subprocess.run(["rsvg-convert", path, "-o", png], check=True)
    return root


def svg_texts(root):
    return " ".join(" ".join(t.itertext()) for t in root.iter() if t.tag.endswith("}text"))


def check_svg(path, name):
    text = svg_texts(svg_root(path))
    for wanted in (name + ".scn", "standing volume", "place 1", "place 2"):
        if wanted not in text:
            fail(f"{path}: no label with '{wanted}'")
    # Objects of one range share its label: "range of objects 1, 2".
    if not re.search(r"range of objects? 1\b", text):
        fail(f"{path}: no label for the range of object 1")


def read_scenery(path):
    """The places (lat, lon) and each one's range in feet, from a plain scenery file."""
    places, range_ft = [], 0.0
    for line in open(path):
        line = line.split("#")[0]
        m = re.search(r"\bdist\s+(\S+)", line)
        if m:
            range_ft = float(m.group(1)) * 6076.0
        for text in re.findall(r'"([^"]*)"', line):
            if "=" in text:
                lat, lon = (float(v) for v in text.split("=")[0].split(",")[:2])
                places.append((lat, lon, range_ft))
    return places


def check_map(path, scenery, table):
    root = svg_root(path)
    ns = "{http://www.w3.org/2000/svg}"
    places = read_scenery(scenery)
    circles = [c for c in root.iter(ns + "circle") if c.get("class") == "range"]
    dots = [c for c in root.iter(ns + "circle") if c.get("class") == "place"]
    if len(circles) != len(places) or len(dots) != len(places):
        fail(f"{path}: {len(circles)} range circles and {len(dots)} place points for {len(places)} places")
    scale = float(root.get("data-px-per-ft"))
    lat0, lon0 = float(root.get("data-lat0")), float(root.get("data-lon0"))
    cx, cy, radius = float(root.get("data-cx")), float(root.get("data-cy")), float(root.get("data-earth-radius-ft"))
    for (lat, lon, range_ft), circle, dot in zip(places, circles, dots):
        r = float(circle.get("r"))
        if abs(r - range_ft * scale) > 0.01:
            fail(f"{path}: a range circle of {r} px, expected {range_ft} ft x {scale} px/ft")
        x = cx + scale * radius * math.radians(lon - lon0) * math.cos(math.radians(lat0))
        y = cy - scale * radius * math.radians(lat - lat0)
        for element in (circle, dot):
            if abs(float(element.get("cx")) - x) > 0.06 or abs(float(element.get("cy")) - y) > 0.06:
                fail(f"{path}: the place at {lat},{lon} drawn at {element.get('cx')},{element.get('cy')}, expected {x:.1f},{y:.1f}")
    steps = len([l for l in table.splitlines() if re.match(r"^\s+\d", l)])
    group = next(g for g in root.iter(ns + "g") if g.get("class") == "path")
    lines = list(group.iter(ns + "polyline"))
    points = sum(len(l.get("points").split()) for l in lines)
    # Each stretch after the first begins at the step where the one before ended.
    if int(group.get("data-steps")) != steps or points - (len(lines) - 1) != steps:
        fail(f"{path}: the path has {points} points in {len(lines)} stretches for {steps} steps")


def read_path_csv(path):
    """The rows of a time_s,lat,lon,alt_ft CSV path as dicts of floats."""
    lines = [l.strip() for l in open(path, encoding="utf-8-sig") if l.strip() and not l.startswith("#")]
    names = [n.strip() for n in lines[0].split(",")]
    return [dict(zip(names, (float(v) for v in l.split(",")))) for l in lines[1:]]


def write_path_gpx(rows, path):
    """The path as one GPX track, in metres, at clock times written two hours east of UTC."""
    start = 1717236000  # 2024-06-01T10:00:00Z
    points = []
    for r in rows:
        t = start + r["time_s"] + 7200
        whole = int(t // 1)
        clock = "%04d-%02d-%02dT%02d:%02d:%02d" % (2024, 6, 1 + (whole - 1717200000) // 86400, whole // 3600 % 24,
                                                 whole // 60 % 60, whole % 60)
        fraction = ("%.6f" % (t - whole))[1:].rstrip("0").rstrip(".")
        points.append(f'      <trkpt lat="{r["lat"]!r}" lon="{r["lon"]!r}"><ele>{r["alt_ft"] * 0.3048!r}</ele>'
                      f"<time>{clock}{fraction}+02:00</time></trkpt>")
    with open(path, "w", newline="\n") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="check_preview.py" '
                'xmlns="http://www.topografix.com/GPX/1/1">\n  <trk><name>from the CSV</name><trkseg>\n' +
                "\n".join(points) + "\n  </trkseg></trk>\n</gpx>\n")


def ground_ft(lat1, lon1, lat2, lon2):
    """The haversine distance on the mean sphere, as the preview host measures the ground."""
    r = 6371008.8 / 0.3048
    p1, p2 = math.radians(lat1), math.radians(lat2)
    a = math.sin((p2 - p1) / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(math.radians(lon2 - lon1) / 2) ** 2
    return 2 * r * math.asin(math.sqrt(a))


def check_ring(where, ring, lat, lon, range_ft):
    if len(ring) != 361 or ring[0] != ring[-1]:
        fail(f"{where}: a ring of {len(ring)} positions, closed: {ring[0] == ring[-1]}; expected 360 and the first again")
    for x, y in ring:
        d = ground_ft(lat, lon, y, x)
        if abs(d - range_ft) > 0.5:
            fail(f"{where}: a vertex {d:.2f} ft from its place, not the range {range_ft} ft")
    # Counter-clockwise (RFC 7946's right-hand rule for an outer ring): a positive area.
    c = math.cos(math.radians(lat))
    area = sum((ring[i][0] * c) * ring[i + 1][1] - (ring[i + 1][0] * c) * ring[i][1] for i in range(len(ring) - 1)) / 2
    if area <= 0:
        fail(f"{where}: the ring runs clockwise")


def check_geojson(path, scenery, rows):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    if doc.get("type") != "FeatureCollection":
        fail(f"{path}: not a FeatureCollection")
    kinds = {}
    for feature in doc["features"]:
        if feature.get("type") != "Feature":
            fail(f"{path}: a member that is no Feature")
        kinds.setdefault(feature["properties"]["kind"], []).append(feature)
    places = read_scenery(scenery)
    if len(kinds.get("place", [])) != len(places) or len(kinds.get("range", [])) != len(places):
        fail(f"{path}: {len(kinds.get('place', []))} places and {len(kinds.get('range', []))} ranges for {len(places)} places")
    for (lat, lon, range_ft), point, circle in zip(places, kinds["place"], kinds["range"]):
        if point["geometry"] != {"type": "Point", "coordinates": [lon, lat]}:
            fail(f"{path}: place {point['properties']['place']} at {point['geometry']}, expected [{lon}, {lat}]")
        if not point["properties"]["sound"] or not isinstance(point["properties"]["heard"], list):
            fail(f"{path}: place {point['properties']['place']} names no sound")
        if circle["geometry"]["type"] != "Polygon" or abs(circle["properties"]["range_ft"] - range_ft) > 0.01:
            fail(f"{path}: range of place {circle['properties']['place']}: {circle['properties']}")
        check_ring(f"{path}: range of place {circle['properties']['place']}", circle["geometry"]["coordinates"][0], lat, lon, range_ft)
    line = kinds["path"][0]["geometry"]["coordinates"]
    if [[r["lon"], r["lat"]] for r in rows] != line:
        fail(f"{path}: the path's line is not the CSV's rows")
    stretches = kinds.get("in range", [])
    if not stretches or any(not s["properties"]["places"] or not all(c in line for c in s["geometry"]["coordinates"]) for s in stretches):
        fail(f"{path}: the stretches in range are missing or leave the path: {len(stretches)}")
    return len(stretches)


def check_kml(path, scenery, rows):
    ns = "{http://www.opengis.net/kml/2.2}"
    root = ET.parse(path).getroot()
    if root.tag != ns + "kml":
        fail(f"{path}: the root element is {root.tag}, not KML 2.2's kml")
    folders = {f.find(ns + "name").text: f for f in root.iter(ns + "Folder")}
    places = read_scenery(scenery)
    points = [p.find(f"{ns}Point/{ns}coordinates").text for p in folders["Places"].iter(ns + "Placemark")]
    rings = [p.find(f".//{ns}LinearRing/{ns}coordinates").text for p in folders["Ranges"].iter(ns + "Placemark")]
    if len(points) != len(places) or len(rings) != len(places):
        fail(f"{path}: {len(points)} places and {len(rings)} ranges for {len(places)} places")
    for (lat, lon, range_ft), point, ring in zip(places, points, rings):
        x, y, _ = (float(v) for v in point.split(","))
        if abs(x - lon) > 1e-7 or abs(y - lat) > 1e-7:
            fail(f"{path}: a place at {point}, expected {lon},{lat}")
        check_ring(f"{path}: the range at {lon},{lat}", [[float(v) for v in p.split(",")] for p in ring.split()], lat, lon, range_ft)
    line = folders["Path"].find(f"{ns}Placemark/{ns}LineString/{ns}coordinates").text.split()
    if len(line) != len(rows) or any(abs(float(p.split(",")[2]) - r["alt_ft"] * 0.3048) > 0.006 for p, r in zip(line, rows)):
        fail(f"{path}: the path has {len(line)} positions for {len(rows)} rows, or other altitudes")


def table_rows(table):
    """The table's rows as lists of fields, and the number of places."""
    places = sum(1 for line in table.splitlines() if re.match(r"^# place \d+:", line))
    rows = [line.split() for line in table.splitlines() if re.match(r"^\s+\d", line)]
    return rows, places


def check_lifecycle(table):
    rows, places = table_rows(table)
    served_at, in_range_at = 4 + places + 2, 4 + places
    stretches = []  # (object or "-", first row, last row)
    for i, row in enumerate(rows):
        if stretches and stretches[-1][0] == row[served_at]:
            stretches[-1][2] = i
        else:
            stretches.append([row[served_at], i, i])
    objects = [s[0] for s in stretches if s[0] != "-"]
    if len(set(objects)) < 2:
        fail(f"the served object never changes: served {objects}")
    inner = [s for s in stretches[1:-1] if s[0] == "-"]
    if not any(stretches[i - 1][0] != "-" and stretches[i + 1][0] != "-" for i in range(1, len(stretches) - 1)
               if stretches[i][0] == "-"):
        fail(f"no stretch with none served between two served ones: {stretches}")
    # The first load's handle drives a later object without another load.
    loads = [(i, re.search(r"load\([^)]*\)=(\d+)", " ".join(r)).group(1)) for i, r in enumerate(rows) if "load(" in " ".join(r)]
    if not loads:
        fail("no sound was loaded")
    first_row, handle = loads[0]
    first_object = rows[first_row][served_at]
    later = [i for i, r in enumerate(rows) if i > first_row and r[served_at] not in ("-", first_object)
             and f"vol({handle}," in " ".join(r)]
    if not later or any(i <= later[0] for i, _ in loads[1:]):
        fail(f"the sound loaded for object {first_object} does not carry over to a later object")
    # Until the later object's own place sets it, the volume that stands is still the first one's.
    set_at = served_at + 2
    took_over = next(i for i, r in enumerate(rows) if i > first_row and r[served_at] == rows[later[0]][served_at])
    for i in range(took_over, later[0]):
        if not rows[i][set_at].endswith(f"/o{first_object}"):
            fail(f"row {i}: the volume standing is set by {rows[i][set_at]}, not by an entry of object {first_object}")
    if not rows[later[0]][set_at].endswith(f"/o{rows[later[0]][served_at]}"):
        fail(f"row {later[0]}: object {rows[later[0]][served_at]} set the volume, but set_by says {rows[later[0]][set_at]}")
    return len(inner)


def check_report(path, scenery, path_file, load_radius):
    """The report is zone-preview.html with the run's inputs inside: the scenery, each sound
    it names once, the path and the options, byte for byte (each file gzip in base64), and
    none of the page's examples; the page runs it when opened (the browser test sees that)."""
    with open(path, encoding="utf-8") as f:
        page = f.read()
    m = re.search(r'<script type="application/json" id="zp-data">(.*?)</script>', page, re.S)
    if not m:
        fail(f"{path}: no data block")
    if re.search(r"[<>&\u2028\u2029]", m.group(1)):
        fail(f"{path}: the data block holds a character that is not escaped")
    report = json.loads(m.group(1)).get("report")
    if not report:
        fail(f"{path}: the page holds no report")
    if 'id="zp-examples"' in page:
        fail(f"{path}: the report holds the page's examples")
    directory = os.path.dirname(scenery)
    with open(scenery, encoding="utf-8") as f:
        names = sorted({e.split("=", 1)[1].strip().rstrip('"') for e in re.findall(r'"[^"\n]*=[^"\n]*"', f.read())})
    wanted = {os.path.basename(scenery): scenery, os.path.basename(path_file): path_file}
    wanted.update({name: os.path.join(directory, name) for name in names})
    if sorted(report["files"]) != sorted(wanted):
        fail(f"{path}: the report holds {sorted(report['files'])}, not {sorted(wanted)}")
    for name, file in wanted.items():
        with open(file, "rb") as f:
            if gzip.decompress(base64.b64decode(report["files"][name])) != f.read():
                fail(f"{path}: {name} is not {file}")
    if (report["scenery"], report["path"]) != (os.path.basename(scenery), os.path.basename(path_file)):
        fail(f"{path}: the report runs {report['scenery']} along {report['path']}")
    if report["loadRadiusNm"] != float(load_radius or 0):
        fail(f"{path}: the report's load radius is {report['loadRadiusNm']}, not {load_radius or 0}")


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
    for path in (svg, map_svg, wav, report, geojson, kml, gpx):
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
    status, gpx_out, err = run(command, [scenery, "--path", gpx] + extra)
    if status != 0 or gpx_out != out:
        diff = difflib.unified_diff(out.splitlines(True), gpx_out.splitlines(True), "from the CSV", "from the GPX")
        fail(f"the path as GPX gives another run (exit status {status}):\n{err}" + "".join(diff))
    gaps = f"; objects come and go, {check_lifecycle(out)} stretch(es) with none served" if load_radius else ""
    print(f"{name}: output as expected, and the same from {gpx}; {svg}, {map_svg}, {wav}, {report}, {geojson} "
          f"({stretches} stretches in range) and {kml} check out{gaps}")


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


# A finding of the text listing: file, line, column, severity, name and message.
FINDING = re.compile(r"^(.*?):(?:(\d+):(\d+):)? (error|warning|note): (.*?)(?: \[([a-z-]+)\])?$")


def listed_findings(listing):
    findings = []
    for line in listing.splitlines()[:-1]:
        m = FINDING.match(line)
        if not m:
            raise ValueError(f"not a finding: {line!r}")
        file, row, column, severity, message, name = m.groups()
        findings.append((file, int(row) if row else None, int(column) if column else None, severity, name, message))
    return findings


def check_json(listing, out, name):
    """The --format json listing holds the text listing's findings, field by field."""
    data = json.loads(out)
    problems = []
    if data.get("tool") != "zone-preview" or not isinstance(data.get("version"), str):
        problems.append(f"tool {data.get('tool')!r}, version {data.get('version')!r}")
    got = [(f["file"], f.get("line"), f.get("column"), f["severity"], f.get("name"), f["message"]) for f in data["findings"]]
    if got != listed_findings(listing):
        problems.append("its findings differ from the text listing's")
    verdict = listing.splitlines()[-1].split()
    if (data["errors"], data["warnings"]) != (int(verdict[0]), int(verdict[2])):
        problems.append(f"{data['errors']} errors and {data['warnings']} warnings, the text says {verdict}")
    return [f"{name} --format json: {p}" for p in problems]


def check_sarif(listing, out, name, version):
    """SARIF 2.1.0's required structure, and one result per finding of the text listing with
    the same rule, level, message, file, line and column."""
    problems = []
    log = json.loads(out)

    def need(condition, what):
        if not condition:
            problems.append(what)
        return condition

    need(log.get("version") == "2.1.0", f"version {log.get('version')!r}, not '2.1.0'")
    need(isinstance(log.get("$schema"), str) and "sarif" in log["$schema"], "no $schema naming SARIF")
    if not need(isinstance(log.get("runs"), list) and len(log["runs"]) == 1, "not exactly one run"):
        return [f"{name} --format sarif: {p}" for p in problems]
    run_ = log["runs"][0]
    driver = run_.get("tool", {}).get("driver", {})
    need(driver.get("name") == "zone-preview", f"tool.driver.name {driver.get('name')!r}")
    need(driver.get("version") == version, f"tool.driver.version {driver.get('version')!r}, --version says {version!r}")
    rules = driver.get("rules", [])
    ids = [r.get("id") for r in rules]
    need(all(isinstance(i, str) and i for i in ids) and len(set(ids)) == len(ids), "rules without an id, or an id twice")
    need(all(isinstance(r.get("shortDescription", {}).get("text"), str) for r in rules), "a rule without shortDescription.text")
    results = run_.get("results")
    if not need(isinstance(results, list), "no results list"):
        return [f"{name} --format sarif: {p}" for p in problems]
    findings = listed_findings(listing)
    need(len(results) == len(findings), f"{len(results)} results for {len(findings)} findings")
    for k, (result, (file, row, column, severity, kind, message)) in enumerate(zip(results, findings)):
        where = f"result {k}"
        rule = result.get("ruleId")
        need(rule == (kind or "error"), f"{where}: ruleId {rule!r}, the listing names {kind!r}")
        index = result.get("ruleIndex")
        need(isinstance(index, int) and 0 <= index < len(rules) and rules[index]["id"] == rule, f"{where}: ruleIndex {index!r}")
        need(result.get("level") == severity, f"{where}: level {result.get('level')!r}, not {severity!r}")
        need(result.get("message", {}).get("text") == message, f"{where}: message.text differs")
        locations = result.get("locations", [])
        if not need(len(locations) == 1, f"{where}: {len(locations)} locations"):
            continue
        physical = locations[0].get("physicalLocation", {})
        need(physical.get("artifactLocation", {}).get("uri") == file.replace(" ", "%20"), f"{where}: uri {physical!r}")
        region = physical.get("region")
        if row is None:
            need(region is None, f"{where}: a region for a finding without a line")
        else:
            need(isinstance(region, dict) and region.get("startLine") == row and region.get("startColumn") == column,
                 f"{where}: region {region!r}, the listing says {row}:{column}")
    return [f"{name} --format sarif: {p}" for p in problems]


# The fixes of messy.scn's findings, by hand: line, column, the bytes replaced, what replaces them.
MESSY_FIXES = [(5, 2, b"dsit", "dist"), (6, 7, b"0,25", "0.25"), (7, 2, b"", "num_ 1\r\n\t"), (8, 7, b"6", "5"),
               (12, 8, b"N47 36.9 W122 20.7", "47.615000,-122.345000")]
MESSY_FIXED = ["messy.scn:5:2: fixed: write 'dist'", "messy.scn:6:7: fixed: write 0.25",
               "messy.scn:7:2: fixed: put 'num_ 1' before it", "messy.scn:8:7: fixed: write 'num_ 5'",
               "messy.scn:12:8: fixed: write 47.615000,-122.345000"]


def check_fix_regions(fixtures, command):
    """The fixes in --format json and sarif, each region sliced out of the file's bytes."""
    with open(os.path.join(fixtures, "messy.scn"), "rb") as f:
        original = f.read()
    starts = [0] + [i + 1 for i, c in enumerate(original) if c == 0x0A]
    args = ["messy.scn", "--path", "messy-path.csv", "--check", "--format"]
    status, out, err = run(command, args + ["json"], cwd=fixtures)
    got = []
    for finding in json.loads(out)["findings"]:
        for fix in finding.get("fixes", []):
            at = starts[fix["line"] - 1] + fix["column"] - 1
            got.append((fix["line"], fix["column"], original[at:at + fix["length"]], fix["replacement"]))
    failures = [] if got == MESSY_FIXES else [f"messy --format json: the fixes {got!r}, not {MESSY_FIXES!r}"]
    status, out, err = run(command, args + ["sarif"], cwd=fixtures)
    got = []
    for result in json.loads(out)["runs"][0]["results"]:
        for fix in result.get("fixes", []):
            change = fix["artifactChanges"][0]
            replacement = change["replacements"][0]
            region = replacement["deletedRegion"]
            at = region["byteOffset"]
            got.append((change["artifactLocation"]["uri"], original[at:at + region["byteLength"]],
                        replacement["insertedContent"]["text"], isinstance(fix["description"]["text"], str)))
    wanted = [("messy.scn", old, new, True) for _, _, old, new in MESSY_FIXES]
    if got != wanted:
        failures.append(f"messy --format sarif: the fixes {got!r}, not {wanted!r}")
    return failures


def check_fix(fixtures, command):
    """--fix on a copy of messy.scn: the bytes of messy.fixed, the backup, the lines it prints, the
    check of the fixed file after them; then the fixed file, with no fix left, and the original
    again with the backup in the way: neither changes a byte."""
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for name in ("messy.scn", "bell.wav", "horn.wav"):
            shutil.copy(os.path.join(fixtures, name), work)
        scn, backup = os.path.join(work, "messy.scn"), os.path.join(work, "messy.scn.orig")

        def read(path):
            with open(path, "rb") as f:
                return f.read()
        original, wanted = read(scn), read(os.path.join(fixtures, "messy.fixed"))
        status, out, err = run(command, ["messy.scn", "--fix"], cwd=work)
        if read(scn) != wanted:
            failures.append("--fix: the file is not messy.fixed:\n" + "".join(difflib.unified_diff(
                wanted.decode().splitlines(True), read(scn).decode().splitlines(True), "messy.fixed", "fixed")))
        if not os.path.exists(backup) or read(backup) != original:
            failures.append("--fix: the backup messy.scn.orig is not the original")
        lines = out.splitlines()
        check_status, check_out, _ = run(command, ["messy.scn", "--check"], cwd=work)
        if lines[:len(MESSY_FIXED)] != MESSY_FIXED or "\n".join(lines[len(MESSY_FIXED):]) + "\n" != check_out or status != check_status:
            failures.append(f"--fix: exit status {status} (the check of the fixed file {check_status}), printed {out!r}, "
                            f"the check of the fixed file {check_out!r}")
        status, out, err = run(command, ["messy.scn", "--fix"], cwd=work)
        if (status != check_status or read(scn) != wanted or read(backup) != original or
                out != "messy.scn: no fix to apply; the file is left as it was\n" + check_out):
            failures.append(f"--fix with no fix left: exit status {status}, {out!r}, or a file changed")
        with open(scn, "wb") as f:
            f.write(original)
        status, out, err = run(command, ["messy.scn", "--fix"], cwd=work)
        if status != 1 or "messy.scn.orig: the file is there already" not in err or read(scn) != original or read(backup) != original:
            failures.append(f"--fix with a backup there: exit status {status}, {err!r}, or a file changed")
    return failures


def check(fixtures, examples, command):
    failures = check_fix(fixtures, command) + check_fix_regions(fixtures, command)
    status, out, err = run(command, ["--version"])
    version = out.split()[1] if out.startswith("zone-preview ") else ""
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
                              ("sarif", lambda o: check_sarif(expected, o, name, version))):
            status, out, err = run(command, base + ["--format", form], cwd=fixtures)
            if status != (2 if errors else 0):
                failures.append(f"{name} --format {form}: exit status {status}")
            try:
                failures += checker(out)
            except (ValueError, KeyError, TypeError) as e:
                failures.append(f"{name} --format {form}: {e!r} in {out[:200]!r}")
        # Every kind found, allowed: nothing is left for --strict to fail on.
        kinds = sorted({f[4] for f in listed_findings(expected) if f[4]})
        allow = [a for k in kinds for a in ("--allow", k)]
        status, out, err = run(command, base + ["--strict"] + allow, cwd=fixtures)
        last = out.splitlines()[-1] if out else ""
        named = sum(1 for f in listed_findings(expected) if f[4])  # warnings and notes
        wanted = f"{errors} error{'' if errors == 1 else 's'}, 0 warnings ({named} allowed)"
        if status != (2 if errors else 0) or last != wanted or len(out.splitlines()) != errors + 1:
            failures.append(f"{name} with every kind allowed: exit status {status}, last line {last!r}, expected {wanted!r}")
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
    for example in ("harbour", "airfield", "coast"):
        directory = os.path.join(examples, example)
        status, out, err = run(command, [os.path.join(directory, example + ".scn"), "--path",
                                         os.path.join(directory, example + "-path.csv"), "--check"])
        if status != 0 or not out.splitlines()[-1].startswith("0 errors"):
            failures.append(f"--check of {example}: exit status {status}, {out.strip()!r}")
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
    # The path fixtures in the other formats, through the Windows build: what each is known to give.
    harbour = os.path.join(examples, "harbour", "harbour.scn")
    for path, wanted in (("offset-track.gpx", "offset-track.gpx:7:3: note: the file holds 2 tracks; the first, 1 'Morning <pass>'"),
                         ("glider.igc", "glider.igc:10:2: warning: time 00:00:01 on day 2 does not come after the fix at line 8")):
        status, out, err = run(command, [harbour, "--path", path, "--check"], cwd=fixtures)
        if status != 0 or wanted not in out:
            failures.append(f"--check with {path}: exit status {status}, {out.strip()!r}")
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
            kinds |= {finding[4] for finding in listed_findings(f.read()) if finding[4]}
    unnamed = [k for k in sorted(kinds) if not re.search(r"^  " + re.escape(k) + r" ", out, re.M)]
    if unnamed:
        failures.append(f"--help does not list the warnings {', '.join(unnamed)}")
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

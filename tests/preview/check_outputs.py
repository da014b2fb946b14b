"""The outputs of a run of zone-preview.exe checked: the WAV, the plot and the map, the
table's lifecycle with a load radius, and the report."""
import base64
import gzip
import json
import math
import os
import re
import shutil
import subprocess
import xml.etree.ElementTree as ET
import wave

from preview_common import fail, read_scenery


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

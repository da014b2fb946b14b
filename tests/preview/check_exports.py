"""The GeoJSON and KML exports checked against the scenery and the path: places, range
rings, the path's clock times and one type per property, by hand and with GDAL's ogrinfo."""
import json
import math
import re
import shutil
import subprocess
import time
import xml.etree.ElementTree as ET

from preview_common import fail, read_scenery


def read_path_csv(path):
    """The rows of a time_s,lat,lon,alt_ft CSV path as dicts of floats."""
    lines = [l.strip() for l in open(path, encoding="utf-8-sig") if l.strip() and not l.startswith("#")]
    names = [n.strip() for n in lines[0].split(",")]
    return [dict(zip(names, (float(v) for v in l.split(",")))) for l in lines[1:]]


GPX_START = 1717236000  # 2024-06-01T10:00:00Z


def write_path_gpx(rows, path):
    """The path as one GPX track, in metres, at clock times written two hours east of UTC."""
    points = []
    for r in rows:
        t = GPX_START + r["time_s"] + 7200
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


# The type of each GeoJSON property as GDAL names a field's type, written by hand: one type
# per name in every feature, or a GIS makes one field of two (a number becomes a list of one).
EXPORT_FIELDS = {"kind": "String", "place": "Integer", "object": "Integer", "entry": "Integer", "file": "String",
                 "line": "Integer", "sound": "String", "heard": "StringList", "alt_ft": "Real", "range_nm": "Real",
                 "range_ft": "Real", "steps": "Integer", "start": "DateTime", "time_s": "RealList",
                 "steps_alt_ft": "RealList", "from_s": "Real", "to_s": "Real", "places": "IntegerList"}


def field_type(value):
    """GDAL's name for the field type of a JSON value; None for a null or an empty list, which fit any."""
    if isinstance(value, list):
        members = {field_type(v) for v in value} - {None}
        return None if not members else (members.pop() if len(members) == 1 else "Mixed") + "List"
    if value is None:
        return None
    if isinstance(value, str):
        return "DateTime" if re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3})?Z", value) else "String"
    return {bool: "Boolean", int: "Integer", float: "Real"}.get(type(value), type(value).__name__)


def check_field_types(path, features):
    for feature in features:
        for name, value in feature["properties"].items():
            t = field_type(value)
            if t is not None and EXPORT_FIELDS.get(name) != t:
                fail(f"{path}: {feature['properties']['kind']}'s {name} is {t}, expected {EXPORT_FIELDS.get(name)}")


def ogrinfo(args):
    """GDAL's ogrinfo on an export (read only), or None without it (install-deps test installs it)."""
    if not shutil.which("ogrinfo"):
        return None
    result = subprocess.run(["ogrinfo", "-ro"] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    if result.returncode != 0 or result.stderr.strip():
        fail(f"ogrinfo {' '.join(args)}: exit status {result.returncode}\n{result.stderr.decode()}")
    return result.stdout.decode()


def check_ogr_geojson(path, features):
    """GDAL's fields of the GeoJSON: each property's type as EXPORT_FIELDS says."""
    listing = ogrinfo(["-so", "-al", path])
    if listing is None:
        return
    fields = dict(re.findall(r"^(\w+): ((?:Integer64|Integer|Real|String|DateTime|Date|Time|Binary)(?:List)?) \(", listing, re.M))
    names = {name for f in features for name, value in f["properties"].items() if field_type(value) is not None}
    if fields != {name: EXPORT_FIELDS[name] for name in names}:
        fail(f"{path}: GDAL reads the fields as {fields}")


def check_ogr_kml(path, counts):
    """GDAL reads the KML's folders as layers of so many features."""
    listing = ogrinfo(["-so", "-al", path])
    if listing is not None:
        layers = dict(re.findall(r"^Layer name: (.*)\n(?:.*\n)*?Feature Count: (\d+)", listing, re.M))
        if layers != {name: str(n) for name, n in counts.items()}:
            fail(f"{path}: GDAL reads the layers {layers}, expected {counts}")
    return listing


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
    if kinds["path"][0]["properties"]["steps_alt_ft"] != [r["alt_ft"] for r in rows]:
        fail(f"{path}: the path's altitudes are not the CSV's")
    check_field_types(path, doc["features"])
    check_ogr_geojson(path, doc["features"])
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
    check_ogr_kml(path, placemarks(root))


def placemarks(root):
    """The number of placemarks in each folder of a KML export."""
    ns = "{http://www.opengis.net/kml/2.2}"
    return {f.find(ns + "name").text: len(list(f.iter(ns + "Placemark"))) for f in root.iter(ns + "Folder")}


def iso_utc(seconds):
    """Seconds since 1970 as zone-preview writes a clock time: milliseconds when there are any."""
    ms = round(seconds * 1000)
    whole = time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(ms // 1000))
    return whole + (f".{ms % 1000:03d}" if ms % 1000 else "") + "Z"


def check_timed_exports(geojson, kml, rows, start):
    """The exports of a path on a clock: the start, and a gx:Track whose every position has its time."""
    with open(geojson, encoding="utf-8") as f:
        line = next(f for f in json.load(f)["features"] if f["properties"]["kind"] == "path")
    if line["properties"].get("start") != iso_utc(start + rows[0]["time_s"]):
        fail(f"{geojson}: the path starts at {line['properties'].get('start')}, not {iso_utc(start + rows[0]['time_s'])}")
    ns, gx = "{http://www.opengis.net/kml/2.2}", "{http://www.google.com/kml/ext/2.2}"
    root = ET.parse(kml).getroot()
    track = next(f for f in root.iter(ns + "Folder") if f.find(ns + "name").text == "Path").find(f"{ns}Placemark/{gx}Track")
    if track is None:
        fail(f"{kml}: the path on a clock is no gx:Track")
    whens = [w.text for w in track.iter(ns + "when")]
    coords = [[float(v) for v in c.text.split()] for c in track.iter(gx + "coord")]
    if whens != [iso_utc(start + r["time_s"]) for r in rows]:
        fail(f"{kml}: the track's times are {whens[:3]}..., not the rows' from {iso_utc(start)}")
    if len(coords) != len(rows) or any(abs(c[0] - r["lon"]) > 1e-7 or abs(c[1] - r["lat"]) > 1e-7 or
                                       abs(c[2] - r["alt_ft"] * 0.3048) > 0.006 for c, r in zip(coords, rows)):
        fail(f"{kml}: the track has {len(coords)} positions for {len(rows)} rows, or other positions")
    if check_ogr_kml(kml, placemarks(root)) is not None:
        # GDAL gives the track its first and last time.
        whole = ogrinfo(["-al", "-q", "-where", "Name LIKE 'path%'", kml, "Path"])
        span = re.findall(r"^  (begin|end) \(DateTime\) = (\S+ \S+)$", whole, re.M)
        wanted = [(k, iso_utc(start + r["time_s"]).replace("-", "/").replace("T", " ").replace("Z", "+00"))
                  for k, r in (("begin", rows[0]), ("end", rows[-1]))]
        if span != wanted:
            fail(f"{kml}: GDAL reads the track from {span}, expected {wanted}")

#!/usr/bin/env python3
"""Writes the seeds of the readers' fuzzer (fuzz/reader_fuzzer.cpp gives the encoding): the
examples' and the preview test fixtures' sceneries and paths, each behind the byte that picks
its reader (a path fixture's format by its extension, as the engine's registry of formats
names them), the path fixtures with their options as well, small files of each path format,
small WAV files of each shape the reader takes, and a few command lines.
    make_reader_corpus.py DIR"""
import glob
import os
import re
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXTURES = os.path.join(ROOT, "tests", "preview", "fixtures")
SCENERY, WAV, OPTIONS, PATH = range(4)


def path_formats():
    """The registry's formats in its order, each (id, extensions, takes --track)."""
    with open(os.path.join(ROOT, "tools", "zone-preview", "engine", "path_formats.cpp"), encoding="utf-8") as f:
        text = f.read()
    entries = re.findall(r'\{\s*"[^"]+",\s*"([a-z0-9]+)",\s*"([a-z0-9 ]+)",\s*"[^"]*",\s*"[^"]*",\s*(true|false),', text)
    if not entries:
        sys.exit("no format found in path_formats.cpp")
    return [(id_, extensions.split(), tracks == "true") for id_, extensions, tracks in entries]


FORMATS = path_formats()
READER = {id_: 4 + k for k, (id_, _, _) in enumerate(FORMATS)}


def selector(reader, track=0, speed=False):
    return bytes([reader | (track + (3 if speed else 0)) << 4])


def wav(channels, bits, frames, extra=b""):
    width = bits // 8
    data = bytes((i * 37) & 0xFF for i in range(frames * channels * width))
    fmt = struct.pack("<HHIIHH", 1, channels, 8000, 8000 * channels * width, channels * width, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + extra + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main(out):
    os.makedirs(out, exist_ok=True)
    seeds = {}
    files = sorted(glob.glob(os.path.join(ROOT, "examples", "*", "*.scn")) + glob.glob(os.path.join(FIXTURES, "*.scn")))
    for path in files:
        seeds["scenery-" + os.path.basename(path)] = selector(SCENERY) + open(path, "rb").read()
    # Every path fixture, by its format's own reader and found from its content; the examples' CSVs.
    for path in sorted(glob.glob(os.path.join(ROOT, "examples", "*", "*.csv")) + glob.glob(os.path.join(FIXTURES, "*"))):
        name = os.path.basename(path)
        found = [(id_, tracks) for id_, extensions, tracks in FORMATS if os.path.splitext(name)[1][1:].lower() in extensions]
        if not found:
            continue
        id_, tracks = found[0]
        text = open(path, "rb").read()
        seeds[f"{id_}-{name}"] = selector(READER[id_]) + text
        seeds[f"{id_}-speed-{name}"] = selector(READER[id_], speed=True) + text
        if tracks:
            seeds[f"{id_}-track-2-{name}"] = selector(READER[id_], track=2) + text
        seeds["path-" + name] = selector(PATH) + text
    csv, gpx, igc, nmea, kml = (READER[f] for f in ("csv", "gpx", "igc", "nmea", "kml"))
    seeds["csv-clock-times-metres"] = selector(csv) + (
        b"time,lat,lon,alt_m\n2024-06-01T12:00:00+02:00,50,-5,30.5\n2024-06-01T10:00:02.5Z,50,-5.001,0\n")
    seeds["csv-no-time-speed"] = selector(csv, speed=True) + b"lat,lon,alt_ft\n50,-5,0\n50.1,-5,0\n50.1,-5,0\n"
    seeds["csv-times-of-day"] = selector(csv) + b"time,lat,lon,alt_m\n23:59:58,50,-5,30\n23:59:59.250,50,-5.001,0\n0:00:01,50,-5.002,0\n"
    seeds["gpx-route-speed"] = selector(gpx, speed=True) + (
        b"<gpx xmlns='http://www.topografix.com/GPX/1/1'><rte><rtept lat='50' lon='-5'/><rtept lat='50.1' lon='-5'/></rte></gpx>")
    seeds["gpx-waypoints-speed"] = selector(gpx, speed=True) + (
        b"<?xml version='1.0'?><gpx><wpt lat=\"50\" lon=\"-5\"><ele>1</ele></wpt><wpt lat=\"50\" lon=\"-5.1\">"
        b"<name>&lt;&#65;&#x42;</name></wpt></gpx>")
    # Small ones too: the mutations of a long seed are cut to the length the fuzzer has grown
    # to so far, which leaves a long XML file unclosed.
    point = b'<trkpt lat="50.%d" lon="-5"><ele>%d</ele><time>2024-06-01T10:00:0%dZ</time></trkpt>'
    track = b"<trk><name>t</name><trkseg>" + b"".join(point % (i, i, i) for i in range(3)) + b"</trkseg></trk>"
    ns = b'<gpx xmlns="http://www.topografix.com/GPX/1/1">'
    seeds["gpx-small-track"] = selector(gpx) + ns + track + b"</gpx>"
    seeds["gpx-small-two-tracks"] = selector(gpx, track=2) + ns + track + track + b"</gpx>"
    seeds["gpx-small-no-times"] = selector(gpx) + ns + b"<trk><trkseg><trkpt lat='50' lon='-5'/><trkpt lat='51' lon='-5'/></trkseg></trk></gpx>"
    seeds["gpx-small-empty"] = selector(gpx) + ns + b"<metadata/></gpx>"
    seeds["igc-small"] = selector(igc) + (b"AXXX\r\nHFDTE010624\r\nB1015004930000N00500000WA0012000150\r\n"
                                          b"B1015014930010N00500000WA0012000000\r\nB1015004930020N00500000WV0012000150\r\n")
    seeds["nmea-small"] = selector(nmea) + (b"$GPRMC,235959,A,4807.038,N,01131.000,E,0.0,0.0,311224,,,A*74\r\n"
                                            b"$GPGGA,000001.5,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*50\r\n"
                                            b"$GPGGA,000002,,,,,0,00,99.9,,,,,,*73\r\n$GPRMC,0000")
    kml_ns = b'<kml xmlns="http://www.opengis.net/kml/2.2" xmlns:gx="http://www.google.com/kml/ext/2.2">'
    seeds["kml-small-track"] = selector(kml) + kml_ns + (
        b"<Placemark><name>t</name><gx:Track><when>2024-06-01T10:00:00Z</when><when>2024-06-01T10:00:01Z</when>"
        b"<gx:coord>-5 50 10</gx:coord><gx:coord>-5 50.001</gx:coord></gx:Track></Placemark></kml>")
    seeds["kml-small-lines"] = selector(kml, track=2, speed=True) + kml_ns + (
        b"<Placemark><LineString><coordinates>-5,50,1 -5,50.1</coordinates></LineString></Placemark>"
        b"<Placemark><MultiGeometry><LineString><coordinates>\n -5,50 -5.1,50\n</coordinates></LineString></MultiGeometry></Placemark></kml>")
    seeds["wav-mono-8"] = selector(WAV) + wav(1, 8, 24)
    seeds["wav-stereo-16"] = selector(WAV) + wav(2, 16, 12)
    seeds["wav-odd-chunk"] = selector(WAV) + wav(1, 16, 8, b"LIST" + struct.pack("<I", 3) + b"abc\0")
    for path in sorted(glob.glob(os.path.join(FIXTURES, "*.wav"))):
        seeds["wav-" + os.path.basename(path)] = selector(WAV) + open(path, "rb").read()
    command_lines = {
        "path": ["h.scn", "--path", "p.gpx", "--track", "2", "--speed", "90", "--export", "o.geojson", "--export=o.kml"],
        "pass": ["--from", "50,-5", "--to=50.1,-5,300", "--speed", "120", "--step", "0.5", "h.scn", "--svg", "o.svg",
                 "--window", "0,10", "--wav", "o.wav", "--rate", "8000", "--load-radius", "1.5"],
        "check": ["--check", "--strict", "h.scn", "--path", "p.csv"],
        "report": ["h.scn", "--path", "p.csv", "--report", "r.html", "--map", "m.svg", "--no-table", "--timings"],
        "hover": ["h.scn", "--at", "50,-5,100", "--duration", "10", "--step", "0.5", "--table", "t.txt"],
        "sarif": ["--check", "h.scn", "--format", "sarif", "--allow", "teleport", "--path", "p.nmea"],
    }
    for name, args in command_lines.items():
        seeds["options-" + name] = bytes([OPTIONS]) + b"\0".join(a.encode() for a in args)
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    print(f"{out}: {len(seeds)} seeds")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    main(sys.argv[1])

"""What the end-to-end checks of zone-preview.exe share: running it, failing, and the
scenery's places as its file writes them."""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def run(command, args, cwd=None):
    result = subprocess.run(command + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300, cwd=cwd)
    return result.returncode, result.stdout.decode(), result.stderr.decode().replace("\r\n", "\n")


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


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

#!/usr/bin/env python3
"""Packs the Windows release into a zip that is the same, byte for byte, wherever and
whenever it is made from the same tree.

    make_zip.py VERSION EPOCH SOURCE BUILD PAGE ZIP

SOURCE is the tree released, BUILD its dll build folder, PAGE the wasm build's
zone-preview.html, EPOCH the commit's time (seconds
since 1970), which every entry carries. Entries come in a fixed order, with fixed modes,
deflated; the texts for Windows users get CR LF line ends.
"""
import hashlib
import os
import sys
import time
import zipfile

DLL = "KOVA_SCENE_OBJECTS_SOUND_v10.dll"
EXAMPLE_SUFFIXES = (".scn", ".csv", ".wav")


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def contents(version, source, build, page):
    """The package's files as (path inside the top folder, bytes, executable), in order."""
    def read(path):
        with open(path, "rb") as f:
            return f.read()

    readme = read(os.path.join(source, "packaging", "README.txt")).replace(b"@VERSION@", version.encode())
    files = [
        (DLL, read(os.path.join(build, DLL)), True),
        ("zone-preview.exe", read(os.path.join(build, "zone-preview.exe")), True),
        ("zone-preview.html", read(page), False),
        ("README.txt", crlf(readme), False),
        ("LICENSE.txt", crlf(read(os.path.join(source, "LICENSE"))), False),
        ("CHANGELOG.txt", crlf(read(os.path.join(source, "CHANGELOG.md"))), False),
        # Where the SARIF of zone-preview --check links each rule's help.
        ("docs/findings.md", read(os.path.join(source, "docs", "findings.md")), False),
    ]
    examples = os.path.join(source, "examples")
    for name in sorted(os.listdir(examples)):
        folder = os.path.join(examples, name)
        if not os.path.isdir(folder):
            continue
        for file_name in sorted(os.listdir(folder)):
            if file_name.endswith(EXAMPLE_SUFFIXES):
                files.append((f"examples/{name}/{file_name}", read(os.path.join(folder, file_name)), False))
    sums = "".join(f"{hashlib.sha256(data).hexdigest()}  {path}\n" for path, data, _ in files)
    files.append(("SHA256SUMS", sums.encode(), False))
    return files


def entry(name, epoch, mode):
    info = zipfile.ZipInfo(name, date_time=time.gmtime(epoch)[:6])
    info.create_system = 3  # the mode below is a Unix one
    info.external_attr = mode << 16
    return info


def main(argv):
    if len(argv) != 6:
        print(__doc__)
        return 2
    version, epoch, source, build, page, zip_path = argv[0], int(argv[1]), argv[2], argv[3], argv[4], argv[5]
    top = f"ZoneAmbience-{version}-win32/"
    files = contents(version, source, build, page)
    parts = [path.split("/")[:-1] for path, _, _ in files]
    folders = sorted({top + "/".join(p[:n]) + "/" for p in parts for n in range(1, len(p) + 1)})
    with zipfile.ZipFile(zip_path, "w") as z:
        for folder in [top] + folders:
            info = entry(folder, epoch, 0o40755)
            info.external_attr |= 0x10  # the DOS directory bit
            z.writestr(info, b"")
        for path, data, executable in files:
            info = entry(top + path, epoch, 0o100755 if executable else 0o100644)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data, compresslevel=9)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

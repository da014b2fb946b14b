#!/usr/bin/env python3
"""Checks of the release: the changelog, and the package as a Windows user gets it.

    release_check.py changelog VERSION CHANGELOG.md
        The newest release heading of the changelog, "## [X.Y.Z] - YYYY-MM-DD", names VERSION.

    release_check.py same ZIP ZIP
        Two builds of the release are the same byte for byte; if not, which entries differ.

    release_check.py package ZIP VERSION TESTED_DLL OBJDUMP WORKDIR
        Unpacks ZIP into an empty WORKDIR/unpacked and checks it as a user gets it: one top
        folder with every file; texts with CR LF; its SHA256SUMS right; the DLL byte for byte
        TESTED_DLL, the one the tests ran; the examples and docs/findings.md the tree's; both programs importing
        only Windows system DLLs, with no time stamp, debug directory or build folder in them;
        and the unpacked zone-preview.exe, under a Wine prefix made afresh, previewing the
        unpacked harbour example with the expected output, telling its version and the
        plug-in's beside it, and its SARIF linking the docs/findings.md beside it; then the unpacked zone-preview.html in headless Chromium, with
        no request and no error, running the harbour example to the exe's table and summary.
"""
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))
from pe_check import import_problem, imported_dlls  # noqa: E402

DLL = "KOVA_SCENE_OBJECTS_SOUND_v10.dll"
EXE = "zone-preview.exe"
PAGE = "zone-preview.html"
TEXTS = ["README.txt", "LICENSE.txt", "CHANGELOG.txt"]
# The files the zip holds as the tree does: the examples and the findings reference.
TREE_FILES = ["examples/harbour/harbour.scn", "examples/harbour/harbour-path.csv",
                 "examples/harbour/bell.wav", "examples/harbour/horn.wav",
                 "examples/airfield/airfield.scn", "examples/airfield/airfield-path.csv",
                 "examples/airfield/beacon.wav", "examples/airfield/engine.wav",
                 "examples/coast/coast.scn", "examples/coast/coast-path.csv",
                 "examples/coast/bell.wav", "examples/coast/gulls.wav", "docs/findings.md"]


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def changelog(version, path):
    with open(path, encoding="utf-8") as f:
        headings = [line.rstrip("\n") for line in f if line.startswith("## ")]
    releases = [h for h in headings if not re.match(r"## \[?Unreleased\]?", h, re.I)]
    if not releases:
        fail(f"{path}: no release heading")
    match = re.fullmatch(r"## \[(\d+\.\d+\.\d+)\] - (\d{4}-\d{2}-\d{2})", releases[0])
    if not match:
        fail(f"{path}: the newest release heading '{releases[0]}' is not '## [X.Y.Z] - YYYY-MM-DD'")
    if match.group(1) != version:
        fail(f"{path}: the newest release is {match.group(1)}, the file VERSION says {version}")
    print(f"{path}: the newest release is {version} of {match.group(2)}, as VERSION says")


def same(first, second):
    with open(first, "rb") as a, open(second, "rb") as b:
        if a.read() == b.read():
            print(f"{first} and {second} are the same, byte for byte")
            return
    def entries(path):
        with zipfile.ZipFile(path) as z:
            return {i.filename: (i.CRC, i.file_size, i.date_time, i.external_attr, i.compress_size) for i in z.infolist()}
    a, b = entries(first), entries(second)
    differ = sorted(n for n in set(a) | set(b) if a.get(n) != b.get(n))
    where = "; ".join(f"{n}: {a.get(n)} vs {b.get(n)}" for n in differ) or "none; the zips' own records differ"
    fail(f"{first} and {second} differ; entries (crc, size, time, mode, packed size) that differ: {where}")


def machine_traces(path, build_root):
    """What in a PE image would differ from one build to the next: time stamps (the file
    header's, the export and resource directories'), a debug directory, the build's folder."""
    with open(path, "rb") as f:
        data = f.read()
    found = []
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    if struct.unpack_from("<I", data, pe + 8)[0]:
        found.append("a time stamp in the file header")
    optional = pe + 24
    directories = [struct.unpack_from("<II", data, optional + 96 + 8 * i)
                   for i in range(struct.unpack_from("<I", data, optional + 92)[0])]
    table = [struct.unpack_from("<IIII", data, optional + optional_size + 40 * i + 8) for i in range(sections)]

    def offset(rva):
        return next(raw + rva - va for size, va, raw_size, raw in table if va <= rva < va + max(size, raw_size))

    if directories[0][0] and struct.unpack_from("<I", data, offset(directories[0][0]) + 4)[0]:
        found.append("a time stamp in the export directory")
    if len(directories) > 6 and directories[6][1]:
        found.append("a debug directory")
    if directories[2][0]:
        base, pending = offset(directories[2][0]), [offset(directories[2][0])]
        while pending:
            node = pending.pop()
            if struct.unpack_from("<I", data, node + 4)[0]:
                found.append("a time stamp in the resource directory")
                break
            named, numbered = struct.unpack_from("<HH", data, node + 12)
            for k in range(named + numbered):
                child = struct.unpack_from("<I", data, node + 20 + 8 * k)[0]
                if child & 0x80000000:
                    pending.append(base + (child & 0x7FFFFFFF))
    for encoding in ("utf-8", "utf-16-le"):
        if build_root.encode(encoding) in data:
            found.append(f"the build's folder {build_root} ({encoding})")
    return found


def imports(objdump, path):
    return imported_dlls(subprocess.run([objdump, "-p", path], check=True, capture_output=True, text=True).stdout)


def package(zip_path, version, tested_dll, objdump, workdir):
    problems = []
    top = f"ZoneAmbience-{version}-win32"
    unpacked = os.path.join(workdir, "unpacked")
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(unpacked)
    with zipfile.ZipFile(zip_path) as z:
        names = z.namelist()
        times = {i.date_time for i in z.infolist()}
        z.extractall(unpacked)
    if os.listdir(unpacked) != [top] or any(not n.startswith(top + "/") for n in names):
        problems.append(f"not one top folder {top}/: {sorted(os.listdir(unpacked))}")
    if len(times) != 1:
        problems.append(f"entries carry {len(times)} different times")
    folder = os.path.join(unpacked, top)
    for name in [DLL, EXE, PAGE, "SHA256SUMS"] + TEXTS + TREE_FILES:
        if not os.path.isfile(os.path.join(folder, name)):
            problems.append(f"no {name}")
    for name in TEXTS:
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                data = f.read()
            if data.count(b"\n") != data.count(b"\r\n") or b"\r\n" not in data:
                problems.append(f"{name} has line ends other than CR LF")

    files = sorted(os.path.relpath(os.path.join(d, f), folder).replace(os.sep, "/")
                   for d, _, fs in os.walk(folder) for f in fs)
    listed = {}
    if os.path.isfile(os.path.join(folder, "SHA256SUMS")):
        with open(os.path.join(folder, "SHA256SUMS")) as f:
            for line in f:
                digest, name = line.rstrip("\n").split("  ", 1)
                listed[name] = digest
    if sorted(listed) != [f for f in files if f != "SHA256SUMS"]:
        problems.append(f"SHA256SUMS lists {sorted(listed)}, the folder holds {files}")
    for name, digest in listed.items():
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                if hashlib.sha256(f.read()).hexdigest() != digest:
                    problems.append(f"SHA256SUMS gives {name} a wrong hash")

    for name in TREE_FILES:
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as packed, open(os.path.join(ROOT, name), "rb") as source:
                if packed.read() != source.read():
                    problems.append(f"{name} is not the tree's")

    if problems:
        fail("\n  ".join([zip_path] + problems))
    with open(tested_dll, "rb") as a, open(os.path.join(folder, DLL), "rb") as b:
        if a.read() != b.read():
            problems.append(f"the DLL in the zip is not {tested_dll}, the one the tests ran")
    for name in (DLL, EXE):
        problem = import_problem(imports(objdump, os.path.join(folder, name)))
        if problem:
            problems.append(f"{name} {problem}")
        traces = machine_traces(os.path.join(folder, name), ROOT)
        if traces:
            problems.append(f"{name} holds {', '.join(traces)}")
    if problems:
        fail("\n  ".join([zip_path] + problems))
    print(f"{zip_path}: one folder {top}/ with {len(files)} files, SHA256SUMS right, texts in CR LF, "
          f"the DLL the tests ran, imports only from system DLLs, no time stamp or build folder in either")

    # The preview as a user runs it: from the unpacked folder, in a Wine prefix of its own.
    run = [os.path.join(ROOT, "cmake", "wine-run.sh"), os.path.join(os.path.abspath(workdir), "wineprefix"),
           os.path.join(folder, EXE)]
    check = [sys.executable, os.path.join(ROOT, "tests", "preview", "check_preview.py"), "example",
             os.path.join(folder, "examples", "harbour"), os.path.join(os.path.abspath(workdir), "out"), "--"]
    result = subprocess.run(check + run)
    if result.returncode != 0:
        fail(f"the unpacked {EXE} does not preview the unpacked harbour example as expected")
    result = subprocess.run(run + ["--version"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    out = result.stdout.decode("utf-8", "replace")
    if result.returncode != 0 or not out.startswith(f"zone-preview {version}\n") or "SDK version 200" not in out:
        fail(f"the unpacked {EXE} --version answers, with exit status {result.returncode}: {out!r}; expected "
             f"'zone-preview {version}' and the plug-in beside it")
    print(f"{EXE} --version: {out.splitlines()[0]}; {out.splitlines()[1].split(': ', 1)[1]}")

    # Its SARIF links the findings reference that comes beside it (drive Z: is / under Wine).
    result = subprocess.run(run + [os.path.join(folder, "examples", "harbour", "harbour.scn"), "--check", "--format", "sarif"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    uri = json.loads(result.stdout)["runs"][0]["tool"]["driver"].get("informationUri", "")
    linked = uri[len("file:///"):]
    linked = "/" + linked[3:] if linked[:3].upper() == "Z:/" else linked
    if not (os.path.isfile(linked) and os.path.samefile(linked, os.path.join(folder, "docs", "findings.md"))):
        fail(f"the unpacked {EXE}'s SARIF links {uri!r}, not the docs/findings.md beside it")
    print(f"{EXE} --format sarif: its rules link {linked}")

    # The page beside it, opened from the unpacked folder in headless Chromium: the harbour
    # example run there prints the table and the summary that the unpacked exe prints.
    browser = os.path.join(os.path.abspath(workdir), "browser")
    os.makedirs(browser, exist_ok=True)
    for name in ("package.json", "package-lock.json", "release_page.mjs"):
        shutil.copy(os.path.join(ROOT, "tests", "browser", name), browser)
    subprocess.run(["npm", "ci", "--no-audit", "--no-fund", "--loglevel=error"], cwd=browser, check=True,
                   stdout=subprocess.DEVNULL)
    harbour = os.path.join(folder, "examples", "harbour")
    cli = subprocess.run(run[:-1] + [os.path.abspath(run[-1]), "harbour.scn", "--path", "harbour-path.csv"], cwd=harbour, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, timeout=300)
    page = subprocess.run(["node", os.path.join(browser, "release_page.mjs"), os.path.abspath(os.path.join(folder, PAGE))],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    if page.returncode != 0:
        fail(f"the unpacked {PAGE} in Chromium: {page.stderr.decode('utf-8', 'replace').strip()}")
    want = cli.stdout.decode("utf-8").replace("\r\n", "\n")
    got = page.stdout.decode("utf-8")
    if cli.returncode != 0 or got != want:
        lines = [(a, b) for a, b in zip(got.splitlines(), want.splitlines()) if a != b]
        fail(f"the unpacked {PAGE} runs the harbour example otherwise than the unpacked {EXE} "
             f"(exit status {cli.returncode}); first difference: {lines[:1] or 'the length'}")
    print(f"{PAGE} from the unpacked folder in Chromium: no request, no error, the harbour example's "
          f"{len(want.splitlines())} lines of table and summary as {EXE}'s")


def main(argv):
    if len(argv) == 3 and argv[0] == "changelog":
        changelog(argv[1], argv[2])
        return 0
    if len(argv) == 3 and argv[0] == "same":
        same(argv[1], argv[2])
        return 0
    if len(argv) == 6 and argv[0] == "package":
        package(*argv[1:])
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

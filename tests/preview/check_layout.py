#!/usr/bin/env python3
"""Holds the preview's folders to their layout.

Usage: check_layout.py TOOLS_ZONE_PREVIEW_DIR
engine/ includes no Windows header and, in quotes, only its own headers, the host contract
(host/) and the files generated for it; the flow through the engine
runs one way, readers -> run -> outputs: a reader includes nothing of the run or the outputs,
and the run (with the host and the load-radius model) nothing of the outputs. The readers are
those of sources.cmake's ZP_READER_SOURCES, every path format's engine/path_NAME.* among them.
"""
import os
import re
import sys

WINDOWS = {"windows.h", "winbase.h", "winuser.h", "winver.h", "process.h", "io.h", "direct.h", "shlwapi.h"}
HEADER_READERS = {"finding_kinds"}  # readers with no source file of their own
RUN = {"preview_host", "run", "table_rows", "load_radius", "calls_text", "check"}
# Everything else in engine/ draws from the run: summary, plot, map, page, WAV mix, exports.


def readers_of(sources_cmake, stems):
    """The readers' stems: those ZP_READER_SOURCES names, and path_* for its glob."""
    with open(sources_cmake, encoding="utf-8") as f:
        block = re.search(r"set\(ZP_READER_SOURCES(.*?)\)", f.read(), re.S).group(1)
    named = set(re.findall(r"\$\{ZP_ENGINE_DIR\}/(\w+)\.cpp", block))
    globbed = {stem for stem in stems if stem.startswith("path_")} if "${ZP_PATH_SOURCES}" in block else set()
    return named | globbed | HEADER_READERS, named


def main(argv):
    if len(argv) != 1:
        sys.exit(__doc__)
    root = argv[0]
    engine = os.path.join(root, "engine")
    failures = []
    files = sorted(f for f in os.listdir(engine) if f.endswith((".cpp", ".h")))
    stems = {os.path.splitext(f)[0] for f in files}
    readers, named = readers_of(os.path.join(root, "sources.cmake"), stems)
    outputs = stems - readers - RUN
    for name in sorted(named | HEADER_READERS | RUN):
        if name not in stems:
            failures.append(f"engine/{name}.* is named in the layout but not there")
    include = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
    for f in files:
        stem = os.path.splitext(f)[0]
        with open(os.path.join(engine, f), encoding="utf-8") as source:
            text = source.read()
        for delimiter, header in include.findall(text):
            target = os.path.splitext(os.path.basename(header))[0]
            if os.path.basename(header).lower() in WINDOWS:
                failures.append(f"engine/{f} includes the Windows header <{header}>")
            elif os.path.dirname(header) == "" and target in stems:
                if stem in readers and target in RUN | outputs:
                    failures.append(f"engine/{f}, a reader, includes {header}, which comes after it (the run or an output)")
                if stem in RUN and target in outputs:
                    failures.append(f"engine/{f}, of the run, includes {header}, an output drawn from the run")
            elif delimiter == '"' and target not in stems and not header.startswith("host/") and \
                    header != "za_version.h":
                failures.append(f"engine/{f} includes \"{header}\", from outside engine/ and the host contract")
    for failure in failures:
        print("FAILED:", failure)
    print(f"{len(files)} files of engine/: {len(readers)} readers, {len(RUN)} of the run, {len(outputs)} outputs; "
          f"{len(failures)} faults")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

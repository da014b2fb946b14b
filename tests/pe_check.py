#!/usr/bin/env python3
"""Checks the built DLL's export and import tables, as the Windows loader will read them.

Usage: pe_check.py OBJDUMP DLL VERSION
The export directory must name the module KOVA_SCENE_OBJECTS_SOUND_v10.dll and list exactly
the five entry points, undecorated, with ordinals 1 to 5 in alphabetical order; the import
table may name only DLLs that every Windows installation has; the code must do its floating
point in SSE2, without x87 instructions or ordered compares.
"""
import re
import subprocess
import sys

MODULE_NAME = "KOVA_SCENE_OBJECTS_SOUND_v10.dll"
EXPORTS = ["DLLGetReferenceNumber", "DLLGetSDKVersion", "DLLInit", "DLLInitPrivate", "DLLKill"]
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll", "ntdll.dll"}


def imported_dlls(dump):
    """The DLLs an import table names, from `objdump -p`."""
    return re.findall(r"^\s*DLL Name:\s+(\S+)$", dump, re.M)


def import_problem(imports):
    """What is wrong with an image's imports for a Windows with nothing installed, or None."""
    foreign = [dll_name for dll_name in imports if dll_name.lower() not in SYSTEM_DLLS]
    return f"imports from {imports}; not system DLLs: {foreign}" if foreign or not imports else None


def main() -> int:
    objdump, dll, version = sys.argv[1], sys.argv[2], sys.argv[3]
    dump = subprocess.run([objdump, "-p", dll], check=True, capture_output=True, text=True).stdout
    failures = []

    name = re.search(r"^Name\s+\S+\s+(\S+)$", dump, re.M)
    if not name or name.group(1) != MODULE_NAME:
        failures.append(f"export directory names the module {name.group(1) if name else '(nothing)'}")

    base = re.search(r"^Ordinal Base\s+(\d+)", dump, re.M)
    ordinal_base = int(base.group(1)) if base else 0
    # "[   0] +base[   1] 14e0 Export RVA" gives the ordinals; "[   0] DLLGetReferenceNumber" the names.
    ordinals = [int(m.group(1)) for m in re.finditer(r"\+base\[\s*(\d+)\]\s+\w+\s+Export RVA", dump)]
    names = [(int(m.group(1)), m.group(2)) for m in re.finditer(r"^\s*\[\s*(\d+)\]\s+([A-Za-z_@?][\w@?]*)$", dump, re.M)]
    exported = {ordinal_base + index: symbol for index, symbol in names}
    expected = {index + 1: symbol for index, symbol in enumerate(EXPORTS)}
    if exported != expected:
        failures.append(f"exports by ordinal are {exported}, expected {expected}")
    if sorted(ordinals) != [1, 2, 3, 4, 5]:
        failures.append(f"export address table holds ordinals {ordinals}")

    imports = imported_dlls(dump)
    problem = import_problem(imports)
    if problem:
        failures.append(problem)

    # The version resource, as Windows' file properties show it: UTF-16 key and value pairs.
    with open(dll, "rb") as image:
        data = image.read()
    for key, value in [("CompanyName", "KOVA"), ("FileDescription", "ZoneAmbience DLL"),
                       ("ProductName", "ZoneAmbience DLL"), ("FileVersion", version), ("ProductVersion", version)]:
        entry = re.compile(re.escape(key.encode("utf-16-le")) + rb"(?:\0\0)+" + re.escape((value + "\0").encode("utf-16-le")))
        if "VS_VERSION_INFO".encode("utf-16-le") not in data or not entry.search(data):
            failures.append(f"version resource lacks {key} = {value!r}")

    # The volume must be IEEE double arithmetic: no x87 arithmetic anywhere in the code.
    code = subprocess.run([objdump, "-d", dll], check=True, capture_output=True, text=True).stdout
    x87 = re.findall(r"\t(f(?:ld|st|ild|ist|add|sub|mul|div|ucom|com|sqrt|chs|abs)\w*)\b", code)
    if x87:
        failures.append(f"x87 floating-point instructions in the code: {sorted(set(x87))}")
    # An ordered compare raises the invalid-operation exception for a quiet NaN, which traps
    # in a host that runs with that exception unmasked; NaN distances are routine here.
    ordered = re.findall(r"\t(v?comis[sd])\b", code)
    if ordered:
        failures.append(f"ordered floating-point compares in the code: {sorted(set(ordered))}")
    # The update does load the SSE control word, to run its arithmetic under the default one
    # whatever the host set; the Windows test host checks every environment against it.
    if not re.search(r"\t(cvtss2sd|divsd|subsd|mulsd)\b", code):
        failures.append("no SSE2 double arithmetic found in the code")

    for failure in failures:
        print("FAILED:", failure)
    print(f"module {name.group(1) if name else '?'}; exports {exported}; imports {imports}")
    print(f"{12 - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

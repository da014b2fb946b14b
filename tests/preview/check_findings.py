"""The findings of --check in the text listing, --format json (against its schema) and
--format sarif, field by field; and --fix."""
import difflib
import json
import os
import re
import shutil
import tempfile

from preview_common import HERE, run


FINDING = re.compile(r"^(.*?):(?:(\d+):(\d+):)? (error|warning|note): (.*?)(?: \[([a-z0-9-]+)\])?$")
# Those words: "(also at lines 6 and 7, and 1,234 more like it up to line 1300)".
ALIKE = re.compile(r" \(also at lines? (\d+)(?: and (\d+))?(?:, and ([\d,]+) more like it (?:at|up to) line (\d+))?\)$")
SCHEMA = os.path.join(HERE, "..", "..", "docs", "findings.schema.json")


def listed_findings(listing):
    findings = []
    for line in listing.splitlines()[:-1]:
        m = FINDING.match(line)
        if not m:
            raise ValueError(f"not a finding: {line!r}")
        file, row, column, severity, message, name = m.groups()
        findings.append((file, int(row) if row else None, int(column) if column else None, severity, name, message))
    return findings


def occurrences(message):
    """How many findings a listed one stands for, by its words about those like it."""
    m = ALIKE.search(message)
    if not m:
        return 1
    also = sum(1 for g in m.groups()[:2] if g)
    return 1 + also + (int(m.group(3).replace(",", "")) if m.group(3) else 0)


def alike_words(finding):
    """The words of the text listing about those like a JSON finding, written here by hand."""
    if "count" not in finding:
        return ""
    also = [str(p["line"]) for p in finding["alsoAt"]]
    words = " (also at line" + ("s " if len(also) > 1 else " ") + " and ".join(also)
    rest = finding["count"] - 1 - len(also)
    if rest > 0:
        words += f", and {rest:,} more like it " + ("at line " if rest == 1 else "up to line ") + str(finding["last"]["line"])
    return words + ")"


def schema_problems(data):
    """The JSON listing against docs/findings.schema.json; the schema must also refuse a
    listing with a finding unnamed, a count of 1 or the format version of before."""
    import jsonschema
    with open(SCHEMA) as f:
        validator = jsonschema.Draft202012Validator(json.load(f))
    problems = [f"schema: {e.message} at {'/'.join(map(str, e.absolute_path))}" for e in validator.iter_errors(data)]
    spoilt = [dict(data, formatVersion=1)]
    if data["findings"]:
        first = dict(data["findings"][0])
        del first["name"]
        spoilt.append(dict(data, findings=[first] + data["findings"][1:]))
        spoilt.append(dict(data, findings=[dict(data["findings"][0], count=1, alsoAt=[], last={"line": 1, "column": 1})]))
    problems += [f"the schema takes a listing it should refuse: {json.dumps(d)[:120]}" for d in spoilt if validator.is_valid(d)]
    return problems


def check_json(listing, out, name):
    """The --format json listing holds the text listing's findings, field by field, and
    follows its schema."""
    data = json.loads(out)
    problems = schema_problems(data)
    if data.get("tool") != "zone-preview" or not isinstance(data.get("version"), str):
        problems.append(f"tool {data.get('tool')!r}, version {data.get('version')!r}")
    got = [(f["file"], f.get("line"), f.get("column"), f["severity"], f.get("name"), f["message"] + alike_words(f))
           for f in data["findings"]]
    if got != listed_findings(listing):
        problems.append("its findings differ from the text listing's")
    verdict = listing.splitlines()[-1].split()
    if (data["errors"], data["warnings"]) != (int(verdict[0]), int(verdict[2])):
        problems.append(f"{data['errors']} errors and {data['warnings']} warnings, the text says {verdict}")
    listed = sum(occurrences(f[5]) for f in listed_findings(listing) if f[3] == "warning")
    if data["warnings"] != listed:
        problems.append(f"{data['warnings']} warnings, the findings listed stand for {listed}")
    return [f"{name} --format json: {p}" for p in problems]


def utf16_column(path, row, column):
    """A byte column of a file's line in UTF-16 code units, by Python's own decoder."""
    with open(path, "rb") as f:
        line = f.read().split(b"\n")[row - 1]
    if row == 1 and line.startswith(b"\xef\xbb\xbf"):
        line = line[3:]
    return len(line[:column - 1].decode("utf-8", "replace").encode("utf-16-le")) // 2 + 1


def from_file_uri(uri):
    """A file: URI that zone-preview.exe wrote under Wine as a path here (drive Z: is /)."""
    path = uri[len("file:///"):].split("#")[0]
    return "/" + path[3:] if path[:3].upper() == "Z:/" else path


def check_sarif(listing, out, name, version, fixtures):
    """SARIF 2.1.0's required structure, columnKind, a rule per kind with its help linking
    its section of the findings reference beside the program, and one result per finding of
    the text listing with the same rule, level, message and file, its line and its column in
    UTF-16 code units, and those like it as related locations."""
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
    need(run_.get("columnKind") == "utf16CodeUnits", f"columnKind {run_.get('columnKind')!r}")
    driver = run_.get("tool", {}).get("driver", {})
    need(driver.get("name") == "zone-preview", f"tool.driver.name {driver.get('name')!r}")
    need(driver.get("version") == version, f"tool.driver.version {driver.get('version')!r}, --version says {version!r}")
    reference = from_file_uri(driver.get("informationUri", ""))
    if need(reference.endswith("/docs/findings.md") and os.path.isfile(reference),
            f"informationUri {driver.get('informationUri')!r} is no findings reference beside the program"):
        with open(reference) as f:
            sections = set(re.findall(r"^### (\S+)$", f.read(), re.M))
    rules = driver.get("rules", [])
    ids = [r.get("id") for r in rules]
    need(all(isinstance(i, str) and i for i in ids) and len(set(ids)) == len(ids), "rules without an id, or an id twice")
    for r in rules:
        where = f"rule {r.get('id')!r}"
        need(isinstance(r.get("shortDescription", {}).get("text"), str), f"{where}: no shortDescription.text")
        need(isinstance(r.get("fullDescription", {}).get("text"), str), f"{where}: no fullDescription.text")
        help_ = r.get("help", {})
        need(all("Wrong:" in help_.get(k, "") and "Fixed:" in help_.get(k, "") for k in ("text", "markdown")),
             f"{where}: help without its example wrong and fixed")
        uri = r.get("helpUri", "")
        need(from_file_uri(uri) == reference and uri.endswith("#" + r.get("id", "")) and r.get("id") in sections,
             f"{where}: helpUri {uri!r} is not its section of {reference}")
    results = run_.get("results")
    if not need(isinstance(results, list), "no results list"):
        return [f"{name} --format sarif: {p}" for p in problems]
    findings = listed_findings(listing)
    need(len(results) == len(findings), f"{len(results)} results for {len(findings)} findings")
    for k, (result, (file, row, column, severity, kind, message)) in enumerate(zip(results, findings)):
        where = f"result {k}"
        rule = result.get("ruleId")
        need(rule == kind, f"{where}: ruleId {rule!r}, the listing names {kind!r}")
        index = result.get("ruleIndex")
        need(isinstance(index, int) and 0 <= index < len(rules) and rules[index]["id"] == rule, f"{where}: ruleIndex {index!r}")
        need(result.get("level") == severity, f"{where}: level {result.get('level')!r}, not {severity!r}")
        need(result.get("message", {}).get("text") == message, f"{where}: message.text differs")
        need(result.get("occurrenceCount", 1) == occurrences(message), f"{where}: occurrenceCount {result.get('occurrenceCount')!r}")
        related = [r["physicalLocation"]["region"]["startLine"] for r in result.get("relatedLocations", [])]
        m = ALIKE.search(message)
        wanted = [int(g) for g in (m.group(1), m.group(2), m.group(4)) if g] if m else []
        need(related == wanted, f"{where}: related locations at lines {related}, the listing names {wanted}")
        locations = result.get("locations", [])
        if not need(len(locations) == 1, f"{where}: {len(locations)} locations"):
            continue
        physical = locations[0].get("physicalLocation", {})
        need(physical.get("artifactLocation", {}).get("uri") == file.replace(" ", "%20"), f"{where}: uri {physical!r}")
        region = physical.get("region")
        path = os.path.join(fixtures, file)
        if row is None:
            wanted_region = {"startLine": 1} if os.path.isfile(path) else None
        else:
            wanted_region = {"startLine": row, "startColumn": utf16_column(path, row, column)}
        need(region == wanted_region, f"{where}: region {region!r}, the listing says {row}:{column}, so {wanted_region!r}")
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

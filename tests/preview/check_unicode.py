#!/usr/bin/env python3
"""zone-preview.exe on names beyond ASCII, as a Windows author's folders have them.

    check_unicode.py SOUNDS_DIR OUTDIR -- COMMAND...

Makes, under OUTDIR, a folder, a scenery, a flight path and two sound files whose names hold
letters outside ASCII (some outside every Western code page) and blanks, runs the preview on
them with outputs of such names, and checks that every file opens, the outputs land under
their exact names, the plug-in hands the host the sound file's name byte for byte, and the
messages print every name intact. Then a scenery naming a sound file that does not exist:
the message must name the scenery and the missing file intact.
"""
import os
import shutil
import subprocess
import sys

FOLDER = "Åsa's Scenery/λιμάνι ö"
SCENERY = "hamn på Ön.scn"
PATH = "flyg väg λ.csv"
SOUNDS = {"bell.wav": "klocka ö λ.wav", "horn.wav": "Nebelhorn Ø.wav"}
OUTPUTS = {"--svg": "ut λ.svg", "--wav": "ut Å.wav", "--table": "tabell ü.txt"}


def scenery(first, second):
    return ("# names beyond ASCII\n"
            "object wobj @snd\n"
            '  file "hamn på Ön"\n'
            "  dist 0.25\n"
            "  num_ 2\n"
            f'  arry "50.00000,-5.00000,30={first}"\n'
            f'       "50.00000,-4.98000,15={second}"\n'
            "end\n")


def run(command, args):
    # The Linux side must hand Wine its arguments as UTF-8, as any UTF-8 locale does.
    env = dict(os.environ, LC_ALL="C.UTF-8")
    result = subprocess.run(command + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=300)
    return result.returncode, result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")


def main(argv):
    if "--" not in argv or argv.index("--") != 2:
        print(__doc__)
        return 2
    sounds_dir, outdir, command = argv[0], argv[1], argv[3:]
    folder = os.path.join(outdir, "unicode", FOLDER)
    shutil.rmtree(os.path.join(outdir, "unicode"), ignore_errors=True)
    os.makedirs(folder)
    for original, name in SOUNDS.items():
        shutil.copy(os.path.join(sounds_dir, original), os.path.join(folder, name))
    with open(os.path.join(folder, SCENERY), "w", encoding="utf-8") as f:
        f.write(scenery(SOUNDS["bell.wav"], SOUNDS["horn.wav"]))
    shutil.copy(os.path.join(sounds_dir, "harbour-path.csv"), os.path.join(folder, PATH))

    problems = []
    outputs = {option: os.path.join(folder, name) for option, name in OUTPUTS.items()}
    args = [os.path.join(folder, SCENERY), "--path", os.path.join(folder, PATH)]
    for option, path in outputs.items():
        args += [option, path]
    status, out, err = run(command, args)
    if status != 0:
        problems.append(f"exit status {status}: {err.strip()}")
    for option, path in outputs.items():
        if not os.path.isfile(path) or os.path.getsize(path) == 0:
            problems.append(f"{option}: no file '{path}'; the folder holds {sorted(os.listdir(folder))}")
        if f"wrote {path}\n" not in err.replace("\r\n", "\n"):
            problems.append(f"standard error does not say 'wrote {path}': {err.strip()!r}")
    table = ""
    if os.path.isfile(outputs["--table"]):
        with open(outputs["--table"], "rb") as f:
            table = f.read().decode("utf-8", "replace")
    bell = SOUNDS["bell.wav"]
    if f"load({bell})=1" not in table:
        problems.append(f"the table shows no load of '{bell}' with handle 1, byte for byte")
    if f'sound loads       "{bell}" at' not in out:
        problems.append(f"the summary does not name the loaded '{bell}': {out[-600:]!r}")
    if SOUNDS["horn.wav"] not in out:
        problems.append(f"the summary does not name '{SOUNDS['horn.wav']}'")

    # A missing sound: the message names the scenery at the entry's position and the file.
    missing = "saknad ljud λ.wav"
    with open(os.path.join(folder, "fel " + SCENERY), "w", encoding="utf-8") as f:
        f.write(scenery(bell, missing))
    status, out, err = run(command, [os.path.join(folder, "fel " + SCENERY), "--path", os.path.join(folder, PATH)])
    wanted = f"fel {SCENERY}:7:"
    if status != 2 or wanted not in err or f"'{missing}'" not in err:
        problems.append(f"missing sound: exit status {status} (2 expected), standard error {err.strip()!r} "
                        f"should hold '{wanted}' and '{missing}'")

    if problems:
        print("FAIL:\n  " + "\n  ".join(problems))
        return 1
    print(f"names beyond ASCII open and print intact: {SCENERY}, {PATH}, {', '.join(SOUNDS.values())}, "
          f"{', '.join(OUTPUTS.values())}; missing sound reported as: {err.strip()}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

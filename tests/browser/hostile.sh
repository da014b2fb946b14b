#!/usr/bin/env bash
# The hostile fixture's browser test of zone-preview.html (the wasm preset's page) and of the
# report zone-preview.exe writes from it: installs the pinned playwright-core and puppeteer-core
# into WORKDIR (npm ci) and drives both in headless Chromium and Firefox; screenshots and
# hostile-results.json land in WORKDIR.
#   tests/browser/hostile.sh WORKDIR PAGE.html -- COMMAND...    (COMMAND runs zone-preview.exe)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$1
page=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
shift 2
[ "${1:-}" = "--" ] && shift
mkdir -p "$work"
work=$(cd "$work" && pwd)

cp "$here/package.json" "$here/package-lock.json" "$here/hostile_test.mjs" "$here/browsers.mjs" "$work/"
# puppeteer-core downloads no browser; this keeps any of its tools from trying.
export PUPPETEER_SKIP_DOWNLOAD=1
(cd "$work" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
node "$work/hostile_test.mjs" "$work" "$page" "$root" -- "$@"

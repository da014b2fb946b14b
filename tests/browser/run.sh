#!/usr/bin/env bash
# The browser test of zone-preview's report: writes the harbour, coast and ferry reports with the
# preview, installs the pinned playwright-core and puppeteer-core into WORKDIR (npm ci), and
# checks the pages in headless Chromium and Firefox; screenshots land in WORKDIR.
#   tests/browser/run.sh WORKDIR -- COMMAND...    (COMMAND runs zone-preview.exe)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$1
shift
[ "${1:-}" = "--" ] && shift
mkdir -p "$work"
work=$(cd "$work" && pwd)

"$@" "$root/examples/harbour/harbour.scn" --path "$root/examples/harbour/harbour-path.csv" \
  --no-table --report "$work/harbour.html" >/dev/null
"$@" "$root/examples/coast/coast.scn" --path "$root/examples/coast/coast-path.csv" --load-radius 1.5 \
  --no-table --report "$work/coast.html" >/dev/null
# Three landings of one object, all heard with the first one's sound.
fixtures=$root/tests/preview/fixtures
"$@" "$fixtures/ferry.scn" --path "$fixtures/ferry-path.csv" --no-table --report "$work/ferry.html" >/dev/null 2>&1

cp "$here/package.json" "$here/package-lock.json" "$here/browsers.mjs" "$here/report_test.mjs" "$work/"
# puppeteer-core downloads no browser; this keeps any of its tools from trying.
export PUPPETEER_SKIP_DOWNLOAD=1
(cd "$work" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
node "$work/report_test.mjs" "$work" "$work/harbour.html" "$root/examples/harbour/harbour-path.csv" \
  "$work/coast.html" "$root/examples/coast/coast-path.csv" "$work/ferry.html" "$fixtures/ferry-path.csv"

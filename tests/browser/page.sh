#!/usr/bin/env bash
# The browser tests of zone-preview.html (the wasm preset's page): against zone-preview.exe,
# and its own arithmetic against numbers worked out in the test;
# installs the pinned playwright-core and puppeteer-core into WORKDIR (npm ci) and drives the
# page in headless Chromium and Firefox; screenshots and page-figures.json land in WORKDIR.
#   tests/browser/page.sh WORKDIR PAGE.html -- COMMAND...    (COMMAND runs zone-preview.exe)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$1
page=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
shift 2
[ "${1:-}" = "--" ] && shift
mkdir -p "$work"
work=$(cd "$work" && pwd)

cp "$here/package.json" "$here/package-lock.json" "$here/browsers.mjs" "$here/page_test.mjs" "$here/page_numbers_test.mjs" \
  "$here/page_work_test.mjs" "$here/page_loop_test.mjs" "$here/page_fix_test.mjs" "$work/"
# puppeteer-core downloads no browser; this keeps any of its tools from trying.
export PUPPETEER_SKIP_DOWNLOAD=1
(cd "$work" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
status=0
# All at once, each with browsers of its own, their output in this order. page_test's figures
# are timings, taken beside the others: a measure of the page under load, not a test.
tests=(page_test page_numbers_test page_work_test page_loop_test page_fix_test)
pids=()
for t in "${tests[@]}"; do
  args=()
  case $t in page_test | page_fix_test) args=(-- "$@") ;; esac
  node "$work/$t.mjs" "$work" "$page" "$root" "${args[@]}" >"$work/$t.log" 2>&1 &
  pids+=($!)
done
for i in "${!tests[@]}"; do
  wait "${pids[$i]}" || status=$?
  cat "$work/${tests[$i]}.log"
done
exit "$status"

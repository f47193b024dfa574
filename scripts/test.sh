#!/usr/bin/env bash
# Sets everything up and runs every test of the toolkit twice:
#   1. the release build in build/ (warnings are errors), the very build the tour uses, so
#      running this after scripts/demo.sh rebuilds nothing; then the extra checks that are not
#      GoogleTest programs (scripts/test.d/*.sh);
#   2. the debug-asan build in build-asan/ (AddressSanitizer and UndefinedBehaviorSanitizer),
#      which stops at the first report.
# Any failure makes the whole run fail.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
export QT_QPA_PLATFORM=offscreen

echo "==== Release build (build/, warnings are errors)"
scripts/setup.sh ci
ctest --preset ci
shopt -s nullglob
for check in scripts/test.d/*.sh; do
  echo "== $check"
  bash "$check"
done

echo
echo "==== Debug build with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)"
scripts/setup.sh debug-asan
ctest --preset debug-asan

minutes=$(((SECONDS - started) / 60))
echo "All tests passed in both builds ($minutes min $(((SECONDS - started) % 60)) s)."

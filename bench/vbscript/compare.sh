#!/usr/bin/env bash
# Runs each benchmark script with vbs, Lua 5.4 and Python 3 on the same work, side by side in
# one run, checks that they print the same result, and prints the CPU times (the best of three
# runs each, BENCH_RUNS to change) and the ratios (vbs time / other time: below 1 means vbs is
# faster). Usage: compare.sh [path/to/vbs]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
vbs="${1:-$here/../../build/bin/vbs}"
[ -x "$vbs" ] || { echo "compare.sh: no vbs at $vbs (build first)" >&2; exit 2; }
lua="$(command -v lua5.4 || true)"
# python3 as the PATH finds it may be a launcher (a version manager's shim is a script that
# picks an installation and starts it), which adds its own start-up time to every run. The
# interpreter it stands for names itself in sys.executable: that binary is the one timed.
python="$(command -v python3 || true)"
if [ -n "$python" ]; then
  python="$("$python" -c 'import sys; print(sys.executable)' 2>/dev/null || true)"
  [ -x "$python" ] || python=""
fi

# time_of CMD...: runs CMD (best of $runs), leaves its output in $out and its CPU time (user
# + system seconds, the least of the runs) in $secs. CPU time rather than wall time, so that
# other work on the machine does not decide the ratios.
runs="${BENCH_RUNS:-3}"
scratch="$(mktemp -d)"
once() {
  "$@" > "$scratch/out" 2>&1
  echo $? > "$scratch/status"
  # The shell running this function has one child, the command: its user and system time.
  times
}
cpu() { tail -n 1 | awk '{ t = 0; for (i = 1; i <= 2; i++) { split($i, p, "m"); sub("s", "", p[2]); t += p[1] * 60 + p[2] } printf "%.3f", t }'; }
time_of() {
  local i t
  secs=""
  for ((i = 0; i < runs; i++)); do
    t="$(once "$@" | cpu)"
    status="$(cat "$scratch/status")"
    out="$(cat "$scratch/out")"
    [ "$status" -eq 0 ] || break
    if [ -z "$secs" ] || awk -v a="$t" -v b="$secs" 'BEGIN { exit !(a < b) }'; then secs="$t"; fi
  done
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# The file the fso benchmark reads: a million lines of a call log (41 MB).
lines="$(mktemp "${TMPDIR:-/tmp}/telvinor-bench-lines.XXXXXX")"
trap 'rm -rf "$lines" "$scratch"' EXIT
awk 'BEGIN { for (i = 0; i < 1000000; i++)
  printf "%d agent %d state %s call 13800%06d\n", i, i % 97, (i % 13 == 0 ? "ERR" : "OK"), i }' > "$lines"
export TELVINOR_BENCH_LINES="$lines"

# Which interpreters these are.
echo "vbs: $vbs; lua: ${lua:-none}; python3: ${python:-none}$( [ -n "$python" ] && "$python" -c 'import sys; print("", sys.version.split()[0])')"
printf '%-10s %9s %9s %9s %9s %11s  %s\n' benchmark "vbs s" "lua s" "python s" "vbs/lua" "vbs/python" result
for name in arith strings calls arrays dict dom fso; do
  time_of "$vbs" "$here/$name.vbs"
  if [ "$status" -eq 3 ] && [[ "$out" == SKIP:* ]]; then
    echo "$name: $out"
    continue
  fi
  [ "$status" -eq 0 ] || { echo "$name: vbs failed: $out" >&2; exit 1; }
  vbs_out="$out" vbs_s="$secs"
  lua_s="-" py_s="-"
  if [ -n "$lua" ] && [ -f "$here/$name.lua" ]; then
    time_of "$lua" "$here/$name.lua"
    [ "$out" = "$vbs_out" ] || { echo "$name: lua printed '$out', vbs '$vbs_out'" >&2; exit 1; }
    lua_s="$secs"
  fi
  if [ -n "$python" ] && [ -f "$here/$name.py" ]; then
    time_of "$python" "$here/$name.py"
    [ "$out" = "$vbs_out" ] || { echo "$name: python printed '$out', vbs '$vbs_out'" >&2; exit 1; }
    py_s="$secs"
  fi
  lr="-" pr="-"
  [ "$lua_s" != "-" ] && lr=$(ratio "$vbs_s" "$lua_s")
  [ "$py_s" != "-" ] && pr=$(ratio "$vbs_s" "$py_s")
  printf '%-10s %9s %9s %9s %9s %11s  %s\n' "$name" "$vbs_s" "$lua_s" "$py_s" "$lr" "$pr" "$vbs_out"
done

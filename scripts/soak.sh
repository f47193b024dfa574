#!/usr/bin/env bash
# Soak runs: starts the toolkit's long-running programs under a steady load, all at once, each in
# a scratch folder of its own (its own registry hive and data folder) and on loopback only, and
# watches their resident memory. Reports each process's resident set after a warm-up and at the
# end, the growth between the two, its peak, and the load it handled. A growth of 1 MiB or more
# after the warm-up fails the run (exit status 1), as does a process that ends or a load that
# stops flowing. Everything the run started is stopped at the end, however it ends.
#
#   scripts/soak.sh [--minutes N] [--warmup SECONDS] [PROGRAM...]
#
# PROGRAM: harnvik (screenserver and Harnvik exchanging incremental updates), agenthost (the
# sample workflow fed messages continuously), kelmora (Kelmora with a stream of incoming calls),
# messenger (msgrd and msgrbridge with a stream of presence changes). Without one, every program
# that is built runs. The programs come from build/bin (or $TELVINOR_BIN); build them first.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

usage() {
  cat <<'EOF'
usage: scripts/soak.sh [--minutes N] [--warmup SECONDS] [PROGRAM...]

Runs the long-running programs under load, all at once, and reports their resident memory
after the warm-up and at the end. Fails (exit status 1) when one grows by 1 MiB or more after
the warm-up, ends early, or stops taking load.

  --minutes N        length of the whole run, warm-up included (default 10; 0.5 is half a minute)
  --warmup SECONDS   time before the first measurement (default a fifth of the run, at most 60)
  PROGRAM            harnvik, agenthost, kelmora, messenger (default: every one that is built)

Programs come from build/bin, or the folder TELVINOR_BIN names. Each run's files (logs, the
memory samples rss.tsv) stay in a scratch folder, named at the start and the end.
EOF
}

# The load each program gets. Steady rates rather than flat out: the run stands for days of a
# real installation in minutes while leaving the machine usable.
readonly kAgentMessagesPerBlock=100   # messages to agenthost, then a pause of kPause
readonly kKelmoraCallsPerBlock=5      # calls to Kelmora, then a pause of kPause
readonly kPause=0.1                   # seconds
readonly kSampleEvery=10              # seconds between memory samples
readonly kLimitKib=1024               # growth that fails the run

minutes=10
warmup=
programs=()
while (($#)); do
  case "$1" in
    --minutes) minutes="${2:-}"; shift 2 || { usage >&2; exit 2; } ;;
    --minutes=*) minutes="${1#*=}"; shift ;;
    --warmup) warmup="${2:-}"; shift 2 || { usage >&2; exit 2; } ;;
    --warmup=*) warmup="${1#*=}"; shift ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "soak: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) programs+=("$1"); shift ;;
  esac
done
[[ $minutes =~ ^[0-9]+([.][0-9]+)?$ ]] || { echo "soak: --minutes needs a number" >&2; exit 2; }
total=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 + 0.5 }')
if [ -z "$warmup" ]; then
  warmup=$((total / 5 < 60 ? total / 5 : 60))
fi
[[ $warmup =~ ^[0-9]+$ ]] || { echo "soak: --warmup needs whole seconds" >&2; exit 2; }
if ((total - warmup < 2 * kSampleEvery)); then
  echo "soak: a run of $total s with a warm-up of $warmup s leaves too little to measure" >&2
  exit 2
fi

bin="$(cd "${TELVINOR_BIN:-$root/build/bin}" 2>/dev/null && pwd)" || {
  echo "soak: no ${TELVINOR_BIN:-build/bin}; build first: cmake --preset release && cmake --build --preset release" >&2
  exit 2
}
lib="$(cd "$bin/../lib" && pwd)"
export PATH="$bin:$PATH"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

# The programs each soak needs, and the word for its load.
declare -A needs=(
  [harnvik]="screenserver Harnvik harnvik-ctl"
  [agenthost]="agenthost regsvr reg tracelisten"
  [kelmora]="Kelmora agentocx-ctl regsvr dnisinfo"
  [messenger]="msgrd msgrbridge msgrctl regsvr"
)
declare -A unit=([harnvik]=updates [agenthost]=messages [kelmora]=calls [messenger]="presence changes")
all_programs=(harnvik agenthost kelmora messenger)

missing_for() {  # missing_for PROGRAM: the programs it needs that are not built
  local name absent=()
  for name in ${needs[$1]}; do [ -x "$bin/$name" ] || absent+=("$name"); done
  echo "${absent[*]}"
}

if ((${#programs[@]} == 0)); then
  for program in "${all_programs[@]}"; do
    missing=$(missing_for "$program")
    if [ -n "$missing" ]; then
      echo "soak: $program left out: $missing not built" >&2
    else
      programs+=("$program")
    fi
  done
  ((${#programs[@]})) || { echo "soak: nothing built to soak in $bin" >&2; exit 2; }
else
  for program in "${programs[@]}"; do
    [ -n "${needs[$program]:-}" ] || { echo "soak: no program $program (${all_programs[*]})" >&2; exit 2; }
    missing=$(missing_for "$program")
    [ -z "$missing" ] || { echo "soak: $program needs $missing, not built in $bin" >&2; exit 2; }
  done
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/telvinor-soak.XXXXXX")"
echo "soak: ${programs[*]} for $minutes min (warm-up $warmup s); files in $work" >&2

# ---- processes ------------------------------------------------------------------------------
loads=()                # the load generators, stopped first
servers=()              # the programs under test and their helpers
labels=()               # the processes whose memory is measured, in order
declare -A pid_of=() program_of=()

watch_memory() {  # watch_memory PROGRAM LABEL PID
  labels+=("$2")
  program_of[$2]=$1
  pid_of[$2]=$3
}

stop_all() {
  local pid waited i stopping=("${loads[@]}")
  # The programs in the reverse order of their start, so a client goes before its server.
  for ((i = ${#servers[@]} - 1; i >= 0; i--)); do stopping+=("${servers[i]}"); done
  for pid in "${stopping[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    # A program that ignores SIGTERM for 10 s is ended; the run never leaves one behind.
    for ((waited = 0; waited < 100; waited++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  loads=()
  servers=()
  # The pipes would hang a reader of the run's files.
  rm -f "$work/agenthost/messages" "$work/messenger/changes"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# Sets `in_dir` to the command prefix that runs a program with a scratch folder's registry hive,
# data folder and runtime folder. A background job started through it is the program itself
# (env executes it), so $! is the process to measure.
scratch() {  # scratch DIR
  mkdir -p "$1/data" "$1/run"
  chmod 700 "$1/run"
  in_dir=(env TELVINOR_REGISTRY="$1/registry.reg" XDG_DATA_HOME="$1/data" XDG_RUNTIME_DIR="$1/run")
}

# Prints the first group of a sed pattern once FILE shows it; fails when PID ends first or after
# a minute (far beyond a start-up on a loaded machine).
await() {  # await FILE PATTERN PID
  local value i
  for ((i = 0; i < 600; i++)); do
    value=$(sed -n "s/$2/\\1/p" "$1" 2>/dev/null | head -n1)
    if [ -n "$value" ]; then echo "$value"; return 0; fi
    kill -0 "$3" 2>/dev/null || break
    sleep 0.1
  done
  echo "soak: no match for '$2' in $1:" >&2
  cat "$1" >&2
  return 1
}

count_file() {  # count_file FILE: the number a load generator keeps there (0 before the first)
  local n=
  # The generator rewrites the file; a read that meets it empty tries again.
  for _ in 1 2 3 4 5; do
    n=$(cat "$1" 2>/dev/null || true)
    [ -n "$n" ] && break
    sleep 0.02
  done
  echo "${n:-0}"
}

# ---- harnvik: screenserver and Harnvik exchanging incremental updates ------------------------
# The viewer asks for an update on its own refresh timer (every 398 ms); the server sends the
# differences of its moving test scene. Both processes are measured; the server counts updates.
soak_harnvik() {
  local dir=$1 port control
  scratch "$dir"
  "${in_dir[@]}" screenserver --port 0 > "$dir/screenserver.out" 2>&1 &
  harnvik_server=$!
  servers+=("$harnvik_server")
  port=$(await "$dir/screenserver.out" '.* port \([0-9]*\)$' "$harnvik_server")
  "${in_dir[@]}" Harnvik --control-port 0 --server-port "$port" > "$dir/harnvik.out" 2>&1 &
  local viewer=$!
  servers+=("$viewer")
  control=$(await "$dir/harnvik.out" '.*UDP port \([0-9]*\)$' "$viewer")
  # As the agent's workstation starts it: a "START:" datagram on the viewer's control port.
  harnvik-ctl --port "$control" start 127.0.0.1
  watch_memory harnvik Harnvik "$viewer"
  watch_memory harnvik screenserver "$harnvik_server"
}

count_harnvik() {  # the updates the server has sent, from its SIGUSR1 report
  local out="$work/harnvik/screenserver.out" before i n
  before=$(grep -c '^screenserver: viewers' "$out" || true)
  kill -USR1 "$harnvik_server"
  for ((i = 0; i < 100; i++)); do
    (($(grep -c '^screenserver: viewers' "$out" || true) > before)) && break
    sleep 0.05
  done
  n=$(sed -n 's/^screenserver: viewers .*, updates \([0-9]*\) .*/\1/p' "$out" | tail -n1)
  echo "${n:-0}"
}

# ---- agenthost: the sample workflow fed messages continuously --------------------------------
# The settings point at examples/agent by absolute paths; the trace lines go to a listener of
# the run's own (measured too: it runs as long as the interpreter does).
# shellcheck disable=SC2016 # the "$" is the fax report's own
readonly agent_call='<MSG CMD="Ringing" CALLID="1" ANI="13800138000" DNIS="95555"/>
<MSG EVT="Answer"/>
<MSG CMD="Connected" CALLID="1"/>
<MSG EVT="Hangup"/>
<MSG CMD="Disconnected" CALLID="1"/>
<MSG EVT="Ready"/>
<MSG EVT="NotReady"/>
<MSG EVT="Ready"/>
FAXOK$D:\fax\20240501-1.tif
PING
'

feed_agenthost() {  # feed_agenthost COUNT-FILE: the call above for ever, in blocks
  local block="" n=0 i
  for ((i = 0; i < kAgentMessagesPerBlock / 10; i++)); do block+=$agent_call; done
  # The log-in confirmed, then calls: Idle, Ringing, Talking, WrapUp, Idle, Away, Idle, a fax
  # report and a message of no known form.
  printf '%s\n' '<MSG CMD="LoginOk" AGENT="8001"/>'
  while :; do
    printf '%s' "$block"
    n=$((n + kAgentMessagesPerBlock))
    echo "$n" > "$1"
    sleep "$kPause"
  done
}

soak_agenthost() {
  local dir=$1 key='HKLM\Software\Brenlow\Ostrel\Telvinor' tracer trace_port
  scratch "$dir"
  {
    "${in_dir[@]}" regsvr "$lib/libVessamor.so"
    "${in_dir[@]}" reg add "$key" /v BinPath /d "$root/examples/agent" /f
    "${in_dir[@]}" reg add "$key" /v AgentRunPath /d "$root/examples/agent/AgentRun.xml" /f
    "${in_dir[@]}" reg add "$key" /v StatePath /d "$root/examples/agent/state" /f
  } > "$dir/setup.log"
  "${in_dir[@]}" tracelisten --port 0 --color never > /dev/null 2> "$dir/tracelisten.err" &
  tracer=$!
  servers+=("$tracer")
  trace_port=$(await "$dir/tracelisten.err" '.*listening on .*:\([0-9]*\)$' "$tracer")
  mkfifo "$dir/messages"
  "${in_dir[@]}" TELVINOR_TRACE_PORT="$trace_port" agenthost < "$dir/messages" \
    > /dev/null 2> "$dir/agenthost.err" &
  local host=$!
  servers+=("$host")
  feed_agenthost "$dir/messages.count" > "$dir/messages" 2> "$dir/feed.err" &
  loads+=("$!")
  watch_memory agenthost agenthost "$host"
  watch_memory agenthost tracelisten "$tracer"
}

count_agenthost() {  # the messages written to agenthost (the pipe holds at most a second's worth)
  count_file "$work/agenthost/messages.count"
}

# ---- kelmora: Kelmora with a stream of incoming calls ----------------------------------------
# Calls ring through the agent control stand-in's command port, as the CTI link would ring them;
# the called numbers take turns between two with a label in the local database and one without,
# so every call runs a lookup and both of its outcomes show.
ring_kelmora() {  # ring_kelmora PORT COUNT-FILE
  local n=0 failed=0 ani i
  local called=(95500 95501 96000)
  while :; do
    for ((i = 0; i < kKelmoraCallsPerBlock; i++)); do
      printf -v ani '1380013%04d' $((n % 10000))
      if agentocx-ctl --port "$1" ring "$ani" "${called[n % 3]}" > /dev/null; then
        n=$((n + 1))
      else
        failed=$((failed + 1))
      fi
    done
    echo "$n" > "$2"
    echo "$failed" > "$2.failed"
    sleep "$kPause"
  done
}

soak_kelmora() {
  local dir=$1 kelmora port
  scratch "$dir"
  {
    "${in_dir[@]}" regsvr "$lib/libPrj_Brastow_AgentOCX.so"
    "${in_dir[@]}" dnisinfo add 95500 客服热线
    "${in_dir[@]}" dnisinfo add 95501 投诉热线
  } > "$dir/setup.log" 2>&1
  "${in_dir[@]}" TELVINOR_AGENTOCX_PORT=0 Kelmora > "$dir/kelmora.out" 2> "$dir/kelmora.err" &
  kelmora=$!
  servers+=("$kelmora")
  port=$(await "$dir/kelmora.err" '.*listening for commands on UDP port \([0-9]*\)$' "$kelmora")
  ring_kelmora "$port" "$dir/calls.count" 2> "$dir/ring.err" &
  loads+=("$!")
  watch_memory kelmora Kelmora "$kelmora"
}

count_kelmora() {  # the calls Kelmora answered (agentocx-ctl waits for the answer)
  count_file "$work/kelmora/calls.count"
}

# ---- messenger: msgrd and msgrbridge with a stream of presence changes -----------------------
# msgrd holds a world of kMessengerContacts people on the agent's list, with the agent signed in;
# msgrbridge runs on it with a data folder of its own and prints an event for every change. The
# changes come through msgrctl, as the network's news would: each person in turn moves on to the
# next status of a cycle (so every change is one), and every tenth change is a new friendly name
# instead. Both processes are measured; the bridge's chgStatus and chgName lines count what was
# delivered.
readonly kMessengerContacts=50
readonly kMessengerChangesPerBlock=20  # presence changes, then a pause of kPause

feed_messenger() {  # feed_messenger COUNT-FILE: msgrctl commands for ever, in blocks
  local statuses=(online away busy brb phone lunch idle offline) n=0 i person round
  while :; do
    for ((i = 0; i < kMessengerChangesPerBlock; i++)); do
      person=$((n % kMessengerContacts))
      round=$((n / kMessengerContacts))
      if ((n % 10 == 9)); then
        echo "name p$person@soak Person $person ($round)"
      else
        echo "status p$person@soak ${statuses[round % ${#statuses[@]}]}"
      fi
      n=$((n + 1))
    done
    echo "$n" > "$1"
    sleep "$kPause"
  done
}

soak_messenger() {
  local dir=$1 bridge i
  scratch "$dir"
  {
    "${in_dir[@]}" regsvr "$lib/libLorrimund.so"
    "${in_dir[@]}" regsvr "$lib/libmsgrproxy.so"
  } > "$dir/setup.log" 2>&1
  {
    echo "account agent@soak Agent"
    echo "group-add Team"
    for ((i = 0; i < kMessengerContacts; i++)); do
      echo "contact-add p$i@soak Team"
      echo "name p$i@soak Person $i"
    done
    echo "signin agent@soak"
  } > "$dir/world.txt"
  "${in_dir[@]}" msgrd --quiet --script "$dir/world.txt" > /dev/null 2> "$dir/msgrd.err" &
  messenger_server=$!
  servers+=("$messenger_server")
  await "$dir/msgrd.err" '^msgrd: listening on \(.*\)$' "$messenger_server" > /dev/null
  # The bridge takes no commands here: its input ends at once and it goes on for a day.
  "${in_dir[@]}" TELVINOR_MESSENGER_DATA="$dir/data/messenger" msgrbridge --linger 86400 \
    < /dev/null > "$dir/msgrbridge.out" 2> "$dir/msgrbridge.err" &
  bridge=$!
  servers+=("$bridge")
  await "$dir/msgrbridge.out" '^\(=initend\)$' "$bridge" > /dev/null
  mkfifo "$dir/changes"
  "${in_dir[@]}" msgrctl --file - < "$dir/changes" > /dev/null 2> "$dir/msgrctl.err" &
  servers+=("$!")
  feed_messenger "$dir/changes.count" > "$dir/changes" 2> "$dir/feed.err" &
  loads+=("$!")
  watch_memory messenger msgrd "$messenger_server"
  watch_memory messenger msgrbridge "$bridge"
}

count_messenger() {  # the presence changes the bridge has raised as events
  grep -c -E $'^chg(Status|Name)\t' "$work/messenger/msgrbridge.out" || true
}

# ---- the run ---------------------------------------------------------------------------------
rss_kib() {  # rss_kib PID: resident set in KiB, empty when the process is gone
  awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || true
}

now() {
  echo "$EPOCHREALTIME"
}

failures=()
check_alive() {
  local label
  for label in "${labels[@]}"; do
    if ! kill -0 "${pid_of[$label]}" 2>/dev/null; then
      failures+=("$label (pid ${pid_of[$label]}) ended during the run; see $work/${program_of[$label]}")
      return 1
    fi
  done
}

pause() {  # a sleep that a signal interrupts at once
  sleep "$1" &
  wait $! || true
}

for program in "${programs[@]}"; do
  mkdir -p "$work/$program"
  "soak_$program" "$work/$program"
done

started=$(now)
declare -A first=() last=() peak=() count0=() count1=()
printf 'seconds\tprocess\trss_kib\n' > "$work/rss.tsv"

sample() {  # sample ELAPSED: every measured process's resident set, into rss.tsv and peak
  local label rss
  for label in "${labels[@]}"; do
    rss=$(rss_kib "${pid_of[$label]}")
    [ -n "$rss" ] || continue
    printf '%s\t%s\t%s\n' "$1" "$label" "$rss" >> "$work/rss.tsv"
    last[$label]=$rss
    if [ -n "${first[$label]:-}" ] && ((rss > ${peak[$label]:-0})); then peak[$label]=$rss; fi
  done
}

elapsed() {
  awk -v a="$started" -v b="$(now)" 'BEGIN { printf "%d", b - a }'
}

clock() {  # clock SECONDS: m:ss
  printf '%d:%02d' $(($1 / 60)) $(($1 % 60))
}

progress() {
  local line label
  line="soak: $(clock "$1") of $(clock "$total")"
  for label in "${labels[@]}"; do line+="  $label ${last[$label]:-?} KiB"; done
  echo "$line" >&2
}

# The warm-up: the programs fill their caches, pools and first-use pages.
while check_alive; do
  at=$(elapsed)
  ((at < warmup)) || break
  sample "$at"
  pause $((warmup - at < kSampleEvery ? warmup - at : kSampleEvery))
done
if ((${#failures[@]} == 0)); then
  sample "$(elapsed)"
  for label in "${labels[@]}"; do
    first[$label]=${last[$label]}
    peak[$label]=${last[$label]}
  done
  measured_from=$(now)
  for program in "${programs[@]}"; do count0[$program]=$("count_$program"); done
  progress "$(elapsed)"

  next_progress=$(($(elapsed) + 60))
  while check_alive; do
    at=$(elapsed)
    ((at < total)) || break
    pause $((total - at < kSampleEvery ? total - at : kSampleEvery))
    at=$(elapsed)
    sample "$at"
    if ((at >= next_progress)); then
      progress "$at"
      next_progress=$((next_progress + 60))
    fi
  done
fi
if ((${#failures[@]} == 0)); then
  for program in "${programs[@]}"; do count1[$program]=$("count_$program"); done
  measured_to=$(now)
  sample "$(elapsed)"
fi
stop_all

if ((${#failures[@]} == 0)); then
  seconds=$(awk -v a="$measured_from" -v b="$measured_to" 'BEGIN { print b - a }')
  echo
  echo "Soak run: $minutes min in all, measured after a warm-up of $warmup s; resident memory (VmRSS)"
  printf '%-10s %-13s %14s %14s %10s %12s  %s\n' program process "after warm-up" "at end" growth peak load
  shown=
  for label in "${labels[@]}"; do
    program=${program_of[$label]}
    growth=$((last[$label] - first[$label]))
    load=
    if [ "$shown" != "$program" ]; then
      handled=$((count1[$program] - count0[$program]))
      load=$(awk -v n="$handled" -v s="$seconds" -v u="${unit[$program]}" \
        'BEGIN { printf "%.1f %s/s (%d in %d s)", n / s, u, n, s }')
      shown=$program
      ((handled > 0)) || failures+=("$program took no load after the warm-up; see $work/$program")
    fi
    printf '%-10s %-13s %10s KiB %10s KiB %+6d KiB %8s KiB%s\n' "$program" "$label" \
      "${first[$label]}" "${last[$label]}" "$growth" "${peak[$label]}" "${load:+  $load}"
    ((growth < kLimitKib)) || failures+=("$label grew by $growth KiB after the warm-up")
  done
  [ ! -s "$work/kelmora/calls.count.failed" ] || [ "$(cat "$work/kelmora/calls.count.failed")" = 0 ] ||
    failures+=("$(cat "$work/kelmora/calls.count.failed") calls went unanswered by Kelmora")
fi
echo
echo "Files of the run (logs, memory samples in rss.tsv): $work"
if ((${#failures[@]})); then
  printf 'soak: FAILED: %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "soak: passed: no process grew by $kLimitKib KiB or more after the warm-up"

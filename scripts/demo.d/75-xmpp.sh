# Tour: msgrd --xmpp, the messenger stand-in signed in to a real XMPP server
# Where Prosody is installed: starts a scratch server (loopback, its own certificate authority,
# two agents who share a roster group), signs both agents in through msgrd --xmpp and
# msgrbridge, and shows one agent's presence, status text and nickname reaching the other's
# bridge as chgStatus and chgName events.
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! command -v prosody > /dev/null || ! command -v openssl > /dev/null; then
  echo "Prosody or openssl is not installed (scripts/packages/xmpp.txt); this stop is left out."
  exit 0
fi
dir="${TELVINOR_DEMO_DIR:-$(mktemp -d)}/xmpp"
export TELVINOR_REGISTRY="${TELVINOR_REGISTRY:-$dir/registry.reg}"
lib="$(cd "$(dirname "$(command -v msgrbridge)")/../lib" && pwd)"
rm -rf "$dir" && mkdir -p "$dir"
cd "$dir"
# Prosody will not run as root: there it runs as the user Debian's package made for it, and
# its folder is one that user can reach.
server="$dir/server"
if [ "$(id -u)" = 0 ]; then server="$(mktemp -d /tmp/telvinor-tour-prosody-XXXXXX)"; fi
mkdir -p "$server/data" "$server/certs"
as_server=()
if [ "$(id -u)" = 0 ]; then as_server=(setpriv --reuid=prosody --regid=prosody --init-groups --); fi
regsvr "$lib/libLorrimund.so" > /dev/null
regsvr "$lib/libmsgrproxy.so" > /dev/null

# A free loopback port for the server.
port=$((20000 + RANDOM % 20000))
while (echo > "/dev/tcp/127.0.0.1/$port") 2> /dev/null; do port=$((port + 1)); done

echo "-- a scratch certificate authority and the server's certificate (openssl)"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 \
  -keyout "$server/ca.key" -out "$server/ca.pem" -subj "/CN=Tour CA" 2> /dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout "$server/server.key" -out "$server/server.csr" -subj "/CN=callcentre.test" 2> /dev/null
echo "subjectAltName=DNS:callcentre.test" > "$server/server.ext"
openssl x509 -req -in "$server/server.csr" -CA "$server/ca.pem" -CAkey "$server/ca.key" \
  -CAcreateserial -days 1 -extfile "$server/server.ext" -out "$server/server.pem" 2> /dev/null

echo "-- Prosody on 127.0.0.1:$port, two agents who share the roster group 同事"
cat > "$server/groups.txt" <<GROUPS
[同事]
agent007@callcentre.test=座席 007
lilei@callcentre.test
GROUPS
cat > "$server/prosody.cfg.lua" <<CFG
data_path = "$server/data"
certificates = "$server/certs"
interfaces = { "127.0.0.1" }
c2s_ports = { $port }
c2s_direct_tls_ports = { }
s2s_ports = { }
log = { { levels = { min = "warn" }, to = "file", filename = "$server/prosody.log" } }
modules_enabled = { "roster"; "saslauth"; "tls"; "disco"; "pep"; "ping"; "blocklist"; "groups" }
modules_disabled = { "s2s" }
c2s_require_encryption = true
groups_file = "$server/groups.txt"
VirtualHost "callcentre.test"
  ssl = { certificate = "$server/server.pem"; key = "$server/server.key" }
CFG
if [ "$(id -u)" = 0 ]; then chown -R prosody:prosody "$server"; fi
for agent in agent007 lilei; do
  "${as_server[@]}" prosodyctl --config "$server/prosody.cfg.lua" register "$agent" callcentre.test \
    "tour-$agent" > "$server/prosodyctl.out" 2>&1 || { cat "$server/prosodyctl.out" >&2; exit 1; }
done
"${as_server[@]}" prosody --config "$server/prosody.cfg.lua" -F > "$server/prosody.out" 2>&1 &
server_pid=$!
pids=()
cleanup() {
  for fd in 3 4; do eval "exec $fd>&-" 2> /dev/null || true; done
  kill "${pids[@]}" 2> /dev/null || true
  kill "$server_pid" 2> /dev/null || true
  wait 2> /dev/null || true
  if [ "$server" != "$dir/server" ]; then rm -rf "$server"; fi
}
trap cleanup EXIT
for _ in $(seq 150); do (echo > "/dev/tcp/127.0.0.1/$port") 2> /dev/null && break; sleep 0.1; done

# One msgrd --xmpp and one msgrbridge for each agent, each with its socket and data folder.
start_agent() {  # start_agent NAME FD
  local name=$1
  mkdir -p "$name"
  printf 'jid = %s@callcentre.test\npassword = tour-%s\nserver = 127.0.0.1:%s\nca-file = %s\n' \
    "$name" "$name" "$port" "$server/ca.pem" > "$name/xmpp.conf"
  chmod 600 "$name/xmpp.conf"
  TELVINOR_MSGRD_SOCKET="$dir/$name/run/msgrd.sock" msgrd --xmpp --config "$name/xmpp.conf" \
    2> "$name/msgrd.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -S "$name/run/msgrd.sock" ] && break; sleep 0.05; done
  mkfifo "$name/to-bridge"
  TELVINOR_MSGRD_SOCKET="$dir/$name/run/msgrd.sock" TELVINOR_MESSENGER_DATA="$dir/$name/data" \
    msgrbridge < "$name/to-bridge" > "$name/events.txt" 2> "$name/msgrbridge.log" &
  pids+=($!)
  eval "exec $2> $name/to-bridge"
}
await() {  # await AGENT LINE: until that agent's msgrbridge has printed LINE (at most 20 s)
  for _ in $(seq 400); do
    grep -qxF "$2" "$1/events.txt" && return 0
    sleep 0.05
  done
  echo "msgrbridge of $1 did not print: $2" >&2
  cat "$1/events.txt" "$1/msgrbridge.log" "$1/msgrd.log" >&2
  return 1
}
tab=$'\t'

echo "-- agent007 signs in (msgrd --xmpp, then msgrbridge: signin)"
start_agent agent007 3
echo "signin" >&3
await agent007 "SignIn"
echo "-- lilei signs in from another desk: agent007's bridge sees him come online"
start_agent lilei 4
echo "signin" >&4
await agent007 "chgStatus${tab}lilei@callcentre.test${tab}Offline"
echo "-- lilei goes away, names himself 李雷, and says he is at lunch"
echo "status 离开" >&4
await agent007 "chgStatus${tab}lilei@callcentre.test${tab}上线"
echo "name 李雷" >&4
await agent007 "chgName${tab}lilei@callcentre.test${tab}lilei@callcentre.test"
echo "status 午饭" >&4
await agent007 "chgStatus${tab}lilei@callcentre.test${tab}离开"
echo "contacts" >&3
echo "tree" >&3
await agent007 "=tree${tab}agent007@callcentre.test${tab}{同事${tab}lilei@callcentre.test${tab}}"
echo "-- lilei signs out"
echo "signout" >&4
await agent007 "chgStatus${tab}lilei@callcentre.test${tab}午饭"

echo "-- what agent007's msgrbridge printed"
cat agent007/events.txt
echo "-- agent007's msgrd (the XMPP side)"
grep 'xmpp:' agent007/msgrd.log

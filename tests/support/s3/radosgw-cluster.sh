#!/usr/bin/env bash
# A throwaway one-node S3 store for the tests: one Ceph monitor, one OSD that
# keeps its data in memory, and radosgw, each bound to 127.0.0.1 only, all
# their state in one folder.
#
#   radosgw-cluster.sh start <state-dir>   starts it, writes <state-dir>/cluster.env
#   radosgw-cluster.sh stop <state-dir>    stops it and removes <state-dir>
#
# cluster.env holds the lines S3_ENDPOINT=, S3_REGION=, S3_ACCESS_KEY= and
# S3_SECRET_KEY= (tests/support/s3_test_cluster.hpp reads them). The keys are
# constants: the cluster lives for one test run, on loopback, with no data
# but the tests'. The monitor asks for no authentication between the daemons
# (auth none) and radosgw checks every S3 request's signature as usual.
set -euo pipefail

readonly access_key="BRELTOTESTACCESSKEY0"
readonly secret_key="brelto-test-secret-key-0123456789abcdefgh"
readonly region="us-east-1"
readonly user_id="brelto-tester"

usage() {
  echo "usage: $0 start|stop <state-dir>" >&2
  exit 2
}

[ $# -eq 2 ] || usage
command=$1
mkdir -p "$2"
state=$(cd "$2" && pwd)

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# A port on 127.0.0.1 nobody listens on now.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

# The live daemons of the cluster in <state-dir>: the pids of its pid files
# that still run with its configuration (a pid of a cluster killed long ago
# may belong to someone else by now).
cluster_pids() {
  local pid_file pid
  for pid_file in "$state"/run/*.pid; do
    [ -e "$pid_file" ] || continue
    pid=$(cat "$pid_file" 2>/dev/null || true)
    [ -n "$pid" ] || continue
    if tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$state/ceph.conf"; then
      echo "$pid"
    fi
  done
}

# Killed at once: nothing of a test cluster is worth keeping, and a stopping
# OSD would first write its whole memory store to disk.
stop_cluster() {
  local pids pid
  pids=$(cluster_pids)
  [ -n "$pids" ] || return 0
  for pid in $pids; do kill -9 "$pid" 2>/dev/null || true; done
  for pid in $pids; do
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
  done
}

# The listening TCP sockets of the cluster's daemons that are not on
# 127.0.0.1, one "pid address" a line; nothing when all are.
non_loopback_listeners() {
  local pids
  pids=$(cluster_pids)
  [ -n "$pids" ] || return 0
  python3 - $pids <<'PY'
import os, sys
listening = {}
for table in ("/proc/net/tcp", "/proc/net/tcp6"):
    try:
        lines = open(table).read().splitlines()[1:]
    except OSError:
        continue
    for line in lines:
        fields = line.split()
        if fields[3] == "0A":  # LISTEN
            listening[fields[9]] = fields[1]
for pid in sys.argv[1:]:
    try:
        fds = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        continue
    for fd in fds:
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            address = listening.get(target[8:-1])
            if address is not None and not address.startswith("0100007F:"):
                print(pid, address)
PY
}

failure=""
# Ends one attempt: the reason and the end of every log, then the daemons.
give_up() {
  failure="$*"
  {
    echo "radosgw-cluster: $*"
    for log in "$state"/log/*; do
      [ -e "$log" ] || continue
      echo "---- end of $log"
      tail -n 20 "$log"
    done
  } >&2
  stop_cluster
  return 1
}

start_once() {
  stop_cluster
  rm -rf "${state:?}"/*
  mkdir -p "$state"/{run,log,mon,osd,rgw}

  local fsid mon_port rgw_port conf
  fsid=$(cat /proc/sys/kernel/random/uuid)
  mon_port=$(free_port)
  rgw_port=$(free_port)
  conf="$state/ceph.conf"

  cat > "$conf" <<CONF
[global]
fsid = $fsid
mon host = v2:127.0.0.1:$mon_port
public addr = 127.0.0.1
cluster addr = 127.0.0.1
ms bind ipv6 = false
ms bind msgr1 = false
auth cluster required = none
auth service required = none
auth client required = none
ms cluster mode = crc
ms service mode = crc
ms client mode = crc
ms mon cluster mode = crc
ms mon service mode = crc
ms mon client mode = crc
run dir = $state/run
admin socket = $state/run/\$name.asok
pid file = $state/run/\$name.pid
log file = $state/log/\$name.log
log to stderr = false
err to stderr = false
keyring = $state/keyring
osd pool default size = 1
osd pool default min size = 1
osd pool default pg num = 8
osd pool default pgp num = 8
osd pool default pg autoscale mode = off
mon allow pool size one = true
osd crush chooseleaf type = 0
mon warn on pool no redundancy = false
mon data avail warn = 1
mon data avail crit = 0
# Every pool radosgw creates is a new map; at the default pace of one map
# a second they took most of the start.
paxos propose interval = 0.05
paxos min wait = 0.01

[mon]
mon data = $state/mon/\$id
mon cluster log file = $state/log/cluster.log

[osd]
osd data = $state/osd/\$id
osd objectstore = memstore
memstore device bytes = 1073741824

[client.rgw]
rgw data = $state/rgw
rgw frontends = beast endpoint=127.0.0.1:$rgw_port
rgw enable usage log = false
CONF

  ceph-authtool --create-keyring "$state/keyring" --gen-key -n mon. --cap mon 'allow *' \
    > "$state/log/setup.out" 2>&1 || give_up "no keyring" || return 1
  monmaptool --create --fsid "$fsid" --addv a "[v2:127.0.0.1:$mon_port]" "$state/monmap" \
    >> "$state/log/setup.out" 2>&1 || give_up "no monitor map" || return 1
  ceph-mon -c "$conf" --mkfs -i a --monmap "$state/monmap" --keyring "$state/keyring" \
    >> "$state/log/setup.out" 2>&1 || give_up "ceph-mon --mkfs failed" || return 1
  ceph-mon -c "$conf" -i a >> "$state/log/setup.out" 2>&1 || give_up "ceph-mon did not start" || return 1

  local osd_uuid osd_id
  osd_uuid=$(cat /proc/sys/kernel/random/uuid)
  osd_id=$(ceph -c "$conf" --connect-timeout 30 osd new "$osd_uuid" 2>> "$state/log/setup.out") ||
    give_up "the monitor did not answer" || return 1
  mkdir -p "$state/osd/$osd_id"
  ceph-osd -c "$conf" -i "$osd_id" --mkfs --osd-uuid "$osd_uuid" >> "$state/log/setup.out" 2>&1 ||
    give_up "ceph-osd --mkfs failed" || return 1
  ceph-osd -c "$conf" -i "$osd_id" >> "$state/log/setup.out" 2>&1 || give_up "ceph-osd did not start" || return 1

  radosgw -c "$conf" -n client.rgw >> "$state/log/setup.out" 2>&1 || give_up "radosgw did not start" || return 1

  # radosgw makes its pools, then listens.
  local answered="" rgw_pid
  for _ in $(seq 600); do
    if curl -s -o /dev/null --max-time 2 "http://127.0.0.1:$rgw_port/"; then
      answered=yes
      break
    fi
    rgw_pid=$(cat "$state/run/client.rgw.pid" 2>/dev/null || true)
    if [ -n "$rgw_pid" ] && ! kill -0 "$rgw_pid" 2>/dev/null; then
      give_up "radosgw exited" || return 1
    fi
    sleep 0.2
  done
  [ -n "$answered" ] || give_up "radosgw did not answer on 127.0.0.1:$rgw_port" || return 1

  radosgw-admin -c "$conf" user create --uid "$user_id" --display-name "brelto tests" \
    --access-key "$access_key" --secret-key "$secret_key" > "$state/log/user-create.out" 2>&1 ||
    give_up "the test user could not be made" || return 1

  local stray
  stray=$(non_loopback_listeners)
  [ -z "$stray" ] || give_up "listening beyond 127.0.0.1: $stray" || return 1

  cat > "$state/cluster.env.tmp" <<ENV
S3_ENDPOINT=http://127.0.0.1:$rgw_port
S3_REGION=$region
S3_ACCESS_KEY=$access_key
S3_SECRET_KEY=$secret_key
ENV
  mv "$state/cluster.env.tmp" "$state/cluster.env"
  echo "radosgw-cluster: S3 at http://127.0.0.1:$rgw_port"
}

case "$command" in
  start)
    started=$(now_ms)
    # A port picked free can be taken before the daemon binds it: a failed
    # start is tried again, on other ports.
    for attempt in 1 2 3; do
      if start_once; then
        echo "radosgw-cluster: up in $(($(now_ms) - started)) ms (attempt $attempt)"
        exit 0
      fi
    done
    echo "radosgw-cluster: no cluster after 3 attempts: $failure" >&2
    exit 1
    ;;
  stop)
    stop_cluster
    rm -rf "$state"
    ;;
  *) usage ;;
esac

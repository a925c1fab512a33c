#!/usr/bin/env bash
# The system's private MariaDB, run as a plain process (no systemd).
#
#   scripts/db.sh start | stop | status | schema
#
# Settings (environment):
#   DESKHUB_DB_DIR       data folder            (default: var/db of the checkout)
#   DESKHUB_DB_PORT      TCP port               (default: 23606)
#   DESKHUB_DB_PASSWORD  password of "root"     (default: the installed one)
#   DESKHUB_DB_LISTEN    address to listen on   (default: 127.0.0.1; another address
#                        is taken only once the password is no longer the default)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
D=${DESKHUB_DB_DIR:-$here/var/db}
PORT=${DESKHUB_DB_PORT:-23606}
DEFAULT_PASSWORD=tqBavrelmox
PASSWORD=${DESKHUB_DB_PASSWORD:-$DEFAULT_PASSWORD}
LISTEN=${DESKHUB_DB_LISTEN:-127.0.0.1}

log() { echo "db: $*" >&2; }

pid_alive() {
  [[ -f $D/mysqld.pid ]] || return 1
  local pid
  pid=$(cat "$D/mysqld.pid" 2>/dev/null) || return 1
  [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null
}

write_options() {
  local bind=127.0.0.1
  if [[ $LISTEN != 127.0.0.1 ]]; then
    if [[ $PASSWORD == "$DEFAULT_PASSWORD" ]]; then
      log "listening on 127.0.0.1 only: the database password is still the installed default"
    else
      bind=$LISTEN
    fi
  fi
  umask 077
  # A temporary folder of its own: servers started side by side (parallel
  # tests) collide on the names of their temporary tables in a shared /tmp.
  mkdir -p "$D/tmp"
  cat > "$D/my.cnf" <<CNF
[mariadbd]
datadir=$D/data
tmpdir=$D/tmp
port=$PORT
bind-address=$bind
socket=$D/mysqld.sock
pid-file=$D/mysqld.pid
log-error=$D/error.log
skip-name-resolve
character-set-server=utf8mb4
collation-server=utf8mb4_general_ci
sql_mode=NO_ENGINE_SUBSTITUTION
max_connections=500
# A client holds a transaction only for the statements of one save.
innodb_lock_wait_timeout=5
CNF
  # Client options with the password: the password never goes on a command line.
  cat > "$D/client.cnf" <<CNF
[client]
user=root
password=$PASSWORD
socket=$D/mysqld.sock
default-character-set=utf8mb4
CNF
  cat > "$D/client-nopw.cnf" <<CNF
[client]
user=root
socket=$D/mysqld.sock
CNF
}

client() { mariadb --defaults-file="$D/client.cnf" "$@"; }

run_as=()
[[ $(id -u) -eq 0 ]] && run_as=(--user=root)

# The port the running server of this folder listens on, asked over its
# socket; empty when it does not answer within the tries of 0.1 s (still
# starting, stalled, or another password).
running_port() {
  local i port
  for i in $(seq 1 "$1"); do
    pid_alive || return 0
    if port=$(client -N -B -e 'SELECT @@port' 2>/dev/null) && [[ -n $port ]]; then
      echo "$port"
      return 0
    fi
    sleep 0.1
  done
}

start() {
  mkdir -p "$D"
  write_options
  if pid_alive; then
    local pid port
    pid=$(cat "$D/mysqld.pid")
    port=$(running_port 300)
    if [[ -z $port ]]; then
      log "a server of $D runs (pid $pid) but does not answer, see $D/error.log"
      exit 1
    fi
    # Never stopped here: programs may be writing to it on the port it has.
    if [[ $port != "$PORT" ]]; then
      log "the database of $D runs on port $port (pid $pid), not on port $PORT;"
      log "stop it first ($0 stop, with the same DESKHUB_DB_DIR) or ask for port $port"
      exit 1
    fi
    log "already running on port $PORT (pid $pid)"
    schema
    return 0
  fi
  local fresh=0
  if [[ ! -d $D/data/mysql ]]; then
    mariadb-install-db --no-defaults "${run_as[@]}" --datadir="$D/data" --tmpdir="$D/tmp" \
      --auth-root-authentication-method=normal --skip-test-db > "$D/install.log" 2>&1 ||
      { log "initialising the data folder failed, see $D/install.log"; exit 1; }
    fresh=1
  fi
  mariadbd --defaults-file="$D/my.cnf" "${run_as[@]}" > /dev/null 2>&1 &
  local i
  for i in $(seq 1 300); do
    if mariadb-admin --defaults-file="$D/client.cnf" ping > /dev/null 2>&1 ||
       { [[ $fresh -eq 1 ]] && mariadb-admin --defaults-file="$D/client-nopw.cnf" ping > /dev/null 2>&1; }; then
      break
    fi
    sleep 0.1
  done
  if ! pid_alive; then
    log "the database did not start, see $D/error.log"
    exit 1
  fi
  if [[ $fresh -eq 1 ]]; then
    # Every root account the installer made gets the password; the server logs
    # in over TCP as root@127.0.0.1, local tools over the socket.
    local pw=${PASSWORD//\'/\'\'}
    # The installer also makes a password-less root for the host name: not ours.
    # Asked before the passwords are set (a query inside the pipe below would
    # race the ALTER USER and be refused).
    local others
    others=$(mariadb --defaults-file="$D/client-nopw.cnf" -N -B -e \
      "SELECT Host FROM mysql.user WHERE User='root' AND Host NOT IN ('localhost','127.0.0.1','::1','%')")
    {
      local host
      for host in localhost 127.0.0.1 ::1 %; do
        echo "CREATE USER IF NOT EXISTS 'root'@'$host';"
        echo "ALTER USER 'root'@'$host' IDENTIFIED BY '$pw';"
      done
      for host in $others; do echo "DROP USER IF EXISTS 'root'@'$host';"; done
      echo "GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;"
      echo "GRANT ALL PRIVILEGES ON *.* TO 'root'@'%' WITH GRANT OPTION;"
      echo "FLUSH PRIVILEGES;"
    } | mariadb --defaults-file="$D/client-nopw.cnf"
  fi
  rm -f "$D/client-nopw.cnf"
  schema
  log "running on port $PORT (pid $(cat "$D/mysqld.pid"))"
}

schema() {
  local f
  shopt -s nullglob
  for f in "$here"/db/*.sql; do
    client < "$f" || { log "installing $(basename "$f") failed"; exit 1; }
  done
}

stop() {
  if ! pid_alive; then
    log "not running"
    return 0
  fi
  local pid
  pid=$(cat "$D/mysqld.pid")
  kill -TERM "$pid"
  local i
  for i in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || { log "stopped"; return 0; }
    sleep 0.1
  done
  log "still running after 30 s, killing pid $pid"
  kill -KILL "$pid" 2>/dev/null || true
}

case ${1:-} in
  start) start ;;
  stop) stop ;;
  status)
    if ! pid_alive; then echo "stopped"; exit 1; fi
    port=$(running_port 1)
    echo "running (pid $(cat "$D/mysqld.pid"), port ${port:-not answering})" ;;
  schema) write_options; schema ;;
  *) echo "usage: $0 start|stop|status|schema" >&2; exit 2 ;;
esac

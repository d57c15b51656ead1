# Sourced by scripts/install-tablet and scripts/tablet/backup: the settings
# they share, ssh to the tablet and what its failures mean to the user.
#
# The tablet's ssh server is dropbear with BusyBox sh: a command on ssh's
# command line must stay short (dropbear drops one over 9,000 bytes), so a
# script goes to `sh -s` on standard input (remote_script), and whatever runs
# there is plain POSIX sh with BusyBox's tools.

install_settings="HOST PORT DEST PACKAGE LINK TIMEZONE SSH_OPTS TOOL"
backup_settings="HOST PORT DEST SSH_OPTS OUT"
default_launcher=/home/root/xovi/exthome/appload

say() { printf '%s\n' "$@"; }
fail() {
  printf '%s: %s\n' "${me:-install-tablet}" "$1" >&2
  shift
  for line in "$@"; do printf '  %s\n' "$line" >&2; done
  exit 1
}
# A word for the tablet's shell (a POSIX sh): single quotes, with each ' closed,
# escaped and reopened.
q() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
qall() {
  local out= a
  for a in "$@"; do out+="$(q "$a") "; done
  printf '%s' "$out"
}
human() { awk -v b="$1" 'BEGIN { printf "%.1f MB", b / 1048576 }'; }

# is_setting NAME install|backup
is_setting() {
  local list="${2}_settings"
  [[ " ${!list} " == *" $1 "* ]]
}
unknown_setting() {
  local list="${2}_settings" up="${1^^}" s hint=
  for s in ${!list}; do
    if [ "$up" = "$s" ] || [[ "$up" == "$s"* ]] || [[ "$s" == "$up"* ]]; then
      hint=" (did you mean $s=?)"
      break
    fi
  done
  [ -n "$hint" ] || [ "$up" != TZ ] || hint=" (did you mean TIMEZONE=?)"
  fail "unknown setting $1$hint; nothing was done" "The settings: $(printf '%s= ' ${!list})"
}

# HOST, PORT and DEST as ssh and the tablet's shell will take them.
check_target() {
  [[ "$HOST" =~ ^[A-Za-z0-9_.:%][A-Za-z0-9_.:%-]*$ ]] ||
    fail "HOST=$HOST is not a host name or address; nothing was done"
  [[ "$PORT" =~ ^[0-9]{1,5}$ ]] && [ "$PORT" -ge 1 ] && [ "$PORT" -le 65535 ] ||
    fail "PORT=$PORT is not a port number; nothing was done"
  while [[ "$DEST" == */ && "$DEST" != / ]]; do DEST="${DEST%/}"; done
  case "$DEST" in
    *$'\n'*) fail "DEST holds a line break; nothing was done" ;;
    "~" | "~/"*) ;; # the tablet's home, which the tablet names (read_probe)
    "~"*) fail "DEST=$DEST: only ~ alone stands for root's home on the tablet; give the full path, such as $default_launcher/quorlin" ;;
    /) fail "DEST=/ is not an app's folder; nothing was done" ;;
    /*) ;;
    *) fail "DEST=$DEST is not a full path on the tablet; nothing was done" "Give one starting with /, such as $default_launcher/quorlin." ;;
  esac
  case "/$DEST/" in
    */./* | */../*) fail "DEST=$DEST has . or .. in it; give the folder's own path, such as $default_launcher/quorlin" ;;
  esac
}

# A zone name the program resolves, or the reason it does not.
check_zone() {
  local z="$1" err
  [ "$z" != UTC ] || return 0
  local give="Give an IANA name such as TIMEZONE=Europe/Berlin or TIMEZONE=America/Toronto."
  [ "${zone_from_computer:-0}" = 0 ] ||
    give="It is this computer's zone (LINK was given without TIMEZONE). $give"
  case "$z" in
    *..* | /* | \\* | file:*) fail "unknown time zone $z; nothing was changed" "$give" ;;
    posix/* | right/* | posixrules | localtime)
      fail "unknown time zone $z; nothing was changed" \
        "This computer's zone database has it, but the copy built into the program does not:" \
        "on a tablet without a database of its own the program would run in UTC. $give" ;;
  esac
  if [ -x "$TOOL" ]; then
    # The program's own lookup: quorlin-tool sync looks the zone up before
    # the link, and an empty link fails before any network.
    err="$("$TOOL" sync "" --timezone "$z" 2>&1 >/dev/null </dev/null || true)"
    [[ "$err" != 'timezone "'* ]] || fail "unknown time zone $z; nothing was changed" "$give"
  elif [ -d /usr/share/zoneinfo ]; then
    [ -f "/usr/share/zoneinfo/$z" ] && [ "$(head -c4 "/usr/share/zoneinfo/$z")" = TZif ] ||
      fail "unknown time zone $z; nothing was changed" "$give"
  else
    fail "cannot check TIMEZONE=$z on this computer (no quorlin-tool, no /usr/share/zoneinfo); nothing was changed" \
      "make build builds quorlin-tool, which looks zones up as the program does."
  fi
}

# aarch64, arm or nothing (not an ELF executable we know).
elf_arch() {
  local b
  b="$(od -An -tx1 -N20 "$1" 2>/dev/null | tr -s ' \n' ' ')"
  case "$b" in
    " 7f 45 4c 46 "*) ;;
    *) return 0 ;;
  esac
  case "$(cut -d' ' -f20 <<<"$b")" in
    b7) echo aarch64 ;;
    28) echo arm ;;
    3e) echo x86_64 ;;
  esac
}

# One shared connection for the whole run, so a password is asked once.
ssh_setup() {
  command -v ssh >/dev/null ||
    fail "there is no ssh client on this computer; nothing was done" "Install one (on Debian or Ubuntu: apt install openssh-client)."
  # shellcheck disable=SC2206 # SSH_OPTS is words, as on a command line
  ssh_opts=(-p "$PORT" -o ConnectTimeout=10 -o ServerAliveInterval=15 -o ServerAliveCountMax=4
    -o ControlPath="$work/ssh" -o ControlMaster=auto -o ControlPersist=60 $SSH_OPTS)
}
ssh_close() {
  [ ! -S "$work/ssh" ] || ssh "${ssh_opts[@]}" -O exit "root@$HOST" >/dev/null 2>&1 || true
}
# A short command line, with the caller's standard input.
remote() { ssh "${ssh_opts[@]}" "root@$HOST" "$@"; }
# remote_script SCRIPT: runs it with the tablet's sh, its errors in
# $work/ssh.err. In braces, the shell reads all of it before it runs any of
# it, so a connection that breaks off while sending runs none of it; and a
# connection that breaks off later does not stop it halfway (no SIGHUP, no
# SIGPIPE from writing to it).
remote_script() {
  ssh "${ssh_opts[@]}" "root@$HOST" sh -s <<<"{ trap '' HUP PIPE
$1
}" 2>"$work/ssh.err"
}

# The command the user types to reach the tablet as this run did.
ssh_words() {
  local w="ssh"
  [ "$PORT" = 22 ] || w+=" -p $PORT"
  [ -z "$SSH_OPTS" ] || w+=" $SSH_OPTS"
  printf '%s root@%s' "$w" "$HOST"
}
# A remote word as the user would type it: quoted only when it needs to be.
shown() { if [[ "$1" =~ ^[A-Za-z0-9_./~:@%+=,-]+$ ]]; then printf '%s' "$1"; else q "$1"; fi; }

# After ssh itself failed (status 255): what happened, and what to do.
ssh_fail() {
  local err
  err="$(grep -v '^Warning: Permanently added' "$1" || true)"
  local key="$HOST"
  [ "$PORT" = 22 ] || key="[$HOST]:$PORT"
  if grep -q 'REMOTE HOST IDENTIFICATION HAS CHANGED\|Host key verification failed' <<<"$err"; then
    fail "the tablet at $HOST answers with another host key than the one this computer knows for it; nothing was changed." \
      "A tablet gets a new key when it is reset (turning on developer mode resets it) and after some updates." \
      "If that is what happened, forget the old key and run again:  ssh-keygen -R '$key'" \
      "If not, something else answers at $HOST: do not go on."
  fi
  if grep -q 'Permission denied\|Too many authentication failures' <<<"$err"; then
    fail "the tablet at $HOST refused the login as root; nothing was changed:" "$err" \
      "The root password is at the end of the tablet's Settings > Copyrights and licenses page;" \
      "a key goes in SSH_OPTS=\"-i KEYFILE\"."
  fi
  fail "cannot reach the tablet at root@$HOST port $PORT; nothing was changed:" "$err" \
    "Is it connected by USB and in developer mode (README, \"On the tablet\")? Another address: HOST=."
}

# Sourced by scripts/install-tablet: the steps that run on the tablet, each a
# POSIX sh script sent to its `sh -s` (remote.sh), and what the installer
# makes of their answers.

# Removes the install's own folder (S) with what is in it: regular files
# only, never following a link; a folder that holds anything else stays. And
# the app's folder (D) when this install made it (DM=1) and it is empty.
# Short, since it also goes on a command line (stage_copy).
dest_made=0
clean_vars() { printf 'D=%s; S="$D/.quorlin-install"; DM=%s; %s' "$(q "$DEST")" "$dest_made" "$clean_fn"; }
clean_fn='clean() { [ -d "$S" ] && [ ! -L "$S" ] || return 0; if [ -d "$S/fonts" ] && [ ! -L "$S/fonts" ]; then for f in "$S"/fonts/*; do [ ! -f "$f" ] || [ -L "$f" ] || rm -f "$f"; done; rmdir "$S/fonts" 2>/dev/null; fi; for f in "$S"/*; do [ ! -f "$f" ] || [ -L "$f" ] || rm -f "$f"; done; rmdir "$S" 2>/dev/null; [ "$DM" = 0 ] || rmdir "$D" 2>/dev/null; }'

# What the folder holds. In: D (DEST, "~" for the tablet's home), CFG (1 when
# config.json is to be written) and the package's names as arguments.
# Out, a line each: the folder's full path, the tablet's architecture, every
# entry of the folder and of its fonts/ with its kind (l link, d folder,
# f regular file, o other), other apps' folders in it, size and SHA-256 of
# each of the package's names that is a regular file, whose the manifest is,
# and last the old config.json when it is to be changed.
probe_script='
NL="
"
case $D in
  "~") D=$HOME ;;
  "~/"*) D=$HOME/${D#"~/"} ;;
esac
echo "dest $D"
echo "arch $(uname -m 2>/dev/null)"
kind() {
  if [ -L "$1" ]; then echo l; elif [ -d "$1" ]; then echo d; elif [ -f "$1" ]; then echo f;
  elif [ -e "$1" ]; then echo o; else echo -; fi
}
P=${D%/*}
[ -n "$P" ] || P=/
[ ! -d "$P" ] || echo "parent"
K=$(kind "$D")
echo "self $K"
SHA=0
if command -v sha256sum >/dev/null 2>&1; then SHA=1; echo sha256; fi
W=$D
[ "$K" = d ] || W=$P
[ ! -d "$W" ] || df -Pk "$W" 2>/dev/null | awk "NR == 2 { print \"free \" \$4 }"
[ "$K" = d ] || exit 0
list() {
  for e in "$1"/* "$1"/.[!.]* "$1"/..?*; do
    k=$(kind "$e")
    [ "$k" != - ] || continue
    n=${e#"$D"/}
    case $n in *"$NL"*) n="(a name with a line break)" ;; esac
    echo "e $k $n"
    case $k in d | l) [ ! -e "$e/external.manifest.json" ] || echo "app $n" ;; esac
  done
}
list "$D"
[ "$(kind "$D/fonts")" != d ] || list "$D/fonts"
for n; do
  f=$D/$n
  [ "$(kind "$f")" = f ] || continue
  h=-
  if [ $SHA = 1 ]; then h=$(sha256sum < "$f"); h=${h%% *}; fi
  echo "h $(($(wc -c < "$f"))) $h $n"
done
if [ "$(kind "$D/external.manifest.json")" = f ]; then
  if grep -q "\"application\"[[:space:]]*:[[:space:]]*\"quorlin\"" "$D/external.manifest.json"; then
    echo "manifest ours"
  else
    echo "manifest other"
  fi
fi
if [ "$CFG" = 1 ] && [ "$(kind "$D/config.json")" = f ]; then echo ::config::; cat "$D/config.json"; fi
exit 0
'

read_probe() {
  local line rest
  declare -gA kind=() installed_size=() installed_hash=()
  apps=() foreign=() tablet_arch= parent_ok=0 self_kind=- have_sha256=0 free_kb= manifest= old_config=
  rest="$1"
  [[ "$rest" != *$'\n::config::\n'* ]] || {
    old_config="${rest#*$'\n::config::\n'}"
    rest="${rest%%$'\n::config::\n'*}"
  }
  while IFS= read -r line; do
    case "$line" in
      "dest "*) DEST="${line#dest }" ;;
      "arch "*) tablet_arch="${line#arch }" ;;
      parent) parent_ok=1 ;;
      "self "*) self_kind="${line#self }" ;;
      sha256) have_sha256=1 ;;
      "free "*) free_kb="${line#free }" ;;
      "e "*)
        line="${line#e }"
        kind["${line#? }"]="${line%% *}"
        is_ours "${line#? }" || foreign+=("${line#? }") ;;
      "app "*) apps+=("${line#app }") ;;
      "h "*)
        line="${line#h }"
        installed_size["${line#* * }"]="${line%% *}"
        line="${line#* }"
        installed_hash["${line#* }"]="${line%% *}" ;;
      "manifest "*) manifest="${line#manifest }" ;;
    esac
  done <<<"$rest"
  [[ "$free_kb" =~ ^[0-9]+$ ]] || free_kb=
}

# The names the app's folder may hold: the package's, the program's data and
# scratch files, and the folder the installer copies into.
is_ours() {
  case "$1" in
    quorlin | external.manifest.json | icon.png | INSTALL.txt | fonts | fonts/* | \
      config.json | config.json.old | entries.json | entries.json.bak | entries.json.damaged-* | \
      cache.zip | backups | quorlin.log | *.new | .quorlin-install) return 0 ;;
  esac
  return 1
}
first_few() {
  local out="$1" n=1
  shift
  for a in "$@"; do
    [ $n -lt 5 ] || { out+=", ..."; break; }
    out+=", $a"
    n=$((n + 1))
  done
  printf '%s' "$out"
}

# Before anything is copied: DEST is Quorlin's own folder (or a new one), and
# every name the package writes is free or a regular file.
check_dest() {
  local where="$DEST on the tablet" n k what
  if [ "$parent_ok" = 0 ]; then
    local hint=("Install the AppLoad launcher (xovi) on the tablet first, or give the app's folder as DEST=.")
    if [ -n "${HOME:-}" ] && [ "$HOME" != /home/root ] && [[ "$DEST" == "$HOME"/* ]]; then
      hint=("$DEST is in this computer's home ($HOME): the shell turned ~ into it."
        "For the tablet's home put the ~ in quotes (DEST='~/...') or write /home/root/....")
    fi
    fail "the launcher's folder ${DEST%/*} does not exist on the tablet; nothing was changed." "${hint[@]}"
  fi
  case "$self_kind" in
    l) fail "$where is a symbolic link; nothing was changed." \
      "The installer never follows one: give the folder it points to as DEST=." ;;
    f | o) fail "$where is not a folder; nothing was changed." ;;
  esac
  if [ "${kind[quorlin]:-}" = d ] || [ ${#apps[@]} -gt 0 ]; then
    local held=("${apps[@]}")
    [ "${kind[quorlin]:-}" != d ] || [[ " ${apps[*]} " == *" quorlin "* ]] || held=(quorlin "${held[@]}")
    fail "$where is the launcher's folder, not the app's: it holds the apps' folders $(first_few "${held[@]}"); nothing was changed." \
      "DEST names the app's own folder, such as DEST=$DEST/quorlin."
  fi
  [ "$manifest" != other ] ||
    fail "$where is another app's folder (its external.manifest.json starts another program); nothing was changed." \
      "DEST names Quorlin's own folder, such as DEST=${DEST%/*}/quorlin."
  if [ ${#foreign[@]} -gt 0 ] && [ -z "${kind[quorlin]:-}" ] && [ -z "$manifest" ] &&
    [ -z "${kind[entries.json]:-}${kind[config.json]:-}${kind[backups]:-}" ]; then
    fail "$where holds files that are not Quorlin's ($(first_few "${foreign[@]}")); nothing was changed." \
      "DEST names Quorlin's own folder: a new one, or the one an earlier install made."
  fi
  for n in "${names[@]}" fonts .quorlin-install; do
    k="${kind[$n]:-}"
    case "$n:$k" in
      *: | *:f | fonts:d | .quorlin-install:d) continue ;;
      fonts:* | .quorlin-install:*) what="not a folder" ;;
      *:d) what="a folder" ;;
      *:o) what="not a regular file" ;;
    esac
    [ "$k" != l ] || what="a symbolic link"
    fail "$DEST/$n on the tablet is $what, where the package puts its own; nothing was changed." \
      "The installer never follows, writes into or removes what it did not make: move it out of the way and run again."
  done
  if [ -n "$package_arch" ] && [ -n "$tablet_arch" ]; then
    local machine="$tablet_arch"
    case "$machine" in arm64) machine=aarch64 ;; arm*) machine=arm ;; esac
    case "$package_arch" in
      "$machine") ;;
      *) fail "the package is for $package_arch, the tablet is $tablet_arch; nothing was changed." \
        "The reMarkable Paper Pro and Move are aarch64 (make package); the reMarkable 1 and 2 are armv7l" \
        "(their package: PACKAGE=build-armv7/quorlin-tablet-armv7.tar.gz)." ;;
    esac
  fi
}

# The install's own folder, new and empty, after what an earlier install
# that broke off left behind.
stage_prepare() {
  local pre out st=0 old=()
  for n in "${files[@]}" "${fonts[@]}"; do old+=("$n"); done
  pre="$(printf '%s\nFONTS=%s\nset -- %s\n' "$(clean_vars)" "${#fonts[@]}" "$(qall "${old[@]}")")"
  out="$(remote_script "$pre"'
if [ -d "$S" ]; then clean; [ ! -e "$S" ] || { echo foreign; exit 4; }; echo cleaned; fi
[ -d "$D" ] || { mkdir "$D" || exit 3; echo made; }
for n; do
  case $n in fonts/*) [ -d "$D/fonts" ] && [ ! -L "$D/fonts" ] || continue ;; esac
  f=$D/$n.new
  if [ -f "$f" ] && [ ! -L "$f" ]; then rm -f "$f" && echo "scratch $n.new"; fi
done
mkdir "$S" || exit 5
[ "$FONTS" = 0 ] || mkdir "$S/fonts" || exit 5
echo ready')" || st=$?
  [ $st != 255 ] || ssh_fail "$work/ssh.err"
  prepared="$out"
  [[ $'\n'"$out"$'\n' != *$'\nmade\n'* ]] || dest_made=1
  case $st in
    0) ;;
    4) fail "$DEST/.quorlin-install on the tablet holds things the installer did not put there; nothing was changed." \
      "Look at them and remove the folder, then run again." ;;
    *) fail "cannot make a folder in $DEST on the tablet; nothing was changed:" "$(cat "$work/ssh.err")" ;;
  esac
}

# stage_copy LOCAL NAME: the file whole into the install's folder, or on any
# failure that folder removed by the tablet itself, also when the
# connection is gone.
stage_copy() {
  local mode=644 st=0 cmd err
  [ "$2" != quorlin ] || mode=755
  [ "$2" != config.json ] || mode=600
  cmd="$(clean_vars); N=$(q "$2"); cd \"\$S\" || exit 9; trap '' HUP PIPE; set -C
if cat > \"\$N\" && [ \$((\$(wc -c < \"\$N\"))) -eq ${size[$2]} ] && chmod $mode \"\$N\"; then exit 0; fi
clean; exit 1"
  remote "$cmd" <"$1" 2>"$work/copy.err" || st=$?
  [ $st != 0 ] || return 0
  err="$(grep -v '^Warning: Permanently added' "$work/copy.err" || true)"
  # The tablet has removed the partial copy; make sure of it when the
  # connection still works.
  local left=()
  staging=0
  if [ $st = 255 ] && ! remote_script "$(clean_vars); clean; [ ! -e \"\$S\" ]" >/dev/null; then
    left=("The tablet removes the partial copy itself; should $DEST/.quorlin-install stay, the next install removes it.")
  fi
  if grep -qi 'no space left' <<<"$err"; then
    fail "the tablet's disk filled up while copying $2; nothing on the tablet was replaced." \
      "This install needs $(human $((need + 65536))) beside the old files, and $(human $((${free_kb:-0} * 1024))) was free." \
      "Make room on the tablet (for example delete documents you no longer need), then run make install-tablet again." "${left[@]}"
  fi
  fail "copying $2 broke off; nothing on the tablet was replaced (run make install-tablet again)" ${err:+"$err"} "${left[@]}"
}

# Each copied file checked and renamed over its name (the faces, then the
# manifest, icon and notes, the program last), config.json's old content
# kept as config.json.old, the faces the package no longer ships removed;
# then what was done, said.
commit_and_report() {
  local script out st=0 f n line
  local order=()
  declare -A copying=()
  for f in "${copy[@]}"; do copying[$f]=1; done
  for f in "${fonts[@]}" "${files[@]}" config.json; do
    [ -z "${copying[$f]:-}" ] || [ "$f" = quorlin ] || order+=("$f")
  done
  [ -z "${copying[quorlin]:-}" ] || order+=(quorlin)
  script="$(printf '%s\nSHA=%s\nMF=0\n' "$(clean_vars)" "$have_sha256")"
  script+='
stop() { [ $MF = 0 ] || rmdir "$D/fonts" 2>/dev/null; clean; echo "stop $1"; exit 3; }
target() {
  t=$D/$1
  if [ -L "$t" ] || { [ -e "$t" ] && [ ! -f "$t" ]; }; then stop "target $1"; fi
}
check() {
  [ -f "$S/$1" ] && [ ! -L "$S/$1" ] || stop "missing $1"
  if [ $SHA = 1 ]; then x=$(sha256sum < "$S/$1"); [ "${x%% *}" = "$2" ] || stop "damaged $1"; fi
  target "$1"
  if [ $SHA = 0 ] && [ -f "$D/$1" ] && cmp -s "$S/$1" "$D/$1"; then rm -f "$S/$1"; echo "same $1"; fi
}
fonts_dir() {
  if [ -L "$D/fonts" ] || { [ -e "$D/fonts" ] && [ ! -d "$D/fonts" ]; }; then stop "target fonts"; fi
  [ -d "$D/fonts" ] || { mkdir "$D/fonts" || stop "mkdir fonts"; MF=1; echo "made fonts"; }
}
put() {
  [ -f "$S/$1" ] || return 0
  mv -f "$S/$1" "$D/$1" || stop "mv $1"
  echo "done $1"
}
keep_config() {
  [ -f "$D/config.json" ] || return 0
  (set -C; cat "$D/config.json" > "$S/config.json.old") && chmod 600 "$S/config.json.old" && put config.json.old ||
    stop "mv config.json.old"
}
drop_faces() {
  for f in "$D"/fonts/*; do
    n=${f##*/}
    for s; do [ "$s" != "$n" ] || continue 2; done
    if [ -f "$f" ] && [ ! -L "$f" ]; then rm -f "$f" && echo "removed fonts/$n"; fi
  done
}
'
  for f in "${order[@]}"; do script+="check $(q "$f") ${hash[$f]}"$'\n'; done
  [ -z "$config" ] || [ "${kind[config.json]:-}" != f ] || script+="target config.json.old"$'\n'
  for f in "${order[@]}"; do
    if [[ "$f" == fonts/* ]]; then
      script+="fonts_dir"$'\n'
      break
    fi
  done
  for f in "${order[@]}"; do
    [ "$f" != config.json ] || script+="keep_config"$'\n'
    script+="put $(q "$f")"$'\n'
  done
  if [ ${#fonts[@]} -gt 0 ] && [ "${kind[fonts]:-}" = d ]; then
    script+="drop_faces"
    for f in "${fonts[@]}"; do script+=" $(q "${f#fonts/}")"; done
    script+=$'\n'
  fi
  script+='clean; sync; echo ok'
  out=ok
  if [ ${#copy[@]} -gt 0 ] || [ "${kind[fonts]:-}" = d ]; then
    out="$(remote_script "$script")" || st=$?
  fi

  # --- What was done, and what next. -------------------------------------------
  declare -A done_=()
  local removed=() made_fonts=0 stop_reason=
  while IFS= read -r line; do
    case "$line" in
      "done "*) done_[${line#done }]=1 ;;
      "same "*) verb[${line#same }]=unchanged ;;
      "removed "*) removed+=("${line#removed }") ;;
      "made fonts") made_fonts=1 ;;
      "stop "*) stop_reason="${line#stop }" ;;
    esac
  done <<<"$out"
  while IFS= read -r line; do
    case "$line" in "scratch "*) removed+=("${line#scratch }") ;; esac
  done <<<"${prepared:-}"

  local report=()
  local fonts_copied=0 fonts_bytes=0 fonts_same=0 fonts_verb=installed
  [ "${kind[fonts]:-}" != d ] || fonts_verb=replaced
  for f in "${files[@]}"; do
    if [ "${verb[$f]}" = unchanged ] || [ -n "${done_[$f]:-}" ]; then
      report+=("$(printf '  %-24s %s (%s bytes)' "$f" "${verb[$f]}" "${size[$f]}")")
    fi
  done
  for f in "${fonts[@]}"; do
    if [ "${verb[$f]}" = unchanged ]; then
      fonts_same=$((fonts_same + 1))
    elif [ -n "${done_[$f]:-}" ]; then
      fonts_copied=$((fonts_copied + 1))
      fonts_bytes=$((fonts_bytes + ${size[$f]}))
    fi
  done
  if [ $fonts_copied -gt 0 ]; then
    local extra=
    [ $fonts_same = 0 ] || extra="; $fonts_same unchanged"
    report+=("$(printf '  %-24s %s (%s files, %s bytes%s)' fonts/ "$fonts_verb" $fonts_copied $fonts_bytes "$extra")")
  elif [ $fonts_same -gt 0 ]; then
    report+=("$(printf '  %-24s unchanged (%s files)' fonts/ $fonts_same)")
  fi
  for f in "${removed[@]}"; do
    if [[ "$f" == *.new ]]; then
      report+=("$(printf '  %-24s %s' "$f" "removed (left by an earlier install that broke off)")")
    else
      report+=("$(printf '  %-24s %s' "$f" "removed (no longer part of the package)")")
    fi
  done
  if [ -n "${done_[config.json]:-}" ]; then
    if [ -n "${done_[config.json.old]:-}" ]; then
      report+=("$(printf '  %-24s %s' config.json "written; the previous one is config.json.old")")
    else
      report+=("$(printf '  %-24s %s' config.json written)")
    fi
  elif [ $config_same = 1 ]; then
    report+=("$(printf '  %-24s %s' config.json "already holds these settings; unchanged")")
  fi

  if [ $st != 0 ] || [[ "$out" != *ok ]]; then
    [ ${#report[@]} = 0 ] || printf '%s\n' "install-tablet: done before it stopped:" "${report[@]}" >&2
    local nothing="nothing on the tablet was replaced"
    [ ${#done_[@]} = 0 ] || nothing="the files above were put in place, the others not"
    case "$stop_reason" in
      "target "*) fail "$DEST/${stop_reason#target } on the tablet became a folder or a link during the install; $nothing." ;;
      "missing "* | "damaged "*) fail "the copy of ${stop_reason#* } did not arrive whole; $nothing (run make install-tablet again)" ;;
      "") [ $st != 255 ] || fail "the connection broke off while the files were put in place; $nothing (run make install-tablet again)" \
        "$(grep -v '^Warning: Permanently added' "$work/ssh.err" || true)"
        fail "putting the files in place failed; $nothing:" "$(cat "$work/ssh.err")" ;;
      *) fail "putting ${stop_reason#* } in place failed; $nothing:" "$(cat "$work/ssh.err")" ;;
    esac
  fi

  printf '%s\n' "${report[@]}"
  [ "$link_given" = 0 ] || say "    link checked: $(head -n1 <<<"$check")" "                  $(tail -n1 <<<"$check")"
  [ $want_config = 0 ] || say "    time zone: $TIMEZONE"
  local kept=()
  for f in config.json entries.json entries.json.bak cache.zip backups; do
    if [ -n "${kind[$f]:-}" ] && { [ "$f" != config.json ] || [ -z "${done_[config.json]:-}" ]; }; then kept+=("$f"); fi
  done
  [ ${#kept[@]} = 0 ] || say "  left as they were: ${kept[*]}"

  if [ -z "${done_[config.json]:-}" ] && [ -z "${kind[config.json]:-}" ]; then
    say "To sync the phone app's Dropbox folder, give its shared link:"
    say "  make install-tablet LINK='https://www.dropbox.com/scl/fo/...?rlkey=...&dl=0'"
  fi
  if [ -n "${done_[quorlin]:-}" ] && [ "${verb[quorlin]}" = replaced ]; then
    say "Next: close Quorlin if it is open (it runs the old program until then) and open it again in AppLoad."
  elif [ -n "${done_[quorlin]:-}" ]; then
    say "Next: refresh the app list in AppLoad and open Quorlin."
  elif [ -n "${done_[config.json]:-}" ]; then
    say "Next: close Quorlin if it is open and open it again: it reads config.json when it starts."
  fi
  say "Its log: $(ssh_words) cat $(shown "$DEST/quorlin.log")"
}

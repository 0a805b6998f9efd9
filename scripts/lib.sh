# Shared set-up for the scripts: packages, 32-bit execution, Xvfb, the Wine
# prefix and server. Sourced, not run. Every process started here is
# recorded and stopped by qm_stop_started, and nothing else is.

QM_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
QM_BUILD=${QM_BUILD:-$QM_ROOT/build}
# The project's own prefix: an inherited WINEPREFIX (a user's own) never
# receives the tests' registry keys. QM_WINEPREFIX chooses another one.
export WINEPREFIX=${QM_WINEPREFIX:-$QM_BUILD/wineprefix}
# No Mono or Gecko offers; and no menu entries or link handlers in the Linux
# desktop for what an installer registers in the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEDEBUG=${WINEDEBUG:--all}
QM_STARTED_PIDS=()

qm_log() { printf '==> %s\n' "$*" >&2; }

# A script's usage is its leading comment block (after the #! line).
qm_print_usage() {
  sed -n '2,/^[^#]/{/^#/!q;s/^# \{0,1\}//;p}' "$1"
}

# -h/--help as the only argument prints the usage and ends the script with 0;
# call it before anything that installs, builds or starts.
qm_answer_help() {
  local script=$1
  shift
  if [ $# -eq 1 ] && { [ "$1" = -h ] || [ "$1" = --help ]; }; then
    qm_print_usage "$script"
    exit 0
  fi
}

# An argument the script does not take: named on the error output, exit 2.
qm_refuse_argument() {
  local script=$1 argument=$2
  printf '%s: unknown option or argument: %s (see %s --help)\n' "$(basename "$script")" "$argument" \
    "$(basename "$script")" >&2
  exit 2
}

qm_as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# Debian packages the build and the tests need, and what each is for.
QM_PACKAGES=(
  cmake make g++ python3                       # native build, the qmparams case runner, the crash tests' collector
  zlib1g-dev                                   # the crash sender's zip, natively (unit tests, fuzzing)
  clang                                        # fuzzing (its run-time package follows below)
  googletest libgtest-dev libbenchmark-dev     # tests and benchmarks
  g++-mingw-w64-i686 binutils-mingw-w64-i686   # the Windows build
  wine wine32:i386 wine64                      # running it
  xvfb xauth x11-utils                         # a display for windows and message boxes
  imagemagick librsvg2-bin                     # icons from the SVG source, screenshots
  locales                                      # a Spanish user locale
  nsis                                         # the installer
  libssl-dev                                   # qmsign, which signs update folders (OpenSSL)
  nlohmann-json3-dev                           # qmparams' JSON output (header-only, both builds)
  libz-mingw-w64-dev                           # the crash sender's zip (zlib's deflate, Windows build)
  libgnutls30:i386                             # TLS for Wine's schannel: the crash sender's HTTPS upload
  lldb                                         # reads the crash tests' minidumps, an independent reader
  openssl                                      # the crash tests' certificate authority and collector key
)

qm_missing_packages() {
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || echo "$pkg"
  done
}

qm_apt_install() {
  local missing
  mapfile -t missing < <(qm_missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  qm_log "installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    qm_as_root dpkg --add-architecture i386
  fi
  qm_as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive qm_as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# clang's sanitizer and libFuzzer run-time is packaged per clang version.
qm_clang_runtime_package() {
  local major
  major=$(clang -dumpversion | cut -d. -f1)
  echo "libclang-rt-$major-dev"
}

qm_install_packages() {
  qm_apt_install "${QM_PACKAGES[@]}" "$@"
  qm_apt_install "$(qm_clang_runtime_package)"
  qm_check_tools
}

# Fails early, naming the package, when a tool the build calls does not work.
qm_check_tools() {
  local tool package
  while read -r tool package; do
    command -v "$tool" >/dev/null || { qm_log "$tool is missing: install the Debian package $package"; return 1; }
  done <<'TOOLS'
cmake cmake
clang clang
i686-w64-mingw32-g++-posix g++-mingw-w64-i686
i686-w64-mingw32-dlltool binutils-mingw-w64-i686
i686-w64-mingw32-windres binutils-mingw-w64-i686
wine wine
Xvfb xvfb
xdpyinfo x11-utils
import imagemagick
rsvg-convert librsvg2-bin
makensis nsis
locale-gen locales
python3 python3
TOOLS
}

# The machine's own Debian mirror, from its apt sources in either form: the
# first URI that serves the release's main suite.
qm_debian_mirror() {
  local release=$1 etc=${QM_APT_ETC:-/etc/apt}
  {
    cat "$etc/sources.list" "$etc"/sources.list.d/*.list 2>/dev/null |
      awk -v r="$release" '$1 == "deb" { i = 2; if ($2 ~ /^\[/) while ($i !~ /\]$/) i++;
                                          if ($2 ~ /^\[/) i++; if ($(i + 1) == r) print $i }'
    cat "$etc"/sources.list.d/*.sources 2>/dev/null |
      awk -v r="$release" 'BEGIN { RS = ""; FS = "\n" }
        { uris = ""; suites = ""; enabled = 1
          for (n = 1; n <= NF; n++) {
            if ($n ~ /^URIs:/) { uris = $n; sub(/^URIs:[ \t]*/, "", uris) }
            if ($n ~ /^Suites:/) { suites = " " $n " "; sub(/^ Suites:/, "", suites) }
            if ($n ~ /^Enabled:[ \t]*no/) enabled = 0
          }
          split(uris, u, /[ \t]+/)
          if (enabled && suites ~ ("[ \t]" r "[ \t]")) print u[1] }'
  } | head -n 1
}

# Some kernels run no 32-bit Linux programs, and 32-bit Wine is one. There the
# user-mode emulator of Debian's backports (the stable one is too old for
# Wine) runs them, registered for 32-bit x86 programs.
qm_ensure_i386_exec() {
  if /lib/ld-linux.so.2 --version >/dev/null 2>&1; then return 0; fi
  qm_log "this kernel runs no 32-bit programs: registering the i386 user-mode emulator"
  if ! dpkg-query -W -f='${Version}' qemu-user-static 2>/dev/null | grep -q '^1:\(9\|1[0-9]\)'; then
    local release
    release=$(. /etc/os-release && echo "$VERSION_CODENAME")
    if ! grep -rqs "${release}-backports" /etc/apt/sources.list /etc/apt/sources.list.d/; then
      local mirror
      mirror=$(qm_debian_mirror "$release")
      [ -n "$mirror" ] || { qm_log "no Debian source for $release in the apt configuration"; return 1; }
      echo "deb $mirror ${release}-backports main" |
        qm_as_root tee /etc/apt/sources.list.d/qm-backports.list >/dev/null
    fi
    qm_as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive qm_as_root apt-get install -y -qq -t "${release}-backports" qemu-user-static >/dev/null
  fi
  local binfmt=/proc/sys/fs/binfmt_misc
  [ -e "$binfmt/register" ] || qm_as_root mount -t binfmt_misc binfmt_misc "$binfmt"
  [ -e "$binfmt/qm-i386" ] && qm_as_root sh -c "echo -1 > $binfmt/qm-i386"
  local emulator
  emulator=$(readlink -f /usr/bin/qemu-i386-static)
  printf '%s' ":qm-i386:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:${emulator}:F" |
    qm_as_root tee "$binfmt/register" >/dev/null
  /lib/ld-linux.so.2 --version >/dev/null 2>&1 || { qm_log "32-bit programs still do not run"; return 1; }
}

# A Spanish locale for the tests of Spanish texts.
qm_ensure_spanish_locale() {
  locale -a 2>/dev/null | grep -qi '^es_ES\.utf8$' && return 0
  qm_as_root sed -i 's/^# *\(es_ES.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  qm_as_root locale-gen >/dev/null
}

# Starts a private Xvfb and sets QM_NEW_DISPLAY to its display. Xvfb picks
# a free display itself and writes its number: a number that another server
# holds is never taken, also one in another root or container of this
# machine, which shares the abstract X sockets but not /tmp's lock files.
qm_new_xvfb() {
  local number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 </dev/null &
  QM_STARTED_PIDS+=($!)
  local i
  for i in $(seq 100); do
    if grep -q '^[0-9]' "$number_file"; then
      QM_NEW_DISPLAY=":$(head -n 1 "$number_file")"
      rm -f "$number_file"
      xdpyinfo -display "$QM_NEW_DISPLAY" >/dev/null 2>&1 && return 0
      break
    fi
    sleep 0.1
  done
  rm -f "$number_file"
  qm_log "Xvfb did not start"; return 1
}

qm_start_xvfb() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  qm_new_xvfb || return 1
  export DISPLAY=$QM_NEW_DISPLAY
}

# Boots a private prefix and keeps a Wine server alive for it. Wine's
# background services inherit the output of the first program of a prefix,
# so they are started here with theirs sent nowhere, before any test reads a
# pipe. A server that already serves the prefix (a scripts/demo in another
# terminal) is used as it is and left running.
QM_STARTED_PREFIXES=()

# The server first, in this shell, which records it; qm_boot_prefix after.
qm_start_server() {
  local prefix=$1
  mkdir -p "$(dirname "$prefix")"
  # A creation that was cut short leaves a prefix that never boots: the
  # project's own prefixes are made again (one chosen by QM_WINEPREFIX is
  # not ours to remove).
  if [ -d "$prefix" ] && [ ! -f "$prefix/.qm-booted" ] &&
     { [ -z "${QM_WINEPREFIX:-}" ] || [ "$prefix" != "$QM_WINEPREFIX" ]; }; then
    qm_log "removing the unfinished Wine prefix $prefix"
    rm -rf "$prefix"
  fi
  if [ ! -f "$prefix/system.reg" ]; then qm_log "creating the Wine prefix $prefix"; fi
  # The server serves a folder that exists, an empty one for a new prefix.
  mkdir -p "$prefix"
  # In the foreground the server keeps its process id, and a second server
  # for the same prefix ends at once.
  WINEPREFIX=$prefix wineserver -f -p >/dev/null 2>&1 </dev/null &
  local server=$!
  sleep 0.5
  if kill -0 "$server" 2>/dev/null; then
    QM_STARTED_PREFIXES+=("$prefix")
    QM_STARTED_PIDS+=("$server")
  else
    qm_log "using the Wine server already running for $prefix"
  fi
}

qm_boot_prefix() {
  local prefix=$1
  if ! WINEPREFIX=$prefix wine wineboot >/dev/null 2>&1 </dev/null; then
    qm_log "the Wine prefix $prefix does not boot"
    return 1
  fi
  touch "$prefix/.qm-booted"
}

qm_start_wine() {
  qm_start_server "$WINEPREFIX"
  qm_boot_prefix "$WINEPREFIX"
}

# The Windows tests run side by side in slots, each a Wine prefix and an X
# display of its own, so that they share no registry, services, prefix
# files, screen or keyboard focus: slot 1 is the project's prefix on the
# display above, slot K a prefix build/wineprefix-K on a private Xvfb.
# ctest gives each test a slot (tests/support/in_wine_slot.sh reads it).
QM_TEST_SLOTS=${QM_TEST_SLOTS:-3}
QM_SLOT_SPEC=$QM_BUILD/wine-slots.json
QM_UNMANAGED_REG=$QM_ROOT/tests/win/unmanaged_test_windows.reg
QM_MANAGED_REG=$QM_ROOT/tests/win/managed_test_windows.reg

# Starts QM_TEST_SLOTS slots (after qm_start_xvfb), boots their prefixes side
# by side, gives the tests' programs unmanaged windows there (Xvfb runs no
# window manager, and Wine would wait 2 s for one at every hidden window),
# and writes ctest's resource file QM_SLOT_SPEC.
qm_start_test_slots() {
  [[ "$QM_TEST_SLOTS" =~ ^[1-9][0-9]*$ ]] || { qm_log "QM_TEST_SLOTS must be a number from 1: $QM_TEST_SLOTS"; return 1; }
  local slot prefix display boots=() ids=""
  for slot in $(seq 1 "$QM_TEST_SLOTS"); do
    if [ "$slot" = 1 ]; then
      prefix=$WINEPREFIX display=$DISPLAY
    else
      qm_new_xvfb || return 1
      prefix=$QM_BUILD/wineprefix-$slot display=$QM_NEW_DISPLAY
    fi
    export "QM_WINE_SLOT_${slot}_PREFIX=$prefix" "QM_WINE_SLOT_${slot}_DISPLAY=$display"
    qm_start_server "$prefix"
    (qm_boot_prefix "$prefix" &&
       WINEPREFIX=$prefix DISPLAY=$display wine reg import "$QM_UNMANAGED_REG" >/dev/null 2>&1 </dev/null) &
    boots+=($!)
    ids+="${ids:+, }{\"id\": \"$slot\", \"slots\": 1}"
  done
  local boot status=0
  for boot in "${boots[@]}"; do wait "$boot" || status=1; done
  [ $status = 0 ] || return 1
  mkdir -p "$(dirname "$QM_SLOT_SPEC")"
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"wine_slot": [%s]}]}\n' "$ids" >"$QM_SLOT_SPEC"
}

# Takes the unmanaged windows away again, so that the demo on a real
# display afterwards gets normal managed windows.
qm_end_test_slots() {
  local slot prefix display
  for slot in $(seq 1 "$QM_TEST_SLOTS"); do
    prefix=QM_WINE_SLOT_${slot}_PREFIX display=QM_WINE_SLOT_${slot}_DISPLAY
    [ -n "${!prefix:-}" ] || continue
    WINEPREFIX=${!prefix} DISPLAY=${!display} wine reg import "$QM_MANAGED_REG" >/dev/null 2>&1 </dev/null || true
  done
}

# The slowest ten of the ctest runs whose output is in the files named.
qm_print_slowest() {
  qm_log "the slowest tests"
  grep -hE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$@" |
    sed -E 's/^.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec.*$/\2 \1/' | sort -rn | head -n 10 |
    awk '{ printf "  %8.2f s  %s\n", $1, $2 }' >&2
}

qm_stop_started() {
  local prefix
  # A server we started ends its prefix's processes with it.
  for prefix in "${QM_STARTED_PREFIXES[@]}"; do
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  done
  QM_STARTED_PREFIXES=()
  if [ ${#QM_STARTED_PIDS[@]} -gt 0 ]; then
    kill "${QM_STARTED_PIDS[@]}" 2>/dev/null || true
    wait "${QM_STARTED_PIDS[@]}" 2>/dev/null || true
    QM_STARTED_PIDS=()
  fi
}

# With target names: only those, and only in the Windows tree.
qm_configure_and_build() {
  local jobs
  jobs=$(nproc)
  if [ $# -eq 0 ]; then
    cmake -S "$QM_ROOT" -B "$QM_BUILD/native" -DCMAKE_BUILD_TYPE=Debug >/dev/null
    cmake --build "$QM_BUILD/native" -j "$jobs"
  fi
  cmake -S "$QM_ROOT" -B "$QM_BUILD/windows" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$QM_ROOT/cmake/mingw-i686.cmake" >/dev/null
  cmake --build "$QM_BUILD/windows" -j "$jobs" ${1:+--target "$@"}
}

# The libFuzzer targets (fuzz/) need clang and a tree of their own.
QM_FUZZ_TARGETS=(command_line universal_url carry_over updater_request update_manifest update_journal
                 queue_record)

qm_build_fuzz() {
  CC=clang CXX=clang++ cmake -S "$QM_ROOT" -B "$QM_BUILD/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQM_FUZZ=ON >/dev/null
  cmake --build "$QM_BUILD/fuzz" -j "$(nproc)" --target "${QM_FUZZ_TARGETS[@]/#/fuzz_}"
}

# Runs each fuzz target for $1 seconds from its seed corpus in fuzz/corpus.
# What a run finds stays in the build tree: new inputs in fuzz/found/TARGET,
# a crashing one as fuzz/crash-TARGET-*, the run's output in fuzz/TARGET.log.
qm_run_fuzz() {
  local seconds=$1 target status=0
  for target in "${QM_FUZZ_TARGETS[@]}"; do
    local found="$QM_BUILD/fuzz/found/$target"
    mkdir -p "$found"
    qm_log "fuzzing $target for ${seconds}s"
    if ! "$QM_BUILD/fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
           -artifact_prefix="$QM_BUILD/fuzz/crash-$target-" "$found" "$QM_ROOT/fuzz/corpus/$target" \
           >"$QM_BUILD/fuzz/$target.log" 2>&1; then
      tail -n 40 "$QM_BUILD/fuzz/$target.log" >&2
      status=1
    fi
    sed -n "s/^Done /$target: /p" "$QM_BUILD/fuzz/$target.log" >&2
  done
  return $status
}

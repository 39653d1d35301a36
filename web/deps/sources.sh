#!/usr/bin/env bash
# Makes sure apt can fetch Debian source packages: when no deb-src entry is configured, adds one
# for every binary entry the machine already has (same addresses, suites, components and keys),
# then refreshes the package lists. Does nothing when deb-src entries exist.
set -euo pipefail

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

has_deb_src() {
  grep -qsE '^\s*deb-src\s' /etc/apt/sources.list /etc/apt/sources.list.d/*.list && return 0
  grep -qsE '^\s*Types:.*\bdeb-src\b' /etc/apt/sources.list.d/*.sources && return 0
  return 1
}

if has_deb_src; then exit 0; fi

out=/etc/apt/sources.list.d/dotgame-deb-src.sources
tmp=$(mktemp)
# deb822 files: copy each stanza whose Types has deb, as deb-src.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  awk '
    function flush() { if (isdeb && body != "") printf "Types: deb-src\n%s\n", body; body = ""; isdeb = 0 }
    /^[[:space:]]*#/ { next }
    /^[[:space:]]*$/ { flush(); next }
    /^Types:/ { if ($0 ~ /[[:space:]]deb([[:space:]]|$)/) isdeb = 1; next }
    /^Enabled:[[:space:]]*no/ { isdeb = 0; body = ""; skip = 1; next }
    { body = body $0 "\n" }
    END { flush() }
  ' "$f" >>"$tmp"
done
# One-line files: "deb [opts] uri suite comp..." becomes the same with deb-src.
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -nE 's/^\s*deb(\s+.*)$/deb-src\1/p' "$f" >"$tmp.list"
  if [ -s "$tmp.list" ]; then
    "${sudo_cmd[@]}" install -m 644 "$tmp.list" "/etc/apt/sources.list.d/dotgame-deb-src-$(basename "$f" .list).list"
  fi
  rm -f "$tmp.list"
done
if [ -s "$tmp" ]; then "${sudo_cmd[@]}" install -m 644 "$tmp" "$out"; fi
rm -f "$tmp"
echo "web deps: added deb-src entries from the configured binary sources"
"${sudo_cmd[@]}" apt-get update -qq

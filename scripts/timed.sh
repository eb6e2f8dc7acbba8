#!/usr/bin/env bash
# timed.sh LABEL FILE COMMAND...: runs COMMAND, prints its wall and processor time and appends them
# to FILE; timed.sh --total FILE prints the sum of what FILE holds. make test prints both, so that
# every CI log shows what the build and the tests cost.
set -uo pipefail

seconds() { # "1m2.500s" -> 62.500
  local m=${1%%m*} s=${1#*m}
  s=${s%s}
  awk -v m="$m" -v s="$s" 'BEGIN { printf "%.1f", m * 60 + s }'
}

if [ "${1:-}" = "--total" ]; then
  awk '{ wall += $2; user += $3; sys += $4 }
       END { printf "make test: wall %.0f s (%.1f min), processor %.0f s (%.1f min: user %.0f s, system %.0f s)\n",
                    wall, wall / 60, user + sys, (user + sys) / 60, user, sys }' "$2"
  exit 0
fi

label=$1 file=$2
shift 2
start=$(date +%s.%N)
"$@"
status=$?
end=$(date +%s.%N)
# The builtin must run in this shell, not in a pipeline's subshell, to see the command's children.
times_file=$(mktemp)
times > "$times_file"
read -r child_user child_sys < <(tail -n 1 "$times_file")
rm -f "$times_file"
user=$(seconds "$child_user")
sys=$(seconds "$child_sys")
wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')
mkdir -p "$(dirname "$file")"
echo "$label $wall $user $sys" >> "$file"
awk -v l="$label" -v w="$wall" -v u="$user" -v s="$sys" \
  'BEGIN { printf "%s: wall %.0f s, processor %.0f s (user %.0f s, system %.0f s)\n", l, w, u + s, u, s }'
exit $status

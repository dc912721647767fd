#!/usr/bin/env bash
# Where the bar's private memory goes under Wine: one or more builds of the bar,
# run one after another on a private Xvfb with the same three test game clients,
# each measured after it settles (RssAnon, VmRSS, threads, and its anonymous
# pages grouped by mapping), with a plain GDI test client as the reference of
# the same run.
#   tools/measure_memory.sh [-s settle-seconds] [-r rounds] [-d] [LABEL=EXE[,VAR=VALUE...] ...]
# Without variants it measures build/windows-bench/tarvo_rozu.exe. A variant's
# VAR=VALUE pairs go into its environment (e.g. TARVO_ROZU_DISABLE_HOOKS=1).
# Rounds repeat the whole list, interleaved, so drift shows. -d prints each
# variant's mappings grouped by name and size (first round only).
settle=8
rounds=1
detail=0
while getopts "s:r:d" opt; do
  case $opt in
    s) settle=$OPTARG ;;
    r) rounds=$OPTARG ;;
    d) detail=1 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
. "$(dirname "$0")/measure_lib.sh"
variants=("$@")
[ ${#variants[@]} -eq 0 ] && variants=("bar=$B/tarvo_rozu.exe")
rm -f "$config"  # the defaults: no stored position, no order

# Anonymous kB per mapping name (file, [heap], or "anon <size>" for nameless regions).
mappings() {  # mappings PID
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6) ? $6 : ""; next }
    /^Size:/ { if (name == "") label = sprintf("anon %d kB", $2); else label = name; next }
    /^Anonymous:/ { if ($2 > 0) { kb[label] += $2; n[label]++ } }
    END { for (k in kb) printf "%8d kB  %4d  %s\n", kb[k], n[k], k }
  ' "/proc/$1/smaps" | sort -rn | head -n 40
}

start_client kiwi "Kiwi - Warden - 3.1.2.5 - Release" || exit 1
start_client lime "Lime - Fletcher - 3.1.2.5 - Release" || exit 1
start_client pear "Pear - Alchemist - 3.1.2.5 - Release" || exit 1

for round in $(seq "$rounds"); do
  for v in "${variants[@]}"; do
    label=${v%%=*}
    variant=${v#*=}
    IFS=, read -r -a fields <<<"$variant"
    exe=${fields[0]}
    # The program's own default logging (an empty filter), and the variant's environment.
    TARVO_EXE=$exe start_bar TARVO_ROZU_LOG= "${fields[@]:1}" || { echo "$label: no window"; kill "$bar"; continue; }
    sleep "$settle"
    pid=$(wine_pid "$(basename "$exe")")
    status_line "$label" "$pid"
    if [ "$detail" = 1 ] && [ "$round" = 1 ]; then
      mappings "$pid" | sed 's/^/    /'
      echo "    threads: $(cat /proc/"$pid"/task/*/comm | sort | uniq -c | awk '{printf "%s×%s ", $1, $2}')"
    fi
    stop_bar
  done
done
status_line "reference: GDI test client" "$(wine_pid Tarvo.exe | head -n1)"

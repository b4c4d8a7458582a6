#!/usr/bin/env bash
# Keeps the core's areas one-way: each area may include only itself and the areas listed after it.
# Exits 1 and names every include that reaches upwards (or out of the core).
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A MAY_INCLUDE=(
  [base]="base"
  [platform]="platform base"
  [records]="records platform base"
  [prices]="prices records platform base"
  [usage]="usage prices records platform base"
  [accounts]="accounts records platform base"
  [alerts]="alerts usage prices records platform base"
  [share]="share usage prices records platform base"
)

status=0
while IFS= read -r file; do
  area=${file#TolvaneCore/}; area=${area%%/*}
  allowed=${MAY_INCLUDE[$area]:-}
  if [[ -z $allowed ]]; then
    echo "$file: not in a known area"; status=1; continue
  fi
  while IFS=: read -r line include; do
    target=$(sed -E 's|.*#include "([^"]*)".*|\1|' <<<"$include")
    case $target in
      TolvaneCore/*/*)
        to=${target#TolvaneCore/}; to=${to%%/*}
        [[ " $allowed " == *" $to "* ]] || { echo "$file:$line: $area may not include $target"; status=1; } ;;
      TolvaneCore/*|TolvaneCLI/*|TolvaneApp/*|tests/*|bench/*)
        echo "$file:$line: the core may not include $target"; status=1 ;;
    esac
  done < <(grep -n '#include "' "$file" || true)
  if grep -qE '#include <Q' "$file"; then echo "$file: the core links no Qt"; status=1; fi
done < <(find TolvaneCore -name '*.hpp' -o -name '*.cpp' -o -name '*.hpp.in' | sort)

[[ $status == 0 ]] && echo "layers: every include of the core points downwards"
exit $status

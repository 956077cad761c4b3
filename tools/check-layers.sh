#!/usr/bin/env bash
# Fails when a lower layer includes a header of a higher one.
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
order=(core image nodes eval geom formats render engine automation vrell-libs gui apps)
rank() { local i; for i in "${!order[@]}"; do [ "${order[$i]}" = "$1" ] && { echo "$i"; return; }; done; echo -1; }
status=0
for layer in "${order[@]}"; do
  [ -d "$root/$layer" ] || continue
  mine=$(rank "$layer")
  while IFS=: read -r file _ inc; do
    dep=$(sed -E 's/.*#include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$inc")
    r=$(rank "$dep")
    if [ "$r" -gt "$mine" ]; then
      echo "layering: $file includes $dep (above $layer)"; status=1
    fi
  done < <(grep -rn --include='*.hpp' --include='*.cpp' '#include "' "$root/$layer" | grep -v '/tests/')
done
[ $status -eq 0 ] && echo "layering: ok"
exit $status

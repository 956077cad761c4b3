#!/usr/bin/env bash
# tools/run.sh on an existing build: the program's stdout alone reaches
# stdout (build messages go to stderr), and only the program's target is
# brought up to date, without configuring again.
#   run-sh-test.sh <source dir> <build dir>
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A cmake that records how it is called, then does the real work.
mkdir "$work/bin"
real_cmake=$(command -v cmake)
cat >"$work/bin/cmake" <<STUB
#!/usr/bin/env bash
printf '%s\n' "\$*" >>"$work/cmake-calls"
exec "$real_cmake" "\$@"
STUB
chmod +x "$work/bin/cmake"

cd "$work"
PATH="$work/bin:$PATH" OLVENIC_BUILD_DIR="$build_dir" "$source_dir/tools/run.sh" info sample >info.json 2>info.err
/usr/bin/python3 -c 'import json, sys; d = json.load(open("info.json")); sys.exit(0 if d["package"]["name"] == "Atomic sample" else 1)' ||
  { echo "stdout of tools/run.sh info sample is not the report alone:"; head -c 400 info.json; exit 1; }
expected="--build $build_dir --target olvenic-cli"
calls=$(cat cmake-calls)
[ "$calls" = "$expected" ] || { echo "cmake was called as:"; echo "$calls"; echo "expected only: $expected"; exit 1; }
echo ok

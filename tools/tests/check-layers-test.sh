#!/usr/bin/env bash
# The layering check passes a clean tree and fails on each kind of upward
# dependency: every include form, in sources and tests, and CMake links.
set -u
check=$(cd "$(dirname "$0")/.." && pwd)/check-layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A small clean tree: core < nodes < eval, tests beside each.
base() {
  rm -rf "$work/tree" && mkdir -p "$work/tree"/{core/tests,nodes/atomic,nodes/tests,eval/tests}
  cd "$work/tree" || exit 1
  echo '#pragma once' > core/a.hpp
  printf '#include "core/a.hpp"\n#include <vector>\n' > nodes/b.hpp
  printf '#include "../b.hpp"\n#include <tbb/parallel_for.h>\n' > nodes/atomic/c.cpp
  printf '#include "nodes/b.hpp"\n#include "eval/d.hpp"\n' > eval/d.cpp
  echo '#pragma once' > eval/d.hpp
  echo '#pragma once' > nodes/tests/support.hpp
  printf '#include "nodes/tests/support.hpp"\n#include "eval/d.hpp"\n' > eval/tests/t.cpp
  echo 'olvenic_layer(core DEPS TBB::tbb Threads::Threads)' > core/CMakeLists.txt
  printf 'olvenic_layer(nodes DEPS image core)\ntarget_compile_options(nodes PRIVATE -Wno-psabi)\n' > nodes/CMakeLists.txt
  printf 'olvenic_layer(eval DEPS nodes core)\n# eval links ICU\ntarget_link_libraries(eval PUBLIC ICU::uc)\n' > eval/CMakeLists.txt
}

expect() {  # expect <ok|fail> <what>
  local out
  out=$("$check" "$work/tree" 2>&1)
  local rc=$?
  if [ "$1" = ok ] && { [ $rc -ne 0 ] || [ "$out" != "layering: ok" ]; }; then
    echo "FAIL: $2: expected ok, got: $out"; failures=$((failures + 1))
  elif [ "$1" = fail ] && [ $rc -eq 0 ]; then
    echo "FAIL: $2: expected a layering error, got: $out"; failures=$((failures + 1))
  fi
}

base; expect ok "clean tree"

while IFS= read -r line; do
  base; printf '%s\n' "$line" >> core/a.hpp; expect fail "core/a.hpp: $line"
done <<'LINES'
#include <eval/evaluator.hpp>
#include "eval/cook_cache.hpp"
#include "../eval/cook_cache.hpp"
#  include   <eval/d.hpp>
  #include"eval/d.hpp"
#include "core/../eval/d.hpp"
#if __has_include(<nodes/b.hpp>)
LINES

base; echo '#include "../../eval/d.hpp"' >> nodes/atomic/c.cpp; expect fail "relative climb two levels"
base; echo '#include <eval/d.hpp>' > core/tests/t.cpp; expect fail "test of a lower layer"
base; echo '#include "nodes/tests/support.hpp"' >> nodes/b.hpp; expect fail "test support in production"
base; echo '#include "eval/tests/t.cpp"' > nodes/tests/u.cpp; expect fail "test of a higher layer's tests"
base; echo 'olvenic_layer(core DEPS eval)' > core/CMakeLists.txt; expect fail "olvenic_layer DEPS"
base; printf 'olvenic_layer(nodes DEPS core)\ntarget_link_libraries(nodes\n  PUBLIC\n  eval)\n' > nodes/CMakeLists.txt
expect fail "target_link_libraries over lines"
base; echo 'target_link_libraries(nodes_tests PRIVATE "eval")' >> nodes/CMakeLists.txt; expect fail "quoted link of a test target"
base; echo 'add_dependencies(core nodes_tests)' >> core/CMakeLists.txt; expect fail "add_dependencies"

# vrell-libs sits just above core: core is fine, every engine layer is not.
base; mkdir -p vrell-libs/toolkit && echo '#include "core/a.hpp"' > vrell-libs/toolkit/w.cpp
expect ok "vrell-libs on core"
base; mkdir -p vrell-libs/toolkit engine && echo '#pragma once' > engine/session.hpp
echo '#include "engine/session.hpp"' > vrell-libs/toolkit/w.cpp; expect fail "vrell-libs including the engine"
base; mkdir -p vrell-libs/keymap && echo '#include "nodes/b.hpp"' > vrell-libs/keymap/k.hpp; expect fail "vrell-libs including nodes"

[ $failures -eq 0 ] && echo "check-layers-test: ok"
exit $((failures > 0))

#!/usr/bin/env bash
# Fails when a lower layer depends on a higher one, by an include or by a
# link. Layers from the bottom up:
#   core vrell-libs image nodes eval geom formats render engine automation gui apps
# (vrell-libs, the toolkit, docking, keymap, dialogs and window libraries,
# build on core alone.)
#
# Includes: every `#include` (and `__has_include`) of a C/C++ file under a
# layer directory, with quotes or angle brackets, with or without spaces
# around `#`, written from the source root ("eval/x.hpp") or relative to the
# file ("../eval/x.hpp"). Tests (files under a `tests/` directory) may use
# their own layer and lower ones, including the lower layers' test support;
# production files never include test files.
#
# Links: the layer names (and their `<layer>_tests` targets) named by
# `olvenic_layer(... DEPS ...)`, `target_link_libraries` and
# `add_dependencies` in a layer's CMake files.
#
# Usage: tools/check-layers.sh [source root]
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
root=$(cd "$root" && pwd)
order="core vrell-libs image nodes eval geom formats render engine automation gui apps"

files=()
for layer in $order; do
  [ -d "$root/$layer" ] || continue
  while IFS= read -r -d '' f; do files+=("$f"); done < <(
    find "$root/$layer" -type f \( -name '*.hpp' -o -name '*.cpp' -o -name '*.h' -o -name '*.cc' \
      -o -name '*.hh' -o -name '*.cxx' -o -name '*.hxx' -o -name '*.ipp' -o -name '*.inl' \
      -o -name '*.tpp' -o -name 'CMakeLists.txt' -o -name '*.cmake' \) -print0 | sort -z)
done

ROOT="$root" ORDER="$order" perl -e '
use strict;
use warnings;
my $root = $ENV{ROOT};
my @order = split " ", $ENV{ORDER};
my %rank;
@rank{@order} = (0 .. $#order);
my $status = 0;

# Lexical normalisation of a slash-separated path ("a/./b/../c" is "a/c");
# undef when it climbs above its start.
sub normal {
  my @out;
  for my $part (split m{/+}, shift) {
    next if $part eq "" || $part eq ".";
    if ($part eq "..") { return undef unless @out; pop @out; next; }
    push @out, $part;
  }
  return join "/", @out;
}

# Layer and test flag of a root-relative path: ("eval", 0) for eval/x.hpp,
# ("nodes", 1) for nodes/tests/y.hpp; empty when outside every layer.
sub place {
  my $rel = shift;
  return () unless defined $rel;
  my ($first) = split m{/}, $rel;
  return () unless defined $first && exists $rank{$first};
  return ($first, ($rel =~ m{(^|/)tests/} ? 1 : 0));
}

sub complain { print "layering: @_\n"; $status = 1; }

for my $file (@ARGV) {
  (my $rel = $file) =~ s{^\Q$root\E/}{};
  my ($layer, $in_tests) = place($rel);
  next unless defined $layer;
  my $dir = $rel =~ m{^(.*)/[^/]*$} ? $1 : "";
  open my $fh, "<", $file or do { complain("$rel cannot be read"); next; };
  local $/;
  my $text = <$fh>;
  close $fh;

  if ($rel =~ m{(^|/)(CMakeLists\.txt|[^/]*\.cmake)$}) {
    $text =~ s/#[^\n]*//g;  # comments
    while ($text =~ /\b(olvenic_layer|target_link_libraries|add_dependencies)\s*\(([^)]*)\)/gs) {
      my ($command, $args) = ($1, $2);
      my @words = split /[\s;]+/, $args;
      shift @words while @words && $words[0] eq "";
      shift @words;  # the target itself
      for my $word (@words) {
        (my $name = $word) =~ s/^"|"$//g;
        $name =~ s/_tests$//;
        next unless exists $rank{$name};
        complain("$rel: $command links $name (above $layer)") if $rank{$name} > $rank{$layer};
      }
    }
    next;
  }

  my $line_no = 0;
  for my $line (split /\n/, $text) {
    ++$line_no;
    my @paths;
    push @paths, $1 if $line =~ /^\s*#\s*include\s*[<"]([^>"]+)[>"]/;
    push @paths, $1 while $line =~ /__has_include\s*\(\s*[<"]([^>"]+)[>"]/g;
    for my $path (@paths) {
      # Relative to the including file when it starts with . or names a
      # file there; otherwise relative to the source root.
      my $target;
      my $beside = normal(($dir eq "" ? "" : "$dir/") . $path);
      if ($path =~ m{^\.\.?/} || (defined $beside && -f "$root/$beside")) {
        $target = $beside;
      } else {
        $target = normal($path);
      }
      my ($to, $to_tests) = place($target);
      next unless defined $to;
      if ($rank{$to} > $rank{$layer}) {
        complain("$rel:$line_no includes $path ($to is above $layer)");
      } elsif ($to_tests && !$in_tests) {
        complain("$rel:$line_no includes $path (test code in a production file)");
      }
    }
  }
}
print "layering: ok\n" unless $status;
exit $status;
' "${files[@]}"

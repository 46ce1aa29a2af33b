#!/usr/bin/env bash
# The manual pages and the bash completion that the build made from the
# tool's definitions, checked against what the tool itself says: every
# command and option of --help is in a page and completes, choices complete,
# man finds nothing to warn about; and --version.
#   manual_test.sh MORVEL MANUAL_DIR HEADER
set -euo pipefail
tool="$1" manual="$2" header="$3"
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# The options that `morvel [COMMAND...] --help` lists.
help_options() {
  "$tool" "$@" --help | sed -n 's/^  *\(-[-a-zA-Z0-9]*\)\(,\(--[-a-zA-Z0-9]*\)\)\{0,1\}.*/\1 \3/p' | tr ' ' '\n' | sed '/^$/d'
}
help_commands() {
  "$tool" "$@" --help | sed -n '/^Subcommands:/,$p' | sed -n 's/^  \([a-z][a-z0-9-]*\) .*/\1/p'
}

# --- completion: COMPREPLY for a command line whose last word is being typed
# shellcheck disable=SC1091
source "$manual/completion/morvel"
complete_words() {
  COMP_WORDS=(morvel "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _morvel 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
expect_completion() {
  local want="$1"
  shift
  local got
  got="$(complete_words "$@")"
  [ "$got" = "$want" ] || fail "completing \"morvel $*\": \"$got\", not \"$want\""
}

pages=$(zcat "$manual/man1/morvel.1.gz")
top_commands=$(help_commands)
[ -n "$top_commands" ] || fail "no commands in morvel --help"
expect_completion "$(echo "$top_commands" | sort | tr '\n' ' ' | sed 's/ $//')" ""
for command in $top_commands; do
  page="$manual/man1/morvel-$command.1.gz"
  [ -f "$page" ] || { fail "no page morvel-$command.1.gz"; continue; }
  grep -q "morvel\\\\-$command\\b" <<<"$pages" || fail "morvel(1) does not name $command"
  text=$(zcat "$page")
  subs=$(help_commands "$command")
  for path in "$command" $(for s in $subs; do echo "$command/$s"; done); do
    words=(${path//\// })
    for option in $(help_options "${words[@]}"); do
      grep -qF -- "$(sed 's/-/\\-/g' <<<"$option")" <<<"$text" || fail "morvel-$command(1) does not describe $option of ${words[*]}"
      completed=$(complete_words "${words[@]}" "$option")
      [[ " $completed " == *" $option "* ]] || fail "\"morvel ${words[*]} $option\" does not complete"
    done
  done
  [ -z "$subs" ] || expect_completion "$(echo "$subs" | sort | tr '\n' ' ' | sed 's/ $//')" "$command" ""
  # groff's and man's warnings, as lintian reads them.
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about morvel-$command(1): $warnings"
done

# Choices, files and folders as values; a command's options after its name.
expect_completion "bmp png ppm" decode --format ""
expect_completion "bmp" decode --format b
expect_completion "16 24 32" decode --depth ""
expect_completion "1 2" encode --effort ""
expect_completion "--channel --count" inspect minis --c
expect_completion "decode" audio d
expect_completion "" encode --quality ""
mkdir -p "${TMPDIR:-/tmp}/morvel-completion.$$/folder" && touch "${TMPDIR:-/tmp}/morvel-completion.$$/file.field"
(cd "${TMPDIR:-/tmp}/morvel-completion.$$" && expect_completion "folder" decode --out-dir "" && expect_completion "file.field folder" decode "") || failures=$((failures + 1))
rm -rf "${TMPDIR:-/tmp}/morvel-completion.$$"

# --version: the header's version, and an instruction set the decoder has.
version="$(sed -n 's/^#define MORVEL_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' "$header" | paste -sd.)"
out="$("$tool" --version)"
[ "$(sed -n 1p <<<"$out")" = "morvel $version" ] || fail "morvel --version says \"$out\", not morvel $version"
grep -qxE 'instruction set: (sse2|avx2)' <<<"$(sed -n 2p <<<"$out")" || fail "morvel --version names no instruction set: $out"
if grep -qw avx2 /proc/cpuinfo && [ "$(sed -n 2p <<<"$out")" != "instruction set: avx2" ]; then
  fail "the processor has AVX2, but morvel --version says: $out"
fi

[ "$failures" -eq 0 ] || { echo "$failures failed" >&2; exit 1; }
echo "manual pages, completion and --version: passed"

#!/usr/bin/env bash
# The bash completion of grisp, sourced alone as bash-completion would load it: what it offers
# for a table of command lines in a folder of files of several kinds and cases.
# Usage: completion-test.sh COMPLETION-FILE
set -euo pipefail
completion=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch a.vox B.VOX c.wav d.txt e.ul "f g.gsm"
mkdir sub
# shellcheck source=/dev/null
source "$completion"
failed=0
expect() { # expected-words -- words of the command line (the last is the one completed)
    local expected=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _grisp || :
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' ')
    if [[ $got != "$expected" ]]; then
        echo "completion-test: '$*' gave '$got', not '$expected'" >&2
        failed=1
    fi
}
expect "vox2wav" grisp vox
expect "wav2vox" grisp wav
expect "classify" grisp cl
expect "info" grisp in
expect "--help --version" grisp --
expect "--variant --verbose" grisp vox2wav --v
expect "--rate --raw" grisp record --r
expect "auto dialogic rounded" grisp vox2wav --variant ""
expect "dialogic rounded" grisp wav2vox --variant ""
expect "adpcm alaw auto" grisp play -m a
expect "--mode=adpcm --mode=alaw --mode=auto" grisp vox2wav --mode=a
expect "adpcm alaw auto" grisp vox2wav --mode = a
expect "ulaw" grisp wav2vox --encoding u
expect "16" grisp vox2wav -b 1
expect "B.VOX a.vox e.ul f g.gsm sub" grisp vox2wav ""
expect "c.wav sub" grisp wav2vox ""
expect "B.VOX a.vox c.wav e.ul f g.gsm sub" grisp info ""
expect "--json" grisp info --j
exit $failed

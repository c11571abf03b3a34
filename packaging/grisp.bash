# bash completion for grisp: the commands, each command's options (short and long), the values an
# option takes, and the files a command reads, by their extension (in any case) or folders.
# Installed as share/bash-completion/completions/grisp, which bash-completion loads on first use;
# it needs nothing of bash-completion itself, so it can also be sourced alone.

# Adds to COMPREPLY the folders and the files under $cur whose extension is one of $@.
_grisp_files()
{
    local name extension lower
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null || :
    for name in $(compgen -d -- "$cur"); do COMPREPLY+=("$name"); done
    for name in $(compgen -f -- "$cur"); do
        [[ -d $name ]] && continue
        lower=${name,,}
        for extension in "$@"; do
            if [[ $lower == *."$extension" ]]; then
                COMPREPLY+=("$name")
                break
            fi
        done
    done
}

_grisp()
{
    local _grisp_prefix=""
    _grisp_complete
    # A value completed inside "--name=value" (where "=" does not break words) keeps its name.
    if [[ -n $_grisp_prefix ]]; then COMPREPLY=("${COMPREPLY[@]/#/$_grisp_prefix}"); fi
}

_grisp_complete()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    _grisp_prefix=
    local commands="classify info vox2wav wav2vox play record devices"
    local codings="adpcm pcm ulaw alaw sln gsm"
    local voxes=(vox ul ulaw al alaw sln raw gsm)
    COMPREPLY=()
    # --name=value: the value after the "=" (bash splits the word there when "=" breaks words).
    if [[ $cur == = ]]; then
        cur=""
    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    elif [[ $cur == --*=* ]]; then
        prev=${cur%%=*}
        _grisp_prefix=$prev=
        cur=${cur#*=}
    fi
    if [[ $COMP_CWORD -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    local command=${COMP_WORDS[1]}

    # The value of the option before the cursor.
    case $prev in
        -m | --mode)
            COMPREPLY=($(compgen -W "$codings auto" -- "$cur"))
            return ;;
        -e | --encoding)
            COMPREPLY=($(compgen -W "$codings" -- "$cur"))
            return ;;
        -b | --bits)
            COMPREPLY=($(compgen -W "8 16" -- "$cur"))
            return ;;
        --variant)
            if [[ $command == wav2vox ]]; then
                COMPREPLY=($(compgen -W "dialogic rounded" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "dialogic rounded auto" -- "$cur"))
            fi
            return ;;
        -r | --rate)
            COMPREPLY=($(compgen -W "6000 8000 11025 16000 22050 44100 48000" -- "$cur"))
            return ;;
        -j | --jobs)
            COMPREPLY=($(compgen -W "$(seq 1 "$(nproc 2>/dev/null || echo 8)")" -- "$cur"))
            return ;;
        -d | --device)
            COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7 8 9" -- "$cur"))
            return ;;
        -t | --time)
            return ;;
        -o | --output)
            compopt -o filenames 2>/dev/null || :
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
    esac

    local options
    case $command in
        classify) options="" ;;
        info) options="--json -m --mode -r --rate --variant" ;;
        vox2wav) options="-m --mode -r --rate -b --bits --variant -j --jobs -o --output -q --quiet -v --verbose" ;;
        wav2vox) options="-e --encoding -r --rate --variant -j --jobs -o --output -q --quiet -v --verbose" ;;
        play) options="-m --mode -r --rate -d --device" ;;
        record) options="--raw -r --rate -d --device -t --time" ;;
        devices) return ;;
        *) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
        return
    fi
    case $command in
        vox2wav | play) _grisp_files "${voxes[@]}" ;;
        classify | info) _grisp_files "${voxes[@]}" wav ;;
        wav2vox) _grisp_files wav ;;
        record) _grisp_files vox ;;
    esac
}
complete -F _grisp grisp

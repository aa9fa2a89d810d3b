# bash completion for korvanel: its commands, its options (before or after
# the command, as the program reads them) and the file names they take.
# Installed as /usr/share/bash-completion/completions/korvanel, where
# bash-completion loads it the first time korvanel is completed.

_korvanel()
{
    local cur prev words cword split
    _init_completion -s || return

    # The option that takes the catalogue's file name.
    case $prev in
        -f | --file)
            _filedir
            return
            ;;
    esac
    $split && return

    # The command, the words after it and whether "--" has ended the options.
    local command="" operands=0 options=true i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --)
                options=false
                continue
                ;;
            -f | --file)
                if $options; then
                    ((i++))
                    continue
                fi
                ;;
            -*)
                $options && [[ ${words[i]} != - ]] && continue
                ;;
        esac
        if [[ -z $command ]]; then
            command=${words[i]}
        else
            ((operands++))
        fi
    done

    if $options && [[ $cur == -* ]]; then
        local offered="-h --help --version -f --file="
        case $command in
            import) offered+=" --replace" ;;
            export) offered+=" --bom" ;;
        esac
        COMPREPLY=($(compgen -W "$offered" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    case $command in
        "")
            COMPREPLY=($(compgen -W "export import history undo restore" -- "$cur"))
            ;;
        export | import)
            ((operands == 0)) && _filedir
            ;;
    esac
} &&
    complete -F _korvanel korvanel

# ex: filetype=sh

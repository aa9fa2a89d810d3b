# shellcheck shell=bash
# bash completion for korvanel: its commands, its options (before or after
# the command, as the program reads them), the file names they take, the
# version numbers restore takes, the orders of sort and list --by, and the
# field prefixes of search terms. Installed as
# /usr/share/bash-completion/completions/korvanel, where bash-completion loads
# it the first time korvanel is completed.

# The version numbers "korvanel history" lists for the catalogue the line
# names (none when it names none, the one KORVANEL_FILE or videos.dat gives)
# that begin with $cur. Several are listed with their dates and changes, in
# the history's order, newest first (only the numbers where the offers are
# put in one after another, as menu-complete does); one alone is put in as
# its number.
_korvanel_versions()
{
    local program=$1 catalogue=$2 line
    local -a arguments=() numbers=() listed=()
    # The line holds the name as typed: a leading ~/ is the home folder.
    [[ $catalogue == \~/* ]] && catalogue=$HOME/${catalogue#\~/}
    [[ -n $catalogue ]] && arguments=("--file=$catalogue")
    while IFS= read -r line; do
        [[ $line =~ ^\ *([0-9]+)\ \ (.*)$ ]] || continue
        [[ ${BASH_REMATCH[1]} == "$cur"* ]] || continue
        numbers+=("${BASH_REMATCH[1]}")
        # Wider than half the terminal, so bash lists one version a line.
        printf -v line '%-*s' $((${COLUMNS:-80} / 2 + 1)) "${BASH_REMATCH[1]}  ${BASH_REMATCH[2]}"
        listed+=("$line")
    done < <("$program" "${arguments[@]}" history 2>/dev/null)
    if ((${#numbers[@]} == 1)) || [[ ${COMP_TYPE-} == 37 ]]; then
        COMPREPLY=("${numbers[@]}")
    elif ((${#numbers[@]} > 1)); then
        COMPREPLY=("${listed[@]}")
        compopt -o nosort 2>/dev/null
    fi
}

# A search term: the field prefixes, then a rating's labels after rating:
# and the legend's type codes after code:.
_korvanel_search_term()
{
    case $cur in
        rating:*)
            mapfile -t COMPREPLY < <(compgen -P rating: -W "-- G PG PG13 R NC17" -- "${cur#rating:}")
            ;;
        code:*)
            mapfile -t COMPREPLY < <(compgen -P code: -W "CM CD DR AV FA SF HL ED HM CH TH MU" \
                -- "${cur#code:}")
            ;;
        *:*) ;;
        *)
            mapfile -t COMPREPLY < <(compgen -W "title: volume: code: rating:" -- "$cur")
            compopt -o nospace 2>/dev/null
            ;;
    esac
    # bash puts in only what follows the last colon.
    __ltrim_colon_completions "$cur"
}

_korvanel()
{
    local cur prev words cword split
    # A search term's field prefix ends in a colon, which is part of the word.
    _init_completion -s -n : || return

    # The options that take a value: the catalogue's file name, the order.
    case $prev in
        -f | --file)
            _filedir
            return
            ;;
        --by)
            mapfile -t COMPREPLY < <(compgen -W "title volume" -- "$cur")
            return
            ;;
    esac
    $split && return

    # The command, the words after it, the catalogue named and whether "--"
    # has ended the options.
    local command="" operands=0 options=true catalogue="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --)
                options=false
                continue
                ;;
            -f | --file)
                if $options; then
                    ((i++))
                    catalogue=${words[i]}
                    continue
                fi
                ;;
            --file=*)
                if $options; then
                    catalogue=${words[i]#--file=}
                    continue
                fi
                ;;
            -f?*)
                if $options; then
                    catalogue=${words[i]#-f}
                    continue
                fi
                ;;
            --by)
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
            list) offered+=" --by= --ignore-articles" ;;
            sort) offered+=" --ignore-articles" ;;
        esac
        mapfile -t COMPREPLY < <(compgen -W "$offered" -- "$cur")
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    case $command in
        "")
            mapfile -t COMPREPLY < <(compgen -W "export import history undo restore search list
                sort duplicates stats" -- "$cur")
            ;;
        export | import)
            ((operands == 0)) && _filedir
            ;;
        restore)
            ((operands == 0)) && _korvanel_versions "$1" "$catalogue"
            ;;
        sort)
            ((operands == 0)) && mapfile -t COMPREPLY < <(compgen -W "title volume" -- "$cur")
            ;;
        search)
            _korvanel_search_term
            ;;
    esac
} &&
    complete -F _korvanel korvanel

# ex: filetype=sh

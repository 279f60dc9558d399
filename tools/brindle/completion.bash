# Bash completion of the brindle command: its commands, each command's options, the fixed values of --parser,
# --form, --format, --encoding and --output-encoding, and file and folder names for the pages and for -o.
# Installed as share/bash-completion/completions/brindle, where bash-completion loads it when brindle is first
# completed; it needs nothing of bash-completion itself, so `source` also works.

_brindle_commands="format tree text select info check"

# The encodings, by the canonical names of the Encoding Standard (any of its labels is accepted too).
_brindle_encodings="utf-8 ibm866 iso-8859-2 iso-8859-3 iso-8859-4 iso-8859-5 iso-8859-6 iso-8859-7 iso-8859-8
iso-8859-8-i iso-8859-10 iso-8859-13 iso-8859-14 iso-8859-15 iso-8859-16 koi8-r koi8-u macintosh windows-874
windows-1250 windows-1251 windows-1252 windows-1253 windows-1254 windows-1255 windows-1256 windows-1257
windows-1258 x-mac-cyrillic gbk gb18030 big5 euc-jp iso-2022-jp shift_jis euc-kr replacement utf-16be utf-16le
x-user-defined"

# The options of command $1 (those every reading command has first).
_brindle_options() {
  local reading="--help --parser --encoding"
  case $1 in
    format) echo "$reading -o --output --in-place --form --html --output-encoding --fix-meta --keep-meta --force" ;;
    tree) echo "$reading --format --fragment" ;;
    text) echo "$reading -H --with-filename -h --no-filename -0 --null" ;;
    select) echo "$reading --attr --text --json -H --with-filename -h --no-filename -0 --null" ;;
    info) echo "$reading" ;;
    check) echo "$reading --form --errors" ;;
    *) echo "--help --version" ;;
  esac
}

# Succeeds when option $1 takes a value, so the word after it is no page.
_brindle_takes_value() {
  case $1 in
    --parser | --encoding | -o | --output | --form | --output-encoding | --format | --fragment | --attr) return 0 ;;
  esac
  return 1
}

_brindle() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=''
  [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # bash splits --opt=value at the =: complete the value of --opt.
  if [ "$cur" = "=" ]; then
    cur=
  elif [ "$prev" = "=" ] && [ "$COMP_CWORD" -gt 1 ]; then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi

  # The command, and how many positional words stand between it and the word being completed.
  local command='' positionals=0 options_end=0 i word
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [ -z "$command" ]; then
      case " $_brindle_commands " in *" $word "*) command=$word ;; esac
      continue
    fi
    if [ "$options_end" = 1 ]; then
      positionals=$((positionals + 1))
    elif [ "$word" = "--" ]; then
      options_end=1
    elif [ "$word" = "=" ] || [ "${COMP_WORDS[i + 1]:-}" = "=" ]; then
      :
    elif [[ $word == -?* ]]; then
      # The value of an option given as the next word is no positional.
      _brindle_takes_value "$word" && [ $((i + 1)) -lt "$COMP_CWORD" ] && i=$((i + 1))
    elif [ "${COMP_WORDS[i - 1]}" != "=" ]; then
      positionals=$((positionals + 1))
    fi
  done

  local values=''
  if [ -n "$command" ] && [ "$options_end" = 0 ]; then
    case $prev in
      --parser) values="html5 forgiving" ;;
      --form) values="described browser html5" ;;
      --format) [ "$command" = tree ] && values="text html5lib json" ;;
      --encoding) values=$_brindle_encodings ;;
      --output-encoding) values="keep $_brindle_encodings" ;;
      -o | --output) ;;
      --fragment | --attr)
        COMPREPLY=()
        return 0
        ;;
    esac
    if [ -n "$values" ]; then
      mapfile -t COMPREPLY < <(compgen -W "$values" -- "$cur")
      return 0
    fi
  fi

  if [ -z "$command" ]; then
    if [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "$(_brindle_options "")" -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W "$_brindle_commands" -- "$cur")
    fi
    return 0
  fi
  if [[ $cur == -* ]] && [ "$options_end" = 0 ] && [ "$prev" != -o ] && [ "$prev" != --output ]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_brindle_options "$command")" -- "$cur")
    return 0
  fi
  # select's first positional is the selector, which has no names to offer.
  if [ "$command" = select ] && [ "$positionals" = 0 ] && [ "$prev" != -o ] && [ "$prev" != --output ]; then
    COMPREPLY=()
    return 0
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  return 0
}

complete -F _brindle brindle

# bash completion for pictaro: its switches, and the options of `pictaro --capture` with
# their capture areas and save targets (the lists `pictaro --help` prints).
_pictaro() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local areas="screen region window control web color select"
  local targets="png jpg gif bmp clipboard printer upload mp4"
  COMPREPLY=()
  if ((COMP_CWORD == 1)); then
    mapfile -t COMPREPLY < <(compgen -W "/start /inst /uninst --capture --help --version" -- "$cur")
    return
  fi
  [[ ${COMP_WORDS[1]} == --capture ]] || return

  # bash splits "--area=re" into "--area", "=", "re".
  local option=$prev
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = ]]; then
    option=${COMP_WORDS[COMP_CWORD - 2]}
  else
    option=
    [[ $prev == --* ]] && option=$prev
  fi
  case $option in
    --area)
      mapfile -t COMPREPLY < <(compgen -W "$areas" -- "$cur")
      return
      ;;
    --to)
      mapfile -t COMPREPLY < <(compgen -W "$targets" -- "$cur")
      return
      ;;
    --delay)
      return
      ;;
    --folder)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return
      ;;
  esac

  # Each option is taken once.
  local word given=" " options=()
  for word in "${COMP_WORDS[@]:2:COMP_CWORD-2}"; do
    given+="${word%%=*} "
  done
  for word in --area --to --delay --folder; do
    [[ $given == *" $word "* ]] || options+=("$word")
  done
  mapfile -t COMPREPLY < <(compgen -W "${options[*]}" -- "$cur")
}
complete -F _pictaro pictaro

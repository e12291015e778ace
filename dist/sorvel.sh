#!/bin/sh
# Starts Sorvel: installed as <prefix>/bin/sorvel, it starts <prefix>/lib/sorvel/sorvel, the program
# beside its library and settings; SORVEL_PROGRAM names another program (tools/run.sh: the build's).
set -eu
program=${SORVEL_PROGRAM:-$(dirname "$(readlink -f "$0")")/../lib/sorvel/sorvel}
unset SORVEL_PROGRAM

# Sorvel takes a relative source against its own folder; a user at a shell or in a file manager means
# the shell's folder, so a relative argument that names something here is handed over as an absolute
# path. Anything else (a name of nothing here, --help) goes over unchanged.
for a do
  shift
  case $a in
  /*) ;;
  *) if [ -e "$a" ]; then a=$PWD/$a; fi ;;
  esac
  set -- "$@" "$a"
done
exec "$program" "$@"

#!/bin/sh
# Runs a program with the options help2man gives it, with its usage lines joined into one:
# help2man takes only the first line of a usage for the synopsis.
program=$1
shift
"$program" "$@" | awk '
    /^Usage:/ { usage = $0; next }
    usage != "" && /^ +\[/ { sub(/^ +/, " "); usage = usage $0; next }
    usage != "" { print usage; usage = "" }
    { print }
    END { if (usage != "") print usage }'

#!/bin/sh
# help-of.sh LANGUAGE PROGRAM OPTION...: runs the program in that language (LANGUAGE, which
# needs no locale installed) with the options help2man gives it, its usage lines joined into
# one (help2man takes only the first line of a usage for the synopsis) and headed "Usage:",
# the word help2man looks for, whatever the language.
LANGUAGE=$1
export LANGUAGE
program=$2
shift 2
"$program" "$@" | awk '
    /^(Usage|Использование):/ { usage = $0; sub(/^[^:]*:/, "Usage:", usage); next }
    usage != "" && /^ +\[/ { sub(/^ +/, " "); usage = usage $0; next }
    usage != "" { print usage; usage = "" }
    { print }
    END { if (usage != "") print usage }'

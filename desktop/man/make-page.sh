#!/bin/sh
# make-page.sh LANGUAGE PROGRAM INCLUDE VERSION PAGE: the manual page PAGE.gz of PROGRAM in
# LANGUAGE (en or ru) from its --help and the include file. help2man runs under C.UTF-8, UTF-8
# without any locale installed, so that Cyrillic comes through whole; its own words (section
# names, the manual's title) then are English, and a Russian page gets them in Russian here.
set -eu
language=$1 program=$2 include=$3 version=$4 page=$5
here=$(cd "$(dirname "$0")" && pwd)
help2man --no-info --locale=C.UTF-8 --version-string="$version" --include="$include" \
    --output="$page" "$here/help-of.sh $language $program"
if [ "$language" = ru ]; then
    sed -i -e 's/^\.SH NAME$/.SH ИМЯ/' -e 's/^\.SH SYNOPSIS$/.SH ОБЗОР/' \
        -e 's/^\.SH DESCRIPTION$/.SH ОПИСАНИЕ/' -e 's/^\.SH OPTIONS$/.SH ПАРАМЕТРЫ/' \
        -e 's/^\.SH FILES$/.SH ФАЙЛЫ/' -e 's/^\.SH ENVIRONMENT$/.SH ОКРУЖЕНИЕ/' \
        -e 's/^\.SH "SEE ALSO"$/.SH "СМОТРИТЕ ТАКЖЕ"/' \
        -e '/^\.TH /s/"User Commands"/"Пользовательские команды"/' "$page"
fi
gzip -9nf "$page"

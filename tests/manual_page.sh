#!/usr/bin/env bash
# A manual page in step with its program's --help: every paragraph and every
# option entry of --help is in the page, word for word (however the lines
# break), and every option the page's OPTIONS name is one --help names. Where groff is
# installed, the page also formats without a warning.
# Usage: manual_page.sh PROGRAM PAGE
set -euo pipefail
program=$1 page=$2
help=$("$program" --help)

# The page as plain text, for the man(7) requests and escapes the pages use.
page_text() {
  awk '
    /^\.\\"/ { next }
    /^\.(B|I|SM|SH|SS)( |$)/ || /^\.(BR|BI|IB|IR|RB|RI)( |$)/ {
      macro = substr($1, 2); line = substr($0, length($1) + 2)
      # Arguments: words, or "quoted words"; alternating fonts join them.
      n = 0; arg = ""; quoted = 0; started = 0
      for (i = 1; i <= length(line); i++) {
        c = substr(line, i, 1)
        if (c == "\"") { quoted = !quoted; started = 1; continue }
        if (c == " " && !quoted) { if (started) { args[++n] = arg; arg = ""; started = 0 } continue }
        arg = arg c; started = 1
      }
      if (started) args[++n] = arg
      out = ""
      for (i = 1; i <= n; i++) out = out (i > 1 && length(macro) == 1 ? " " : "") args[i]
      print out; next
    }
    /^\./ { print ""; next }
    { print }
  ' | sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\&//g' -e "s/\\\\(aq/'/g" -e 's/\\e/\\/g'
}
# Runs of blanks as one space, no blank at either end.
squeeze() { tr -s ' \n\t' '   ' | sed -e 's/^ //' -e 's/ $//'; }

text=" $(page_text < "$page" | squeeze) "
failed=0
# --help's blocks: its paragraphs, each option entry (a line that starts with
# two spaces and a dash) a block of its own; "usage: " is the synopsis's.
block=""
check() {
  local want
  want=$(printf '%s' "$block" | sed -e '1s/^usage: //' | squeeze)
  block=""
  [ -n "$want" ] || return 0
  if [[ $text != *" $want "* ]]; then
    echo "FAIL: $page does not say, as --help does: $want"
    failed=1
  fi
}
while IFS= read -r line; do
  if [ -z "$line" ] || [[ $line == "  -"* ]]; then check; fi
  block+="$line"$'\n'
done <<< "$help"
check

# Options the page's OPTIONS section names that --help does not.
options=$(awk '/^\.SH/ { inside = ($2 == "OPTIONS"); next } inside' "$page" | page_text)
while read -r option; do
  grep -qE -- "$option([^a-z-]|$)" <<< "$help" ||
    { echo "FAIL: $page names $option, which --help does not"; failed=1; }
done < <(grep -oE -- '--[a-z][a-z-]*' <<< "$options" | sort -u)

if command -v groff > /dev/null; then
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || { echo "FAIL: groff warns about $page: $warnings"; failed=1; }
fi
[ "$failed" -eq 0 ] && echo "$page is in step with $(basename "$program") --help"
exit "$failed"

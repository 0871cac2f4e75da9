# Doxygen input filter for scripts/docs. The headers document themselves in plain // comments:
# a file's opening comment says what it holds, a comment above a declaration says what the
# declaration does, and a comment after a member on its line describes that member. This turns
# them into Doxygen's comments on the fly and escapes what Doxygen would read as markup, so
# the reference comes from the comments as they are written.
function plain(text) {
  gsub(/</, "\\&lt;", text)
  gsub(/#/, "\\#", text)
  return text
}
BEGIN { opening = 1 }
{
  line = $0
  if (opening) {
    if (line ~ /^\/\//) {
      sub(/^\/\/ ?/, "", line)
      if (!fileDocumented) { print "/// \\file"; fileDocumented = 1 }
      print "/// " plain(line)
      next
    }
    opening = 0
  }
  # Section rulers ("// --- Properties ---") stay plain comments.
  if (line ~ /^[ \t]*\/\/ ---/) { print line; next }
  if (match(line, /^[ \t]*\/\/ /)) {
    print substr(line, 1, RLENGTH - 3) "/// " plain(substr(line, RLENGTH + 1))
    next
  }
  # A comment after a declaration on its line, outside any string.
  if (line !~ /"/ && match(line, /[;,{][ \t]+\/\/ /)) {
    code = substr(line, 1, RSTART)
    print code "  ///< " plain(substr(line, RSTART + RLENGTH))
    next
  }
  print line
}

# Writes the page into a C++ source as one string, at build time, so that
# the binary carries it and the page stays a plain file to edit.
file(READ "${PAGE}" content)
string(LENGTH "${content}" length)
# Raw string literals have a length limit on some compilers: pieces.
set(pieces "")
set(offset 0)
while(offset LESS length)
  string(SUBSTRING "${content}" ${offset} 8000 piece)
  string(APPEND pieces "R\"EFFECTSFF_PAGE(${piece})EFFECTSFF_PAGE\"\n")
  math(EXPR offset "${offset} + 8000")
endwhile()
file(WRITE "${OUT}.tmp" "namespace effectsff {\nextern char const SERVE_PAGE[];\nchar const SERVE_PAGE[] =\n${pieces};\n}  // namespace effectsff\n")
file(RENAME "${OUT}.tmp" "${OUT}")

# cmake -DIN=file.bin -DOUT=file.cpp -DSYMBOL=name -DSOURCE=file.asm -P KiteBinaryToCpp.cmake
# Writes the bytes of IN as a C++ array (see KiteEmbedZ80.cmake).
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
get_filename_component(source_name ${SOURCE} NAME)
file(WRITE ${OUT}.tmp
"// Generated at build time from ${source_name}; do not edit.
#include <cstddef>
#include <cstdint>

namespace kite {

extern const uint8_t ${SYMBOL}[];
extern const size_t ${SYMBOL}Size;

const uint8_t ${SYMBOL}[] = {
    ${bytes}
};
const size_t ${SYMBOL}Size = ${size};

} // namespace kite
")
file(RENAME ${OUT}.tmp ${OUT})

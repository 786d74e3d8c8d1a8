# Writes a C++ file holding the browser app's files as byte arrays, with their URL paths and
# content types. Run by the build as: cmake -DSOURCE_DIR=... -DOUTPUT=... -DFILES=a;b -P this.
set(types_html "text/html; charset=utf-8")
set(types_css "text/css; charset=utf-8")
set(types_js "text/javascript; charset=utf-8")
set(types_svg "image/svg+xml")
set(types_png "image/png")
set(types_webmanifest "application/manifest+json")

set(arrays "")
set(entries "")
set(index 0)
foreach(file IN LISTS FILES)
    get_filename_component(extension "${file}" LAST_EXT)
    string(SUBSTRING "${extension}" 1 -1 extension)
    if(NOT DEFINED types_${extension})
        message(FATAL_ERROR "web/${file}: no content type is known for .${extension}")
    endif()
    if(file STREQUAL "index.html")
        set(path "/")
    else()
        set(path "/${file}")
    endif()
    file(READ "${SOURCE_DIR}/${file}" hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND arrays "const unsigned char FILE_${index}[] = {\n${bytes}0};\n")
    string(APPEND entries "    {\"${path}\", \"${types_${extension}}\", bytes(FILE_${index}, ${size})},\n")
    math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.tmp" "// Generated from web/ by src/web/embed_assets.cmake: do not edit.
#include \"web/web_assets.hpp\"

namespace ambertide {
namespace {
std::string_view bytes(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}
${arrays}} // namespace

const std::vector<WebAsset>& webAssets() {
    static const std::vector<WebAsset> ASSETS = {
${entries}    };
    return ASSETS;
}

} // namespace ambertide
")
# Only a changed file is replaced, so unchanged bytes do not rebuild what links them.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

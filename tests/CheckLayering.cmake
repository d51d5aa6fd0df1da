# The base layer is reusable: nothing under base/ may include the product (processor/) or its editor.
# Run as: cmake -DROOT=<source dir> -P CheckLayering.cmake
file(GLOB_RECURSE sources "${ROOT}/base/*.h" "${ROOT}/base/*.cpp")
set(violations "")

foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](processor|editor)/")

    foreach(line IN LISTS includes)
        file(RELATIVE_PATH name "${ROOT}" "${source}")
        string(APPEND violations "\n  ${name}: ${line}")
    endforeach()
endforeach()

if(violations)
    message(FATAL_ERROR "base/ includes code above it:${violations}")
endif()

list(LENGTH sources count)
message(STATUS "base/: ${count} files, none includes processor/ or editor/")

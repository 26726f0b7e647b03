# Fails when a source of a room includes a header of a room it may not reach. Called by the
# build with ROOM, PREFIX (the include path under which the folders are rooms, empty for the
# project's top folders), ALLOWED (the rooms it may include, "|"-separated), SOURCES
# ("|"-separated) and STAMP, which it touches when every include is allowed. A header straight
# in the PREFIX folder counts as room "top".
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" allowed "${ALLOWED}")
string(REPLACE "|" ";" sources "${SOURCES}")
string(LENGTH "${PREFIX}" prefixLength)
set(backEdges "")
foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"${PREFIX}")
    foreach(line IN LISTS includes)
        string(REGEX MATCH "\"([^\"]+)\"" included "${line}")
        string(SUBSTRING "${CMAKE_MATCH_1}" ${prefixLength} -1 header)
        if(header MATCHES "^([^/]+)/")
            set(target "${CMAKE_MATCH_1}")
        else()
            set(target "top")
        endif()
        if(NOT target IN_LIST allowed)
            list(APPEND backEdges "  ${source} includes ${PREFIX}${header}")
        endif()
    endforeach()
endforeach()
if(backEdges)
    list(JOIN backEdges "\n" text)
    message(FATAL_ERROR "${ROOM} may include only its own headers and those of ${allowed}:\n"
                        "${text}")
endif()
file(TOUCH "${STAMP}")

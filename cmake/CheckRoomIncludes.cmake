# Fails when a source of a room includes a header of a room above it. Called by the build with
# ROOM, ALLOWED (the room and the rooms below it, "|"-separated), SOURCES ("|"-separated) and
# STAMP, which it touches when every include is allowed. The top folder counts as room "top";
# the toolkit lies below every room.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" allowed "${ALLOWED}")
string(REPLACE "|" ";" sources "${SOURCES}")
set(backEdges "")
foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"crashreport/")
    foreach(line IN LISTS includes)
        string(REGEX MATCH "\"crashreport/([^\"]+)\"" included "${line}")
        set(header "${CMAKE_MATCH_1}")
        if(header MATCHES "^([^/]+)/")
            set(target "${CMAKE_MATCH_1}")
        else()
            set(target "top")
        endif()
        if(NOT target STREQUAL "toolkit" AND NOT target IN_LIST allowed)
            list(APPEND backEdges "  ${source} includes crashreport/${header}")
        endif()
    endforeach()
endforeach()
if(backEdges)
    list(JOIN backEdges "\n" text)
    message(FATAL_ERROR "The crash reporter's room ${ROOM} may include only its own headers "
                        "and those of the rooms below it (${allowed}):\n${text}")
endif()
file(TOUCH "${STAMP}")

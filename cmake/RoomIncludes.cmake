# check_room_includes(target room prefix allowed sources): before `target` compiles, and again
# whenever one of `sources` changes, fails the build when a source includes a header under
# `prefix` whose folder is not in `allowed`.
function(check_room_includes target room prefix allowed sources)
    string(MAKE_C_IDENTIFIER "${target}" stampName)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/rooms/${stampName}.checked)
    list(JOIN allowed "|" allowedText)
    list(JOIN sources "|" sourcesText)
    add_custom_command(
        OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DROOM=${room} -DPREFIX=${prefix} -DALLOWED=${allowedText}
                -DSOURCES=${sourcesText} -DSTAMP=${stamp}
                -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
        DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
        COMMENT "Checking the includes of ${room}"
        VERBATIM)
    add_custom_target(${target}_includes DEPENDS ${stamp})
    add_dependencies(${target} ${target}_includes)
endfunction()

# tamberly_debug_map(target): after every link of the program, writes its debug map beside it
# (<name>.map text and <name>.qel container) and embeds the container as a section that is
# not loaded, so stripping keeps it and no address moves.
function(tamberly_debug_map target)
    add_dependencies(${target} tamberly_mapwriter)
    set(section .qelres.QEL.EXCEPT)
    set(base $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                $<TARGET_FILE:tamberly_mapwriter> $<TARGET_FILE:${target}> ${base}.map ${base}.qel
        COMMAND ${CMAKE_OBJCOPY} --add-section ${section}=${base}.qel
                --set-section-flags ${section}=readonly,contents $<TARGET_FILE:${target}>
        COMMENT "Writing the debug map of ${target}"
        VERBATIM)
endfunction()

# tamberly_split_debug(target): in Release, moves the program's debug sections (read by the map
# writer above, then only by debuggers) into <name>.debug beside it, linked by name and CRC, so
# that a cold start does not page them in with the code around them.
function(tamberly_split_debug target)
    set(program $<TARGET_FILE:${target}>)
    set(debug $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.debug)
    set(release $<CONFIG:Release>)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "$<${release}:${CMAKE_OBJCOPY};--only-keep-debug;${program};${debug}>"
        COMMAND "$<${release}:${CMAKE_OBJCOPY};--strip-debug;--add-gnu-debuglink=${debug};${program}>"
        COMMENT "Keeping the debug sections of ${target} beside it"
        COMMAND_EXPAND_LISTS
        VERBATIM)
endfunction()

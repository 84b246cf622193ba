# Strict warnings on the project's own sources only (JUCE's module sources keep their defaults).
function(vantrelo_own_warnings target)
    get_target_property(_sources ${target} SOURCES)
    foreach(_src IN LISTS _sources)
        if(_src MATCHES "^${CMAKE_SOURCE_DIR}/(processor|samples|editor|browser|platform|realtime|resources|tests|tools)/")
            set_property(SOURCE "${_src}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
                -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wunused -Woverloaded-virtual -Werror
                # clang reports deprecations inside the standard library's own headers.
                $<$<CXX_COMPILER_ID:Clang>:-Wno-error=deprecated-declarations>
                # With RealtimeSanitizer: a VANTRELO_NONBLOCKING function may only call functions that are
                # VANTRELO_NONBLOCKING too, or that clang can see are (calls into JUCE go through
                # realtime/RealtimeJuceCalls.h).
                $<$<BOOL:${VANTRELO_REALTIME_CHECKS}>:-Wfunction-effects>)
        endif()
    endforeach()
endfunction()

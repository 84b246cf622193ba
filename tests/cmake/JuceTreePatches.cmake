# The JUCE tree a build uses is Debian's source plus exactly the repository's patches (the test
# build.juceTreeMatchesPatches, tests/CMakeLists.txt). Run as a script:
#   cmake -DJUCE_TREE=DIR -DPATCH_DIR=DIR -P JuceTreePatches.cmake
#
# scripts/setup-deps.sh writes the stamp .vantrelo-patches into the tree it makes (scripts/juce-tree.sh):
# one line per patch applied, in the order applied (file names in byte order), "SHA256  NAME". The lines
# the repository's patches give now must be the same: a patch edited, added or removed since the tree was
# made, or a tree that an older set-up made (no stamp), fails with what differs.
cmake_minimum_required(VERSION 3.22)

set(stamp_file "${JUCE_TREE}/.vantrelo-patches")
set(fix "run scripts/setup-deps.sh (with the DEPS_PREFIX this build was configured with), then build again")
if(NOT EXISTS "${JUCE_TREE}/CMakeLists.txt")
    message(FATAL_ERROR "no JUCE tree at ${JUCE_TREE}")
endif()
if(NOT EXISTS "${stamp_file}")
    message(FATAL_ERROR "the JUCE tree ${JUCE_TREE} has no stamp of its patches (made by an older set-up, or by hand): ${fix}")
endif()

# The repository's patches, by name, in the order applied (GLOB sorts by bytes).
file(GLOB patches "${PATCH_DIR}/juce-*.patch")
list(SORT patches COMPARE STRING)
set(want_names "")
set(want "")
foreach(patch IN LISTS patches)
    get_filename_component(name "${patch}" NAME)
    file(SHA256 "${patch}" sum)
    list(APPEND want_names "${name}")
    set(want_sum_${name} "${sum}")
    string(APPEND want "${sum}  ${name}\n")
endforeach()

# What the tree was made with.
file(STRINGS "${stamp_file}" lines)
set(have_names "")
set(have "")
foreach(line IN LISTS lines)
    if(line STREQUAL "")
        continue()
    endif()
    if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
        message(FATAL_ERROR "${stamp_file}: not a stamp line: ${line}")
    endif()
    list(APPEND have_names "${CMAKE_MATCH_2}")
    set(have_sum_${CMAKE_MATCH_2} "${CMAKE_MATCH_1}")
    string(APPEND have "${CMAKE_MATCH_1}  ${CMAKE_MATCH_2}\n")
endforeach()

list(LENGTH want_names count)
if(have STREQUAL want)
    message(STATUS "the JUCE tree ${JUCE_TREE} is Debian's source plus the repository's ${count} patches")
    return()
endif()

set(told "")
foreach(name IN LISTS want_names)
    if(NOT DEFINED have_sum_${name})
        string(APPEND told "\n  ${name}: in the repository, not applied")
    elseif(NOT have_sum_${name} STREQUAL want_sum_${name})
        string(APPEND told "\n  ${name}: applied as another version (edited since the tree was made)")
    endif()
endforeach()
foreach(name IN LISTS have_names)
    if(NOT DEFINED want_sum_${name})
        string(APPEND told "\n  ${name}: applied, no longer in the repository")
    endif()
endforeach()
if(told STREQUAL "")
    set(told "\n  the same patches, applied in another order")
endif()
message(FATAL_ERROR "the JUCE tree ${JUCE_TREE} was made with other patches than the repository's:${told}\n${fix}")

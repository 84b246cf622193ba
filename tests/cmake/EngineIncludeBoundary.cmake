# The engine's sources see only the engine's folders (the test build.engineIncludesNoEditor, tests/CMakeLists.txt).
# Run as a script: cmake -DSETTINGS=FILE -DSOURCE_DIR=DIR -DPROBE_DIR=DIR -P EngineIncludeBoundary.cmake
#
# SETTINGS is written at generate time with the compiler and the engine library's own include directories
# and definitions, as its sources are compiled, and the library's objects. Preprocessed with them, a file
# that includes a header of each engine folder must go through (so the settings are the working ones), and
# a file that includes a header of editor/ or of browser/ must stop because that header is not found.
#
# An include by another path ("../editor/X.h", through a link) passes that probe, so the objects as built
# are checked too: every file that the compiler read for each object of the engine library, as Ninja's deps
# log records it, resolved to the file it is (links and ".." followed), lies outside editor/ and browser/.
cmake_minimum_required(VERSION 3.22)

include("${SETTINGS}")

set(flags ${ENGINE_STANDARD})
foreach(definition IN LISTS ENGINE_DEFINITIONS)
    list(APPEND flags "-D${definition}")
endforeach()
foreach(directory IN LISTS ENGINE_INCLUDE_DIRECTORIES)
    list(APPEND flags "-I${directory}")
endforeach()

# The first header of a folder of the source tree, as an include from the project's root ("editor/X.h").
function(first_header folder out)
    file(GLOB headers RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h")
    list(SORT headers)
    list(LENGTH headers count)
    if(count EQUAL 0)
        message(FATAL_ERROR "no header in ${SOURCE_DIR}/${folder}")
    endif()
    list(GET headers 0 header)
    set(${out} "${header}" PARENT_SCOPE)
endfunction()

# Preprocesses a file holding one include line per header; gives the compiler's exit code and its messages.
function(preprocess name headers out_result out_messages)
    set(text "")
    foreach(header IN LISTS headers)
        string(APPEND text "#include \"${header}\"\n")
    endforeach()
    file(MAKE_DIRECTORY "${PROBE_DIR}")
    file(WRITE "${PROBE_DIR}/${name}.cpp" "${text}")
    execute_process(COMMAND "${ENGINE_COMPILER}" ${flags} -E -o /dev/null "${PROBE_DIR}/${name}.cpp"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(${out_result} "${result}" PARENT_SCOPE)
    set(${out_messages} "${output}" PARENT_SCOPE)
endfunction()

set(engine_headers "")
foreach(folder IN LISTS ENGINE_FOLDERS)
    first_header(${folder} header)
    list(APPEND engine_headers "${header}")
endforeach()
preprocess(engine "${engine_headers}" result messages)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the engine's own headers (${engine_headers}) do not preprocess with its settings:\n${messages}")
endif()
message(STATUS "found with the engine's settings: ${engine_headers}")

foreach(folder IN LISTS EDITOR_FOLDERS)
    first_header(${folder} header)
    preprocess(wrong-way-${folder} "${header}" result messages)
    if(result EQUAL 0)
        message(FATAL_ERROR "an engine source can include ${header}: the engine's include directories reach the editor's folders")
    endif()
    string(REGEX MATCH "${header}'?: No such file or directory|'${header}' file not found" missing "${messages}")
    if(NOT missing)
        message(FATAL_ERROR "including ${header} failed, but not because it was not found:\n${messages}")
    endif()
    message(STATUS "not found with the engine's settings: ${header}")
endforeach()

# The files that the engine's objects were compiled from, as Ninja recorded them (paths relative to the
# build folder or absolute). An object without a record has not been built: the check cannot vouch for it.
if(NOT BUILD_GENERATOR MATCHES "Ninja")
    message(FATAL_ERROR "the check reads Ninja's deps log; this build uses ${BUILD_GENERATOR} (configure with -G Ninja)")
endif()
set(objects "")
foreach(object IN LISTS ENGINE_OBJECTS)
    file(RELATIVE_PATH relative "${BUILD_DIR}" "${object}")
    list(APPEND objects "${relative}")
endforeach()
list(LENGTH objects object_count)
if(object_count EQUAL 0)
    message(FATAL_ERROR "the engine library has no objects")
endif()
execute_process(COMMAND "${BUILD_PROGRAM}" -C "${BUILD_DIR}" -t deps ${objects}
    RESULT_VARIABLE result OUTPUT_VARIABLE record ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${BUILD_PROGRAM} -t deps failed:\n${errors}")
endif()
string(REGEX MATCHALL "[^\n]*: deps not found" unrecorded "${record}")
if(unrecorded)
    string(REPLACE ";" "\n" unrecorded "${unrecorded}")
    message(FATAL_ERROR "objects of the engine without a dependency record (build vantrelo_engine first):\n${unrecorded}")
endif()
string(REGEX MATCHALL "\n    [^\n]+" dependencies "\n${record}")
string(REGEX REPLACE "\n    " "" dependencies "${dependencies}")
list(REMOVE_DUPLICATES dependencies)

get_filename_component(source_root "${SOURCE_DIR}" REALPATH)
set(wrong "")
foreach(dependency IN LISTS dependencies)
    get_filename_component(file "${dependency}" REALPATH BASE_DIR "${BUILD_DIR}")
    foreach(folder IN LISTS EDITOR_FOLDERS)
        string(FIND "${file}" "${source_root}/${folder}/" at)
        if(at EQUAL 0)
            list(APPEND wrong "${dependency}")
        endif()
    endforeach()
endforeach()

if(wrong)
    # Which objects read them, for the message.
    set(told "")
    set(object "")
    string(REPLACE ";" "\\;" record "${record}")
    string(REPLACE "\n" ";" lines "${record}")
    foreach(line IN LISTS lines)
        if(line MATCHES "^([^ ][^:]*): #deps")
            set(object "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^    (.+)$")
            list(FIND wrong "${CMAKE_MATCH_1}" index)
            if(index GREATER -1)
                string(APPEND told "\n  ${object} includes ${CMAKE_MATCH_1}")
            endif()
        endif()
    endforeach()
    message(FATAL_ERROR "the engine's objects include files of the editor's folders:${told}")
endif()
list(LENGTH dependencies dependency_count)
list(JOIN EDITOR_FOLDERS "/, " folders)
string(APPEND folders "/")
message(STATUS "${object_count} objects of the engine read ${dependency_count} files, none of them in ${folders}")

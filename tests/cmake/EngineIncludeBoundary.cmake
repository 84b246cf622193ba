# The engine's sources see only the engine's folders (the test build.engineIncludesNoEditor, tests/CMakeLists.txt).
# Run as a script: cmake -DSETTINGS=FILE -DSOURCE_DIR=DIR -DPROBE_DIR=DIR -P EngineIncludeBoundary.cmake
#
# SETTINGS is written at generate time with the compiler and the engine library's own include directories
# and definitions, as its sources are compiled. Preprocessed with them, a file that includes a header of
# each engine folder must go through (so the settings are the working ones), and a file that includes a
# header of editor/ or of browser/ must stop because that header is not found.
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

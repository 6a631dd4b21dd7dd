# cmake -Ddir=DIR -Dmacro=NAME -P .ci/macro_value.cmake
#
# Prints the value of the macro NAME, as _FORTIFY_SOURCE, that the compiler
# sees when it compiles src/hand_reader.cpp in the build directory DIR,
# whoever set it (CMake, the flags or the compiler itself), or an empty line
# when it is not defined.  The command comes from DIR/compile_commands.json,
# read as JSON and split into words as a shell splits it; it is run without
# a shell, with -dM -E in place of its -o and -c, so that no path in it is
# split again or evaluated.

if(NOT dir OR NOT macro)
  message(FATAL_ERROR
    "usage: cmake -Ddir=DIR -Dmacro=NAME -P .ci/macro_value.cmake")
endif()
if(NOT EXISTS "${dir}/compile_commands.json")
  message(FATAL_ERROR "${dir} has no compile_commands.json: configure it "
    "with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON")
endif()
file(READ "${dir}/compile_commands.json" json)
string(JSON last ERROR_VARIABLE error LENGTH "${json}")
if(error)
  message(FATAL_ERROR "${dir}/compile_commands.json is no JSON list: ${error}")
endif()
set(command "")
set(commands 0)
if(last GREATER 0)
  math(EXPR last "${last} - 1")
  foreach(i RANGE ${last})
    string(JSON file GET "${json}" ${i} file)
    if(file MATCHES "/src/hand_reader\\.cpp$")
      string(JSON command GET "${json}" ${i} command)
      string(JSON directory GET "${json}" ${i} directory)
      math(EXPR commands "${commands} + 1")
    endif()
  endforeach()
endif()
if(commands GREATER 1)
  message(FATAL_ERROR "${dir}/compile_commands.json has ${commands} commands "
    "that compile src/hand_reader.cpp, one for each build type of a "
    "multi-config generator: configure ${dir} with a generator that makes "
    "one build type, as the default one, and -DCMAKE_BUILD_TYPE")
endif()
if(NOT command)
  message(FATAL_ERROR "${dir}/compile_commands.json has no command that "
    "compiles src/hand_reader.cpp, so ${dir} is no build of this project's "
    "program: configure it in the top directory of this project, with "
    "cmake -B ${dir} -DCMAKE_EXPORT_COMPILE_COMMANDS=ON")
endif()
# The Makefile and the Ninja generators, the two that write this file, write
# the command as make or ninja reads it, with each $ doubled (CMake 3.25 and
# 3.31 do), but "file" without that.
string(REPLACE "$$" "$" command "${command}")

separate_arguments(words UNIX_COMMAND "${command}")
set(preprocess "")
set(skip_next FALSE)
foreach(word IN LISTS words)
  if(skip_next)
    set(skip_next FALSE)
  elseif(word STREQUAL "-o")
    set(skip_next TRUE)
  elseif(word STREQUAL "-c")
    list(APPEND preprocess -dM -E)
  else()
    list(APPEND preprocess "${word}")
  endif()
endforeach()
execute_process(COMMAND ${preprocess} WORKING_DIRECTORY "${directory}"
  OUTPUT_VARIABLE macros RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot preprocess src/hand_reader.cpp in ${directory} "
    "(${status}), with the compiler's words above: configure ${dir} again, "
    "so that its compile_commands.json is up to date.  The command was: "
    "${preprocess}")
endif()
set(value "")
if(macros MATCHES "#define ${macro} ([^\n]*)")
  set(value "${CMAKE_MATCH_1}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${value}")

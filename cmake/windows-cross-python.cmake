# Python for a cross build of the Windows module: the target CPython cannot run on the build machine.
#
# FindPython would ask the target interpreter for its headers, library and extension suffix, so
# scripts/windows-wheels names them instead:
#   DESKWAND_WINDOWS_PYTHON_INCLUDE  folders holding Python.h and the Windows pyconfig.h (a list)
#   DESKWAND_WINDOWS_PYTHON_IMPLIB   import library made from the target's pythonXY.dll
#   DESKWAND_WINDOWS_PYTHON_VERSION  the target's major.minor, e.g. 3.11
# A host interpreter (Python_EXECUTABLE, any 3.10+ with nanobind) only locates nanobind's CMake files.
foreach(required DESKWAND_WINDOWS_PYTHON_INCLUDE DESKWAND_WINDOWS_PYTHON_IMPLIB DESKWAND_WINDOWS_PYTHON_VERSION)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "A cross build for Windows needs ${required} (see scripts/windows-wheels)")
  endif()
endforeach()
if(NOT EXISTS "${DESKWAND_WINDOWS_PYTHON_IMPLIB}")
  message(FATAL_ERROR "DESKWAND_WINDOWS_PYTHON_IMPLIB: no file ${DESKWAND_WINDOWS_PYTHON_IMPLIB}")
endif()
if(NOT DESKWAND_WINDOWS_PYTHON_VERSION MATCHES "^3\\.([0-9]+)$")
  message(FATAL_ERROR "DESKWAND_WINDOWS_PYTHON_VERSION must read 3.N, not ${DESKWAND_WINDOWS_PYTHON_VERSION}")
endif()
set(deskwand_target_minor "${CMAKE_MATCH_1}")

find_package(Python 3.10 REQUIRED COMPONENTS Interpreter)
execute_process(
  COMMAND "${Python_EXECUTABLE}" -m nanobind --cmake_dir
  OUTPUT_STRIP_TRAILING_WHITESPACE OUTPUT_VARIABLE nanobind_ROOT
  RESULT_VARIABLE nanobind_found)
if(NOT nanobind_found EQUAL 0)
  message(FATAL_ERROR "${Python_EXECUTABLE} has no nanobind")
endif()

# From here on the Python variables describe the target, not the host interpreter.
set(Python_VERSION "3.${deskwand_target_minor}")
set(Python_VERSION_MAJOR 3)
set(Python_VERSION_MINOR "${deskwand_target_minor}")
add_library(Python::Module INTERFACE IMPORTED)
set_target_properties(Python::Module PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${DESKWAND_WINDOWS_PYTHON_INCLUDE}"
  # PC/pyconfig.h defines MS_WIN64 for MSVC only; without it the headers take a 32-bit build.
  INTERFACE_COMPILE_DEFINITIONS "MS_WIN64"
  INTERFACE_LINK_LIBRARIES "${DESKWAND_WINDOWS_PYTHON_IMPLIB}")
set(NB_SUFFIX ".cp3${deskwand_target_minor}-win_amd64.pyd")
set(NB_SUFFIX_S ".pyd")

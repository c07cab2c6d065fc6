# cvl_module(<name> [COMMANDS] [DEPS targets...] [PKG pkg-config-names...])
#   A static library cvl_<name> from every .cpp under the calling folder (linux/ included).
#   Include root is src/, so headers are included as "<module>/<file>.hpp".
#   COMMANDS: the module defines `void cvl::<name>::register_commands(cvl::Dispatcher&)`, which
#   the application calls at start-up to install its command handlers.
function(cvl_module name)
  cmake_parse_arguments(M "COMMANDS" "" "DEPS;PKG" ${ARGN})
  if(M_COMMANDS)
    set_property(GLOBAL APPEND PROPERTY CVL_COMMAND_MODULES ${name})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(cvl_${name} STATIC ${srcs})
  target_include_directories(cvl_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(cvl_${name} PUBLIC ${M_DEPS})
  foreach(p ${M_PKG})
    string(MAKE_C_IDENTIFIER ${p} id)
    if(NOT TARGET PkgConfig::${id})
      pkg_check_modules(${id} REQUIRED IMPORTED_TARGET GLOBAL ${p})
    endif()
    target_link_libraries(cvl_${name} PUBLIC PkgConfig::${id})
  endforeach()
endfunction()

# cvl_test(<name> [DEPS targets...] [LABELS labels...] [SERIAL])
#   A GoogleTest program test_<name> from every .cpp in the calling folder, linked with the
#   shared test main (which points XDG_* at a fresh temporary folder), registered with CTest.
function(cvl_test name)
  cmake_parse_arguments(T "SERIAL" "TIMEOUT" "DEPS;LABELS;SOURCES" ${ARGN})
  if(T_SOURCES)
    set(srcs ${T_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE cvl_test_main ${T_DEPS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  # Parameterised cases are named by their index: printed values of records hold addresses,
  # which would give the same case a new name at every run.
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    PROPERTIES ${props}
    ENVIRONMENT "CVL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

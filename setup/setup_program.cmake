# The setup program (Windows build only): one set of objects, linked into the release setup
# and into the test setups, which differ only in the payload their resources carry.
add_library(zt_setup_objs OBJECT
  setup_install_win32.cpp setup_main_win32.cpp setup_paint_win32.cpp setup_system_win32.cpp)
target_link_libraries(zt_setup_objs PUBLIC zt_setup_rules)
target_compile_definitions(zt_setup_objs PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# Cached so that the functions below work from the tests' folder too.
set(ZT_SETUP_DIR ${CMAKE_CURRENT_SOURCE_DIR} CACHE INTERNAL "")
set(ZT_SETUP_ART ${CMAKE_CURRENT_SOURCE_DIR}/art CACHE INTERNAL "")
set(ZT_SETUP_MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/setup.manifest CACHE INTERNAL "")

# The stand-in main program: a window of the main program's class that stays until closed.
# With LIBS it imports libcurl and libcrypto, so it starts only beside those DLLs; without,
# it runs anywhere (the test payload, and the sleeper that holds an installed program open).
function(zt_setup_standin name output_dir)
  cmake_parse_arguments(A "LIBS" "" "" ${ARGN})
  add_executable(${name} WIN32 ${PROJECT_SOURCE_DIR}/tests/setup/standin_program.cpp)
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ZelmarTovani RUNTIME_OUTPUT_DIRECTORY ${output_dir})
  target_link_options(${name} PRIVATE -municode)
  target_compile_definitions(${name} PRIVATE UNICODE _UNICODE)
  target_link_libraries(${name} PRIVATE user32)
  if(A_LIBS)
    target_compile_definitions(${name} PRIVATE ZT_STANDIN_LIBS)
    target_link_libraries(${name} PRIVATE zt_curl zt_crypto)
  endif()
endfunction()

# zt_setup_program(target output_dir PROGRAM file|PROGRAM_TARGET target DLLS three files [NO_204] [NO_LOGO]):
# a ZelmarTovaniSetup.exe in output_dir carrying the program and the three DLLs as RCDATA.
function(zt_setup_program target output_dir)
  cmake_parse_arguments(A "NO_204;NO_LOGO" "PROGRAM;PROGRAM_TARGET" "DLLS" ${ARGN})
  if(A_PROGRAM_TARGET)
    # A built program is copied to a fixed path first, so that the resources are rebuilt
    # whenever it changes.
    set(A_PROGRAM ${CMAKE_CURRENT_BINARY_DIR}/${target}-payload/ZelmarTovani.exe)
    add_custom_command(OUTPUT ${A_PROGRAM}
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${A_PROGRAM_TARGET}> ${A_PROGRAM}
      DEPENDS ${A_PROGRAM_TARGET} VERBATIM)
  endif()
  list(GET A_DLLS 0 crypto)
  list(GET A_DLLS 1 curl)
  list(GET A_DLLS 2 zlib)
  set(rcdata "201 RCDATA \"${A_PROGRAM}\"\n203 RCDATA \"${crypto}\"\n")
  if(NOT A_NO_204)
    string(APPEND rcdata "204 RCDATA \"${curl}\"\n")
  endif()
  string(APPEND rcdata "205 RCDATA \"${zlib}\"\n")
  if(NOT A_NO_LOGO)
    string(APPEND rcdata "102 RCDATA \"${ZT_SETUP_ART}/logo.png\"\n")
  endif()
  set(ZT_SETUP_RCDATA "${rcdata}")
  set(rc_in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc.in)
  configure_file(${ZT_SETUP_DIR}/setup.rc.in ${rc_in} @ONLY)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc INPUT ${rc_in})
  add_executable(${target} WIN32 ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}.rc PROPERTIES
    OBJECT_DEPENDS "${A_PROGRAM};${A_DLLS};${ZT_SETUP_ART}/logo.png;${ZT_SETUP_ART}/setup.ico;${ZT_SETUP_MANIFEST}")
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ZelmarTovaniSetup RUNTIME_OUTPUT_DIRECTORY ${output_dir})
  target_link_libraries(${target} PRIVATE zt_setup_objs user32 gdi32 shell32 ole32 uuid advapi32 comctl32)
  target_link_options(${target} PRIVATE -municode)
endfunction()

# The release setup carries the built main program when the ui layer makes one (target
# ZT_SETUP_PROGRAM_TARGET), else the stand-in, and the three cached DLLs.
set(ZT_SETUP_PROGRAM_TARGET ZelmarTovani CACHE STRING "Target of the main program the release setup carries")
if(TARGET ${ZT_SETUP_PROGRAM_TARGET})
  set(release_program_target ${ZT_SETUP_PROGRAM_TARGET})
else()
  zt_setup_standin(zt_setup_standin_release ${CMAKE_CURRENT_BINARY_DIR}/standin-release LIBS)
  set(release_program_target zt_setup_standin_release)
endif()
zt_setup_program(ZelmarTovaniSetup ${CMAKE_CURRENT_BINARY_DIR}
  PROGRAM_TARGET ${release_program_target}
  DLLS ${ZT_WINDEPS}/bin/libcrypto-3-x64.dll ${ZT_WINDEPS}/bin/libcurl.dll ${ZT_WINDEPS}/bin/z.dll)

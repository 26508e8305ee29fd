# Native builds take Debian's packages; the Windows build takes the libraries that
# tools/build-windows-deps.sh cross-builds from Debian's sources into ZT_WINDEPS.
if(WIN32)
  if(NOT ZT_WINDEPS)
    # The preset passes $env{ZT_WINDEPS}, empty when unset: ask the script for the
    # folder it builds, so that a configure without the variable still finds it.
    execute_process(
      COMMAND bash ${CMAKE_SOURCE_DIR}/tools/build-windows-deps.sh --print-dir
      OUTPUT_VARIABLE zt_windeps_dir OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE zt_windeps_missing ERROR_QUIET)
    if(zt_windeps_missing)
      message(FATAL_ERROR "No Windows libraries: run tools/build-windows-deps.sh, or set "
                          "ZT_WINDEPS to the folder it made")
    endif()
    set(ZT_WINDEPS "${zt_windeps_dir}" CACHE PATH "Windows library folder" FORCE)
  endif()
  if(NOT EXISTS "${ZT_WINDEPS}/bin/libcurl.dll")
    message(FATAL_ERROR "ZT_WINDEPS=${ZT_WINDEPS} holds no libcurl.dll")
  endif()
  message(STATUS "Windows libraries: ${ZT_WINDEPS}")
  # Test programs run under wine through this; the folder is baked in so that ctest
  # needs no environment.
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${CMAKE_SOURCE_DIR}/tools/wine-run.sh;--windeps;${ZT_WINDEPS}")
  add_library(zt_crypto SHARED IMPORTED GLOBAL)
  set_target_properties(zt_crypto PROPERTIES
    IMPORTED_LOCATION "${ZT_WINDEPS}/bin/libcrypto-3-x64.dll"
    IMPORTED_IMPLIB "${ZT_WINDEPS}/lib/libcrypto.dll.a"
    INTERFACE_INCLUDE_DIRECTORIES "${ZT_WINDEPS}/include")
  add_library(zt_curl SHARED IMPORTED GLOBAL)
  set_target_properties(zt_curl PROPERTIES
    IMPORTED_LOCATION "${ZT_WINDEPS}/bin/libcurl.dll"
    IMPORTED_IMPLIB "${ZT_WINDEPS}/lib/libcurl.dll.a"
    INTERFACE_INCLUDE_DIRECTORIES "${ZT_WINDEPS}/include")
  add_library(zt_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(zt_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${ZT_WINDEPS}/include")
  # libstdc++, libgcc and winpthread go into the executables so that only system DLLs
  # and the three library files have to sit beside them.
  # -static rather than -Wl,-Bstatic -lwinpthread: the driver appends its own -lpthread
  # after user flags, which would bring libwinpthread-1.dll back. The three libraries
  # are named by their import libraries' full paths, so they stay DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # googletest 1.12 names these itself; older trees do not.
  foreach(lib gtest gtest_main gmock gmock_main)
    if(TARGET ${lib} AND NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
else()
  find_package(OpenSSL 3 REQUIRED)
  find_package(CURL REQUIRED)
  find_package(nlohmann_json 3.11 REQUIRED)
  find_package(GTest REQUIRED)
  find_package(Threads REQUIRED)
  add_library(zt_crypto INTERFACE)
  target_link_libraries(zt_crypto INTERFACE OpenSSL::Crypto)
  add_library(zt_curl INTERFACE)
  target_link_libraries(zt_curl INTERFACE CURL::libcurl)
  add_library(zt_json INTERFACE)
  target_link_libraries(zt_json INTERFACE nlohmann_json::nlohmann_json)
endif()

# Native builds take Debian's packages; the Windows build takes the libraries that
# tools/build-windows-deps.sh cross-builds from Debian's sources into ZT_WINDEPS.
if(WIN32)
  if(NOT ZT_WINDEPS)
    message(FATAL_ERROR "ZT_WINDEPS must name the folder made by tools/build-windows-deps.sh")
  endif()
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
  add_link_options(-static-libgcc -static-libstdc++ -Wl,-Bstatic -lwinpthread -Wl,-Bdynamic)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_library(GTest::gtest_main ALIAS gtest_main)
  add_library(GTest::gtest ALIAS gtest)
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

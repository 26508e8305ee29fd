# Every build compiles through ccache when it is installed, into one cache outside the clone
# (~/.cache/zelmar-tovani/ccache, under ZT_CACHE_DIR when set, or ZT_CCACHE_DIR itself), shared
# by every clone and preset on the machine. Paths under the clone's root are hashed relative to
# it and the build folder is left out of the hash, so a clone in another folder (as CI makes)
# hits what an earlier clone compiled. A launcher given on the command line wins.
option(ZT_CCACHE "Compile through ccache when it is installed" ON)
find_program(ZT_CCACHE_PROGRAM ccache)
if(ZT_CCACHE AND ZT_CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  if(DEFINED ENV{ZT_CCACHE_DIR})
    set(zt_ccache_dir "$ENV{ZT_CCACHE_DIR}")
  elseif(DEFINED ENV{ZT_CACHE_DIR})
    set(zt_ccache_dir "$ENV{ZT_CACHE_DIR}/ccache")
  else()
    set(zt_ccache_dir "$ENV{HOME}/.cache/zelmar-tovani/ccache")
  endif()
  # One run of the test command stores about 0.12 GB (compressed): room for a dozen versions.
  set(zt_ccache
      env "CCACHE_DIR=${zt_ccache_dir}" "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=1
      CCACHE_MAXSIZE=2G "${ZT_CCACHE_PROGRAM}")
  set(CMAKE_C_COMPILER_LAUNCHER ${zt_ccache})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${zt_ccache})
  message(STATUS "ccache: ${zt_ccache_dir}")
endif()

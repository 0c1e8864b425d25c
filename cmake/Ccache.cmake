# Compile through ccache when it is installed. The base directory makes the cached
# objects independent of where the project is cloned.
find_program(QUENDA_CCACHE ccache)
if(QUENDA_CCACHE)
    set(quenda_launcher
        "${CMAKE_COMMAND}" -E env
        "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
        "CCACHE_NOHASHDIR=1"
        "CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime"
        "${QUENDA_CCACHE}")
    set(CMAKE_C_COMPILER_LAUNCHER ${quenda_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${quenda_launcher})
endif()

# Warnings: the project's own code compiles with -Wall -Wextra; the framework's sources are
# third-party code and compile quietly, and its headers count as system headers.
set(QUENDA_WARNINGS -Wall -Wextra)

get_target_property(quenda_framework_modules juce::juce_core INTERFACE_JUCE_MODULE_PATH)
file(GLOB quenda_framework_sdks LIST_DIRECTORIES true
    "${quenda_framework_modules}/juce_audio_processors/format_types/*_SDK")
set(QUENDA_FRAMEWORK_INCLUDES "${quenda_framework_modules}" ${quenda_framework_sdks})

# Silences the framework's module sources wherever the target compiles them, and marks its
# include folders as system folders for the target.
function(quenda_quiet_framework target)
    file(GLOB module_sources "${quenda_framework_modules}/*/*.cpp" "${quenda_framework_modules}/*/*.mm")
    get_target_property(target_dir ${target} SOURCE_DIR)
    set_source_files_properties(${module_sources} DIRECTORY "${target_dir}" PROPERTIES COMPILE_OPTIONS "-w")
    target_include_directories(${target} SYSTEM PRIVATE ${QUENDA_FRAMEWORK_INCLUDES})
endfunction()

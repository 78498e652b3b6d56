# Precompiled headers: the outside headers that nearly every file includes (the standard library,
# nlohmann's JSON, Qt, QCoro) are parsed once per tree instead of once per file, which is most of
# what a file of ours costs to compile. Four sets, each built once by a small holder target and
# reused by every other target (REUSE_FROM):
#   core     libraries of the core layer, which never sees Qt Widgets (opac_core, the sandbox)
#   gui      every other library and module
#   program  every executable (benchmarks, tools); built apart because executables are compiled as
#            position-independent executables, libraries as position-independent code, and a
#            precompiled header serves only files compiled the same way
#   test     the test programs (opac_add_test), which are compiled unoptimised
# A header set is compiled with the tree's own options (opac_options), so the sanitized and fuzzing
# trees get sets of their own. Definitions a target adds (a test's QT_TESTCASE_BUILDDIR) do not stop
# it from reusing a set; a definition that differs in value would, and none does. The libraries that
# the fuzz targets instrument (OPAC_FUZZ_INSTRUMENTED) have sets of their own, compiled as they are.
option(OPAC_PCH "Precompile the outside headers that nearly every file includes" ON)

# Targets that compile no Qt at all keep out of it.
set(OPAC_PCH_NONE opac_host_platform opac_sample_audio opac-sandbox)
set(OPAC_PCH_CORE opac_core opac_sandbox)

function(_opac_pch_holder name kind set_header)
    cmake_parse_arguments(H "FUZZ;UNOPTIMISED" "" "" ${ARGN})
    set(source ${PROJECT_BINARY_DIR}/generated/${name}.cpp)
    if(NOT EXISTS ${source})
        file(WRITE ${source} "// Holds the precompiled headers of its set.\n")
    endif()
    if(kind STREQUAL "program")
        add_executable(${name} ${source} ${PROJECT_SOURCE_DIR}/cmake/pch/opac_pch_main.cpp)
        target_link_libraries(${name} PRIVATE Qt6::Widgets Qt6::Network QCoro6::Core QCoro6::Network
            nlohmann_json::nlohmann_json opac_options)
        # Qt Test's headers without the library: linked, it would define QT_TESTCASE_BUILDDIR as this
        # folder, and every test defines it as its own (the suite finds no data through it).
        target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${name} PRIVATE QT_TESTLIB_LIB)
    else()
        add_library(${name} STATIC ${source})
        if(kind STREQUAL "core")
            target_link_libraries(${name} PRIVATE Qt6::Core Qt6::Network QCoro6::Core QCoro6::Network
                nlohmann_json::nlohmann_json opac_options)
        else()
            target_link_libraries(${name} PRIVATE Qt6::Widgets Qt6::Network QCoro6::Core QCoro6::Network
                nlohmann_json::nlohmann_json opac_options)
        endif()
    endif()
    if(H_FUZZ)
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    if(H_UNOPTIMISED)
        target_compile_options(${name} PRIVATE -O0)
    endif()
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF EXCLUDE_FROM_ALL TRUE)
    target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/${set_header})
endfunction()

function(_opac_pch_collect dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        _opac_pch_collect(${subdir} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Called once the whole project has been read: every target that compiles C++ reuses its set.
function(opac_apply_precompiled_headers)
    if(NOT OPAC_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        return()
    endif()
    _opac_pch_holder(opac_pch_core core opac_pch_core.h)
    _opac_pch_holder(opac_pch_gui gui opac_pch_gui.h)
    _opac_pch_holder(opac_pch_program program opac_pch_program.h)
    _opac_pch_holder(opac_pch_test program opac_pch_program.h UNOPTIMISED)
    if(OPAC_FUZZ)
        # The libraries instrumented for the fuzz targets are compiled with one more option.
        _opac_pch_holder(opac_pch_core_fuzz core opac_pch_core.h FUZZ)
        _opac_pch_holder(opac_pch_gui_fuzz gui opac_pch_gui.h FUZZ)
    endif()
    _opac_pch_collect(${PROJECT_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(target MATCHES "^opac_pch_" OR target IN_LIST OPAC_PCH_NONE)
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        if(NOT sources)
            continue()
        endif()
        get_target_property(test_program ${target} OPAC_TEST_PROGRAM)
        if(type STREQUAL "EXECUTABLE" AND test_program)
            target_precompile_headers(${target} REUSE_FROM opac_pch_test)
        elseif(type STREQUAL "EXECUTABLE")
            target_precompile_headers(${target} REUSE_FROM opac_pch_program)
        elseif(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            if(target IN_LIST OPAC_PCH_CORE)
                set(holder opac_pch_core)
            else()
                set(holder opac_pch_gui)
            endif()
            if(target IN_LIST OPAC_FUZZ_INSTRUMENTED)
                string(APPEND holder _fuzz)
            endif()
            target_precompile_headers(${target} REUSE_FROM ${holder})
        endif()
    endforeach()
endfunction()

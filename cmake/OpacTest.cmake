# opac_add_test(NAME SOURCES a.cpp b.cpp [LIBS ...] [KEYRING] [TIMEOUT s] [LABELS ...] [ENV VAR=value ...])
# One small test executable per area. KEYRING runs it inside dbus-run-session with an unlocked
# gnome-keyring so that the real secure store is used. ENV adds variables to the run's environment
# (for example TZ=Asia/Dhaka).
function(opac_add_test name)
    cmake_parse_arguments(T "KEYRING" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE opac_options opac_test_support Qt6::Test ${T_LIBS})
    # A test's own code drives the program's, which keeps the tree's optimisation: unoptimised, it
    # compiles in half the time (most of all with the sanitizers) and checks the same.
    target_compile_options(${name} PRIVATE -O0)
    set_target_properties(${name} PROPERTIES OPAC_TEST_PROGRAM TRUE)
    set(cmd $<TARGET_FILE:${name}>)
    if(T_KEYRING)
        add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-keyring ${cmd})
    else()
        add_test(NAME ${name} COMMAND ${cmd})
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    _opac_test_properties(${name} "${T_TIMEOUT}" "${T_ENV}" "${T_LABELS}")
endfunction()

# opac_add_test_run(NAME TARGET [ENV VAR=value ...]): one more run of the executable of an earlier
# opac_add_test, for example under another time zone.
function(opac_add_test_run name target)
    cmake_parse_arguments(T "" "TIMEOUT" "LABELS;ENV" ${ARGN})
    add_test(NAME ${name} COMMAND $<TARGET_FILE:${target}>)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    _opac_test_properties(${name} "${T_TIMEOUT}" "${T_ENV}" "${T_LABELS}")
endfunction()

function(_opac_test_properties name timeout env labels)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OPAC_SOURCE_DIR=${PROJECT_SOURCE_DIR};OPAC_BUILD_DIR=${PROJECT_BINARY_DIR};${env}"
        LABELS "${labels}")
endfunction()

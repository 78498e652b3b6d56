# opac_add_test(NAME SOURCES a.cpp b.cpp [LIBS ...] [KEYRING] [TIMEOUT s] [LABELS ...] [ENV VAR=value ...])
# One small test executable per area. KEYRING runs it inside dbus-run-session with an unlocked
# gnome-keyring so that the real secure store is used. ENV adds variables to the run's environment
# (for example TZ=Asia/Dhaka).
function(opac_add_test name)
    cmake_parse_arguments(T "KEYRING" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE opac_options opac_test_support Qt6::Test ${T_LIBS})
    set(cmd $<TARGET_FILE:${name}>)
    if(T_KEYRING)
        add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-keyring ${cmd})
    else()
        add_test(NAME ${name} COMMAND ${cmd})
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OPAC_SOURCE_DIR=${PROJECT_SOURCE_DIR};OPAC_BUILD_DIR=${PROJECT_BINARY_DIR};${T_ENV}"
        LABELS "${T_LABELS}")
endfunction()

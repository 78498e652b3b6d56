# Feature modules: what only some pages use, kept out of the application module so that none of it
# is loaded before the first frame (ARCHITECTURE.md, "Start-up rule").
#
# The libraries that must never be linked into app, opac_core, opac_widgets or opac_ui: the PDF
# engine, audio and the camera, barcodes and ZIP. Each feature module links only the ones it needs.
find_package(Qt6 6.4 REQUIRED COMPONENTS Pdf PdfWidgets Multimedia MultimediaWidgets)
find_package(ZXing REQUIRED)
# Debian's CMake package of libzip names tools that are packaged apart: pkg-config instead.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OPAC_LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_path(OPAC_ZINT_INCLUDE_DIR zint.h REQUIRED)
find_library(OPAC_ZINT_LIBRARY zint REQUIRED)
if(NOT TARGET opac_zint)
    add_library(opac_zint UNKNOWN IMPORTED)
    set_target_properties(opac_zint PROPERTIES
        IMPORTED_LOCATION ${OPAC_ZINT_LIBRARY} INTERFACE_INCLUDE_DIRECTORIES ${OPAC_ZINT_INCLUDE_DIR})
endif()
set(OPAC_FEATURE_ONLY_LIBRARIES
    Qt6::Pdf Qt6::PdfWidgets Qt6::Multimedia Qt6::MultimediaWidgets ZXing::ZXing PkgConfig::OPAC_LIBZIP opac_zint)
# The file names they load as, for the checks that they stay out of the first frame.
set(OPAC_FEATURE_ONLY_FILES "libQt6Pdf;libQt6PdfWidgets;libQt6Multimedia;libQt6MultimediaWidgets;libZXing;libzip;libzint;libgstreamer")
# ICU is no feature library: Qt Core itself links it here, so it is loaded before the first frame in
# any case, and opac_core (money formatting) links it directly.

# opac_add_feature_module(name SOURCES ... [LIBS ...])
# Builds <build>/data/<name>.so, which a page loads on first use with
#   engine::createFeature<Interface>("<name>", "<factory>")
# The sources hold only the code that touches the libraries, behind an interface that the page's
# subsystem declares (a pure abstract class, no Q_OBJECT), and export the factory with
#   extern "C" OPAC_MODULE_EXPORT Interface* <factory>();
# A feature module links Qt, opac_engine and its libraries, never the static layers of the
# application module: it would get copies of their singletons (the log, the strings, the theme).
function(opac_add_feature_module name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    foreach(lib IN LISTS F_LIBS)
        if(lib MATCHES "^opac_(core|widgets|ui)$" OR lib STREQUAL "app")
            message(FATAL_ERROR "feature module ${name} links ${lib}: a feature module holds only the code "
                "that touches its libraries, behind an interface; the page stays in the application module")
        endif()
    endforeach()
    add_library(${name} MODULE ${F_SOURCES})
    target_link_libraries(${name} PRIVATE opac_engine opac_options ${F_LIBS})
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY ${OPAC_DATA_DIR}
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    if(NOT WIN32)
        # Self-contained (nothing left to find in the application module) and exporting only its factory.
        target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--as-needed)
        # A sanitized module takes the sanitizer runtime from the program that loads it.
        if(NOT OPAC_SANITIZE AND NOT OPAC_FUZZ)
            target_link_options(${name} PRIVATE -Wl,--no-undefined)
        endif()
    endif()
    set_property(GLOBAL APPEND PROPERTY OPAC_FEATURE_MODULES ${name})
endfunction()

# Every feature module is built with the application module, so that each run of the program finds
# its features; called once the whole project has been read.
function(opac_feature_modules_with_app)
    get_property(features GLOBAL PROPERTY OPAC_FEATURE_MODULES)
    if(features)
        add_dependencies(app ${features})
    endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL opac_feature_modules_with_app)

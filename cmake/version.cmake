# The one source of the program's version: feeds the build settings header of the module and the
# Windows version resource.
set(OPAC_VERSION_MAJOR 1)
set(OPAC_VERSION_MINOR 1)
set(OPAC_VERSION_PATCH 41)
set(OPAC_BUILD_NUMBER 43)
set(OPAC_VERSION "${OPAC_VERSION_MAJOR}.${OPAC_VERSION_MINOR}.${OPAC_VERSION_PATCH}")

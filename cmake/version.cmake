# The version and the home page, each in one place: the project's version (CMakeLists.txt) and the
# TAVREL_HOMEPAGE cache variable. They reach C++ and the resource scripts through one configured
# header, tavrel_version.h (target tavrel_version_info), and the release script through version.txt in
# the build folder.

set(TAVREL_HOMEPAGE "https://tavrel.example.org"
    CACHE STRING "The project's home page: the window's link and the programs' version blocks")

foreach(part MAJOR MINOR PATCH TWEAK)
    if(NOT PROJECT_VERSION_${part})
        set(PROJECT_VERSION_${part} 0)
    endif()
endforeach()
# FILEVERSION and PRODUCTVERSION of the version blocks, and the manifest's assembly version, take four
# numbers; the version as people read it has three.
set(TAVREL_VERSION_NUMBERS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${PROJECT_VERSION_TWEAK}")
set(TAVREL_VERSION_QUAD
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${PROJECT_VERSION_TWEAK}")
set(TAVREL_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")

set(TAVREL_VERSION_DIR ${PROJECT_BINARY_DIR}/version)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tavrel_version.h.in ${TAVREL_VERSION_DIR}/tavrel_version.h @ONLY)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/version.txt CONTENT "${TAVREL_VERSION_TEXT}\n")
add_library(tavrel_version_info INTERFACE)
target_include_directories(tavrel_version_info INTERFACE ${TAVREL_VERSION_DIR})

# tavrel_version_resources(<resource scripts...>)
# The resource scripts include the version header and the manifest; windres's includes are not
# tracked, so without this a new version would leave an existing build's version blocks as they were.
# Source properties belong to the folder that sets them: each folder that compiles a script calls it.
function(tavrel_version_resources)
    set_source_files_properties(${ARGN} PROPERTIES OBJECT_DEPENDS
        "${TAVREL_VERSION_DIR}/tavrel_version.h;${TAVREL_VERSION_DIR}/tavrel.manifest")
endfunction()

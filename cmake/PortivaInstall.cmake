# What `cmake --install` gives a host: the library, the exported headers, a CMake package (find_package(Portiva),
# target Portiva::quorvel_portiva) and a pkg-config file (portiva.pc).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(quorvel_portiva INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS quorvel_portiva EXPORT PortivaTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/portiva DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")

set(portiva_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Portiva)
install(EXPORT PortivaTargets NAMESPACE Portiva:: DESTINATION ${portiva_package_dir})
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/PortivaConfig.cmake @ONLY CONTENT [=[
# The Portiva package: the target Portiva::quorvel_portiva, the shared library with its headers.
include("${CMAKE_CURRENT_LIST_DIR}/PortivaTargets.cmake")
]=])
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/PortivaConfigVersion.cmake
                                  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/PortivaConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/PortivaConfigVersion.cmake
        DESTINATION ${portiva_package_dir})

# Paths relative to the file's own place, so that the installed tree can move.
file(RELATIVE_PATH portiva_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" portiva_pc_to_prefix "${portiva_pc_to_prefix}")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/portiva.pc @ONLY CONTENT [=[
prefix=${pcfiledir}/@portiva_pc_to_prefix@
libdir=${prefix}/@CMAKE_INSTALL_LIBDIR@
includedir=${prefix}/@CMAKE_INSTALL_INCLUDEDIR@

Name: portiva
Description: Face beautification for camera previews and captures
Version: @PROJECT_VERSION@
Libs: -L${libdir} -lquorvel_portiva
Cflags: -I${includedir}
]=])
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/portiva.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

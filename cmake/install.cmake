# What `cmake --install build --prefix P` puts under P, and the Debian package made from it
# (`cpack -G DEB` in the build folder):
#   bin/flowmir, bin/flowmir-sim
#   LIBDIR/libflowmir-lib.so.X.Y.Z.W (with its SONAME link and the development link)
#   LIBDIR/flowmir/flowmir-fmu.so      the binary `flowmir --fmu` packs into an FMU
#   LIBDIR/pkgconfig/flowmir.pc, LIBDIR/cmake/flowmir/  for host programs
#   include/flowmir/                   the public headers
#   share/doc/flowmir/                 README, docs and examples
include(CMakePackageConfigHelpers)

install(TARGETS flowmir_host flowmir_sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS flowmir EXPORT flowmir-targets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The host finds the unit's binary in flowmir/ below its library's folder.
install(TARGETS flowmir_fmu LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/flowmir)
foreach(h ${FLOWMIR_PUBLIC_HEADERS})
  install(FILES ${PROJECT_SOURCE_DIR}/include/flowmir/${h} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/flowmir)
endforeach()

# find_package(flowmir) gives the imported target flowmir::flowmir.
set(FLOWMIR_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/flowmir)
install(EXPORT flowmir-targets NAMESPACE flowmir:: DESTINATION ${FLOWMIR_CMAKEDIR})
file(WRITE ${CMAKE_BINARY_DIR}/flowmir-config.cmake
  "include(\${CMAKE_CURRENT_LIST_DIR}/flowmir-targets.cmake)\n")
write_basic_package_version_file(${CMAKE_BINARY_DIR}/flowmir-config-version.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/flowmir-config.cmake ${CMAKE_BINARY_DIR}/flowmir-config-version.cmake
  DESTINATION ${FLOWMIR_CMAKEDIR})

# pkg-config: the prefix is found from the file's own place, so any --prefix given at install
# time is right.
file(RELATIVE_PATH FLOWMIR_PC_UP /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
string(REGEX REPLACE "/$" "" FLOWMIR_PC_UP "${FLOWMIR_PC_UP}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/flowmir.pc.in ${CMAKE_BINARY_DIR}/flowmir.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/flowmir.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  FILES_MATCHING PATTERN "*.prj" PATTERN "*.wth" PATTERN "*.CFD" PATTERN "*.c" PATTERN "CMakeLists.txt")

# The Debian package: the same files under /usr, its dependencies read from what the programs
# and the library link (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME flowmir)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "flowmir developers <flowmir@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "multizone building airflow and contaminant transport simulation")
set(CPACK_PACKAGE_DESCRIPTION "flowmir simulates the airflows between the zones of a building and the
contaminants they carry. The package holds the command-line programs flowmir and flowmir-sim,
the engine's shared library with its C headers, pkg-config and CMake files, the FMU binary,
the documentation and the example projects.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# dpkg-shlibdeps reads the package's own library from the staged tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
include(CPack)

# Install rules, the CMake package, the pkg-config file and the Debian package.
# Hosts build against the installed headers with find_package(EffectsFF) or
# pkg-config; the plug-in is installed beside the host library so that both a
# linker and dlopen find it.
include(CMakePackageConfigHelpers)

set(EFFECTSFF_INCLUDE_SUBDIR EffectsFF)
set(EFFECTSFF_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/EffectsFF)

install(TARGETS TramidHost EffectsFF
  EXPORT EffectsFFTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${EFFECTSFF_INCLUDE_SUBDIR})
install(TARGETS effectsff RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Public headers keep the include paths the sources use (Proc/..., Core/...).
install(DIRECTORY host/ src/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${EFFECTSFF_INCLUDE_SUBDIR}
  FILES_MATCHING PATTERN "*.h" PATTERN "*.inc")

install(EXPORT EffectsFFTargets
  NAMESPACE EffectsFF::
  DESTINATION ${EFFECTSFF_CMAKE_DIR})
configure_package_config_file(cmake/EffectsFFConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/EffectsFFConfig.cmake
  INSTALL_DESTINATION ${EFFECTSFF_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/EffectsFFConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/EffectsFFConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/EffectsFFConfigVersion.cmake
  DESTINATION ${EFFECTSFF_CMAKE_DIR})

# Relative to the .pc file, so the same file serves /usr, /usr/local and a
# staging prefix.
file(RELATIVE_PATH EFFECTSFF_PC_TO_PREFIX /x/${CMAKE_INSTALL_LIBDIR}/pkgconfig /x)
configure_file(cmake/effectsff.pc.in ${CMAKE_CURRENT_BINARY_DIR}/effectsff.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/effectsff.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Debian package: the same install rules, the run-time dependencies read off
# the linked libraries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME effectsff)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "EffectsFF developers <effectsff@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "FFmpeg-based video and audio effects plug-in, its host layer and the effectsff tool")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Building against the headers needs the dependencies' own headers.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
  "libavfilter-dev, libavformat-dev, libavcodec-dev, libswscale-dev, libswresample-dev, libboost-dev, libboost-thread-dev, libgoogle-glog-dev, nlohmann-json3-dev, pkg-config, cmake")
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)

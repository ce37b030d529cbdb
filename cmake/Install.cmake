# Install rules, the CMake package and the pkg-config file. Paths follow
# GNUInstallDirs (with prefix /usr on Debian: lib/<multiarch triplet>). The
# plug-in is installed once, as a versioned library a host can also link for
# the exported runners and kernels; its module directory holds the link a
# host loads.
include(CMakePackageConfigHelpers)

set(EFFECTSFF_INCLUDE_SUBDIR EffectsFF)
set(EFFECTSFF_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/EffectsFF)

# A system library directory needs no search path; any other prefix gets one
# relative to the tool, so the installed tree can be moved.
list(FIND CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}" system_libdir)
if(system_libdir EQUAL -1)
  file(RELATIVE_PATH bin_to_libdir ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(effectsff PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_libdir}")
endif()

install(TARGETS TramidHost EffectsFF
  EXPORT EffectsFFTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${EFFECTSFF_INCLUDE_SUBDIR})
install(TARGETS effectsff RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The module directory's entry, relative to the library beside it.
install(CODE "
  set(plugin_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/${EFFECTSFF_PLUGIN_DIR}\")
  message(STATUS \"Installing: \${plugin_dir}/${EFFECTSFF_PLUGIN_FILE}\")
  file(MAKE_DIRECTORY \"\${plugin_dir}\")
  file(CREATE_LINK ../$<TARGET_SONAME_FILE_NAME:EffectsFF> \"\${plugin_dir}/${EFFECTSFF_PLUGIN_FILE}\" SYMBOLIC)
")

# The public API only, under the include paths the sources use: the host
# framework's headers (interfaces, settings, data objects, factory), the
# exported graph runners and filter-options translator, and the kernels'
# declarations. The effect classes stay private to the plug-in.
# (File by file: a directory of sources only gets no empty directory.)
file(GLOB_RECURSE host_headers RELATIVE ${PROJECT_SOURCE_DIR}/host CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/host/*.h ${PROJECT_SOURCE_DIR}/host/*.inc)
foreach(header ${host_headers})
  get_filename_component(header_dir ${header} DIRECTORY)
  install(FILES host/${header}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${EFFECTSFF_INCLUDE_SUBDIR}/${header_dir})
endforeach()
install(FILES
  src/Proc/Effects/EffectsFF/Export.h
  src/Proc/Effects/EffectsFF/EffectFFMPEG.h
  src/Proc/Effects/EffectsFF/EffectFFMPEGVideo.h
  src/Proc/Effects/EffectsFF/EffectFFMPEGAudio.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${EFFECTSFF_INCLUDE_SUBDIR}/Proc/Effects/EffectsFF)
install(FILES src/Kernels/EffectsFFKernels.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${EFFECTSFF_INCLUDE_SUBDIR}/Kernels)

install(EXPORT EffectsFFTargets
  NAMESPACE EffectsFF::
  DESTINATION ${EFFECTSFF_CMAKE_DIR})
set(EFFECTSFF_PLUGIN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/${EFFECTSFF_PLUGIN_DIR})
configure_package_config_file(cmake/EffectsFFConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/EffectsFFConfig.cmake
  INSTALL_DESTINATION ${EFFECTSFF_CMAKE_DIR}
  PATH_VARS EFFECTSFF_PLUGIN_INSTALL_DIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/EffectsFFConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/EffectsFFConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/EffectsFFConfigVersion.cmake
  DESTINATION ${EFFECTSFF_CMAKE_DIR})

configure_file(cmake/effectsff.pc.in ${CMAKE_CURRENT_BINARY_DIR}/effectsff.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/effectsff.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

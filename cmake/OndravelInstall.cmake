# What `cmake --install` lays out for a host application's build, under GNUInstallDirs (included
# by the top level):
#   lib/libondravel.so.<version>, its SONAME link libondravel.so.<major> and libondravel.so
#   lib/LogOndravel.xml            the sample logger configuration, where the component looks for it
#                                  (the directory of the loaded library)
#   include/Ondravel.h             the interface
#   lib/libondravel_hostkit.a      the host kit, for hosts in C: the transfer's bytes
#   include/OndravelProgress.h     its C interface
#   lib/pkgconfig/ondravel.pc      pkg-config, relocatable: paths relative to the file itself
#   lib/pkgconfig/ondravel-hostkit.pc  the same for the host kit, with the C++ runtime it needs
#   lib/cmake/Ondravel/            find_package(Ondravel): the imported targets Ondravel::ondravel and
#                                  Ondravel::hostkit
# The tools, when built, install themselves (tools/CMakeLists.txt): bin/ondravel, bin/ondravel-publish
# and share/ondravel/publisher/.
include(CMakePackageConfigHelpers)

set(ondravel_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Ondravel)

install(TARGETS ondravel ondravel_hostkit EXPORT OndravelTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/Src/Ondravel.h ${PROJECT_SOURCE_DIR}/Src/hostkit/OndravelProgress.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/config/LogOndravel.xml DESTINATION ${CMAKE_INSTALL_LIBDIR})

file(RELATIVE_PATH ondravel_pc_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ondravel_pc_prefix "${ondravel_pc_prefix}")
file(RELATIVE_PATH ondravel_pc_libdir ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH ondravel_pc_includedir ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/ondravel.pc.in ${PROJECT_BINARY_DIR}/ondravel.pc @ONLY)
# The host kit's archive holds C++: its users link the runtime (Src/hostkit/CMakeLists.txt) even
# without --static.
list(TRANSFORM ondravel_cxx_runtime PREPEND "-l" OUTPUT_VARIABLE ondravel_pc_runtime)
list(JOIN ondravel_pc_runtime " " ondravel_pc_runtime)
configure_file(${PROJECT_SOURCE_DIR}/cmake/ondravel-hostkit.pc.in ${PROJECT_BINARY_DIR}/ondravel-hostkit.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ondravel.pc ${PROJECT_BINARY_DIR}/ondravel-hostkit.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(EXPORT OndravelTargets NAMESPACE Ondravel:: DESTINATION ${ondravel_package_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OndravelConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/OndravelConfig.cmake INSTALL_DESTINATION ${ondravel_package_dir})
# Hosts built against one major version run with any later release of it (the SONAME's promise).
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OndravelConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OndravelConfig.cmake ${PROJECT_BINARY_DIR}/OndravelConfigVersion.cmake
        DESTINATION ${ondravel_package_dir})

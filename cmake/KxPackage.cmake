# The Debian package of the utility (`cpack` in a build directory, or `scripts/package.sh`):
# restore_registration_<version>_<arch>.deb with the binary in /usr/bin, its manual page
# restore_registration(1), and the README, copyright, changelog and sample hardware.json and
# fn_port.json in /usr/share/doc/restore-registration/. The version is
# that of the compiled-in version.json, the architecture the build's (amd64 natively, armhf and
# arm64 from the cross presets), the dependencies what dpkg-shlibdeps finds the binary needs.

file(READ ${PROJECT_SOURCE_DIR}/src/config/assets/version.json kx_version_json)
string(JSON kx_release_major GET "${kx_version_json}" Release 0)
string(JSON kx_release_minor GET "${kx_version_json}" Release 1)
string(JSON kx_build GET "${kx_version_json}" Build)
set(KX_PACKAGE_VERSION "${kx_release_major}.${kx_release_minor}.${kx_build}")
# A change of version.json configures again (and so renames the package).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/src/config/assets/version.json)

if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND dpkg-architecture -t${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE KX_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
else()
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE KX_DEB_ARCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()

# The manual page and the changelog carry the package's version; both are installed compressed
# the way Debian wants them (gzip -9n: the best compression, no name or time stamp inside).
set(kx_package_files ${PROJECT_BINARY_DIR}/package)
configure_file(${PROJECT_SOURCE_DIR}/packaging/restore_registration.1
               ${kx_package_files}/restore_registration.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${kx_package_files}/changelog @ONLY)
foreach(kx_file restore_registration.1 changelog)
  add_custom_command(OUTPUT ${kx_package_files}/${kx_file}.gz
                     COMMAND gzip -9nf -k ${kx_file}
                     DEPENDS ${kx_package_files}/${kx_file}
                     WORKING_DIRECTORY ${kx_package_files} VERBATIM)
endforeach()
add_custom_target(package_files ALL DEPENDS ${kx_package_files}/restore_registration.1.gz
                                            ${kx_package_files}/changelog.gz)

install(TARGETS restore_registration RUNTIME DESTINATION bin)
install(FILES ${kx_package_files}/restore_registration.1.gz DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/hardware.json
              ${PROJECT_SOURCE_DIR}/packaging/fn_port.json ${PROJECT_SOURCE_DIR}/packaging/copyright
              ${kx_package_files}/changelog.gz
        DESTINATION share/doc/restore-registration)

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME restore-registration)
set(CPACK_PACKAGE_VERSION ${KX_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "restore_registration maintainers <maintainers@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "restores a cash register's registration parameters from its fiscal drive")
# One string: the pieces of a CMake list would be joined with ";" in the description.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Reads the registration reports from the fiscal drive's archive of an\n"
       "online cash register (fiscal document format 1.05), lets the operator\n"
       "confirm or edit the registration parameters on the console and stores\n"
       "them in the register's settings tables 100 and 200; lists and exports\n"
       "every registration of the drive and takes a save back from its backup.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KX_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME "restore_registration_${KX_PACKAGE_VERSION}_${KX_DEB_ARCH}.deb")
# Read by cpack when it runs: dpkg-shlibdeps reads a foreign architecture's binary with that
# architecture's objdump and looks its libraries up among that architecture's packages.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/KxCPackProject.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "set(ENV{DEB_HOST_ARCH} \"${KX_DEB_ARCH}\")\n")
include(CPack)

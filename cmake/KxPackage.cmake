# The Debian package of the driver (scripts/package.sh: cpack -G DEB). It
# holds exactly what `cmake --install` installs, so a front end that adds
# install rules (the Printer Application, its systemd unit) is in it
# without a change here. dpkg-shlibdeps computes the library dependencies
# from the binaries.
set(CPACK_PACKAGE_NAME ${KX_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "printer driver for the Kestrin colour inkjet printers")
# The synopsis above; CPack indents these lines under it.
set(CPACK_PACKAGE_DESCRIPTION
"The print filter kxfilter and the CUPS driver for the 51 Kestrin models:
the raster filter rastertokestrin with its PPD source (every model appears
in lpinfo -m once the package is installed) and the paper information
file; where built, the Printer Application kestrin-printer-app, which
makes every model an IPP Everywhere printer. The tools kxunprint (decodes,
checks and previews a command stream) and kxcolortool (colour table files)
come with it.")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# PDF and PostScript jobs reach the CUPS filter through Ghostscript.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ghostscript)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)

if(KX_BUILD_TESTS AND KX_PACKAGE_TESTS)
  # Alone: it installs and removes the package that other tests may see.
  add_test(NAME package_test COMMAND ${PROJECT_SOURCE_DIR}/scripts/package_test.sh)
  set_tests_properties(package_test PROPERTIES
    ENVIRONMENT "KX_SOURCE_DIR=${PROJECT_SOURCE_DIR};KX_BINARY_DIR=${PROJECT_BINARY_DIR}"
    SKIP_RETURN_CODE 77 TIMEOUT 1800 RUN_SERIAL TRUE)
endif()

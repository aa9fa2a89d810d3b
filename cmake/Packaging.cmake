# The Debian package (cpack -G DEB in the build directory): the installed
# files, with the shared libraries the program links found by dpkg-shlibdeps,
# and the spooler and sound libraries, which the program loads only when a
# report goes to the printer or the chime sounds, recommended. The staging
# script gives the tree the form Debian's policy asks of a package: manual
# page and changelog compressed, a copyright file beside the documents.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvanel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Korvanel maintainers")
set(CPACK_PACKAGE_CONTACT "Korvanel maintainers <maintainers@korvanel.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue of a home collection of video tapes")
set(CPACK_PACKAGE_DESCRIPTION
    "Korvanel keeps a catalogue of video tapes (volume, type code, rating and\n"
    "title of each entry) in one fixed-column text file in the current\n"
    "directory. From one menu in an 80x25 text terminal it searches the\n"
    "catalogue by title, volume, type code or rating, lists it, prints it or\n"
    "writes a report to a file, sorts it, and adds, edits and deletes entries.")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcsv is loaded by the import when it runs, so shlibdeps cannot see it; the
# import is part of the command line, so it is a dependency all the same.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcsv3 (>= 3.0.3)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcups2, libasound2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_staging.cmake)
# What the staging script needs (CPack passes on only CPACK_ variables).
set(CPACK_KORVANEL_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_KORVANEL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_KORVANEL_MANDIR ${CMAKE_INSTALL_MANDIR})
include(CPack)

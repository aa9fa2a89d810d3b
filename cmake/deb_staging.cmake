# Run by CPack on the staged tree before it is packed: Debian's policy asks
# for compressed manual pages and changelog, and for the licence as
# /usr/share/doc/<package>/copyright in the machine-readable form (which then
# stands for the LICENSE file). gzip -n keeps no time stamp, so the same tree
# gives the same package.
set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(docdir "${stage}/${CPACK_KORVANEL_DOCDIR}")
set(man "${stage}/${CPACK_KORVANEL_MANDIR}/man1/korvanel.1")

function(compress file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot compress ${file}")
  endif()
  file(CHMOD "${file}.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

compress("${man}")

# The time of packing, or SOURCE_DATE_EPOCH when it is set.
string(TIMESTAMP now "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${docdir}/changelog"
  "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
  "  * Release ${CPACK_PACKAGE_VERSION}.\n\n"
  " -- ${CPACK_PACKAGE_CONTACT}  ${now}\n")
compress("${docdir}/changelog")

file(READ "${CPACK_KORVANEL_SOURCE_DIR}/LICENSE" licence)
string(REGEX MATCH "Copyright \\(c\\) [^\n]*" holder "${licence}")
string(REGEX REPLACE "^Copyright \\(c\\) " "" holder "${holder}")
string(REGEX REPLACE "^[^\n]*\n\n[^\n]*\n\n" "" body "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" body "${body}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" body "${body}")
file(WRITE "${docdir}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${CPACK_PACKAGE_NAME}\n\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  " ${body}\n")
file(REMOVE "${docdir}/LICENSE")

# What `cmake --install` puts where, and the Debian package that CPack makes
# of the same files (`cpack -G DEB` in the build directory). Included at the
# end of the top-level CMakeLists.txt, after the targets are defined.
include(GNUInstallDirs)

install(TARGETS voredira voredira_make_puzzle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/man/voredira.1
  ${PROJECT_SOURCE_DIR}/man/voredira-make-puzzle.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/puzzle.txt ${PROJECT_SOURCE_DIR}/examples/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

if(NOT PROJECT_VERSION)
  message(WARNING "project() sets no VERSION: the package is numbered 0.0.0")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME voredira)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
if(NOT CPACK_PACKAGE_VERSION)
  set(CPACK_PACKAGE_VERSION 0.0.0)
endif()
set(CPACK_PACKAGE_VENDOR "The voredira developers")
set(CPACK_PACKAGE_CONTACT "The voredira developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console aid for solving a Grandpré cipher puzzle")
set(CPACK_PACKAGE_DESCRIPTION
  "voredira helps to rebuild the 8x8 key square of a Grandpré cipher cell by
cell from a known word, showing the square beside the digram counts, the
ciphertext with the plaintext under it and where the word can stand; it can
also solve a puzzle by itself from a word list. With voredira-make-puzzle,
which writes puzzles.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package carries the programs without their debugging symbols.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME voredira)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The voredira developers")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS wamerican)
# voredira_1.0.0_amd64.deb: name, version and the architecture dpkg reports.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs load are found by dpkg-shlibdeps (Debian
# package dpkg-dev), and CPack needs `file` (package file) to pick the
# programs out; without either the package is made with no Depends.
find_program(VOREDIRA_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(VOREDIRA_FILE_UTILITY file)
if(VOREDIRA_DPKG_SHLIBDEPS AND VOREDIRA_FILE_UTILITY)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps or file not found (Debian: dpkg-dev, file): "
    "the package names no library it depends on")
endif()

include(CPack)

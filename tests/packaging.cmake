# Tests of what is installed: the manual pages and `cmake --install`.
# Included by the top-level CMakeLists.txt inside its testing block, after
# cmake/install.cmake.
add_test(NAME packaging.man_pages
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/man_pages_test.sh
    ${PROJECT_SOURCE_DIR} $<TARGET_FILE:voredira_make_puzzle>)
add_test(NAME packaging.install
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install_test.sh
    ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
set_tests_properties(packaging.man_pages packaging.install PROPERTIES TIMEOUT 120)

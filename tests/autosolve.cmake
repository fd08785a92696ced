# The automatic solver's unit tests; included from the top-level CMakeLists.txt
# once GoogleTest is found.
add_executable(voredira_autosolve_tests
  ${CMAKE_CURRENT_LIST_DIR}/autosolve_cell_search_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/autosolve_dictionary_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/autosolve_english_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/autosolve_solve_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/autosolve_tip_positions_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/autosolve_word_reading_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/autosolve_word_search_test.cpp)
target_include_directories(voredira_autosolve_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(voredira_autosolve_tests PRIVATE voredira_autosolve GTest::gtest GTest::gtest_main)
target_compile_definitions(voredira_autosolve_tests PRIVATE
  VOREDIRA_AUTOSOLVE_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures/autosolve")
gtest_discover_tests(voredira_autosolve_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)

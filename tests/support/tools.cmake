# The test support that needs no GoogleTest (main-loop waits, scratch trees,
# the path override, the dialog answerer), for the tests and the benchmarks
# alike; included by both, made once.
if(NOT TARGET hintor_test_tools)
  add_library(hintor_test_tools STATIC ${CMAKE_CURRENT_LIST_DIR}/support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dialogs.cpp)
  target_include_directories(hintor_test_tools PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(hintor_test_tools PUBLIC hintor_core)
  target_compile_options(hintor_test_tools PRIVATE ${HINTOR_WARNINGS})
endif()

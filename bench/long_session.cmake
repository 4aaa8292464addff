# The long-session benchmark: memory over a long scripted session.
add_executable(bench_long_session ${CMAKE_CURRENT_LIST_DIR}/long_session.cpp)
target_link_libraries(bench_long_session PRIVATE hintor_test_tools)
target_compile_options(bench_long_session PRIVATE ${HINTOR_WARNINGS})

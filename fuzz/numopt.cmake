# numopt's command line and data file readers under libFuzzer, included by
# the fuzz build: fuzz_numopt_input CORPUS_DIR.
add_executable(fuzz_numopt_input ${CMAKE_CURRENT_LIST_DIR}/numopt_input.cpp)
target_link_libraries(fuzz_numopt_input PRIVATE numopt_core)
target_compile_options(fuzz_numopt_input PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_numopt_input PRIVATE -fsanitize=fuzzer,address,undefined)

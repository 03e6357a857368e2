# The fuzzers: every fuzz/<name>_fuzz.cpp is one libFuzzer program, fuzz_<name>,
# over the readers of outside input, with AddressSanitizer and
# UndefinedBehaviorSanitizer; its seeds are in fuzz/seeds/<name>/. The code
# under test is built once more with the fuzzer's coverage instrumentation.
# tools/fuzz.sh runs them all for a bounded time.
set(TOLVEX_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_library(tolvex_fuzz_targets STATIC ${TOLVEXSIM_CORE_SOURCES} ${TOLVEX_HOST_EDGE_SOURCES}
            ${TOLVEX_ROOT}/platform/registry_script.cpp)
target_include_directories(tolvex_fuzz_targets PUBLIC ${TOLVEX_ROOT})
target_compile_options(tolvex_fuzz_targets PUBLIC ${TOLVEX_FUZZ_FLAGS})
target_link_libraries(tolvex_fuzz_targets PUBLIC Threads::Threads)

file(GLOB TOLVEX_FUZZERS CONFIGURE_DEPENDS ${TOLVEX_ROOT}/fuzz/*_fuzz.cpp)
foreach(source ${TOLVEX_FUZZERS})
  get_filename_component(stem ${source} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" name ${stem})
  add_executable(fuzz_${name} ${source})
  target_link_libraries(fuzz_${name} PRIVATE tolvex_fuzz_targets)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  # Every seed once, so that the plain test run already catches a reader
  # that a kept seed makes fail.
  add_test(NAME fuzz_${name}_seeds COMMAND fuzz_${name} -runs=0 ${TOLVEX_ROOT}/fuzz/seeds/${name})
endforeach()

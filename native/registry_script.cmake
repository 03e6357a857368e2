# The registrar's parser, free of Windows calls, under the sanitizers: for its
# native tests and its fuzzer.
add_library(tolvex_registry_script_checked STATIC ${TOLVEX_ROOT}/platform/registry_script.cpp)
target_include_directories(tolvex_registry_script_checked PUBLIC ${TOLVEX_ROOT})
if(TOLVEX_SANITIZE)
  target_compile_options(tolvex_registry_script_checked PUBLIC ${TOLVEX_SANITIZER_FLAGS})
  target_link_options(tolvex_registry_script_checked PUBLIC ${TOLVEX_SANITIZER_FLAGS})
endif()
target_link_libraries(native_registry_script_test PRIVATE tolvex_registry_script_checked)
target_compile_definitions(native_registry_script_test PRIVATE TOLVEX_SOURCE_ROOT="${TOLVEX_ROOT}")

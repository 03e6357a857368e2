# The registrar's parser, free of Windows calls, in its native test, compiled
# there under the checked core's sanitizers (its fuzzer: native/fuzz.cmake).
target_sources(native_registry_script_test PRIVATE ${TOLVEX_ROOT}/platform/registry_script.cpp)
target_compile_definitions(native_registry_script_test PRIVATE TOLVEX_SOURCE_ROOT="${TOLVEX_ROOT}")

# The image pipeline's benchmark against OpenCV's demosaicing, natively:
#
#   cmake --build build/native --target pipeline_bench
#   build/native/pipeline_bench            (4000 x 3000; --small for 400 x 300)
#
# Without OpenCV it still builds and times our own rows and the copy floor.
find_package(OpenCV QUIET COMPONENTS core imgproc)
add_executable(pipeline_bench ${TOLVEX_ROOT}/bench/pipeline_native/pipeline_bench.cpp)
target_compile_options(pipeline_bench PRIVATE -O2)
target_link_libraries(pipeline_bench PRIVATE tolvexsim_core)
if(OpenCV_FOUND)
  target_compile_definitions(pipeline_bench PRIVATE TOLVEX_HAVE_OPENCV)
  target_include_directories(pipeline_bench PRIVATE ${OpenCV_INCLUDE_DIRS})
  target_link_libraries(pipeline_bench PRIVATE ${OpenCV_LIBS})
endif()
# Runs it briefly and checks that it prints its table; it asserts no time.
add_test(NAME native_pipeline_bench_table COMMAND pipeline_bench --small --repeats 1)
set_tests_properties(native_pipeline_bench_table PROPERTIES
  PASS_REGULAR_EXPRESSION "bilinear.*BGR24.*\n.*copy floor")

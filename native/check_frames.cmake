# The capture tool's check judges frames with plain functions
# (tools/tolvexcap/check/frames.cpp), tested here on the simulator's scene.
add_executable(native_check_frames_test ${TOLVEX_ROOT}/tests/tool/check_frames_test.cpp
                                        ${TOLVEX_ROOT}/tools/tolvexcap/check/frames.cpp)
target_link_libraries(native_check_frames_test PRIVATE tolvexsim_core_checked GTest::gtest GTest::gtest_main)
add_test(NAME native_check_frames_test COMMAND native_check_frames_test)

# The model's threaded parts once more under ThreadSanitizer: delivery
# lists, the camera's streams and captures, the recorder, playback and the
# replay cameras' readers, each test program native_tsan_<name> over a core
# built with it.
set(TOLVEX_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
tolvex_core_library(tolvexsim_core_tsan)
target_compile_options(tolvexsim_core_tsan PUBLIC ${TOLVEX_TSAN_FLAGS})
target_link_options(tolvexsim_core_tsan PUBLIC ${TOLVEX_TSAN_FLAGS})

# The source of gigabytes is measured for its memory, which the sanitizer's
# shadow would swell.
set(tsan_arguments_replay_test --gtest_filter=-*Gigabytes*)
foreach(name delivery_list_test camera_model_test recorder_test avi_player_test replay_test)
  add_executable(native_tsan_${name} ${TOLVEX_ROOT}/tests/native/${name}.cpp)
  target_link_libraries(native_tsan_${name} PRIVATE tolvexsim_core_tsan GTest::gtest GTest::gtest_main)
  add_test(NAME native_tsan_${name}
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tsan_run.sh $<TARGET_FILE:native_tsan_${name}> ${tsan_arguments_${name}})
  # A race is a failure, not a warning.
  set_tests_properties(native_tsan_${name} PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
endforeach()

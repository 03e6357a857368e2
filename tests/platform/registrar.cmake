tolvex_add_test(registrar_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/registrar_test.cpp
  LIBS tolvex_platform)

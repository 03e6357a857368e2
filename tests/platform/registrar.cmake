# The test program carries the server's registry script as its own resource.
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/registrar_test.rc
     CONTENT "1 REGISTRY \"${CMAKE_SOURCE_DIR}/idl/tolvexAPICOM.rgs\"\n")
tolvex_add_test(registrar_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/registrar_test.cpp ${CMAKE_CURRENT_BINARY_DIR}/registrar_test.rc
  LIBS tolvex_platform)

target_link_libraries(${ZELMAR_TEST_TARGET} PRIVATE zelmar_test_support)
